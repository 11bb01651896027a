#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

#include "testbackend/schema.h"

namespace testbackend {

// One project's SQLite database: the connection (bound to the server thread),
// its tables made from the schema, and the SQL functions the REST layer needs
// for PostgreSQL's LIKE/ILIKE and regular-expression operators.
class ProjectDb {
public:
    ProjectDb(const ProjectSchema& schema, QString filePath, QString connectionName);
    ~ProjectDb();
    ProjectDb(const ProjectDb&) = delete;
    ProjectDb& operator=(const ProjectDb&) = delete;

    bool open(QString* error);
    void close();
    const ProjectSchema& schema() const { return m_schema; }
    const QString& project() const { return m_schema.project; }

    struct Result {
        bool ok = true;
        QString error;
        QList<QVector<QVariant>> rows;
        QVariant lastInsertId;
        int affected = 0;
    };
    Result exec(const QString& sql, const QVariantList& binds = {});

    bool begin();
    bool commit();
    void rollback();
    bool inTransaction() const { return m_depth > 0; }

    // Removes every row of every table (keeping the schema).
    void clear();
    QSqlDatabase& db() { return m_db; }

    static QString quoteIdent(const QString& name);  // only for names taken from the schema

private:
    bool createTables(QString* error);
    bool registerFunctions(QString* error);

    const ProjectSchema& m_schema;
    QString m_path;
    QString m_name;
    QSqlDatabase m_db;
    int m_depth = 0;
};

}  // namespace testbackend

#pragma once

// A connection of the test's own to a database file, to build files by hand
// and to look at what the cache wrote.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantList>

namespace cachetest {

class RawSqlite {
public:
    explicit RawSqlite(const QString& path)
        : _name(QStringLiteral("raw-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _name);
        db.setDatabaseName(path);
        _open = db.open();
    }
    ~RawSqlite() {
        {
            QSqlDatabase db = QSqlDatabase::database(_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(_name);
    }
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    bool isOpen() const { return _open; }

    // Runs one statement; answers false (and keeps the error) when it fails.
    bool exec(const QString& sql, const QVariantList& binds = {}) {
        QSqlQuery q(QSqlDatabase::database(_name, false));
        if (!q.prepare(sql)) return fail(q);
        for (const QVariant& b : binds) q.addBindValue(b);
        if (!q.exec()) return fail(q);
        return true;
    }

    // The rows of a query, each as its list of values.
    QList<QVariantList> rows(const QString& sql, const QVariantList& binds = {}) {
        QList<QVariantList> out;
        QSqlQuery q(QSqlDatabase::database(_name, false));
        if (!q.prepare(sql)) return fail(q), out;
        for (const QVariant& b : binds) q.addBindValue(b);
        if (!q.exec()) return fail(q), out;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i) row.append(q.value(i));
            out.append(row);
        }
        return out;
    }

    QVariant scalar(const QString& sql, const QVariantList& binds = {}) {
        const auto r = rows(sql, binds);
        return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
    }

    QString lastError() const { return _error; }

private:
    bool fail(const QSqlQuery& q) {
        _error = q.lastError().text();
        return false;
    }

    QString _name;
    bool _open = false;
    QString _error;
};

}  // namespace cachetest

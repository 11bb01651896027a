#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QSettings;

// The installation's key-value store of texts and text lists (an INI file
// under the user's configuration folder). Every store of the application
// reads and writes its state here under the keys of preference_keys.h.
//
// Reads that find a value of the other kind answer nothing, as if the key
// were absent. Writes are flushed to disk at once; a failed flush is reported.
class Preferences {
public:
    // The process-wide store, opened on first use. Answers null and sets
    // `error` when the file cannot be read (unreadable or malformed).
    static Preferences* instance(QString* error = nullptr);

    // Points the process-wide store at another file (tests; set before the
    // first instance() or after resetInstance()).
    static void setStorePath(const QString& path);
    static QString storePath();
    // Drops the process-wide store so that the next instance() reopens it.
    static void resetInstance();

    explicit Preferences(const QString& path);
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Whether the file could be read when the store was opened.
    bool isUsable(QString* error = nullptr) const;

    bool contains(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    bool setString(const QString& key, const QString& value, QString* error = nullptr);
    bool setStringList(const QString& key, const QStringList& value, QString* error = nullptr);
    bool remove(const QString& key, QString* error = nullptr);

private:
    bool flush(QString* error);

    std::unique_ptr<QSettings> _settings;
    QString _openError;
};

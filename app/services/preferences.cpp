#include "app/services/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace {

QString& configuredPath() {
    static QString path;
    return path;
}

std::unique_ptr<Preferences>& sharedStore() {
    static std::unique_ptr<Preferences> store;
    return store;
}

// Lists are written with a marker so that a one-element list and a text read
// back as what they were (INI files cannot tell them apart).
const QString kListPrefix = QStringLiteral("list/");
const QString kTextPrefix = QStringLiteral("text/");

}  // namespace

Preferences* Preferences::instance(QString* error) {
    auto& store = sharedStore();
    if (!store) store = std::make_unique<Preferences>(storePath());
    if (!store->isUsable(error)) {
        store.reset();
        return nullptr;
    }
    return store.get();
}

void Preferences::setStorePath(const QString& path) { configuredPath() = path; }

QString Preferences::storePath() {
    if (!configuredPath().isEmpty()) return configuredPath();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .absoluteFilePath(QStringLiteral("preferences.ini"));
}

void Preferences::resetInstance() { sharedStore().reset(); }

Preferences::Preferences(const QString& path)
    : _settings(std::make_unique<QSettings>(path, QSettings::IniFormat)) {
    const QFileInfo info(path);
    if (info.exists() && !info.isReadable()) {
        _openError = QStringLiteral("%1: the preference file cannot be read").arg(path);
    } else if (_settings->status() == QSettings::FormatError) {
        _openError = QStringLiteral("%1: the preference file is malformed").arg(path);
    } else if (_settings->status() == QSettings::AccessError) {
        _openError = QStringLiteral("%1: the preference file cannot be read").arg(path);
    }
}

Preferences::~Preferences() = default;

bool Preferences::isUsable(QString* error) const {
    if (_openError.isEmpty()) return true;
    if (error) *error = _openError;
    return false;
}

bool Preferences::contains(const QString& key) const {
    return _settings->contains(kTextPrefix + key) ||
           _settings->contains(kListPrefix + key + QStringLiteral("/size"));
}

std::optional<QString> Preferences::getString(const QString& key) const {
    const QVariant value = _settings->value(kTextPrefix + key);
    if (!value.isValid()) return std::nullopt;
    return value.toString();
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
    const QString k = kListPrefix + key;
    if (!_settings->contains(k + QStringLiteral("/size"))) return std::nullopt;
    // The list is kept as its length plus one entry per element, which keeps
    // empty lists, empty texts and commas exact.
    _settings->beginGroup(k);
    bool ok = false;
    const int size = _settings->value(QStringLiteral("size")).toInt(&ok);
    QStringList list;
    if (ok && size >= 0) {
        list.reserve(size);
        for (int i = 0; i < size; ++i) list.append(_settings->value(QString::number(i)).toString());
    }
    _settings->endGroup();
    return list;
}

bool Preferences::setString(const QString& key, const QString& value, QString* error) {
    _settings->remove(kListPrefix + key);
    _settings->setValue(kTextPrefix + key, value);
    return flush(error);
}

bool Preferences::setStringList(const QString& key, const QStringList& value, QString* error) {
    _settings->remove(kTextPrefix + key);
    const QString k = kListPrefix + key;
    _settings->remove(k);
    _settings->beginGroup(k);
    _settings->setValue(QStringLiteral("size"), int(value.size()));
    for (int i = 0; i < value.size(); ++i) _settings->setValue(QString::number(i), value[i]);
    _settings->endGroup();
    return flush(error);
}

bool Preferences::remove(const QString& key, QString* error) {
    _settings->remove(kTextPrefix + key);
    _settings->remove(kListPrefix + key);
    return flush(error);
}

bool Preferences::flush(QString* error) {
    _settings->sync();
    if (_settings->status() == QSettings::NoError) return true;
    if (error) {
        *error = QStringLiteral("%1: the preference file cannot be written")
                     .arg(_settings->fileName());
    }
    return false;
}

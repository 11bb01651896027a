#include "app/services/preferences.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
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

namespace {

std::unique_ptr<QSettings> openSettings(const QString& path) {
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // Written to a temporary file and renamed over the old one: a crash or
    // a full disk never leaves half a file behind.
    settings->setAtomicSyncRequired(true);
    return settings;
}

// Whether QSettings can parse the file. It tells only when it writes, and
// then refuses every later write of that object: the probe writes to a copy.
bool parses(const QString& path) {
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("probe.ini"));
    if (!dir.isValid() || !QFile::copy(path, copy)) return true;  // judged by the real open
    QSettings probe(copy, QSettings::IniFormat);
    probe.setValue(QStringLiteral("probe"), 1);
    probe.sync();
    return probe.status() != QSettings::FormatError;
}

// A free name beside `path` that tells when the file was set aside.
QString asideName(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    return name;
}

}  // namespace

Preferences::Preferences(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() && !info.isReadable()) {
        _settings = openSettings(path);
        _openError = path + QStringLiteral(": the preference file cannot be read");
    } else if (info.isFile() && !parses(path)) {
        // QSettings never writes over a file it could not parse, so every
        // later write would fail: the file is kept beside under another
        // name and a fresh one started.
        const QString aside = asideName(path);
        if (QFile::rename(path, aside)) {
            qWarning().noquote() << path + QStringLiteral(": the preference file could not be read; it was kept as ") +
                                        aside + QStringLiteral(" and a new one started");
            _settings = openSettings(path);
        } else {
            _settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
            _openError = path + QStringLiteral(": the preference file is malformed and cannot be set aside");
        }
    } else {
        _settings = openSettings(path);
        if (_settings->status() == QSettings::AccessError)
            _openError = path + QStringLiteral(": the preference file cannot be read");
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
    if (error) *error = _settings->fileName() + QStringLiteral(": the preference file cannot be written");
    return false;
}

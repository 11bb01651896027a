/*
 * Holds the viewing history in memory and keeps it in the preference store as one JSON array.
 * loadHistory reads that array at start-up through init. saveProgress and removeItem change the
 * list in memory first, then call saveHistory, then emit changed(). Entries are matched by
 * movieId, season and episode through WatchHistoryItem::matches.
 */
#include "app/providers/watch_history_provider.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

#include "app/models/stored_json.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"

WatchHistoryProvider::WatchHistoryProvider(QObject* parent) : QObject(parent) {}

// The load is synchronous, so the task completes without suspending.
QCoro::Task<void> WatchHistoryProvider::init() {
    loadHistory();
    co_return;
}

void WatchHistoryProvider::loadHistory() {
    const auto fail = [](const QString& error) {
        qDebug().noquote() << QStringLiteral("Error loading watch history: ") + error;
    };
    QString error;
    Preferences* prefs = Preferences::instance(&error);
    if (!prefs) return fail(error);
    const std::optional<QString> stored = prefs->getString(prefkeys::watchHistory);
    // With no stored key the history keeps its current contents and no signal is sent.
    if (!stored) return;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &parseError);
    // A parse failure is only logged; the history in memory is left as it was.
    if (parseError.error != QJsonParseError::NoError) return fail(parseError.errorString());
    if (!document.isArray()) return fail(QStringLiteral("the stored history is not a list"));

    // One entry of the wrong shape discards the whole stored list.
    QList<WatchHistoryItem> loaded;
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        std::optional<WatchHistoryItem> item;
        if (element.isObject()) item = WatchHistoryItem::fromJson(element.toObject(), &error);
        else error = QStringLiteral("not an object");
        // For example, a number at index 3 logs "entry 3: not an object" and nothing from the
        // array is kept.
        if (!item) return fail(QStringLiteral("entry %1: %2").arg(i).arg(error));
        loaded.append(std::move(*item));
    }
    // Replaced only after every element has been read.
    _history = std::move(loaded);
    emit changed();
}

void WatchHistoryProvider::saveHistory() {
    // The text is made from the list as it stands now, before the write.
    QList<QByteArray> entries;
    entries.reserve(_history.size());
    for (const WatchHistoryItem& item : _history) entries.append(item.toJsonText());
    // Each entry is serialised on its own and storedjson::array joins the texts into one array.
    const QByteArray text = storedjson::array(entries);

    QString error;
    Preferences* prefs = Preferences::instance(&error);
    // A failed write is only logged; the list in memory keeps the change.
    if (!prefs || !prefs->setString(prefkeys::watchHistory, QString::fromUtf8(text), &error))
        qDebug().noquote() << QStringLiteral("Error saving watch history: ") + error;
}

// Only the first matching entry is removed before the new one is put in front.
QCoro::Task<void> WatchHistoryProvider::saveProgress(WatchProgress progress) {
    const auto match = std::find_if(_history.cbegin(), _history.cend(), [&](const WatchHistoryItem& item) {
        return item.matches(progress.movieId, progress.seasonNumber, progress.episodeNumber);
    });
    WatchHistoryItem entry;
    entry.movieId = progress.movieId;
    entry.title = progress.title;
    entry.imageUrl = progress.imageUrl;
    entry.lastPosition = progress.position;
    entry.totalDuration = progress.duration;
    entry.lastWatched = QDateTime::currentDateTime();
    entry.type = progress.type;
    entry.seasonNumber = progress.seasonNumber;
    entry.episodeNumber = progress.episodeNumber;
    entry.episodeTitle = progress.episodeTitle;
    entry.videoUrl = progress.videoUrl;

    // The match iterator is used before prepend changes the list.
    if (match != _history.cend()) _history.erase(match);
    _history.prepend(std::move(entry));
    // The oldest entries at the tail are dropped: a 51st entry removes the last one.
    if (_history.size() > kMaxEntries) _history.resize(kMaxEntries);

    saveHistory();
    emit changed();
    co_return;
}

// The parameters come episode first, while matches takes the season first; the arguments are
// reordered in the call.
std::optional<WatchHistoryItem> WatchHistoryProvider::getProgress(const QString& movieId,
                                                                  std::optional<int> episodeNumber,
                                                                  std::optional<int> seasonNumber) const {
    for (const WatchHistoryItem& item : _history) {
        if (item.matches(movieId, seasonNumber, episodeNumber)) return item;
    }
    return std::nullopt;
}

QString WatchHistoryProvider::getProgressText(const WatchHistoryItem& item) {
    // Division by 60.0 then floor: 719 and 2700 seconds give "11 / 45 min".
    const auto minutes = [](int seconds) { return qint64(std::floor(seconds / 60.0)); };
    return QStringLiteral("%1 / %2 min").arg(minutes(item.lastPosition)).arg(minutes(item.totalDuration));
}

QCoro::Task<void> WatchHistoryProvider::removeItem(QString movieId, std::optional<int> episodeNumber,
                                                   std::optional<int> seasonNumber) {
    // Unlike saveProgress, every matching entry is removed.
    _history.removeIf([&](const WatchHistoryItem& item) {
        return item.matches(movieId, seasonNumber, episodeNumber);
    });
    saveHistory();
    emit changed();
    co_return;
}

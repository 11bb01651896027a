#pragma once

#include <vector>

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/models/movie.h"
#include "app/services/api_service.h"

// The viewer's list of favourite titles ("Mi Lista"). With a session and a
// stored active profile it is that profile's rows of `user_favorites`,
// each looked up in the title tables; the last loaded list is mirrored to
// the preference `favorites`, and without a session or profile the store
// works on that mirror alone.
class FavoritesProvider : public QObject {
    Q_OBJECT
public:
    // Starts loading at once, without waiting.
    explicit FavoritesProvider(QObject* parent = nullptr);
    ~FavoritesProvider() override;

    const QList<MoviePtr>& favoriteItems() const { return _favoriteItems; }

    // Reloads the list. When loads overlap, only the one started last
    // applies its result, so one profile's list never lands under another.
    QCoro::Task<void> loadFavorites();
    // Adds the title when it is not a favourite, removes it otherwise; the
    // change shows at once and is undone when saving it fails. Completes with
    // whether the change was saved (false also for a null title, and when
    // the store went away meanwhile).
    QCoro::Task<bool> toggleFavorite(MoviePtr movie);
    // Whether the list holds a title with the same id (the type is ignored).
    bool isFavorite(const Movie& movie) const;

signals:
    void changed();

private:
    // Writes the list to the preference `favorites`; false and `error` when
    // the preference store cannot be written.
    bool saveFavorites(QString* error) const;
    // The title of one server row, or null when none is found.
    QCoro::Task<MoviePtr> fetchMovieMetadata(QString id, QString type);
    // The first row of a GET on a project's REST root, when the answer is
    // 200 with a non-empty array.
    QCoro::Task<std::optional<QJsonObject>> firstRow(ApiService::Project project, QString table, QString column,
                                                     QString value);
    void removeById(const std::optional<QString>& id);

    QList<MoviePtr> _favoriteItems;
    std::shared_ptr<ApiTransport> _transport;
    quint64 _loadGeneration = 0;
    // Toggles still to be seen by a load, so that a load whose rows were
    // read before a toggle reached the server does not undo it when it
    // lands. Stamps order load starts and toggle completions.
    struct Toggle {
        quint64 id;
        MoviePtr movie;
        bool added;
        quint64 doneStamp = 0;  // 0 while its request runs
    };
    quint64 _stamp = 0;
    std::vector<Toggle> _toggles;
    void reapplyToggles(quint64 loadStamp);
};

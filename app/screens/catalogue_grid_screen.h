#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/models/movie.h"

class MoviesProvider;
class PosterGridView;
class TitleListModel;
class QLabel;
class QStackedWidget;
class TVFocusable;
namespace ui {
class AppBar;
}

// The poster grid of one kind of catalogue title, with a genre filter and a
// year filter: the screen MoviesScreen, SeriesScreen and AnimeScreen share.
// It redraws whenever the catalogue store notifies; the filters live as long
// as the screen.
class CatalogueGridScreen : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Movies, Series, Anime };

    CatalogueGridScreen(Kind kind, MoviesProvider& store, QWidget* parent = nullptr);

    Kind kind() const { return _kind; }
    QString selectedGenre() const { return _selectedGenre; }
    QString selectedYear() const { return _selectedYear; }
    // The titles of this grid's store list that pass both filters, in the
    // grid's order. The store's list is not changed.
    QList<MoviePtr> _getFilteredMovies() const;

    // The clock of the year values and of the new-release badge.
    void setClock(std::function<QDateTime()> now);

    PosterGridView* grid() const { return _grid; }
    TitleListModel* model() const { return _model; }
    int columnCount() const;
    QString countText() const;
    ui::AppBar* appBar() const { return _appBar; }

    // What the body shows.
    enum class View { Loading, Grid, Empty, Error };
    View view() const { return _view; }

public slots:
    // The menu button: the side menu opens from here.
    void openMenu();
    // What the genre and year pickers do with the value chosen.
    void setSelectedGenre(const QString& genre);
    void setSelectedYear(const QString& year);

signals:
    void menuRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    // The grid's list after the store's list `before` became `after`, worked
    // out from the list shown when only a few titles were replaced in place;
    // nothing when the whole list has to be filtered and ordered again.
    std::optional<QList<MoviePtr>> patchedTitles(const QList<MoviePtr>& before, const QList<MoviePtr>& after) const;
    // Where each title of the grid stands in the store's list it came from.
    void rememberShownIndexes(const QList<MoviePtr>& source, const QList<MoviePtr>& shown);
    void updateColumns();
    void showGenrePicker();
    void _showYearPicker();
    void _openDetails(const MoviePtr& movie, const QString& tag);
    const QList<MoviePtr>& storeList() const;
    QString heroPrefix() const;
    QString emptyText() const;
    QWidget* buildLoadingGrid();
    QWidget* buildContent();
    QWidget* buildErrorView();
    TVFocusable* buildChip(const QString& icon, QLabel** label, std::function<void()> onTap);

    Kind _kind;
    MoviesProvider& _store;
    QString _selectedGenre;
    QString _selectedYear;
    std::function<QDateTime()> _now;
    View _view = View::Grid;

    ui::AppBar* _appBar = nullptr;
    QStackedWidget* _body = nullptr;
    QWidget* _loadingPage = nullptr;
    QWidget* _contentPage = nullptr;
    QWidget* _errorPage = nullptr;
    QLabel* _errorText = nullptr;
    QLabel* _genreChipLabel = nullptr;
    QLabel* _yearChipLabel = nullptr;
    TVFocusable* _genreChip = nullptr;
    TVFocusable* _yearChip = nullptr;
    QLabel* _countLine = nullptr;
    QStackedWidget* _gridOrEmpty = nullptr;
    QLabel* _emptyLabel = nullptr;
    PosterGridView* _grid = nullptr;
    TitleListModel* _model = nullptr;
    QPointer<QWidget> _watchedWindow;
    // What the grid was last filled from: the store's list and the filters.
    struct Shown {
        QList<MoviePtr> source;
        QString genre;
        QString year;
    };
    std::optional<Shown> _shown;
    QList<int> _shownIndexes;  // the store-list index of each grid row
};

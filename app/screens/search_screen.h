#pragma once

#include <QWidget>
#include <optional>

#include "app/models/movie.h"
#include "app/utils/catalogue_search.h"

class MoviesProvider;
class PosterGridView;
class TitleListModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
namespace ui {
class AppBar;
class FlowLayout;
class HorizontalStrip;
}

// Searches the loaded catalogue as the user types. With an empty query it
// shows the trending titles and the genres; with a query, a grid of the
// matching movies, series and anime with the priority titles first. It sends
// no request of its own.
class SearchScreen : public QWidget {
    Q_OBJECT
public:
    explicit SearchScreen(MoviesProvider& store, QWidget* parent = nullptr);

    QString query() const { return _query; }
    QLineEdit* searchField() const { return _searchController; }
    QPushButton* clearButton() const { return _clear; }
    PosterGridView* resultsGrid() const { return _grid; }
    TitleListModel* results() const { return _results; }
    // The trending cards and the genre pills of the empty-query view.
    QList<QWidget*> trendingCards() const;
    QList<QPushButton*> genrePills() const;

    enum class View { Popular, Results, NoResults };
    View view() const { return _view; }

private:
    void onTextChanged(const QString& text);
    void onStoreChanged();
    void redraw(bool newQuery);
    void _buildPopularContent();
    void _buildGenreBubbles();
    void _openDetails(const MoviePtr& item);

    MoviesProvider& _store;
    CatalogueSearch _index;
    std::optional<CatalogueSearch::Lists> _indexed;  // what _index was built from
    QString _query;
    View _view = View::Popular;

    ui::AppBar* _appBar = nullptr;
    QLineEdit* _searchController = nullptr;
    QPushButton* _clear = nullptr;
    QStackedWidget* _body = nullptr;
    QWidget* _popular = nullptr;
    ui::HorizontalStrip* _trending = nullptr;
    QWidget* _genres = nullptr;
    ui::FlowLayout* _genreFlow = nullptr;
    PosterGridView* _grid = nullptr;
    TitleListModel* _results = nullptr;
    QLabel* _noResults = nullptr;
};

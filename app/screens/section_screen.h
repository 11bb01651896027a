#pragma once

#include <QList>
#include <QWidget>

#include "app/models/movie.h"

class PosterGridView;
class TitleListModel;

// The whole of one home-page row as a two-column poster grid. It shows the
// list it was opened with; later changes of the catalogue do not reach it.
class SectionScreen : public QWidget {
    Q_OBJECT
public:
    SectionScreen(const QString& title, const QList<MoviePtr>& items, QWidget* parent = nullptr);

    PosterGridView* grid() const { return _grid; }
    TitleListModel* model() const { return _model; }
    bool isEmptyView() const { return _grid == nullptr; }

private:
    void _openDetails(const MoviePtr& item);

    PosterGridView* _grid = nullptr;
    TitleListModel* _model = nullptr;
};

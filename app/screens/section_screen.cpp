/*
 * Shows a fixed list of titles as a two-column poster grid under a white title bar, or a centred
 * notice when the list is empty. The list is copied into a model at construction, and an activated
 * cell opens that row's title through the details opener.
 */
#include "app/screens/section_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/navigation/details_opener.h"
#include "app/screens/screen_page.h"
#include "app/widgets/poster_cell.h"
#include "ui/label.h"
#include "ui/palette.h"
#include "ui/theme.h"

SectionScreen::SectionScreen(const QString& title, const QList<MoviePtr>& items, QWidget* parent) : QWidget(parent) {
    QVBoxLayout* column = screenpage::blackColumn(this, QStringLiteral("SectionScreen"), title);
    screenpage::titledAppBar(this, column, title, Qt::white);

    // The early return leaves _grid and _model null, which is what isEmptyView reports.
    if (items.isEmpty()) {
        auto* empty = ui::label(QStringLiteral("No hay contenido disponible en esta sección"), this, 14,
                                QFont::Normal, ui::palette::white(ui::palette::kWhite54));
        empty->setObjectName(QStringLiteral("emptyText"));
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty, 1);
        return;
    }

    PosterStyle style;
    // Unchanged keeps each title's own image address, where the search screen asks for the
    // high-resolution one.
    style.address = PosterStyle::Address::Unchanged;
    style.loading = ui::LoadingView::Shimmer;
    style.errorIcon = true;
    style.errorIconColor = ui::palette::white(ui::palette::kWhite24);
    style.radius = 12;
    style.gap = 8;
    style.titleSize = 14;
    style.titleWeight = QFont::Bold;
    style.missingTitle = QStringLiteral("Sin Título");
    style.showYear = true;

    _model = new TitleListModel(this);
    // The model and the delegate get the same fallback text for a title with no name.
    _model->setMissingTitle(style.missingTitle);
    _model->setTitles(items);
    _grid = new PosterGridView(new PosterDelegate(style), false, this);
    _grid->setObjectName(QStringLiteral("grid"));
    _grid->setAccessibleName(title);
    _grid->setModel(_model);
    _grid->setColumns(2);
    _grid->setSpacingAndPadding(16, 16);
    _grid->setCellRatio(0.7);
    connect(_grid, &PosterGridView::titleActivated, this,
            [this](const QModelIndex& index) { _openDetails(_model->titleAt(index.row())); });
    column->addWidget(_grid, 1);
}

void SectionScreen::_openDetails(const MoviePtr& item) { details_opener::open(this, item); }

#pragma once

#include <QWidget>

#include "app/models/movie.h"

class TVFocusable;
namespace ui {
class NetworkImage;
}

// One card of the Top 10 row: the rank as a large outlined numeral with the
// poster over its right part and a "TOP 10" badge on the poster. A tap (or
// an activation key) opens the details page with the tag "top10_<id>_<rank>".
//
// The card is 160 × 180 with 30 px of margin at its right; the numeral
// reaches 25 px left of the card and 15 px below it, so the widget is that
// much larger (kWidth × kHeight) and the card sits at kCardOffset.
class Top10Card : public QWidget {
    Q_OBJECT
public:
    Top10Card(MoviePtr movie, int rank, QWidget* parent = nullptr);

    static constexpr int kCardWidth = 160;
    static constexpr int kCardHeight = 180;
    static constexpr int kRightMargin = 30;
    static constexpr int kNumeralOverhangLeft = 25;
    static constexpr int kNumeralOverhangBottom = 15;
    static constexpr int kPosterWidth = 110;
    static constexpr int kWidth = kCardWidth + kRightMargin;
    static constexpr int kHeight = kCardHeight + kNumeralOverhangBottom;

    const MoviePtr& movie() const { return _movie; }
    int rank() const { return _rank; }
    QString heroTag() const;
    TVFocusable* focusable() const { return _focusable; }
    ui::NetworkImage* poster() const { return _poster; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void open();

    MoviePtr _movie;
    int _rank;
    TVFocusable* _focusable;
    ui::NetworkImage* _poster;
};

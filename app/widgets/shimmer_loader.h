#pragma once

#include <QWidget>

#include "ui/shimmer.h"

// The catalogue's loading placeholders, on the toolkit's shimmer: grey
// #212121 boxes with a #424242 highlight sweeping left to right every 1.5 s.
//
//   new ShimmerLoader(ShimmerLoader::kUnbounded, ShimmerLoader::kUnbounded, 0, cell);  // a poster
//   new MovieCardShimmer(row);                                                          // a poster card
//   new CarouselShimmer(page);                                                          // the carousel
class ShimmerLoader : public ui::Shimmer {
    Q_OBJECT
public:
    // A size that takes whatever the layout gives.
    static constexpr int kUnbounded = -1;
    ShimmerLoader(int width, int height, qreal borderRadius, QWidget* parent = nullptr);
};

// A poster card being loaded: a 140 × 180 poster, a title bar and a year bar,
// 12 px of margin at its right.
class MovieCardShimmer : public QWidget {
    Q_OBJECT
public:
    explicit MovieCardShimmer(QWidget* parent = nullptr);

    static constexpr int kWidth = 140;
    static constexpr int kPosterHeight = 180;
    static constexpr int kRightMargin = 12;
};

// The carousel being loaded: the full width, 550 px high, square corners.
class CarouselShimmer : public ShimmerLoader {
    Q_OBJECT
public:
    explicit CarouselShimmer(QWidget* parent = nullptr);
    static constexpr int kHeight = 550;
};

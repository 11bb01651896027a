/*
 * Builds the catalogue's loading placeholders on ui::Shimmer: a single box sized by its arguments,
 * a poster card that stacks three boxes in a fixed-width column, and a carousel box of fixed
 * height.
 */
#include "app/widgets/shimmer_loader.h"

#include <QVBoxLayout>

ShimmerLoader::ShimmerLoader(int width, int height, qreal borderRadius, QWidget* parent)
    : ui::Shimmer(width, height, borderRadius, parent) {}

MovieCardShimmer::MovieCardShimmer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    // The right margin leaves 12 px between neighbouring cards. The fixed horizontal policy keeps
    // the card from stretching.
    column->setContentsMargins(0, 0, kRightMargin, 0);
    column->setSpacing(0);
    column->addWidget(new ShimmerLoader(kWidth, kPosterHeight, 12, this), 0, Qt::AlignLeft);
    column->addSpacing(8);
    column->addWidget(new ShimmerLoader(100, 14, 4, this), 0, Qt::AlignLeft);
    column->addSpacing(4);
    column->addWidget(new ShimmerLoader(40, 12, 4, this), 0, Qt::AlignLeft);
    // The stretch takes any extra height, so the bars stay packed under the poster.
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

// With kUnbounded as the width, the layout decides it. A radius of 0 gives square corners.
CarouselShimmer::CarouselShimmer(QWidget* parent) : ShimmerLoader(kUnbounded, kHeight, 0, parent) {}

#pragma once

#include <QString>
#include <functional>

#include "app/models/movie.h"

class QWidget;

// How the catalogue screens open a title's details page: pushes
// routes::details(movie, heroTag) on the navigator holding `from`.
// Tests put a recorder in its place.
namespace details_opener {

using Opener = std::function<void(QWidget* from, const MoviePtr& movie, const QString& heroTag)>;

void open(QWidget* from, const MoviePtr& movie, const QString& heroTag = {});
// Replaces the opener; an empty one restores the navigator push.
void setOpener(Opener opener);

}  // namespace details_opener

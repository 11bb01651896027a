/*
 * Opens a title's details page through one process-wide opener. A replacement set with setOpener
 * handles the call entirely; otherwise the details route is pushed on the navigator holding the
 * widget. A null movie does nothing.
 */
#include "app/navigation/details_opener.h"

#include "app/navigation/routes.h"
#include "ui/navigator.h"

namespace details_opener {
namespace {

Opener& replacement() {
    static Opener opener;
    return opener;
}

}  // namespace

void open(QWidget* from, const MoviePtr& movie, const QString& heroTag) {
    if (!movie) return;
    if (replacement()) {
        replacement()(from, movie, heroTag);
        return;
    }
    ui::Navigator* navigator = ui::Navigator::of(from);
    if (!navigator) return;
    navigator->push(routes::details(movie, heroTag));
}

void setOpener(Opener opener) { replacement() = std::move(opener); }

}  // namespace details_opener

/*
 * Holds one process-wide function that picks the surface for a bar, with the widget's window as
 * the fallback.
 */
#include "ui/common/feedback/snack_bar_surface.h"

#include <QWidget>

namespace zelvora {

namespace {

SnackBarSurface::Lookup& snackBarSurfaceLookup() {
    static SnackBarSurface::Lookup lookup = nullptr;
    return lookup;
}

} // namespace

void SnackBarSurface::setLookup(Lookup lookup) {
    snackBarSurfaceLookup() = lookup;
}

QWidget* SnackBarSurface::around(QWidget* from) {
    if (const Lookup lookup = snackBarSurfaceLookup()) return lookup(from);
    // Without a lookup, `from` must not be null.
    return from->window();
}

} // namespace zelvora

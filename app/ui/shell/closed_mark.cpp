/*
 * Keeps the closed mark as a dynamic property on the widget itself, so it goes with the widget;
 * null counts as not closed.
 */
#include "ui/shell/closed_mark.h"

#include <QVariant>
#include <QWidget>

namespace zelvora {

namespace {

const char* const kClosedMarkProperty = "zelvoraClosed";

} // namespace

void markWidgetClosed(QWidget* widget) {
    if (widget) widget->setProperty(kClosedMarkProperty, true);
}

bool isWidgetClosed(const QWidget* widget) {
    return widget && widget->property(kClosedMarkProperty).toBool();
}

} // namespace zelvora

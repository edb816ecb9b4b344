#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace zelvora {

// The outlined icons of the desk frame and the gem panel, drawn on a 24-unit grid: "public",
// "route", "home_outlined", "close", "chevron_left", "chevron_right", "diamond", "library_add",
// "content_copy", "remove_circle_outline", "south_west". Other names draw a dot.
QIcon vqDeskIcon(const QString& name, const QColor& color, int px);
bool vqDeskIconKnown(const QString& name);

} // namespace zelvora

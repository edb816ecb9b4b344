#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace zelvora {

// The gems and bookmarks that share a reflection topic with the item `itemKey`: a count line and
// up to eight chips, then "+" and the number of the rest. A chip opens its item at its paragraph;
// when that fails the reason shows as a snack bar over `screen`. None when nothing is linked.
QWidget* linkedItemsRow(QWidget* screen, const QString& itemKey, const QColor& colour, QWidget* parent = nullptr);

} // namespace zelvora

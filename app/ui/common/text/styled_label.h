#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QPixmap;
class QWidget;

namespace zelvora {

// Labels of rows and cards: a pixel size, a weight and a colour, and transparent to the pointer so
// that a press lands on the row or card beneath.
QLabel* styleLabel(QLabel* label, int px, bool bold, const QColor& colour);
QLabel* styledLabel(const QString& text, int px, bool bold, const QColor& colour, QWidget* parent);
// A picture at its own logical size.
QLabel* pixmapLabel(const QPixmap& pixmap, QWidget* parent);

} // namespace zelvora

#pragma once

#include <QtWidgets/qtwidgetsglobal.h>

class QImage;
class QPainter;

// The blur Qt's own drop-shadow effect uses, exported by QtWidgets but declared in no public
// header: the same blur over the same shape gives the same shadow as the effect.
QT_BEGIN_NAMESPACE
Q_WIDGETS_EXPORT void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly,
                                   int transposed = 0);
QT_END_NAMESPACE

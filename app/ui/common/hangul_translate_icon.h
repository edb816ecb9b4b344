#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <optional>

namespace zelvora {

// The application's own translate icon: a drawn Hangul hieut (ㅎ) at the top left and a Latin
// capital A at the bottom right of an s-by-s square. Nothing drawn is clipped to the square.
class HangulTranslateIcon {
  public:
    static constexpr double kDefaultSize = 24;

    struct Layout {
        double size = kDefaultSize;
        QRectF letterArea; // painted by the hieut painter
        double aFontSize = 0;
        QColor color;
    };
    // With no size the icon is `themeSize`, else 24; with no colour the theme's, else black at 87 %.
    static Layout layoutFor(std::optional<double> size, std::optional<QColor> color,
                            std::optional<double> themeSize = std::nullopt,
                            std::optional<QColor> themeColor = std::nullopt);
    static void paint(QPainter& painter, const QRectF& square, const QColor& color);
    static QIcon icon(std::optional<double> size = std::nullopt, std::optional<QColor> color = std::nullopt);
};

// The icon for a named icon given as data: the translate icon becomes the Hangul one, any other
// name the application's line icon of that name.
QIcon htiIcon(const QString& iconName, const QColor& color, int size);

} // namespace zelvora

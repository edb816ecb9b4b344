#pragma once

#include "ui/theme/material_schemes.h"

#include <QColor>
#include <QFont>
#include <QGraphicsEffect>
#include <QImage>
#include <QPalette>
#include <QString>
#include <QStringList>

namespace zelvora {

enum class ThemeKind { Light, Dark, Sepia, Eink };

// One of the four themes: the palette of the application style, its stylesheet and font, and
// the few colours screens paint themselves.
struct AppTheme {
    ThemeKind kind = ThemeKind::Light;
    MaterialScheme scheme{};
    QColor page; // scaffold and canvas
    QColor card;
    QColor divider;
    QColor icon;
    QColor bodyText;        // body and display text styles
    QColor cursor;          // text cursor
    bool greyscale = false; // e-ink: every route drawn in grey
    QPalette palette;
    QString styleSheet;
    QFont font;
};

AppTheme buildLightTheme();
AppTheme buildDarkTheme();
AppTheme buildSepiaTheme();
AppTheme buildEinkTheme();
AppTheme buildTheme(ThemeKind kind);

// "light", "dark", "sepia" and "eink" pick their theme; every other mode follows the system.
ThemeKind themeKindForMode(const QString& mode, bool systemDark);
// The desktop's light or dark preference, as the platform told it before the first theme.
bool systemPrefersDark();

// The font family names every theme falls back through, mapped to the installed Noto families.
QStringList themeFontFamilies();
QString installedFontFamilyFor(const QString& name);

// Grey as Rec. 709 luma of red, green and blue; alpha stays.
QRgb greyscaleOf(QRgb color);
void applyGreyscale(QImage& image);

// Draws the widget it is set on, with its children, in grey.
class GreyscaleEffect : public QGraphicsEffect {
    Q_OBJECT
  public:
    using QGraphicsEffect::QGraphicsEffect;

  protected:
    void draw(QPainter* painter) override;
};

} // namespace zelvora

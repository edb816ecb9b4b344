#pragma once

#include "ui/theme/material_schemes.h"
#include "ui/theme/theme_font.h"

#include <QColor>
#include <QFont>
#include <QGraphicsEffect>
#include <QImage>
#include <QPalette>
#include <QString>
#include <QStringList>

class QWidget;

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

// Page themes that the home page puts around the pages, sheets and dialogs it opens.
// The colour page theme: light, the scheme of seed #1D6073, page #F4F9FA. Sheets that keep their
// colours in every theme mode (settings, language picker, viewer settings) use it directly.
AppTheme colorTheme();
// The e-ink page theme: black on white with the fixed grey scheme.
AppTheme einkTheme();
// The e-ink page theme in mode "eink", else the colour page theme; without a mode, the one of
// the application settings.
AppTheme mobileTheme(const QString& themeMode);
AppTheme mobileTheme();
// Gives a widget a theme of its own: palette, style sheet and font, painted background.
void applyTheme(QWidget* widget, const AppTheme& theme);
// In mode "eink" the page is drawn through the grey filter, else it is left as it is (a grey
// filter it had from here is taken off). Returns the page.
QWidget* einkFilter(QWidget* page, const QString& themeMode);
QWidget* einkFilter(QWidget* page);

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

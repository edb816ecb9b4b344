/*
 * Turns colour schemes into complete themes and puts them, or a grey filter, on widgets. Each
 * builder prepares a MaterialScheme, fromScheme picks the screen colours from it, the builder
 * overrides some of them, and finish derives palette, style sheet and font. Overrides therefore
 * have to come before finish. Two families share this path: the build...Theme functions, chosen by
 * ThemeKind, and the page themes chosen by mobileTheme. The grey filter is separate: einkFilter
 * attaches an effect that redraws a widget through applyGreyscale.
 */
#include "ui/theme/app_theme.h"

#include "services/settings/app_settings.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QProcessEnvironment>
#include <QSettings>
#include <QWidget>

namespace zelvora {

namespace {

const QColor kCursor(0x29, 0x62, 0xFF);

// Drops the alpha byte, so scheme colours come out opaque.
QColor rgb(QRgb c) {
    return QColor::fromRgb(qRed(c), qGreen(c), qBlue(c));
}

// An opaque colour of `fg` laid over `bg` at the given opacity.
QColor over(QColor fg, QColor bg, double opacity) {
    return QColor::fromRgbF(float(fg.redF() * opacity + bg.redF() * (1 - opacity)),
                            float(fg.greenF() * opacity + bg.greenF() * (1 - opacity)),
                            float(fg.blueF() * opacity + bg.blueF() * (1 - opacity)));
}

// Reads page and bodyText from the theme and the rest from its scheme, so an override of those two
// reaches the palette.
QPalette paletteOf(const AppTheme& t) {
    const MaterialScheme& s = t.scheme;
    QPalette p;
    const QColor onSurface = t.bodyText;
    const QColor surface = rgb(s.surface);
    // Writes the role for the active, inactive and disabled groups at once; the disabled colours
    // below must therefore be set after these calls.
    auto setAll = [&p](QPalette::ColorRole role, const QColor& c) { p.setColor(QPalette::All, role, c); };
    setAll(QPalette::Window, t.page);
    setAll(QPalette::WindowText, onSurface);
    setAll(QPalette::Base, rgb(s.surfaceContainerLowest));
    setAll(QPalette::AlternateBase, rgb(s.surfaceContainerLow));
    setAll(QPalette::Text, onSurface);
    setAll(QPalette::PlaceholderText, rgb(s.onSurfaceVariant));
    setAll(QPalette::Button, rgb(s.surfaceContainerHigh));
    setAll(QPalette::ButtonText, onSurface);
    setAll(QPalette::BrightText, rgb(s.error));
    setAll(QPalette::Highlight, rgb(s.primary));
    setAll(QPalette::HighlightedText, rgb(s.onPrimary));
    setAll(QPalette::Link, rgb(s.primary));
    setAll(QPalette::LinkVisited, rgb(s.tertiary));
    setAll(QPalette::ToolTipBase, rgb(s.inverseSurface));
    setAll(QPalette::ToolTipText, rgb(s.onInverseSurface));
    setAll(QPalette::Light, rgb(s.surfaceContainerLowest));
    setAll(QPalette::Midlight, rgb(s.outlineVariant));
    setAll(QPalette::Mid, rgb(s.outline));
    setAll(QPalette::Dark, rgb(s.outline));
    setAll(QPalette::Shadow, rgb(s.shadow));
    // Disabled content is the on-surface colour at 38 %, made opaque over the surface.
    const QColor disabled = over(onSurface, surface, 0.38);
    // In the colour page theme, #171C1F over #F5FAFD at 0.38 gives red 23 * 0.38 + 245 * 0.62 =
    // 161, and #A1A6A9 in all.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, disabled);
    // Disabled fills use a fainter 12 % of the same mix: e-ink's #111111 over white becomes
    // #E2E2E2.
    p.setColor(QPalette::Disabled, QPalette::Button, over(onSurface, surface, 0.12));
    p.setColor(QPalette::Disabled, QPalette::Highlight, over(onSurface, surface, 0.12));
    return p;
}

// Fills the named placeholders of one template with this theme's colours. Disabled colours are
// mixed here as in paletteOf, so both ways of styling a widget agree.
QString styleSheetOf(const AppTheme& t) {
    const MaterialScheme& s = t.scheme;
    const QColor surface = rgb(s.surface);
    // Selectors such as [page="true"] match dynamic properties. Qt evaluates them when it polishes
    // a widget, so a property changed later needs the style to be applied again.
    QString css = QStringLiteral(R"(
QWidget[page="true"] { background-color: %page; color: %text; }
QFrame[card="true"] { background-color: %card; border: 1px solid %outlineVariant; border-radius: 12px; }
QFrame[divider="true"] { background-color: %divider; border: none; min-height: 1px; max-height: 1px; }
QLabel[role="title"] { color: %text; font-size: 22px; }
QPushButton { background-color: %primary; color: %onPrimary; border: none; border-radius: 16px;
              padding: 4px 16px; min-height: 24px; }
QPushButton:hover { background-color: %primaryHover; }
QPushButton:disabled { background-color: %disabledBg; color: %disabledFg; }
QPushButton[flat="true"] { background-color: transparent; color: %primary; }
QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox {
    background-color: %field; color: %text; border: 1px solid %outline; border-radius: 4px; padding: 2px 6px;
    selection-background-color: %primary; selection-color: %onPrimary; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid %primary; }
QTextBrowser#formattedText, QTextBrowser#formattedText:focus { background: transparent; border: none; }
QToolTip { background-color: %inverseSurface; color: %onInverseSurface; border: none; padding: 4px 8px; }
QMenu { background-color: %menu; color: %text; border: 1px solid %outlineVariant; padding: 4px 0; }
QMenu::item { padding: 4px 16px; }
QMenu::item:selected { background-color: %secondaryContainer; color: %onSecondaryContainer; }
)");
    // The order matters where one name begins another: %primaryHover stands before %primary and
    // %outlineVariant before %outline. Reversed, %primaryHover would turn into a colour followed
    // by "Hover". A new placeholder that extends an existing name must go above it.
    const QList<std::pair<QString, QColor>> values = {
        {QStringLiteral("%primaryHover"), over(rgb(s.onPrimary), rgb(s.primary), 0.08)},
        {QStringLiteral("%primary"), rgb(s.primary)},
        {QStringLiteral("%onPrimary"), rgb(s.onPrimary)},
        {QStringLiteral("%page"), t.page},
        {QStringLiteral("%text"), t.bodyText},
        {QStringLiteral("%card"), t.card},
        {QStringLiteral("%divider"), t.divider},
        {QStringLiteral("%outlineVariant"), rgb(s.outlineVariant)},
        {QStringLiteral("%outline"), rgb(s.outline)},
        {QStringLiteral("%disabledBg"), over(t.bodyText, surface, 0.12)},
        {QStringLiteral("%disabledFg"), over(t.bodyText, surface, 0.38)},
        {QStringLiteral("%field"), rgb(s.surfaceContainerHighest)},
        {QStringLiteral("%inverseSurface"), rgb(s.inverseSurface)},
        {QStringLiteral("%onInverseSurface"), rgb(s.onInverseSurface)},
        {QStringLiteral("%menu"), rgb(s.surfaceContainer)},
        {QStringLiteral("%secondaryContainer"), rgb(s.secondaryContainer)},
        {QStringLiteral("%onSecondaryContainer"), rgb(s.onSecondaryContainer)},
    };
    // Replacement is case-sensitive, so %primary does not touch %onPrimary. A placeholder missing
    // from the list would stay in the sheet as text.
    for (const auto& [key, color] : values)
        css.replace(key, color.name(QColor::HexRgb));
    return css;
}

// Passes on only the family of the system's general font; themeFontAfter decides the rest.
QFont themeFont() {
    return themeFontAfter(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

// Last step of every builder. Palette and style sheet are computed from the fields as they are
// now, so a colour changed afterwards would not show in either.
AppTheme finish(AppTheme t) {
    t.cursor = kCursor;
    t.palette = paletteOf(t);
    t.styleSheet = styleSheetOf(t);
    t.font = themeFont();
    return t;
}

// Gives only the defaults taken from scheme roles. Cursor, palette, style sheet and font stay
// unset until finish, and greyscale stays false.
AppTheme fromScheme(ThemeKind kind, const MaterialScheme& s) {
    AppTheme t;
    t.kind = kind;
    t.scheme = s;
    t.page = rgb(s.surface);
    t.card = rgb(s.surfaceContainerLow);
    t.divider = rgb(s.outlineVariant);
    t.icon = rgb(s.onSurfaceVariant);
    t.bodyText = rgb(s.onSurface);
    return t;
}

// Seed #1D6073, light: the tonal-spot scheme as scripts/material-colors.mjs computes it.
const MaterialScheme kPageColorScheme = {
    .primary = 0xFF04677E,
    .onPrimary = 0xFFFFFFFF,
    .primaryContainer = 0xFFB5EBFF,
    .onPrimaryContainer = 0xFF004E60,
    .secondary = 0xFF4C626A,
    .onSecondary = 0xFFFFFFFF,
    .secondaryContainer = 0xFFCFE6F0,
    .onSecondaryContainer = 0xFF344A52,
    .tertiary = 0xFF595C7E,
    .onTertiary = 0xFFFFFFFF,
    .tertiaryContainer = 0xFFE0E0FF,
    .onTertiaryContainer = 0xFF424465,
    .error = 0xFFBA1A1A,
    .onError = 0xFFFFFFFF,
    .errorContainer = 0xFFFFDAD6,
    .onErrorContainer = 0xFF93000A,
    .surface = 0xFFF5FAFD,
    .onSurface = 0xFF171C1F,
    .surfaceVariant = 0xFFDBE4E8,
    .onSurfaceVariant = 0xFF40484C,
    .surfaceContainerLowest = 0xFFFFFFFF,
    .surfaceContainerLow = 0xFFEFF4F7,
    .surfaceContainer = 0xFFEAEFF1,
    .surfaceContainerHigh = 0xFFE4E9EC,
    .surfaceContainerHighest = 0xFFDEE3E6,
    .inverseSurface = 0xFF2C3134,
    .onInverseSurface = 0xFFEDF1F4,
    .inversePrimary = 0xFF87D1EB,
    .outline = 0xFF70787C,
    .outlineVariant = 0xFFBFC8CC,
    .shadow = 0xFF000000,
    .scrim = 0xFF000000,
};

} // namespace

AppTheme colorTheme() {
    AppTheme t = fromScheme(ThemeKind::Light, kPageColorScheme);
    // Only the page changes. The scheme's surface stays #F5FAFD and is still the ground that
    // disabled colours are mixed over.
    t.page = QColor(0xF4, 0xF9, 0xFA);
    return finish(t);
}

// Differs from buildEinkTheme: errors stay red, outlineVariant is light grey and thus also colours
// the divider, and greyscale is left false.
AppTheme einkTheme() {
    const QRgb ink = 0xFF111111, grey = 0xFF444444, white = 0xFFFFFFFF, black = 0xFF000000;
    // Value-initialised to zero, so a role left out below would become black once rgb() drops its
    // alpha.
    MaterialScheme s{};
    // Given roles; the others take the colour of their nearest given role.
    s.primary = s.primaryContainer = s.inverseSurface = ink;
    s.onPrimary = s.onPrimaryContainer = s.onInverseSurface = s.inversePrimary = white;
    s.secondary = s.secondaryContainer = s.tertiary = s.tertiaryContainer = s.outline = grey;
    s.onSecondary = s.onSecondaryContainer = s.onTertiary = s.onTertiaryContainer = black;
    s.error = s.errorContainer = 0xFFB00020;
    s.onError = s.onErrorContainer = white;
    s.surface = s.surfaceVariant = white;
    s.surfaceContainerLowest = s.surfaceContainerLow = s.surfaceContainer = white;
    s.surfaceContainerHigh = s.surfaceContainerHighest = white;
    s.onSurface = s.onSurfaceVariant = ink;
    s.outlineVariant = 0xFFCCCCCC;
    s.shadow = s.scrim = black;
    AppTheme t = fromScheme(ThemeKind::Eink, s);
    t.page = Qt::white;
    t.card = Qt::white;
    return finish(t);
}

// The comparison is exact: "dark", "sepia" and unknown modes all give the colour theme.
AppTheme mobileTheme(const QString& themeMode) {
    return themeMode == QLatin1String("eink") ? einkTheme() : colorTheme();
}

AppTheme mobileTheme() {
    return mobileTheme(appSettings().themeMode());
}

// Does nothing for a null widget. Child widgets take over the palette, font and style sheet unless
// they set their own.
void applyTheme(QWidget* widget, const AppTheme& theme) {
    if (!widget) return;
    widget->setPalette(theme.palette);
    widget->setStyleSheet(theme.styleSheet);
    widget->setFont(theme.font);
    // Without this a child widget would leave its background unpainted and show its parent's
    // colour instead of the theme's page.
    widget->setAutoFillBackground(true);
}

// May be called again whenever the mode changes: it compares the wanted state with the present
// effect and acts only on a difference. A null page is returned as it is.
QWidget* einkFilter(QWidget* page, const QString& themeMode) {
    if (!page) return page;
    // A page without an effect, or with one of another class, counts as not grey.
    const bool grey = qobject_cast<GreyscaleEffect*>(page->graphicsEffect()) != nullptr;
    if (themeMode == QLatin1String("eink")) {
        // The page takes ownership of the effect. A widget holds one effect at a time, so Qt
        // deletes any other that was set before.
        if (!grey) page->setGraphicsEffect(new GreyscaleEffect(page));
    } else if (grey) {
        // Deletes the grey effect. Reached only for a GreyscaleEffect, so other effects survive
        // outside e-ink mode.
        page->setGraphicsEffect(nullptr);
    }
    return page;
}

QWidget* einkFilter(QWidget* page) {
    return einkFilter(page, appSettings().themeMode());
}

AppTheme buildLightTheme() {
    return finish(fromScheme(ThemeKind::Light, lightSchemeOfSeed()));
}

AppTheme buildDarkTheme() {
    return finish(fromScheme(ThemeKind::Dark, darkSchemeOfSeed()));
}

AppTheme buildSepiaTheme() {
    MaterialScheme s = sepiaBaseScheme();
    // Set before fromScheme and finish, so that the disabled colours are mixed from the sepia
    // tones and not from those of the base scheme.
    s.surface = 0xFFF4ECD8;
    s.onSurface = 0xFF5B4636;
    AppTheme t = fromScheme(ThemeKind::Sepia, s);
    t.page = QColor(0xF4, 0xEC, 0xD8);
    // Without this the card would take surfaceContainerLow of the base scheme.
    t.card = QColor(0xEF, 0xE6, 0xD0);
    t.bodyText = QColor(0x5B, 0x46, 0x36);
    return finish(t);
}

// The strict grey variant: even the error roles are dark grey.
AppTheme buildEinkTheme() {
    const QRgb ink = 0xFF111111, grey = 0xFF444444, white = 0xFFFFFFFF, black = 0xFF000000;
    // Roles the fixed scheme leaves open take the colour of their nearest given role.
    MaterialScheme s{};
    s.primary = ink;
    s.onPrimary = white;
    s.primaryContainer = ink;
    s.onPrimaryContainer = white;
    s.secondary = grey;
    s.onSecondary = white;
    s.secondaryContainer = grey;
    s.onSecondaryContainer = white;
    s.tertiary = grey;
    s.onTertiary = white;
    s.tertiaryContainer = grey;
    s.onTertiaryContainer = white;
    s.error = 0xFF333333;
    s.onError = white;
    s.errorContainer = 0xFF333333;
    s.onErrorContainer = white;
    s.surface = white;
    s.onSurface = ink;
    s.surfaceVariant = white;
    s.onSurfaceVariant = ink;
    s.surfaceContainerLowest = s.surfaceContainerLow = s.surfaceContainer = white;
    s.surfaceContainerHigh = s.surfaceContainerHighest = white;
    s.inverseSurface = ink;
    s.onInverseSurface = white;
    s.inversePrimary = white;
    s.outline = grey;
    s.outlineVariant = black;
    s.shadow = black;
    s.scrim = black;
    AppTheme t = fromScheme(ThemeKind::Eink, s);
    t.page = Qt::white;
    t.card = Qt::white;
    // Kept apart from outlineVariant, which is black here and draws the borders of cards and
    // menus, while dividers stay light.
    t.divider = QColor(0xCC, 0xCC, 0xCC);
    t.icon = QColor(0x11, 0x11, 0x11);
    t.bodyText = QColor(0x11, 0x11, 0x11);
    // Marks the theme for code that draws in grey; nothing is filtered here.
    t.greyscale = true;
    return finish(t);
}

// The switch has no default, so compilers can warn when a new kind is left out. The return after
// it serves values outside the enum.
AppTheme buildTheme(ThemeKind kind) {
    switch (kind) {
    case ThemeKind::Light:
        return buildLightTheme();
    case ThemeKind::Dark:
        return buildDarkTheme();
    case ThemeKind::Sepia:
        return buildSepiaTheme();
    case ThemeKind::Eink:
        return buildEinkTheme();
    }
    return buildLightTheme();
}

// Matching is exact and case-sensitive. `systemDark` counts only when none of the four names
// matches, so an empty mode follows the system too.
ThemeKind themeKindForMode(const QString& mode, bool systemDark) {
    if (mode == QLatin1String("light")) return ThemeKind::Light;
    if (mode == QLatin1String("dark")) return ThemeKind::Dark;
    // Sepia and e-ink sit in the light slot: the system's dark mode does not turn them dark.
    if (mode == QLatin1String("sepia")) return ThemeKind::Sepia;
    if (mode == QLatin1String("eink")) return ThemeKind::Eink;
    return systemDark ? ThemeKind::Dark : ThemeKind::Light;
}

// The lambda runs on the first call and its answer holds for the rest of the process, so a later
// change of the desktop setting is not seen.
bool systemPrefersDark() {
    // Read once, before any theme replaced the application palette.
    static const bool dark = [] {
#ifdef Q_OS_WIN
        QSettings personalize(
            QStringLiteral(
                "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
            QSettings::NativeFormat);
        // The value is 0 for dark. When it is missing, the default of 1 means light.
        return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
#else
        const QString gtkTheme = qEnvironmentVariable("GTK_THEME");
        // The variable outranks the palette: "Adwaita:dark" is dark whatever the platform colours
        // are.
        if (gtkTheme.endsWith(QLatin1String(":dark"), Qt::CaseInsensitive)) return true;
        // There is no platform palette to read without an application. This answer is kept as
        // well, so the first call belongs after its creation.
        if (!qApp) return false;
        const QPalette platform = QGuiApplication::palette();
        // Dark means that the window background is darker than its text; equal lightness counts as
        // light.
        return platform.color(QPalette::Window).lightness() <
               platform.color(QPalette::WindowText).lightness();
#endif
    }();
    return dark;
}

// The weights add up to 1, so white stays 255 and black 0, while pure red becomes 54, green 182
// and blue 18.
QRgb greyscaleOf(QRgb c) {
    const int y = qBound(0, qRound(0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)), 255);
    return qRgba(y, y, y, qAlpha(c));
}

// Works in place. The three accepted formats store a pixel as one 32-bit QRgb, which the cast
// below relies on; all others are converted first, so the image's format may change.
void applyGreyscale(QImage& image) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_RGB32) {
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    // Luma is linear in the channels, so premultiplied pixels stay valid.
    for (int y = 0; y < image.height(); ++y) {
        // Taken anew for each row, because rows are found by the image's own stride.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = greyscaleOf(line[x]);
    }
}

// Qt calls this in place of the widget's normal painting; the widget is first rendered to a
// pixmap, then drawn back in grey.
void GreyscaleEffect::draw(QPainter* painter) {
    QPoint offset;
    // Grey does not spread beyond the edges as a blur would, so no padding is asked for. `offset`
    // receives the pixmap's position in device coordinates.
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull()) return;
    QImage image = source.toImage();
    applyGreyscale(image);
    const QTransform saved = painter->worldTransform();
    // Pixmap and offset are already in device coordinates. With the painter's transform still
    // active, position and scale would be applied twice. It is put back after drawing.
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, image);
    painter->setWorldTransform(saved);
}

} // namespace zelvora

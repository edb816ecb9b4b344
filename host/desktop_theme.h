#pragma once

#include <QString>
#include <optional>

class QPalette;
class QWidget;

namespace zelvora::host {

// The desktop's light or dark preference, read from the sources below in this order; nullopt when
// none of them says. Each reader is its own function so the parsing can be checked on its own.
std::optional<bool> desktopPrefersDark();

// GTK_THEME, e.g. "Adwaita:dark" or "Adwaita-dark".
std::optional<bool> darkFromGtkThemeName(const QString& themeName);
// Output of `gsettings get org.gnome.desktop.interface color-scheme`: "'prefer-dark'" or
// "'prefer-light'"; "'default'" expresses no preference.
std::optional<bool> darkFromColorScheme(const QString& gsettingsOutput);
// A GTK settings.ini: gtk-application-prefer-dark-theme, else the theme name.
std::optional<bool> darkFromGtkSettings(const QString& iniText);
// A palette whose window background is darker than its text.
std::optional<bool> darkFromPalette(const QPalette& palette);

// Gives the window's frame the dark or the light variant where the window system draws frames
// that can follow it. Returns whether it could.
bool applyFrameTheme(QWidget* window, bool dark);
// Looks up the window system calls the frame's theme makes. A look-up waits for any library load
// in progress on another thread, so the host makes it before it starts one.
void resolveFrameThemeCalls();

} // namespace zelvora::host

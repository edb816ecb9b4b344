/*
 * Finds out whether the desktop prefers dark colours, and asks the system to draw a window's frame
 * dark or light. On Windows the preference is one registry value; elsewhere desktopPrefersDark
 * tries several sources in turn, where an empty optional means "no answer here" and passes the
 * question on. The darkFrom functions only judge the text or palette they are handed, while the
 * helpers before them do the reading. applyFrameTheme does not look up the preference: the caller
 * passes it in.
 */
#include "desktop_theme.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <QPalette>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#ifdef Q_OS_WIN
#include <QSettings>
#include <windows.h>

#include <dwmapi.h>
#pragma comment(lib, "dwmapi")
#elif QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace zelvora::host {

namespace {

// Case and surrounding blanks do not matter, so " True " is true; other words such as "yes" give
// no answer.
std::optional<bool> parseBool(QString value) {
    value = value.trimmed().toLower();
    if (value == QLatin1String("1") || value == QLatin1String("true")) return true;
    if (value == QLatin1String("0") || value == QLatin1String("false")) return false;
    return std::nullopt;
}

#ifndef Q_OS_WIN
std::optional<bool> fromGsettings() {
    // Only GNOME keeps its preference there, and asking costs a process start.
    if (!qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME"), Qt::CaseInsensitive))
        return std::nullopt;
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty()) return std::nullopt;
    QProcess p;
    p.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                        QStringLiteral("color-scheme")});
    // This blocks the caller for up to a second. On a timeout the process is still running, so it
    // is killed and briefly waited for before its QProcess is destroyed.
    if (!p.waitForFinished(1000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(200);
        return std::nullopt;
    }
    return darkFromColorScheme(QString::fromUtf8(p.readAllStandardOutput()));
}

std::optional<bool> fromGtkSettingsFiles() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The GTK 4 file is asked first; one that is missing or settles nothing leaves the question to
    // the GTK 3 file.
    for (const char* sub : {"gtk-4.0/settings.ini", "gtk-3.0/settings.ini"}) {
        QFile f(QDir(config).filePath(QLatin1String(sub)));
        if (!f.open(QIODevice::ReadOnly)) continue;
        if (auto dark = darkFromGtkSettings(QString::fromUtf8(f.readAll()))) return dark;
    }
    return std::nullopt;
}
#endif

} // namespace

std::optional<bool> darkFromGtkThemeName(const QString& themeName) {
    const QString name = themeName.trimmed();
    if (name.isEmpty()) return std::nullopt;
    const QString lower = name.toLower();
    // Any other name counts as light, not as unknown: "Adwaita:dark" and "Yaru-dark" give true,
    // "Adwaita" gives false. Only a blank name lets the caller go on to its next source.
    return lower.endsWith(QLatin1String(":dark")) || lower.endsWith(QLatin1String("-dark"));
}

std::optional<bool> darkFromColorScheme(const QString& gsettingsOutput) {
    QString v = gsettingsOutput.trimmed();
    // gsettings prints the string in single quotes, as 'prefer-dark'. The size test keeps a lone
    // quote from being taken as both the opening and the closing one.
    if (v.size() >= 2 && v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))
        v = v.mid(1, v.size() - 2);
    if (v == QLatin1String("prefer-dark")) return true;
    if (v == QLatin1String("prefer-light")) return false;
    // The value "default" ends here too, so the next source decides.
    return std::nullopt;
}

std::optional<bool> darkFromGtkSettings(const QString& iniText) {
    bool inSettings = false;
    // Both answers are collected over the whole text before either is used, because the keys may
    // come in any order; a repeated key overwrites the earlier one.
    std::optional<bool> preferDark;
    std::optional<bool> byName;
    for (const QString& raw : iniText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inSettings = line == QLatin1String("[Settings]");
            continue;
        }
        if (!inSettings) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        // The value is left untrimmed because both functions that take it trim it themselves.
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("gtk-application-prefer-dark-theme"))
            preferDark = parseBool(value);
        else if (key == QLatin1String("gtk-theme-name"))
            byName = darkFromGtkThemeName(value);
    }
    // Asking for the dark variant wins over a theme name; a theme named dark is dark anyway.
    if (preferDark == true) return true;
    // A theme name outranks a plain "no": with the dark preference 0 and the theme "Yaru-dark" the
    // result is dark. Without a name, the 0 itself gives light.
    if (byName) return byName;
    return preferDark;
}

std::optional<bool> darkFromPalette(const QPalette& palette) {
    const int window = palette.color(QPalette::Active, QPalette::Window).lightness();
    const int text = palette.color(QPalette::Active, QPalette::WindowText).lightness();
    if (window == text) return std::nullopt;
    // Light text on a darker window means a dark theme: window 40 and text 230 give true. Equal
    // values say nothing and were returned above.
    return window < text;
}

std::optional<bool> desktopPrefersDark() {
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant v = personalize.value(QStringLiteral("AppsUseLightTheme"));
    // QSettings gives a registry DWORD as an int; a missing value or another type counts as no
    // answer.
    if (!v.isValid() || v.metaType().id() != QMetaType::Int) return std::nullopt;
    return v.toInt() == 0;
#else
    // The environment variable goes first, as it overrides the theme for GTK programs and costs
    // nothing to read. The palette goes last, since it has an answer unless its two lightness
    // values are equal.
    if (auto dark = darkFromGtkThemeName(qEnvironmentVariable("GTK_THEME"))) return dark;
    if (auto dark = fromGsettings()) return dark;
    if (auto dark = fromGtkSettingsFiles()) return dark;
    return darkFromPalette(QGuiApplication::palette());
#endif
}

#if !defined(Q_OS_WIN) && QT_CONFIG(xcb)
namespace {

xcb_connection_t* x11Connection() {
    // Qt returns no X11 interface on another platform such as Wayland, so null here means "not on
    // X11". The connection belongs to Qt and must not be closed.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Resolved at run time: the program needs libxcb only when it really runs on X11.
struct XcbCalls {
    // decltype only takes the type from the header and does not call or link the function.
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_change_property) changeProperty = nullptr;
    decltype(&xcb_flush) flush = nullptr;
    bool ok() const { return internAtom && internAtomReply && changeProperty && flush; }
};

const XcbCalls& xcbCalls() {
    static const XcbCalls calls = [] {
        XcbCalls x;
        QLibrary lib(QStringLiteral("xcb"), 1);
        // A failed load is remembered as well: the empty pointers stay in the static, ok() is
        // false, and no later call tries again. After a successful load the pointers outlive lib,
        // because QLibrary's destructor does not unload the library.
        if (!lib.load()) return x;
        x.internAtom = reinterpret_cast<decltype(&xcb_intern_atom)>(lib.resolve("xcb_intern_atom"));
        x.internAtomReply =
            reinterpret_cast<decltype(&xcb_intern_atom_reply)>(lib.resolve("xcb_intern_atom_reply"));
        x.changeProperty =
            reinterpret_cast<decltype(&xcb_change_property)>(lib.resolve("xcb_change_property"));
        x.flush = reinterpret_cast<decltype(&xcb_flush)>(lib.resolve("xcb_flush"));
        return x;
    }();
    return calls;
}

} // namespace
#endif

// Calling this early moves the cost of loading the library away from the first applyFrameTheme,
// which otherwise does it itself.
void resolveFrameThemeCalls() {
#if !defined(Q_OS_WIN) && QT_CONFIG(xcb)
    if (x11Connection()) (void)xcbCalls();
#endif
}

bool applyFrameTheme(QWidget* window, bool dark) {
    if (!window) return false;
#ifdef Q_OS_WIN
    const BOOL value = dark ? TRUE : FALSE;
    constexpr DWORD kUseImmersiveDarkMode = 20;
    return SUCCEEDED(::DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), kUseImmersiveDarkMode,
                                             &value, sizeof(value)));
#elif QT_CONFIG(xcb)
    // X11 window managers draw the frame dark when the window asks for GTK's dark variant.
    xcb_connection_t* conn = x11Connection();
    if (!conn) return false;
    const XcbCalls& xcb = xcbCalls();
    if (!xcb.ok()) return false;
    auto atom = [&](const char* name) -> xcb_atom_t {
        // The 0 asks the server to create the atom if it does not exist yet. Each lookup waits for
        // the server's reply, which the caller must free.
        xcb_intern_atom_reply_t* reply =
            xcb.internAtomReply(conn, xcb.internAtom(conn, 0, uint16_t(qstrlen(name)), name), nullptr);
        if (!reply) return XCB_ATOM_NONE;
        const xcb_atom_t a = reply->atom;
        std::free(reply);
        return a;
    };
    const xcb_atom_t variant = atom("_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return false;
    // Light is written out too, so that switching back replaces an earlier "dark".
    const QByteArray value = dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
    xcb.changeProperty(conn, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), variant, utf8, 8,
                       uint32_t(value.size()), value.constData());
    // xcb buffers requests, so without the flush the change could wait for later traffic. The true
    // that follows means the request was sent, not that the window manager obeyed.
    xcb.flush(conn);
    return true;
#else
    Q_UNUSED(dark);
    return false;
#endif
}

} // namespace zelvora::host

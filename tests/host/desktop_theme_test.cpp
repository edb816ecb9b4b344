/*
 * Checks how the host decides between a dark and a light window. Small readers each turn one
 * source (a GTK theme name, a color-scheme value, the text of a GTK settings file, a palette) into
 * dark or light, and the text readers may also give no answer. The later tests set up real
 * sources, an environment variable and a settings file, and check the combined preference and the
 * window that follows it.
 */
#include "desktop_theme.h"
#include "host_window.h"

#include <QDir>
#include <QFile>
#include <QPalette>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <ostream>
#include <QCoreApplication>
#include <QEvent>
#include <optional>

namespace {

using namespace zelvora::host;

struct TextCase {
    const char* name;
    const char* text;
    // True is dark, false is light, and nullopt means that the text does not say, which must not
    // be mistaken for light.
    std::optional<bool> expected;
};
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<TextCase>& info) {
    return info.param.name;
}

class GtkThemeNameTest : public ::testing::TestWithParam<TextCase> {};
TEST_P(GtkThemeNameTest, Reads) {
    EXPECT_EQ(darkFromGtkThemeName(QString::fromUtf8(GetParam().text)), GetParam().expected);
}
// "dark" counts as a part of its own after ":" or "-", in either case of letters, so "Breeze-Dark"
// is dark and "Darkness" is not. Any other name is light; a blank one gives no answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, GtkThemeNameTest,
    ::testing::Values(TextCase{"VariantSuffix", "Adwaita:dark", true},
                      TextCase{"DarkTheme", "Adwaita-dark", true}, TextCase{"UpperCase", "Breeze-Dark", true},
                      TextCase{"LightTheme", "Adwaita", false}, TextCase{"DarkInsideName", "Darkness", false},
                      TextCase{"Empty", "", std::nullopt}, TextCase{"Blank", "  ", std::nullopt}),
    caseName);

class ColorSchemeTest : public ::testing::TestWithParam<TextCase> {};
TEST_P(ColorSchemeTest, Reads) {
    EXPECT_EQ(darkFromColorScheme(QString::fromUtf8(GetParam().text)), GetParam().expected);
}
// The values come in quotes with a line end, and both must be coped with. 'default' states no
// preference, so it gives no answer, just like an error text.
INSTANTIATE_TEST_SUITE_P(Cases, ColorSchemeTest,
                         ::testing::Values(TextCase{"PreferDark", "'prefer-dark'\n", true},
                                           TextCase{"PreferLight", "'prefer-light'\n", false},
                                           TextCase{"NoPreference", "'default'\n", std::nullopt},
                                           TextCase{"Nothing", "", std::nullopt},
                                           TextCase{"Garbage", "No such key 'color-scheme'", std::nullopt}),
                         caseName);

class GtkSettingsTest : public ::testing::TestWithParam<TextCase> {};
TEST_P(GtkSettingsTest, Reads) {
    EXPECT_EQ(darkFromGtkSettings(QString::fromUtf8(GetParam().text)), GetParam().expected);
}
// Keys count only under [Settings] and outside comments. A dark preference of 1 or true wins over
// a light theme name, and with no preference set the theme name decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, GtkSettingsTest,
    ::testing::Values(
        TextCase{"PreferDarkNumber", "[Settings]\ngtk-application-prefer-dark-theme=1\n", true},
        TextCase{"PreferDarkWord", "[Settings]\ngtk-application-prefer-dark-theme = true\n", true},
        TextCase{"PreferDarkBeatsLightName",
                 "[Settings]\ngtk-theme-name=Adwaita\ngtk-application-prefer-dark-theme=1\n", true},
        TextCase{"LightPreferenceAndName",
                 "[Settings]\ngtk-application-prefer-dark-theme=0\ngtk-theme-name=Adwaita\n", false},
        TextCase{"DarkThemeName", "[Settings]\ngtk-theme-name=Adwaita-dark\n", true},
        TextCase{"OnlyLightPreference", "[Settings]\ngtk-application-prefer-dark-theme=false\n", false},
        TextCase{"OtherSectionIgnored", "[Other]\ngtk-application-prefer-dark-theme=1\n", std::nullopt},
        TextCase{"CommentIgnored", "[Settings]\n# gtk-application-prefer-dark-theme=1\n", std::nullopt},
        TextCase{"Empty", "", std::nullopt}),
    caseName);

TEST(DarkFromPalette, ComparesBackgroundWithText) {
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    EXPECT_EQ(darkFromPalette(light), false);
    QPalette dark;
    // Neither colour is pure black or white: the window is dark because 0x20 is darker than its
    // text at 0xee.
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    EXPECT_EQ(darkFromPalette(dark), true);
}

// The sources are read when the window is created and each time the desktop's theme changes.
class DesktopPreferenceTest : public ::testing::Test {
  protected:
    // A GTK_THEME set on the machine running the tests would win over the settings file written
    // here, so the variables are cleared first.
    void SetUp() override {
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("GTK_THEME");
    }
    // The environment belongs to the whole process, so a value set by one test would reach the
    // next.
    void TearDown() override { qunsetenv("GTK_THEME"); }

    static void writeGtkSettings(const QByteArray& text) {
        const QDir config(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        ASSERT_TRUE(QDir().mkpath(config.filePath(QStringLiteral("gtk-3.0"))));
        // The file is closed when this function returns, so its text is written out before the
        // caller reads the preference.
        QFile f(config.filePath(QStringLiteral("gtk-3.0/settings.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
};

TEST_F(DesktopPreferenceTest, GtkSettingsFileReachesTheWindow) {
    writeGtkSettings("[Settings]\ngtk-application-prefer-dark-theme=1\n");
    EXPECT_EQ(desktopPrefersDark(), true);
    HostWindow window;
    ASSERT_TRUE(window.create(QStringLiteral("t"), QPoint(10, 10), QSize(200, 100)));
    EXPECT_EQ(window.darkTheme(), true);

    // The user switches to light; the window follows at the next theme change.
    writeGtkSettings("[Settings]\ngtk-application-prefer-dark-theme=0\n");
    QEvent change(QEvent::ThemeChange);
    // sendEvent delivers before it returns, so the window has handled the change by the next line.
    QCoreApplication::sendEvent(window.window(), &change);
    EXPECT_EQ(window.darkTheme(), false);
}

// The two sources disagree on purpose, light in the file and dark in the variable, so the answer
// shows which one was used.
TEST_F(DesktopPreferenceTest, GtkThemeVariableWinsOverSettingsFile) {
    writeGtkSettings("[Settings]\ngtk-application-prefer-dark-theme=0\n");
    qputenv("GTK_THEME", "Adwaita:dark");
    EXPECT_EQ(desktopPrefersDark(), true);
}

} // namespace

/*
 * Builds the real root widget over prepared settings and checks what follows from a settings
 * change: theme, style sheet, e-ink filter, interface scale, font sizes and layout direction. Root
 * is the common set-up, and most cases go through it: it fixes the stored seeds and the system
 * brightness, shows the window and puts the application's look back afterwards. A case then
 * changes a setting or sends an event, lets the event loop run where the change needs it, and
 * reads the result from the root, the application or a grabbed picture. The theme and locale
 * functions are also checked on their own, without a window.
 */
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/app_look_kept.h"
#include "support/temp_home.h"
#include "ui/desk/desk_navigator.h"
#include "ui/home/mobile_home_page.h"
#include "ui/root/tavir_scripture_app.h"
#include "ui/root/ui_locales.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QWidget>
#include <memory>
#include <vector>

using namespace zelvora;

namespace {

// Equal channels make a grey; alpha is not looked at.
bool isGrey(const QColor& c) {
    return c.red() == c.green() && c.green() == c.blue();
}

struct Root {
    // The root object puts its theme on the whole application: the cases after get the look back.
    const test::AppLookKept look;
    Root() {
        // The first-run seeds count as installed: the home page must not switch workspaces or
        // write the settings seed under the test.
        for (const char* seeded : {"wqm_seed_installed_v3", "wqm_settings_seed_v3", "pubseed_en_v1"})
            Preferences::instance().setBool(QString::fromLatin1(seeded), true);
        // The settings are loaded before the root is built, since it takes its theme and scale
        // from them.
        appSettings().load();
        // Pins the system brightness, so that the "system" mode does not depend on the machine,
        // nor on a case before that switched it to dark.
        TavirScriptureApp::setSystemDarkForTests(false);
        app = std::make_unique<TavirScriptureApp>();
        // The screenshot case expects pictures of exactly this size and reads a pixel at a fixed
        // place in them.
        app->resize(1280, 820);
        app->show();
        // EXPECT rather than ASSERT, because a fatal GoogleTest assertion cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    }
    // Stores the mode and lets the event loop run once, so that the root has taken the new theme
    // over before the caller checks it.
    void setTheme(const QString& mode) {
        appSettings().setThemeMode(mode);
        QCoreApplication::processEvents();
    }
    // Declared after look and therefore destroyed before it: the root is gone by the time the
    // application's look is put back.
    std::unique_ptr<TavirScriptureApp> app;
};

} // namespace

TEST(Themes, ModeChoosesTheThemeAndSepiaAndEinkStayLightInDarkMode) {
    struct Case {
        const char* mode;
        bool systemDark;
        ThemeKind kind;
    };
    // Named modes ignore the system brightness. An empty mode on a dark system gives Dark and the
    // unknown "solarized" on a light one gives Light, just as "system" would. Names are compared
    // with their case, so "Sepia" is not sepia.
    const std::vector<Case> cases = {
        {"light", true, ThemeKind::Light},      {"dark", false, ThemeKind::Dark},
        {"sepia", true, ThemeKind::Sepia},      {"eink", true, ThemeKind::Eink},
        {"system", true, ThemeKind::Dark},      {"system", false, ThemeKind::Light},
        {"Sepia", false, ThemeKind::Light},     {"", true, ThemeKind::Dark},
        {"solarized", false, ThemeKind::Light},
    };
    for (const Case& c : cases)
        EXPECT_EQ(themeKindForMode(QString::fromLatin1(c.mode), c.systemDark), c.kind)
            << c.mode << " " << c.systemDark;
}

TEST(Themes, FourDistinctPalettesWithTheirFixedColours) {
    // The indexes used below follow this order.
    const std::vector<AppTheme> themes = {buildLightTheme(), buildDarkTheme(), buildSepiaTheme(),
                                          buildEinkTheme()};
    for (size_t i = 0; i < themes.size(); ++i)
        for (size_t j = i + 1; j < themes.size(); ++j)
            EXPECT_NE(themes[i].palette.color(QPalette::Window), themes[j].palette.color(QPalette::Window))
                << i << j;

    const AppTheme& light = themes[0];
    const AppTheme& dark = themes[1];
    // Lightness runs from 0 to 255, so these bounds ask for a clearly light or dark ground without
    // fixing the exact shade.
    EXPECT_GT(light.palette.color(QPalette::Window).lightness(), 200);
    EXPECT_LT(dark.palette.color(QPalette::Window).lightness(), 50);
    EXPECT_GT(dark.palette.color(QPalette::WindowText).lightness(), 180);
    // The seed's hue shows in the primary colour: blue dominates.
    const QColor primary = light.palette.color(QPalette::Highlight);
    EXPECT_GT(primary.blue(), primary.red());

    const AppTheme& sepia = themes[2];
    EXPECT_EQ(sepia.palette.color(QPalette::Window), QColor(0xF4, 0xEC, 0xD8));
    EXPECT_EQ(sepia.palette.color(QPalette::WindowText), QColor(0x5B, 0x46, 0x36));
    EXPECT_EQ(sepia.card, QColor(0xEF, 0xE6, 0xD0));
    EXPECT_FALSE(sepia.greyscale);

    const AppTheme& eink = themes[3];
    EXPECT_TRUE(eink.greyscale);
    EXPECT_EQ(eink.palette.color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(eink.palette.color(QPalette::WindowText), QColor(0x11, 0x11, 0x11));
    EXPECT_EQ(eink.divider, QColor(0xCC, 0xCC, 0xCC));
    // Goes through every group and role, because a role left unset in the e-ink palette could
    // bring in a coloured default.
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const QColor c = eink.palette.color(QPalette::ColorGroup(g), QPalette::ColorRole(r));
            EXPECT_TRUE(isGrey(c)) << "group " << g << " role " << r << " " << c.name().toStdString();
        }
    for (const AppTheme& t : themes) {
        // The cursor is the same blue in all four themes, e-ink included; the rule of grey above
        // covers the palette, not this field.
        EXPECT_EQ(t.cursor, QColor(0x29, 0x62, 0xFF));
        EXPECT_FALSE(t.styleSheet.isEmpty());
        // Colours are filled into the sheet at percent markers, so a percent sign left over is a
        // marker without a value. A sheet that needs a literal percent sign would fail here.
        EXPECT_FALSE(t.styleSheet.contains(QLatin1Char('%'))) << "every colour placeholder filled";
    }
}

TEST(Themes, GreyscaleUsesLumaCoefficientsAndKeepsAlpha) {
    struct Case {
        QRgb in;
        int grey;
    };
    // The results fit the Rec. 709 weights 0.2126, 0.7152 and 0.0722. Pure red gives 0.2126 × 255
    // = 54.2, so 54. The mixed colour gives 6.4 + 41.5 + 6.9 = 54.7 and is expected as 55, so the
    // sum is rounded and not cut off.
    const std::vector<Case> cases = {{qRgb(255, 0, 0), 54}, {qRgb(0, 255, 0), 182},
                                     {qRgb(0, 0, 255), 18}, {qRgb(255, 255, 255), 255},
                                     {qRgb(0, 0, 0), 0},    {qRgb(30, 58, 95), 55}};
    for (const Case& c : cases) {
        const QRgb out = greyscaleOf(c.in);
        EXPECT_EQ(qRed(out), c.grey) << std::hex << c.in;
        EXPECT_EQ(qGreen(out), c.grey);
        EXPECT_EQ(qBlue(out), c.grey);
    }
    EXPECT_EQ(qAlpha(greyscaleOf(qRgba(10, 20, 30, 77))), 77);
}

TEST(Themes, FontFamiliesMapToInstalledNotoFamilies) {
    const QStringList families = themeFontFamilies();
    // Fatal, because the fixed indexes below would run past the end of a shorter list. The places
    // matter as well as the names, since an earlier family is preferred.
    ASSERT_EQ(families.size(), 19);
    EXPECT_EQ(families[0], QStringLiteral("Noto Sans CJK KR"));
    EXPECT_EQ(families[1], QStringLiteral("Noto Sans"));
    EXPECT_EQ(families[2], QStringLiteral("Noto Sans Arabic"));
    EXPECT_EQ(families[11], QStringLiteral("Noto Serif Tibetan"));
    EXPECT_EQ(families[13], QStringLiteral("Apple SD Gothic Neo"));
    EXPECT_EQ(families.last(), QStringLiteral("Arial"));
    // The first two are what Debian's Noto packages install.
    const QStringList installed = QFontDatabase::families();
    EXPECT_TRUE(installed.contains(families[0]));
    EXPECT_TRUE(installed.contains(families[1]));
}

TEST(RootApp, RebuildsOnSettingsAndFiltersGreyInEink) {
    Root root;
    EXPECT_EQ(root.app->themeKind(), ThemeKind::Light) << "the default theme mode is light";
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              buildLightTheme().palette.color(QPalette::Window));

    root.setTheme(QStringLiteral("eink"));
    EXPECT_EQ(root.app->themeKind(), ThemeKind::Eink);
    // The cast gives null both for no effect and for an effect of another kind, so this one check
    // covers both.
    ASSERT_NE(qobject_cast<GreyscaleEffect*>(root.app->deskShell()->graphicsEffect()), nullptr);

    // A coloured picture on the home shows in grey.
    auto* home = root.app->findChild<MobileHomePage*>();
    ASSERT_NE(home, nullptr);
    auto* swatch = new QLabel(home);
    QPixmap red(60, 60);
    red.fill(QColor(255, 0, 0));
    swatch->setPixmap(red);
    swatch->setGeometry(10, 10, 60, 60);
    swatch->show();
    const QImage grey = root.app->grab().toImage();
    // The middle of the 60 by 60 swatch, in the root's coordinates, which are those of the grabbed
    // picture.
    const QPoint at = swatch->mapTo(root.app.get(), QPoint(30, 30));
    // Pure red becomes the grey 54 of the luma table above.
    EXPECT_EQ(QColor(grey.pixel(at)), QColor(54, 54, 54));

    root.setTheme(QStringLiteral("sepia"));
    EXPECT_EQ(root.app->themeKind(), ThemeKind::Sepia);
    EXPECT_EQ(root.app->deskShell()->graphicsEffect(), nullptr) << "the filter leaves with the e-ink mode";
    const QImage colour = root.app->grab().toImage();
    // The same swatch at the same point: its pixmap was never changed, so the colour comes back as
    // soon as the effect is gone.
    EXPECT_EQ(QColor(colour.pixel(at)), QColor(255, 0, 0));

    // Set before the mode changes, so the root finds a dark system when it works out its theme.
    // The next Root sets it to light again.
    TavirScriptureApp::setSystemDarkForTests(true);
    root.setTheme(QStringLiteral("system"));
    EXPECT_EQ(root.app->themeKind(), ThemeKind::Dark);
}

// The application style sheet is put on after the tree is built; the built root has it all the same.
TEST(RootApp, TheThemesStyleSheetIsOnOnceTheRootIsBuilt) {
    Root root;
    ASSERT_FALSE(root.app->theme().styleSheet.isEmpty());
    EXPECT_EQ(qApp->styleSheet(), root.app->theme().styleSheet);
    root.setTheme(QStringLiteral("dark"));
    // Compared with a freshly built sheet, so a root that changed its theme but left the old sheet
    // on the application fails.
    EXPECT_EQ(qApp->styleSheet(), buildTheme(ThemeKind::Dark).styleSheet);
}

// What the landing card of the home's face goes through while the root is built: its polish and
// each restyle after it, and whether the theme's sheet was on then.
class StylingLog : public QObject {
  public:
    QStringList events;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched->objectName() != QLatin1String("landingCard")) return false;
        const QString sheet = qApp->styleSheet().isEmpty() ? QStringLiteral("off") : QStringLiteral("on");
        if (event->type() == QEvent::Polish) {
            events << QStringLiteral("polish sheet ") + sheet;
            _polished = true;
        } else if (event->type() == QEvent::StyleChange && _polished) {
            // Before its first polish a widget's restyle costs nothing.
            events << QStringLiteral("restyle sheet ") + sheet;
        }
        // The event is passed on in every case; the log must not change the styling it watches.
        return false;
    }

  private:
    bool _polished = false;
};

// The face is built in its place once the sheet is on: styled once, not before the sheet and
// again after it, nor again at each wrapper.
TEST(RootApp, TheHomeFaceIsStyledOnceWithTheSheetOn) {
    // A sheet left on from before would make the polish read "on" whatever order the root is built
    // in.
    qApp->setStyleSheet(QString()); // as at a start
    StylingLog log;
    // The filter goes in before the root exists and comes out after its constructor, so the log
    // covers the building and the events handled while the window waits to be exposed.
    qApp->installEventFilter(&log);
    Root root;
    qApp->removeEventFilter(&log);
    auto* page = root.app->findChild<MobileHomePage*>();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->lifeFace(), nullptr);
    // The whole list is compared: a polish before the sheet, a second polish or a later restyle
    // each adds or changes an entry and fails.
    EXPECT_EQ(log.events, QStringList{QStringLiteral("polish sheet on")});
}

TEST(RootApp, ZoomKeysOnTheWrapperChangeTheUiScale) {
    Root root;
    QWidget* wrapper = root.app->navigatorWrapper();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wrapper->hasFocus(); }, 15000))
        << "the focus node takes the focus";
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(wrapper, Qt::Key_Equal, Qt::ControlModifier);
    // Five steps of 0.1 from 1.0. Repeated adding of 0.1 is not exact in binary, hence the
    // tolerance.
    EXPECT_NEAR(appSettings().uiScale(), 1.5, 1e-9);
    QTest::keyClick(wrapper, Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(appSettings().uiScale(), 1.0);
    // Thirty steps would reach 4.0, so the scale has to stop at its upper limit of 2.5, which is
    // compared exactly.
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(wrapper, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(appSettings().uiScale(), 2.5);
    QTest::keyClick(wrapper, Qt::Key_0, Qt::MetaModifier);
    EXPECT_DOUBLE_EQ(appSettings().uiScale(), 1.0);

    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        // The scale after this row. Rows are not independent: each starts from what the one before
        // left.
        double scale;
    };
    // The four zoom rows go 1.0, 1.1, 1.2, 1.1 and back to 1.0; the others must leave it there.
    // Putting in or moving a zoom row changes the numbers expected after it.
    const std::vector<Case> cases = {
        {"meta =", Qt::Key_Equal, Qt::MetaModifier, 1.1},
        {"ctrl keypad +", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 1.2},
        {"ctrl -", Qt::Key_Minus, Qt::ControlModifier, 1.1},
        {"meta keypad -", Qt::Key_Minus, Qt::MetaModifier | Qt::KeypadModifier, 1.0},
        {"ctrl+shift = is not a zoom key", Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier, 1.0},
        {"ctrl+alt -", Qt::Key_Minus, Qt::ControlModifier | Qt::AltModifier, 1.0},
        {"ctrl+meta =", Qt::Key_Equal, Qt::ControlModifier | Qt::MetaModifier, 1.0},
        {"ctrl keypad 0 is not the reset key", Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier, 1.0},
        {"plain =", Qt::Key_Equal, Qt::NoModifier, 1.0},
    };
    appSettings().setUiScale(1.0);
    for (const Case& c : cases) {
        QTest::keyClick(wrapper, c.key, c.mods);
        EXPECT_NEAR(appSettings().uiScale(), c.scale, 1e-9) << c.what;
    }
}

TEST(RootApp, ZoomKeysInsideTheHomeChangeTheFontSizes) {
    Root root;
    auto* home = root.app->findChild<MobileHomePage*>();
    ASSERT_NE(home, nullptr);
    // A child of the home, so a key the field does not use goes up through the home first and
    // reaches the wrapper after it.
    auto* field = new QLineEdit(home);
    field->show();
    field->setFocus();
    // Read rather than assumed, so the case holds whatever the default sizes are.
    const double reader = appSettings().size(SizeSetting::ReaderFontSize);
    const double glossary = appSettings().size(SizeSetting::GlossaryFontSize);

    QTest::keyClick(field, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(appSettings().size(SizeSetting::ReaderFontSize), reader + 1);
    EXPECT_DOUBLE_EQ(appSettings().size(SizeSetting::GlossaryFontSize), glossary + 1);
    // The home used the key up: had it gone on to the wrapper, the scale would now be 1.1.
    EXPECT_DOUBLE_EQ(appSettings().uiScale(), 1.0);
    QTest::keyClick(field, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(appSettings().size(SizeSetting::ReaderFontSize), reader);

    // Meta and Control+0 are not the home's keys: they reach the wrapper.
    QTest::keyClick(field, Qt::Key_Equal, Qt::MetaModifier);
    EXPECT_NEAR(appSettings().uiScale(), 1.1, 1e-9);
    EXPECT_DOUBLE_EQ(appSettings().size(SizeSetting::ReaderFontSize), reader);
    QTest::keyClick(field, Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(appSettings().uiScale(), 1.0);
    EXPECT_EQ(field->text(), QString()) << "no zoom key typed into the field";
}

TEST(RootApp, PinchScalesFromTheGestureStartAndPanChangesNothing) {
    Root root;
    QWidget* layer = root.app->findChild<QWidget*>(QStringLiteral("pinchZoomLayer"));
    ASSERT_NE(layer, nullptr);
    // Sends one native gesture event straight to the layer. For a zoom the value is the change in
    // size, so 0.25 means a quarter larger.
    auto gesture = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(50, 50),
                              QPointF(50, 50), layer->mapToGlobal(QPointF(50, 50)), value, QPointF());
        QCoreApplication::sendEvent(layer, &e);
    };
    appSettings().setUiScale(1.2);
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 0.25); // factor 1.25
    // 1.2 at the start of the gesture times 1.25.
    EXPECT_NEAR(appSettings().uiScale(), 1.5, 1e-9);
    gesture(Qt::PanNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 1.4); // factor 3.0
    // The factor 3.0 is 1.25 × 2.4, taken from the start of the gesture: 1.2 × 3.0 = 3.6, which is
    // held at the limit of 2.5.
    EXPECT_DOUBLE_EQ(appSettings().uiScale(), 2.5);
    gesture(Qt::EndNativeGesture, 0);

    // A new gesture starts from the stored scale, which is 2.5. Had it started from the 3.6 before
    // the limit, the half below would give 1.8 and not 1.25.
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, -0.5); // from 2.5 by half
    EXPECT_NEAR(appSettings().uiScale(), 1.25, 1e-9);
    gesture(Qt::ZoomNativeGesture, 0.0); // factor unchanged: nothing stored
    EXPECT_NEAR(appSettings().uiScale(), 1.25, 1e-9);
    gesture(Qt::EndNativeGesture, 0);
}

TEST(RootApp, NavigatorHoldsTheHomeAndRoutes) {
    Root root;
    DeskNavigator* nav = vqDeskNavKey().currentNavigator();
    // The global key and the root must give the same navigator, as code without access to the root
    // finds it through the key.
    ASSERT_EQ(nav, root.app->navigator());
    EXPECT_EQ(nav->home(), root.app->homeRoute());
    auto* route = new QWidget();
    nav->push(route);
    EXPECT_EQ(nav->top(), route);
    EXPECT_TRUE(nav->pop());
    EXPECT_EQ(nav->top(), nav->home());
    // pop() reports whether a route was taken off. With nothing but the home left it refuses and
    // returns false.
    EXPECT_FALSE(nav->pop()) << "the home stays";
}

TEST(UiLocales, CodesResolveToLocalisedLocalesOrEnglish) {
    EXPECT_EQ(codeToLocale(QStringLiteral("zh_TW")), (UiLocale{QStringLiteral("zh"), QStringLiteral("TW")}));
    EXPECT_EQ(codeToLocale(QStringLiteral("es_419")),
              (UiLocale{QStringLiteral("es"), QStringLiteral("419")}));
    EXPECT_EQ(codeToLocale(QStringLiteral("de")), (UiLocale{QStringLiteral("de"), QString()}));
    // The old language code for Hebrew is turned into the current one.
    EXPECT_EQ(codeToLocale(QStringLiteral("iw")), (UiLocale{QStringLiteral("he"), QString()}));
    // Unlike codeToLocale, this gives a bare "ko" its country, and a code it does not know becomes
    // English/US.
    EXPECT_EQ(uiLocale(QStringLiteral("ko")), (UiLocale{QStringLiteral("ko"), QStringLiteral("KR")}));
    EXPECT_EQ(uiLocale(QStringLiteral("xx")), (UiLocale{QStringLiteral("en"), QStringLiteral("US")}));
    EXPECT_EQ(uiLocale(QStringLiteral("es_419")).toQLocale().territory(), QLocale::LatinAmerica);

    const QSet<QString> toolkit = {QStringLiteral("en"), QStringLiteral("ko"), QStringLiteral("zh"),
                                   QStringLiteral("he")};
    // The toolkit set holds "he" and not "iw", so the old code has to be translated before the
    // lookup.
    EXPECT_TRUE(sysLocalized({QStringLiteral("iw"), {}}, toolkit));
    EXPECT_FALSE(sysLocalized({QStringLiteral("mn"), {}}, toolkit));
    const QList<UiLocale> locales = buildUiLocales(
        {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("zh_TW"), QStringLiteral("iw"),
         QStringLiteral("he"), QStringLiteral("mn"), QStringLiteral("zh_TW")},
        toolkit);
    // Korean/KR and English/US lead, then the codes in their given order. "iw" becomes he, so the
    // "he" after it is a duplicate and drops out, as does the second zh_TW; "mn" drops out because
    // the toolkit lacks it. zh_TW stays although the set names just "zh", so the language alone
    // decides.
    const QList<UiLocale> expected = {{"ko", "KR"}, {"en", "US"}, {"ko", {}},
                                      {"en", {}},   {"zh", "TW"}, {"he", {}}};
    EXPECT_EQ(locales, expected);

    // Over the language table: Korean/KR and English/US first, no locale twice, all localised.
    const QList<UiLocale>& supported = uiLocales();
    ASSERT_GE(supported.size(), 2);
    EXPECT_EQ(supported[0], (UiLocale{QStringLiteral("ko"), QStringLiteral("KR")}));
    EXPECT_EQ(supported[1], (UiLocale{QStringLiteral("en"), QStringLiteral("US")}));
    for (qsizetype i = 0; i < supported.size(); ++i) {
        EXPECT_TRUE(sysLocalized(supported[i])) << supported[i].name().toStdString();
        // indexOf finds the first equal entry, so an index other than i means that the locale
        // occurs twice.
        EXPECT_EQ(supported.indexOf(supported[i]), i) << supported[i].name().toStdString();
    }
    EXPECT_TRUE(supported.contains(UiLocale{QStringLiteral("ko"), QString()}));
}

TEST(RootApp, RightToLeftLanguageLaysOutRightToLeft) {
    Root root;
    L10nService::instance().setLocaleByCode(QStringLiteral("fa"));
    // The root takes the new language over while events are handled; the direction is read after
    // that.
    QCoreApplication::processEvents();
    ASSERT_TRUE(L10nService::instance().currentIsRtl());
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    // The layout direction belongs to the whole application, so the case goes back to a
    // left-to-right language and checks the way back as well.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    // The chosen code gives a locale without a country, not the English/US entry that leads the
    // supported list.
    EXPECT_EQ(root.app->locale(), (UiLocale{QStringLiteral("en"), QString()}));
}

TEST(RootApp, ScreenshotsOfTheFourThemes) {
    Root root;
    for (const char* mode : {"light", "dark", "sepia", "eink"}) {
        root.setTheme(QString::fromLatin1(mode));
        const QString path =
            QDir(test::screenshotFolder()).filePath(QStringLiteral("root-%1.png").arg(QLatin1String(mode)));
        ASSERT_TRUE(root.app->grab().save(path)) << path.toStdString();
        // Read back from the file, so the checks below are on what was saved and not on the
        // picture in memory.
        const QImage shot(path);
        EXPECT_EQ(shot.size(), QSize(1280, 820));
        // The life face paints its own ground; e-ink turns it grey.
        const QColor life = QString::fromLatin1(mode) == QLatin1String("eink")
                                ? QColor(greyscaleOf(qRgb(0xDC, 0xE9, 0xEC)))
                                : QColor(0xDC, 0xE9, 0xEC);
        // The point must lie on bare ground of the life face. The three coloured modes share one
        // value, since the face does not follow the theme; a widget laid over this spot would
        // break the check.
        EXPECT_EQ(QColor(shot.pixel(640, 600)), life) << mode;
    }
}

#include "home_fixture.h"

#include "support/app_look_kept.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/reader/mobile_reader.h"
#include "ui/root/tavir_scripture_app.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

// The root object puts its theme on the whole application; the cases after these get the look back.
class Shots : public HomeFixture, public ::testing::WithParamInterface<const char*> {
    const AppLookKept _look;
};

// Pictures of the faces for a look, one theme per test (the theme is set before the root object
// is made); they also check that each face is drawn.
TEST_P(Shots, FacesInTheme) {
    const QString mode = QString::fromLatin1(GetParam());
    const qint64 gen = addBook(QStringLiteral("gen"), QStringLiteral("The Book of Certitude"), QStringLiteral("확신의 서"));
    addBook(QStringLiteral("hw"), QStringLiteral("The Hidden Words"), QStringLiteral("숨겨진 말씀"));
    for (int i = 1; i <= 6; ++i)
        addPara(gen, std::nullopt, QString::number(i),
                QStringLiteral("Paragraph %1 of the book, a few words long so that it wraps onto more lines.").arg(i),
                i);
    TavirScriptureApp::setSystemDarkForTests(false);
    appSettings().setThemeMode(mode);
    QDir().mkpath(screenshotFolder());
    auto app = std::make_unique<TavirScriptureApp>();
    app->resize(1000, 720);
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    drainEvents();
    home = app->findChild<MobileHomePage*>();
    ASSERT_NE(home, nullptr);
    const auto save = [&](const QString& name) {
        const QImage shot = app->grab().toImage();
        EXPECT_TRUE(shot.save(screenshotFolder() + QStringLiteral("/home-%1-%2.png").arg(name, mode)));
        return shot;
    };
    ASSERT_NE(home->lifeFace(), nullptr);
    save(QStringLiteral("life"));
    QTest::mouseClick(home->lifeFace()->scriptureButton(), Qt::LeftButton);
    settle();
    ASSERT_NE(face()->browser(), nullptr);
    save(QStringLiteral("library"));
    openFromBrowser(0);
    waitReaderSettled(app.get());
    save(QStringLiteral("book"));
    if (mode == QLatin1String("light")) {
        // A small window: the title band under the bar, and the contents drawer.
        app->resize(420, 760);
        drainEvents();
        EXPECT_GT(face()->titleBandHeight(), 0);
        save(QStringLiteral("book-small"));
        clickBar("wqm-toc-open");
        ASSERT_NE(app->findChild<ModalOverlay*>(), nullptr);
        ASSERT_TRUE(waitAnimationsSettled(app.get()));
        save(QStringLiteral("toc-small"));
        if (auto* overlay = app->findChild<ModalOverlay*>()) overlay->finish();
        drainEvents();
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, Shots, ::testing::Values("light", "dark", "sepia", "eink"));

// The user's road: open a book, go back to the library, change the theme. The theme change
// re-polishes every widget, so nothing the closed reader left behind may still be listed.
class ThemeRoad : public HomeFixture {
    const AppLookKept _look;
};

TEST_F(ThemeRoad, ThemeChangeAfterClosingABookKeepsRunning) {
    const qint64 gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    addPara(gen, std::nullopt, QStringLiteral("1"), QStringLiteral("One"), 0);
    TavirScriptureApp::setSystemDarkForTests(false);
    appSettings().setThemeMode(QStringLiteral("light"));
    auto app = std::make_unique<TavirScriptureApp>();
    app->resize(1000, 720);
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    home = app->findChild<MobileHomePage*>();
    ASSERT_NE(home, nullptr);
    goScripture();
    openFromBrowser(0);
    waitReaderSettled(app.get());
    clickBar("wqm-leading");
    ASSERT_NE(face()->browser(), nullptr);
    appSettings().setThemeMode(QStringLiteral("dark"));
    drainEvents();
    appSettings().setThemeMode(QStringLiteral("sepia"));
    drainEvents();
    EXPECT_EQ(app->themeKind(), ThemeKind::Sepia);
    EXPECT_NE(face()->browser(), nullptr);
}

} // namespace
} // namespace zelvora::test

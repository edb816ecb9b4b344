/*
 * Opens pages through the navigator that the home page provides and checks what arrives on screen.
 * A test shows the home first, since there is a current navigator only while that page lives.
 * Requests then end on the page stack, in a dialog over the home's window, or in the home's own
 * state. Results are looked at after pending events have run, because a page may appear later than
 * the call that asked for it.
 */
#include "home_fixture.h"

#include "ui/common/sheets/modal_overlay.h"
#include "ui/settings/ai_settings_dialog.h"
#include "ui/glossary/domain_glossary_dialog.h"
#include "ui/glossary/glossary_dialog.h"
#include "ui/shell/navigator.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using NavigatorTest = HomeFixture;

TEST_F(NavigatorTest, TheHomePageIsTheCurrentNavigatorWhileItLives) {
    showHome();
    EXPECT_EQ(Navigator::current(), static_cast<Navigator*>(home));
    EXPECT_EQ(Navigator::current()->navigatorWidget(), home);

    // Resetting the root destroys the page with it, so home must not be used afterwards; the
    // QPointer turns null by itself and proves the page is gone.
    QPointer<MobileHomePage> page = home;
    root.reset();
    drainEvents();
    ASSERT_TRUE(page.isNull());
    EXPECT_EQ(Navigator::current(), nullptr) << "a page that went leaves no navigator behind";
}

TEST_F(NavigatorTest, SettingsPagesOpenThroughTheNavigator) {
    showHome();
    ASSERT_NE(Navigator::current(), nullptr);
    Navigator::current()->openSettingsPage(QStringLiteral("domain"));
    drainEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return nav->top() && nav->top()->findChild<DomainGlossaryDialog*>(); }, 15000))
        << "the domain terms open the domain glossary dialog";
    nav->popToFirst();
    drainEvents();
    Navigator::current()->openSettingsPage(QStringLiteral("ai"));
    drainEvents();
    auto* dialog = home->window()->findChild<AiSettingsDialog*>();
    ASSERT_NE(dialog, nullptr) << "the AI settings open their dialog over the home page";
    EXPECT_TRUE(dialog->isVisible());
    // The AI dialog is looked for in the home's window and not on the page stack, so the overlays
    // there are finished, where the domain page was popped.
    for (auto* o : home->window()->findChildren<ModalOverlay*>()) o->finish();
    drainEvents();
    Navigator::current()->openSettingsPage(QStringLiteral("glossary"));
    drainEvents();
    ASSERT_NE(nav->top(), nullptr);
    EXPECT_NE(nav->top()->findChild<GlossaryDialog*>(), nullptr) << "the glossary row opens the glossary dialog";
    nav->popToFirst();
    drainEvents();
}

TEST_F(NavigatorTest, ABookOpensAtItsParagraphThroughTheNavigator) {
    const qint64 gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    addPara(gen, std::nullopt, QStringLiteral("1"), QStringLiteral("One"), 0);
    const qint64 twelve = addPara(gen, std::nullopt, QStringLiteral("12"), QStringLiteral("Twelve"), 1);
    showHome();
    ASSERT_FALSE(home->state().scriptureFace);

    ASSERT_NE(Navigator::current(), nullptr);
    // No paragraph has the id -1, so the number decides: "12" leads to the second paragraph added,
    // not to the first.
    awaitTask(Navigator::current()->openDailyPara(QStringLiteral("gen"), -1, QStringLiteral("12")));
    settle();
    ASSERT_TRUE(home->state().openBook);
    EXPECT_EQ(home->state().openBook->id, gen);
    EXPECT_EQ(home->state().focusParaId, twelve) << "found by its number when the id is unknown";
    EXPECT_NE(face(), nullptr) << "the scripture face shows the book";
}

} // namespace
} // namespace zelvora::test

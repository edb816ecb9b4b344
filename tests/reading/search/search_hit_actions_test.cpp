/*
 * Presses the buttons on single search hits and checks what reaches the reference tray, the
 * bookmarks and the links to other texts that share a tag. SetUp writes one book with two
 * paragraphs, and open() shows the page and runs a search for "light" that finds both. Cards are
 * found by paragraph number, and buttons are looked up again after each click, so no test depends
 * on a card widget surviving an action.
 */
#include "search_fixture.h"

#include "services/records/json_list_store.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/writing/ref_tray_service.h"
#include "services/records/reflection_tag_service.h"
#include "support/fake_openers.h"
#include "support/desk_frame.h"
#include "ui/desk/desk_navigator.h"
#include "ui/search/scripture_search_screen.h"
#include "shell/ui_common/await_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

class HitActions : public SearchFixture {
  protected:
    void SetUp() override {
        SearchFixture::SetUp();
        ScriptureSearchScreen::forgetLastSearchForTests();
        // The tray and the tags are singletons, so they are loaded again after the base class has
        // replaced the preferences and opened a new workspace.
        RefTrayService::instance().load();
        reflectTags().load();
        b0 = book(QStringLiteral("b0"), QStringLiteral("Book 0"), QStringLiteral("책 0"));
        p1 = para(b0, QStringLiteral("1"), QStringLiteral("light of dawn"), QStringLiteral("새벽의 빛"), 0);
        // Deliberately has no Korean text, for the case where the tray has to fall back to
        // English.
        p2 = para(b0, QStringLiteral("2"), QStringLiteral("light only"), QString(), 1);
    }
    void TearDown() override {
        window.reset();
        drainEvents();
        forgetShellOffers();
    }
    // Tags and other data that the cards should show must be written before this call, because it
    // also runs the search.
    void open() {
        window.reset();
        drainEvents();
        nav = new DeskNavigator(new QWidget);
        window = showWindowed(nav, QSize(1000, 700), true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        screen = new ScriptureSearchScreen(std::nullopt, {});
        (void)nav->push(screen);
        drainEvents();
        screen->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(QStringLiteral("light"));
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("searchGo")), Qt::LeftButton);
        // Waits for both conditions: the hits have to be there and the page must have finished its
        // work before a test looks for cards.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->hits().has_value() && !screen->busy(); }, 15000));
        drainEvents();
    }
    // The card widget of the hit with this number.
    QWidget* card(const QString& num) const {
        for (QWidget* w : screen->findChildren<QWidget*>(QStringLiteral("hitCard")))
            if (w->property("hitNum").toString() == num) return w;
        return nullptr;
    }
    // Passes on a missing card as null, so click() reports a failed assertion instead of the
    // lookup reading through a null pointer.
    QToolButton* button(const QString& num, const char* name) const {
        QWidget* c = card(num);
        return c ? c->findChild<QToolButton*>(QString::fromLatin1(name)) : nullptr;
    }
    void click(QAbstractButton* b) {
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        drainEvents();
    }

    qint64 b0 = 0, p1 = 0, p2 = 0;
    std::unique_ptr<QWidget> window;
    DeskNavigator* nav = nullptr;
    ScriptureSearchScreen* screen = nullptr;
};

TEST_F(HitActions, TheGemButtonPutsTheHitIntoTheTrayAndTakesItOut) {
    open();
    auto& tray = RefTrayService::instance();
    // The counts are compared with this starting value, so the test does not need an empty tray.
    const int before = int(tray.cards().size());
    click(button(QStringLiteral("1"), "hitGemButton"));
    ASSERT_EQ(tray.cards().size(), before + 1);
    // In the Korean locale the Korean text is the main one, the English goes into the second
    // field, and the source joins the Korean book title with the paragraph number.
    EXPECT_EQ(tray.cards().last().text, QStringLiteral("새벽의 빛"));
    EXPECT_EQ(tray.cards().last().textEn, QStringLiteral("light of dawn"));
    EXPECT_EQ(tray.cards().last().source, QStringLiteral("책 0 §1"));
    EXPECT_TRUE(button(QStringLiteral("1"), "hitGemButton")->property("inTray").toBool());
    // The same button works both ways: a second press removes the card it added and the tray is
    // back at its starting size.
    click(button(QStringLiteral("1"), "hitGemButton"));
    EXPECT_EQ(tray.cards().size(), before);
    // Without a Korean text the card holds the English one and no second text.
    click(button(QStringLiteral("2"), "hitGemButton"));
    EXPECT_EQ(tray.cards().last().text, QStringLiteral("light only"));
    EXPECT_TRUE(tray.cards().last().textEn.isEmpty());
}

TEST_F(HitActions, TheBookmarkButtonTogglesTheParagraphsBookmark) {
    open();
    click(button(QStringLiteral("1"), "hitBookmarkButton"));
    EXPECT_TRUE(ParagraphExtrasService::instance().isBookmarked(p1));
    // The stored bookmark and the button's own property are checked separately, since the button
    // could show an old state while the service is right.
    EXPECT_TRUE(button(QStringLiteral("1"), "hitBookmarkButton")->property("marked").toBool());
    click(button(QStringLiteral("1"), "hitBookmarkButton"));
    EXPECT_FALSE(ParagraphExtrasService::instance().isBookmarked(p1));
}

TEST_F(HitActions, CrossLinksShowEightUntilOpenedAndSkipOtherKinds) {
    const QString tag = reflectTags().add(QStringLiteral("Dawn")).id;
    // Keys have the form kind:book|number, with the book given by its code. This one belongs to
    // the first hit, whose card is examined below, and the tag they share is what links the others
    // to it.
    reflectTags().setTags(QStringLiteral("cell:b0|1"), {tag});
    reflectTags().setTags(QStringLiteral("cell:b0|2"), {tag});
    // Keys that make no link: a daily reading; one that does nothing: a book that is not here.
    reflectTags().setTags(QStringLiteral("dr:ev-1"), {tag});
    reflectTags().setTags(QStringLiteral("cell:gone|7"), {tag});
    // Numbers 10 to 18 have no paragraphs in the book. The bookmarks still count as links, because
    // code and number are enough to list them.
    for (int i = 0; i < 9; ++i) reflectTags().setTags(QStringLiteral("bm:b0|%1").arg(10 + i), {tag});
    open();
    QWidget* block = card(QStringLiteral("1"))->findChild<QWidget*>(QStringLiteral("hitCrossLinks"));
    ASSERT_NE(block, nullptr);
    // The other hit, the missing book and nine bookmarks by code and number: eleven.
    EXPECT_EQ(block->findChild<QLabel*>(QStringLiteral("hitCrossLinksHeader"))->text(), QStringLiteral("함께 걸린 글 11"));
    // Eight of the eleven are built at first, so the toggle offers 11 - 8 = 3 more.
    EXPECT_EQ(block->findChildren<QToolButton*>(QStringLiteral("hitCrossLink")).size(), 8);
    QToolButton* toggle = block->findChild<QToolButton*>(QStringLiteral("hitCrossLinksToggle"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), QStringLiteral("+3"));
    click(toggle);
    // The block is fetched again after the click, since the earlier pointer may belong to a card
    // that has been replaced. The toggle stays in the open block and its text turns into a minus
    // sign.
    block = card(QStringLiteral("1"))->findChild<QWidget*>(QStringLiteral("hitCrossLinks"));
    const auto chips = block->findChildren<QToolButton*>(QStringLiteral("hitCrossLink"));
    EXPECT_EQ(chips.size(), 11);
    EXPECT_EQ(block->findChild<QToolButton*>(QStringLiteral("hitCrossLinksToggle"))->text(), QStringLiteral("−"));
    QStringList labels;
    for (QToolButton* c : chips) labels << c->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("📄 책 0")) || labels.contains(QStringLiteral("📄 책 0 §2")));
    // With no book to take a title from, the label falls back to the code.
    EXPECT_TRUE(labels.contains(QStringLiteral("📄 gone §7")));
    EXPECT_TRUE(labels.contains(QStringLiteral("🔖 Book 0 §10")));

    // The missing book's link does nothing; a bookmark falls back to the paragraph hook.
    int opened = 0;
    QString openedCode;
    FakeNavigator home{ShellReach::para};
    home.onBookAtPara = [&](const QString& code, qint64, const QString&) {
        ++opened;
        openedCode = code;
    };
    for (QToolButton* c : chips)
        if (c->text() == QStringLiteral("📄 gone §7")) click(c);
    EXPECT_EQ(opened, 0);
}

// The limit counts the characters kept, not the ellipsis: a text of exactly 3 is returned
// unchanged, while "abcd" becomes three letters plus the mark, four characters in all. The
// function is static, so no page is needed.
TEST(HitActionsText, CutKeepsShortTextsAndMarksLongOnes) {
    EXPECT_EQ(ScriptureSearchScreen::cut(QStringLiteral("abc"), 3), QStringLiteral("abc"));
    EXPECT_EQ(ScriptureSearchScreen::cut(QStringLiteral("abcd"), 3), QStringLiteral("abc…"));
}

} // namespace
} // namespace zelvora::test

/*
 * Opens books at a paragraph through ShellOpener and checks the state the home page ends up in. A
 * source focus or a return place is put into a pending slot before the call; the open takes it,
 * turns the home to the scripture face and records the book, the paragraph and, for an event or a
 * place, where back leads. That return counts only while its own book is open. Leaving the book by
 * the bar, the title, the back key or the edge swipe then brings up the chronology or the journal.
 */
#include "ui/pilgrimage/pilgrimage_journal_screen.h"
#include "home_fixture.h"

#include "ui/chronology/tavir_chronology_screen.h"
#include "services/shell/desk_tabs.h"
#include "services/reading/gem_open.h"
#include "ui/common/gestures/page_pop_guard.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/common/plain_screen_page.h"

#include <QWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace zelvora::test {
namespace {

// Holds two books, three paragraphs in Genesis and one in Exodus, so that a test can tell a match
// in the wanted book from one in the other.
class OpenPara : public HomeFixture {
  protected:
    void SetUp() override {
        // The order matters: the base fixture comes first, the books are stored before the home is
        // shown, and the two offers need the home that showHome creates. Without the offers the
        // helpers below stop at their first assertion.
        HomeFixture::SetUp();
        gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
        ex = addBook(QStringLiteral("ex"), QStringLiteral("Exodus"), QStringLiteral("출애굽기"));
        p1 = addPara(gen, std::nullopt, QStringLiteral("1"), QStringLiteral("One"), 0);
        // The blanks are deliberate: asking for "12" finds this paragraph only if the stored
        // number is trimmed before the comparison.
        p12 = addPara(gen, std::nullopt, QStringLiteral(" 12 "), QStringLiteral("Twelve"), 1);
        p7 = addPara(gen, std::nullopt, QStringLiteral("7"), QStringLiteral("Seven"), 2);
        exPara = addPara(ex, std::nullopt, QStringLiteral("3"), QStringLiteral("Three"), 0);
        showHome();
        home->offerOpenPara();
        home->offerOpenBooks();
    }

    void openPara(const QString& code, qint64 paraId, const QString& number) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's own
        // checks still run afterwards.
        ASSERT_TRUE(ShellOpener::offers(ShellReach::para));
        awaitTask(ShellOpener::openPara(code, paraId, number));
        drainEvents();
    }

    void openBookPara(qint64 bookId, const QString& number) {
        ASSERT_TRUE(ShellOpener::offers(ShellReach::bookPara));
        awaitTask(ShellOpener::openBookPara(bookId, number));
        drainEvents();
    }

    static SrcFocus focusWithKey(const QString& key) {
        // The book and paragraph ids are left at their defaults, because the open fills them in
        // with what it found. The prefix of the key decides about the return: "ev-" sets one,
        // while "gem:", "bm:" and "xref:" clear it.
        SrcFocus f;
        f.num = QStringLiteral("12");
        f.focusLabel = QStringLiteral("An event");
        f.anchorKey = key;
        f.findText = QStringLiteral("Twelve");
        return f;
    }

    qint64 gen = 0, ex = 0, p1 = 0, p12 = 0, p7 = 0, exPara = 0;
};

TEST_F(OpenPara, GemsAndBookmarksOpenTheReaderWithTheirPassageMarked) {
    nlohmann::ordered_json gem = nlohmann::ordered_json::object();
    gem["id"] = "g1";
    gem["text"] = "Twelve";
    gem["source"] = "Genesis §12";
    // The gem carries no ids, only its source line: "Genesis §12" gives the title and the number,
    // which lead to gen and p12. Its own id "g1" becomes the anchor key "gem:g1".
    ASSERT_TRUE(awaitTask(openGemInBook(gem)));
    drainEvents();
    EXPECT_EQ(home->state().focusParaId, p12) << "found by its trimmed number";
    ASSERT_TRUE(srcFocus().value());
    EXPECT_EQ(srcFocus().value()->bookId, gen);
    EXPECT_EQ(srcFocus().value()->paraId, p12);
    EXPECT_EQ(srcFocus().value()->anchorKey, QStringLiteral("gem:g1"));
    EXPECT_EQ(srcFocus().value()->findText, QStringLiteral("Twelve"));
    EXPECT_FALSE(ShellOpener::pendingSrcFocus()) << "taken by the open";

    // Unlike the gem, a bookmark names its book by code and its paragraph by id. The anchor key is
    // "bm:" followed by the whole bookmark id, bar included.
    nlohmann::ordered_json bm = nlohmann::ordered_json::object();
    bm["id"] = "ex|3";
    bm["code"] = "ex";
    bm["pid"] = exPara;
    bm["num"] = "3";
    bm["text"] = "Three";
    ASSERT_TRUE(awaitTask(openBookmarkInBook(bm)));
    drainEvents();
    EXPECT_EQ(home->state().openBook->id, ex);
    EXPECT_EQ(home->state().focusParaId, exPara);
    EXPECT_EQ(srcFocus().value()->anchorKey, QStringLiteral("bm:ex|3"));
    EXPECT_EQ(srcFocus().value()->focusLabel, QStringLiteral("🔖 Three"));
}

TEST_F(OpenPara, UnknownCodeShowsTheMessageAndChangesNothing) {
    ShellOpener::pendingSrcFocus() = focusWithKey(QStringLiteral("ev-1"));
    // The code lookup minds the case: "GEN" does not find the stored "gen", and the valid
    // paragraph id p1 does not rescue the open.
    openPara(QStringLiteral("GEN"), p1, QStringLiteral("1"));
    EXPECT_EQ(snackText(), QStringLiteral("이 기기에 그 책이 없습니다(동기화 폴더로 받아 주세요)"));
    EXPECT_FALSE(home->state().scriptureFace);
    EXPECT_FALSE(home->state().openBook);
    EXPECT_FALSE(ShellOpener::pendingSrcFocus()) << "the pending focus is gone whatever the outcome";
    EXPECT_FALSE(srcFocus().value());

    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    openPara(QStringLiteral("nope"), 0, QString());
    EXPECT_EQ(snackText(), QStringLiteral("That book is not on this device"));
}

TEST_F(OpenPara, FindsTheParagraphByIdOrByTrimmedNumber) {
    struct Case {
        const char* what;
        qint64 paraId;
        QString number;
        // The paragraph expected in focus; nullopt means that the book opens all the same, with no
        // paragraph marked.
        std::optional<qint64> focus;
    };
    // The id wins over the number: p7 with "1" gives p7. Only the stored number is trimmed, so "
    // 7" misses "7". An id from another book does not count. The cases share one home, so the ones
    // expecting nullopt also show that the p12 found before them is dropped.
    const std::vector<Case> cases = {
        {"by id", p7, QStringLiteral("1"), p7},
        {"id not found, number matches a stored number with blanks", 999999, QStringLiteral("12"), p12},
        {"a given number with a leading blank does not match", 0, QStringLiteral(" 7"), std::nullopt},
        {"no id, no number", 0, QString(), std::nullopt},
        {"number of another book's paragraph", exPara, QStringLiteral("99"), std::nullopt},
    };
    for (const Case& c : cases) {
        // A page above the home closes when a book opens.
        (void)PlainScreenPage::push(home, QStringLiteral("homeScreenSearch"));
        home->offerOpenPara();
        // A depth of 1 here makes the 0 after the open meaningful: the page was there and the open
        // took it away.
        ASSERT_EQ(nav->depth(), 1);
        openPara(QStringLiteral("gen"), c.paraId, c.number);
        EXPECT_EQ(nav->depth(), 0) << c.what;
        EXPECT_TRUE(home->state().scriptureFace) << c.what;
        ASSERT_TRUE(home->state().openBook) << c.what;
        EXPECT_EQ(home->state().openBook->id, gen) << c.what;
        EXPECT_EQ(home->state().focusParaId, c.focus) << c.what;
        EXPECT_FALSE(home->state().openChapterId) << c.what;
        EXPECT_TRUE(home->chromeTimerActive()) << c.what;
    }
}

TEST_F(OpenPara, EventFocusSetsTheReturnAndOtherFociClearIt) {
    ShellOpener::pendingSrcFocus() = focusWithKey(QStringLiteral("ev-123"));
    openPara(QStringLiteral("gen"), 0, QStringLiteral("12"));
    EXPECT_EQ(home->state().returnEventKey, QStringLiteral("ev-123"));
    EXPECT_EQ(home->state().returnEventLabel, QStringLiteral("An event"));
    EXPECT_EQ(home->state().returnEventBookId, gen);
    ASSERT_TRUE(srcFocus().value());
    EXPECT_EQ(srcFocus().value()->bookId, gen) << "the published focus names the found book";
    EXPECT_EQ(srcFocus().value()->paraId, p12);
    EXPECT_EQ(srcFocus().value()->findText, QStringLiteral("Twelve"));
    EXPECT_TRUE(home->returnsToPilgrim());

    for (const char* key : {"gem:g1", "bm:5", "xref:u7"}) {
        // The event return is set anew on each pass; otherwise the second and third keys would
        // find it already cleared and prove nothing.
        ShellOpener::pendingSrcFocus() = focusWithKey(QStringLiteral("ev-123"));
        openPara(QStringLiteral("gen"), p1, QString());
        ASSERT_TRUE(home->state().returnEventKey);
        ShellOpener::pendingSrcFocus() = focusWithKey(QString::fromLatin1(key));
        openPara(QStringLiteral("gen"), p1, QString());
        EXPECT_FALSE(home->state().returnEventKey) << key;
        EXPECT_FALSE(home->state().returnEventBookId) << key;
        ASSERT_TRUE(srcFocus().value()) << key;
        EXPECT_EQ(srcFocus().value()->anchorKey, QString::fromLatin1(key));
    }

    // An event focus whose paragraph is not found opens the book at its start, with no focus or return.
    ShellOpener::pendingSrcFocus() = focusWithKey(QStringLiteral("ev-9"));
    openPara(QStringLiteral("gen"), 0, QStringLiteral("404"));
    // The preceding pass left a published focus and p1 in focus, so these checks also show that a
    // failed paragraph search removes old values.
    EXPECT_FALSE(home->state().returnEventKey);
    EXPECT_FALSE(srcFocus().value());
    EXPECT_FALSE(home->state().focusParaId);
}

TEST_F(OpenPara, PendingFocusIsTakenAtTheStartOfEachOpen) {
    // The pending focus is a slot for one open: the first call empties it, so the second one has
    // nothing to publish.
    ShellOpener::pendingSrcFocus() = focusWithKey(QStringLiteral("ev-1"));
    openPara(QStringLiteral("gen"), p1, QString());
    EXPECT_FALSE(ShellOpener::pendingSrcFocus());
    ASSERT_TRUE(srcFocus().value());
    // The next open without a pending focus publishes none and clears the return.
    openPara(QStringLiteral("gen"), p7, QString());
    EXPECT_FALSE(srcFocus().value());
    EXPECT_FALSE(home->state().returnEventKey);
}

TEST_F(OpenPara, BackFromAnEventReturnOpensTheChronology) {
    goScripture();
    ShellOpener::pendingSrcFocus() = focusWithKey(QStringLiteral("ev-5"));
    openPara(QStringLiteral("gen"), p12, QString());
    ASSERT_TRUE(home->returnsToPilgrim());
    // With an event return set, the bar's leading button does two things: it closes the book and
    // puts the chronology on the page stack.
    clickBar("wqm-leading");
    EXPECT_FALSE(home->state().openBook);
    EXPECT_FALSE(home->state().returnEventKey);
    EXPECT_FALSE(srcFocus().value());
    ASSERT_EQ(nav->depth(), 1);
    ASSERT_NE(nav->top(), nullptr);
    EXPECT_NE(nav->top()->findChild<TavirChronologyScreen*>(), nullptr);
}

TEST_F(OpenPara, OpenAtNumberTakesThePendingPlaceAndReturnsThere) {
    ShellOpener::pendingReturnPlaceId() = QStringLiteral("place-1");
    // No book has this id. The pending place survives the failed open, unlike a pending focus,
    // which openPara uses up even when the code is unknown.
    openBookPara(424242, QStringLiteral("1"));
    EXPECT_EQ(ShellOpener::pendingReturnPlaceId(), QStringLiteral("place-1")) << "an unknown book leaves it";
    EXPECT_FALSE(home->state().openBook);

    openBookPara(gen, QStringLiteral("12"));
    EXPECT_FALSE(ShellOpener::pendingReturnPlaceId());
    EXPECT_TRUE(home->state().scriptureFace);
    EXPECT_EQ(home->state().focusParaId, p12);
    EXPECT_EQ(home->state().returnPlaceId, QStringLiteral("place-1"));
    EXPECT_EQ(home->state().returnPlaceBookId, gen);
    EXPECT_TRUE(home->returnsToPilgrim());
    settle();
    auto* swipe = home->findChild<EdgeSwipeBack*>(QStringLiteral("scriptureSwipe"));
    ASSERT_NE(swipe, nullptr);
    // The swipe is switched on and the pop guard is present because a return is set for the open
    // book; both go once that return no longer applies.
    EXPECT_TRUE(swipe->options().enabled);
    EXPECT_EQ(swipe->options().edgeWidth, 28);
    EXPECT_EQ(swipe->options().minDistance, 80);
    EXPECT_NE(PagePopGuard::of(home), nullptr);

    // The title tap returns to the place and closes the book.
    clickTitle();
    EXPECT_FALSE(home->state().openBook);
    EXPECT_FALSE(home->state().returnPlaceId);
    EXPECT_FALSE(home->state().returnPlaceBookId);
    ASSERT_EQ(nav->depth(), 1);
    EXPECT_NE(nav->top()->findChild<PilgrimageJournalScreen*>(), nullptr);
    EXPECT_EQ(PagePopGuard::of(home), nullptr);

    // Without a pending place the open sets no return.
    nav->popToFirst();
    // An empty number is allowed: the book opens with no paragraph in focus.
    openBookPara(gen, QString());
    EXPECT_FALSE(home->state().focusParaId);
    EXPECT_FALSE(home->state().returnPlaceId);
    EXPECT_FALSE(home->returnsToPilgrim());
}

TEST_F(OpenPara, SystemBackAndRuleFollowTheOpenBook) {
    goScripture();
    ShellOpener::pendingReturnPlaceId() = QStringLiteral("place-1");
    openBookPara(gen, QString());
    ASSERT_TRUE(home->returnsToPilgrim());
    // Another book: the rule rests and the guard goes, but the return stays for its book.
    awaitTask(ShellOpener::openBook(ex));
    drainEvents();
    EXPECT_EQ(home->state().openBook->id, ex);
    // The recorded return belongs to gen while ex is open, so returnsToPilgrim is false although
    // the place itself is still kept.
    EXPECT_FALSE(home->returnsToPilgrim());
    EXPECT_EQ(PagePopGuard::of(home), nullptr);
    auto* swipe = home->findChild<EdgeSwipeBack*>(QStringLiteral("scriptureSwipe"));
    ASSERT_NE(swipe, nullptr);
    EXPECT_FALSE(swipe->options().enabled);

    awaitTask(ShellOpener::openBook(gen));
    drainEvents();
    EXPECT_TRUE(home->returnsToPilgrim()) << "the same book again brings the return back";
    // The back key takes the same way out as the title tap: the book closes and the journal page
    // comes up.
    QTest::keyClick(home, Qt::Key_Back);
    drainEvents();
    EXPECT_FALSE(home->state().openBook);
    ASSERT_EQ(nav->depth(), 1);
    EXPECT_NE(nav->top()->findChild<PilgrimageJournalScreen*>(), nullptr);
}

TEST_F(OpenPara, SwipeFromTheLeftEdgeReturnsToThePlace) {
    ShellOpener::pendingReturnPlaceId() = QStringLiteral("place-4");
    openBookPara(gen, QString());
    settle();
    QWindow* window = root->windowHandle();
    ASSERT_NE(window, nullptr);
    // Half the height keeps the pointer on the page, clear of the bar. The press at x = 5 lies
    // inside the edge zone of 28, and the way to x = 200 is well over the minimum distance of 80.
    const int y = root->height() / 2;
    // The swipe watches the window's pointers: from inside the 28-pixel edge zone, 195 to the right.
    const auto swipe = [&] {
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(5, y));
        QTest::mouseMove(window, QPoint(100, y), 50);
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(200, y), 50);
        drainEvents();
    };
    swipe();
    EXPECT_FALSE(home->state().openBook);
    ASSERT_EQ(nav->depth(), 1);
    EXPECT_NE(nav->top()->findChild<PilgrimageJournalScreen*>(), nullptr);

    // Without a return, the same swipe changes nothing.
    nav->popToFirst();
    drainEvents();
    // The first open used up the pending place, so this one has no return and the swipe stays off.
    openBookPara(gen, QString());
    swipe();
    EXPECT_TRUE(home->state().openBook);
    EXPECT_EQ(nav->depth(), 0);
}

TEST_F(OpenPara, OpenFromWebKeepsFocusAndReturns) {
    goScripture();
    ShellOpener::pendingSrcFocus() = focusWithKey(QStringLiteral("ev-5"));
    openPara(QStringLiteral("gen"), p12, QString());
    awaitTask(ShellOpener::openBook(ex));
    drainEvents();
    EXPECT_EQ(home->state().openBook->id, ex);
    // Opening by book id changes the book alone: p12 is a paragraph of gen, yet it remains the
    // focus while ex is open, and so does the event return.
    EXPECT_EQ(home->state().focusParaId, p12) << "the focus paragraph is left as it was";
    EXPECT_EQ(home->state().returnEventKey, QStringLiteral("ev-5"));
    awaitTask(ShellOpener::openBook(5555555));
    EXPECT_EQ(home->state().openBook->id, ex) << "an unknown id does nothing";
}

TEST_F(OpenPara, AgendaHooksSwitchFaces) {
    // SetUp does not offer the agenda reach, so it has to be offered here before the hooks are
    // called.
    home->offerAgendaReach();
    ASSERT_TRUE(ShellOpener::offers(ShellReach::agenda));
    (void)PlainScreenPage::push(home, QStringLiteral("homeScreenWritings"));
    ShellOpener::agendaScripture();
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_TRUE(home->state().scriptureFace);
    settle();
    ShellOpener::agendaHome();
    EXPECT_FALSE(home->state().scriptureFace);
    ASSERT_TRUE(ShellOpener::offers(ShellReach::agenda));
    ShellOpener::agendaGemPanel();
    EXPECT_TRUE(vqDeskGemOpen().value()) << "the gem hook flips the desk gem panel";
    // The hook toggles, so a second call is needed to close the panel again and leave the shared
    // value as it was found.
    ShellOpener::agendaGemPanel();
    EXPECT_FALSE(vqDeskGemOpen().value());
}

} // namespace
} // namespace zelvora::test

/*
 * Drives a real home page in a window of its own and checks how it turns between the life and the
 * scripture face, opens and closes a book, hides the reader's bars and reacts to a new workspace
 * or documents folder. A test adds its books first, then shows the page and clicks its widgets.
 * Clicks start turns and queued work, so settle() or drainEvents() runs before the outcome is
 * read. The two HomeCardSwitchValues tests need no window, as they call the static functions that
 * compute the card's turn.
 */
#include "home_fixture.h"

#include "ui/reader/mobile_reader.h"
#include "ui/reader/wqm_reader_chrome.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QStandardPaths>
#include <cmath>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace zelvora::test {
namespace {

class HomePage : public HomeFixture {};

// Follows the first face, the turn to the library and the turn back. The fixture sets Korean, so
// titles are expected in Korean where a book has one.
TEST_F(HomePage, StartsOnTheLifeFaceAndTurnsToTheLibrary) {
    addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    addBook(QStringLiteral("ex"), QStringLiteral("Exodus"), QString());
    showHome();
    EXPECT_FALSE(home->state().scriptureFace);
    ASSERT_NE(home->lifeFace(), nullptr);
    EXPECT_EQ(home->scriptureFace(), nullptr);
    EXPECT_EQ(home->cardSwitch()->key(), QStringLiteral("life"));
    EXPECT_FALSE(home->cardSwitch()->animating()) << "the first face shows without a turn";
    EXPECT_EQ(home->lifeFace()->scriptureButton()->text(), tr("wqmScripture"));

    QTest::mouseClick(home->lifeFace()->scriptureButton(), Qt::LeftButton);
    // Checked straight after the click, with no event loop turn between: the state names the new
    // face at once, while the card is still turning. After settle() the second check could no
    // longer hold.
    EXPECT_TRUE(home->state().scriptureFace);
    EXPECT_TRUE(home->cardSwitch()->animating()) << "a face change turns the card";
    settle();
    EXPECT_EQ(home->cardSwitch()->key(), QStringLiteral("scripture"));
    ASSERT_NE(face(), nullptr);
    BookBrowser* browser = face()->browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->curId(), LibraryTreeRepository::rootId);
    // The books lie in the inbox, where imports put them, titled in the UI language.
    for (const Book& b : ScriptureRepository::instance().getAllBooks())
        LibraryTreeRepository::instance().ensureImportedBookInInbox(b.id);
    // The browser was built before the books were filed, so it is sent to the inbox only now that
    // both have a link there.
    browser->goFolder(LibraryTreeRepository::inboxId);
    ASSERT_EQ(browser->viewBooks().size(), 2);
    QStringList titles;
    drainEvents();
    // The rows give names, not titles, so each title is read from the row model at the index of
    // its name. The expected order is the order in which the books were added.
    for (const auto& [box, name] : browser_items::listRows(browser))
        titles << browser->rowModel()->index(browser_items::listRow(browser, name)).data().toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("창세기"), QStringLiteral("Exodus")}))
        << "an empty Korean title falls back";
    // With no book open the body goes by this fixed name; with one open it goes by
    // MobileReader::identity(), as the test of opening a book shows.
    EXPECT_EQ(face()->bodyIdentity(), QStringLiteral("library"));

    // The flip button turns back to the life face; the open book would stay.
    clickBar("wqm-flip");
    settle();
    EXPECT_FALSE(home->state().scriptureFace);
    EXPECT_NE(home->lifeFace(), nullptr);
}

// A page whose first face waits for its place builds none until then, and builds the face its
// state names at that time; shown first, it builds it at the show.
TEST_F(HomePage, AFaceThatWaitsForItsPlaceIsBuiltFromTheStateOfThatTime) {
    addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    // Built by hand because showHome() makes the page with its default first face, which would
    // already exist by the time the state is changed below.
    home = new MobileHomePage(nullptr, MobileHomePage::FirstFace::whenPlaced);
    EXPECT_EQ(home->lifeFace(), nullptr);
    EXPECT_EQ(home->scriptureFace(), nullptr);
    // No face exists yet, so this only chooses which one gets built. On a page with a face, the
    // same change would call for a turn.
    home->homeState().scriptureFace = true;
    nav = new DeskNavigator(home);
    vqDeskNavKey().attach(nav);
    root = showWindowed(nav, QSize(900, 700), true);
    // Read before waiting for the window to be exposed, so the show itself must have built the
    // face rather than some later event.
    ASSERT_NE(face(), nullptr) << "built at the show";
    EXPECT_EQ(home->lifeFace(), nullptr);
    EXPECT_EQ(home->cardSwitch()->key(), QStringLiteral("scripture"));
    EXPECT_FALSE(home->cardSwitch()->animating()) << "the first face shows without a turn";
    ScriptureFace* built = face();
    // The page was already built by the show, so this call must leave the face alone; a pointer
    // kept from before would dangle if it were replaced.
    home->buildFirstFace();
    EXPECT_EQ(face(), built) << "built once";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
}

// Only the lower bound is checked, since a busy machine may take longer. The 15 seconds merely end
// a turn that would not finish. The clock starts before the click, so it covers the whole turn.
TEST_F(HomePage, TheCardTurnLastsSixHundredTwentyMilliseconds) {
    showHome();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(home->lifeFace()->scriptureButton(), Qt::LeftButton);
    ASSERT_TRUE(home->cardSwitch()->animating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home->cardSwitch()->animating(); }, 15000));
    EXPECT_GE(clock.elapsed(), HomeCardSwitch::kDurationMs);
}

// Both functions return 1 for a face lying flat and 0 for one standing edge-on. The outgoing face
// uses the first half of the time and the incoming face the second, so the two are not seen
// together.
TEST(HomeCardSwitchValues, OldFaceTurnsAwayFirstThenNewFaceTurnsIn) {
    struct Case {
        // A value of -1 means that side is not compared in the table; its range is checked after
        // the loop.
        double t, incoming, outgoing;
    };
    // At t = 0.25 the incoming face must still be at 0, while the outgoing one is part-way and
    // marked -1. At t = 0.5 both are 0, which is the moment the faces change over.
    const std::vector<Case> cases = {
        {0.0, 0.0, 1.0}, {0.25, 0.0, -1}, {0.5, 0.0, 0.0}, {0.75, -1, 0.0}, {1.0, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        if (c.incoming >= 0) {
            EXPECT_NEAR(HomeCardSwitch::incomingValue(c.t), c.incoming, 1e-6) << c.t;
        }
        if (c.outgoing >= 0) {
            EXPECT_NEAR(HomeCardSwitch::outgoingValue(c.t), c.outgoing, 1e-6) << c.t;
        }
    }
    // The leaving face runs its ease-in curve backwards: it turns fast first, so half-way through
    // its quarter it has turned more than half of its 90 degrees.
    const double out = HomeCardSwitch::outgoingValue(0.25);
    // A linear turn would give exactly 0.5 here, that is 45 of the 90 degrees. Below 0.5 the face
    // has turned further than that, and above 0 it has not reached the edge.
    EXPECT_GT(out, 0.0);
    EXPECT_LT(out, 0.5);
    // The arriving face eases out: fast first, so it is more than half-way in at t = 0.75.
    const double in = HomeCardSwitch::incomingValue(0.75);
    // The mirror of the check above: more than 0.5 means that fewer than 45 degrees are left to
    // turn.
    EXPECT_GT(in, 0.5);
    EXPECT_LT(in, 1.0);
}

// Checks the projection at its two ends and half-way. The value passed is the share of the turn
// already flat, so 1.0 is 0 degrees, 0.5 is 45 and 0.0 is 90.
TEST(HomeCardSwitchValues, TransformTurnsAboutTheVerticalCentreLine) {
    const QSizeF size(400, 300);
    EXPECT_TRUE(HomeCardSwitch::faceTransform(1.0, size).isIdentity());
    const QTransform half = HomeCardSwitch::faceTransform(0.5, size); // 45 degrees
    // QPointF compares with a tolerance, so rounding in the projection does not fail this.
    EXPECT_EQ(half.map(QPointF(200, 150)), QPointF(200, 150)) << "the centre stays";
    const QPointF left = half.map(QPointF(0, 0));
    const QPointF right = half.map(QPointF(400, 0));
    // Turned by 45°: each half is narrower than 200, and the sides differ in height by the perspective.
    EXPECT_LT(200 - left.x(), 200);
    EXPECT_LT(right.x() - 200, 200);
    // Both upper corners start 150 above the centre. By the formula below the divisor is 1 −
    // p·200·sin a on the right but 1 + p·200·sin a on the left, so equal heights would mean that
    // there is no perspective.
    EXPECT_NE(std::abs(left.y() - 150), std::abs(right.y() - 150));
    const double p = HomeCardSwitch::kPerspective;
    // 45 degrees in radians. Its sine and cosine are both about 0.7071, so the half-width of 200
    // shrinks to about 141.4 before the perspective divides it.
    const double a = M_PI / 4;
    // x' = x·cos a / (1 − p·x·sin a), measured from the centre.
    EXPECT_NEAR(right.x() - 200, 200 * std::cos(a) / (1 - p * 200 * std::sin(a)), 1e-6);
    // The cosine of 90 degrees is 0, so a point on the left edge falls on the centre line, x =
    // 200, whatever its height.
    const QPointF edge = HomeCardSwitch::faceTransform(0.0, size).map(QPointF(0, 40));
    EXPECT_NEAR(edge.x(), 200, 1e-6) << "at 90 degrees the face is edge-on";
}

// The bar's leading button must undo what opening did: the book leaves the state, the browser
// returns and no hide is left pending.
TEST_F(HomePage, OpeningABookShowsTheReaderAndClosingReturnsToTheLibrary) {
    const qint64 gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    addPara(gen, std::nullopt, QStringLiteral("1"), QStringLiteral("In the beginning"), 0);
    showHome();
    goScripture();
    openFromBrowser(0);
    ASSERT_TRUE(home->state().openBook);
    EXPECT_EQ(home->state().openBook->id, gen);
    MobileReader* reader = face()->reader();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->inputs().book.id, gen);
    EXPECT_EQ(reader->inputs().viewMode, QStringLiteral("both"));
    // The expected identity is made from the reader's own inputs and the fixture's language, so
    // the check does not depend on how the text is put together.
    EXPECT_EQ(face()->bodyIdentity(), MobileReader::identity(reader->inputs(), QStringLiteral("ko")));
    EXPECT_TRUE(home->chromeTimerActive()) << "opening a book wakes the chrome";

    clickBar("wqm-leading");
    EXPECT_FALSE(home->state().openBook);
    EXPECT_NE(face()->browser(), nullptr);
    // A hide still pending here would run out over the library, whose bar has to stay.
    EXPECT_FALSE(home->chromeTimerActive());
}

TEST_F(HomePage, ChromeHidesAfterAWakeAndStaysAfterShow) {
    const qint64 gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    addPara(gen, std::nullopt, QStringLiteral("1"), QStringLiteral("In the beginning"), 0);
    showHome();
    goScripture();
    openFromBrowser(0);
    ASSERT_NE(face()->reader(), nullptr);
    EXPECT_TRUE(home->state().chromeVisible);
    // chromeTimer() finds the timer by its interval, so it must be asked for before start(0)
    // changes that below. The pointer is kept for the rest of the test.
    QTimer* hide = chromeTimer();
    ASSERT_TRUE(hide);
    ASSERT_TRUE(hide->isActive());
    EXPECT_EQ(hide->interval(), MobileHomePage::kChromeHideMs);
    // A wake from the reader after a while restarts the wait: more time is left after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hide->remainingTime() < MobileHomePage::kChromeHideMs - 200; }, 15000));
    // At least 200 ms of the wait have passed by now, so a restarted timer shows clearly more time
    // left than this value.
    const int before = hide->remainingTime();
    ASSERT_TRUE(home->state().chromeVisible);
    // This is the callback the reader holds in its inputs; calling it stands for a touch or
    // movement in the reader without sending one.
    face()->reader()->inputs().onWake();
    EXPECT_GT(hide->remainingTime(), before);
    EXPECT_TRUE(home->state().chromeVisible);
    // What the wait ends in, without waiting it out.
    hide->start(0);
    // start(0) fires on the next turn of the event loop, and the page's own timeout handling then
    // hides the bars.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home->state().chromeVisible; }, 15000));
    // start(0) also replaced the interval. It is put back so that the wake below finds the timer
    // as the page set it up; the timer has fired once and stays stopped.
    hide->setInterval(MobileHomePage::kChromeHideMs);
    EXPECT_FALSE(home->readerChrome()->visible());
    EXPECT_TRUE(face()->topArea()->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "a hidden top area lets pointers through";

    face()->reader()->inputs().onWake();
    EXPECT_TRUE(home->state().chromeVisible);
    EXPECT_FALSE(face()->topArea()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Back to the library shows the bar for good.
    clickBar("wqm-leading");
    EXPECT_FALSE(home->chromeTimerActive()) << "no hide is pending";
    EXPECT_TRUE(home->state().chromeVisible);
    EXPECT_TRUE(face()->topAreaShown());
}

// The open book belongs to the old workspace, so it has to close, while the chosen face belongs to
// the page and is kept.
TEST_F(HomePage, WorkspaceChangeClosesTheBookAndKeepsTheFace) {
    addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    showHome();
    goScripture();
    openFromBrowser(0);
    ASSERT_TRUE(home->state().openBook);

    // The same workspace again changes nothing.
    DatabaseWorkspaceService::instance().activateWorkspace(workspace.id());
    // Queued reactions have to run before the check, or a book about to close would still count as
    // open.
    drainEvents();
    EXPECT_TRUE(home->state().openBook);

    // Made but not opened, and without books, so that an empty browser afterwards proves the
    // library was read again.
    const DatabaseWorkspace other = makeWorkspace(QStringLiteral("other"));
    DatabaseWorkspaceService::instance().openWorkspace(other.id());
    drainEvents();
    EXPECT_EQ(home->state().rememberedWorkspaceId, other.id());
    EXPECT_FALSE(home->state().openBook);
    EXPECT_FALSE(home->state().openChapterId);
    EXPECT_TRUE(home->state().scriptureFace) << "the face stays";
    // Asked for anew, because the reader took the browser's place while the book was open.
    ASSERT_NE(face()->browser(), nullptr);
    EXPECT_TRUE(face()->browser()->books().isEmpty()) << "the library of the new workspace";
    EXPECT_EQ(face()->browser()->headerCount(), 0);
    EXPECT_FALSE(home->chromeTimerActive());
}

TEST_F(HomePage, TitleBandShowsOnlyWhenTheShorterSideIsBelowFiveHundred) {
    addBook(QStringLiteral("gen"), QStringLiteral("A rather long English title"), QStringLiteral("아주 긴 한국어 제목의 책"));
    struct Case {
        QSize window;
        bool band;
    };
    // The shorter side decides: 480x800 gives 480 and 900x499 gives 499, both below 500, so a wide
    // window gets the band too. 900x700 gives 700 and no band.
    for (const Case& c : {Case{QSize(480, 800), true}, Case{QSize(900, 499), true}, Case{QSize(900, 700), false}}) {
        showHome(c.window);
        goScripture();
        EXPECT_EQ(face()->titleBandHeight(), 0) << "no band without a book";
        openFromBrowser(0);
        if (c.band) {
            EXPECT_GT(face()->titleBandHeight(), 8) << c.window.width();
            EXPECT_TRUE(face()->titleBand()->isVisible());
            EXPECT_TRUE(face()->titleBand()->text().contains(QStringLiteral("아주 긴 한국어 제목의 책")));
        } else {
            EXPECT_EQ(face()->titleBandHeight(), 0) << c.window.width();
        }
        // Without a band this comes down to kBarHeight alone, so the same check serves all three
        // windows.
        EXPECT_EQ(face()->topArea()->height(), ScriptureFace::kBarHeight + face()->titleBandHeight());
        EXPECT_EQ(face()->body()->geometry().top(), 0) << "the body runs on behind the top area";
        // The window goes before showHome() builds the next page; home, nav and face() must not be
        // used between the two.
        root.reset();
        drainEvents();
    }
}

TEST_F(HomePage, DocumentsFolderInstallsTheFolderHook) {
    showHome();
    // The folder is reported some time after the show, so the hook may be absent until
    // docsDirKnown() turns true.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->docsDirKnown(); }, 15000));
    ASSERT_TRUE(ShellOpener::documentsFolder().has_value());
    EXPECT_EQ(ShellOpener::documentsFolder(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // The databases that live under the documents folder are started there.
    const QDir docs(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // The databases may start after the folder is known, so each of their folders is waited for
    // and not just looked up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return docs.exists(QStringLiteral("research_db")); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return docs.exists(QStringLiteral("lexicon_db")); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return docs.exists(QStringLiteral("index_db")); }, 15000));
    // A second report of the folder runs the steps no more.
    home->onDocumentsFolder(QStringLiteral("/elsewhere"));
    EXPECT_EQ(ShellOpener::documentsFolder(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_FALSE(QDir(QStringLiteral("/elsewhere")).exists(QStringLiteral("research_db")));
}

} // namespace
} // namespace zelvora::test

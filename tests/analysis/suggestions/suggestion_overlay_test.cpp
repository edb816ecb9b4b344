/*
 * Tests the overlay that keeps the open and decided suggestions of paragraphs in memory, and the
 * history list that draws the rows of one paragraph. The cases write rows with the fixture's
 * put(), let the overlay read them by a reload or on first use, and then compare its index and the
 * number of its changed signals. A row written after a read stays unseen until the next one, so
 * the order of writes and reloads matters. The cases for the list work in a shown window, since
 * they click it and compare pictures of it.
 */
#include "shell/ui_common/await_helpers.h"
#include "review_fixture.h"
#include "services/analysis/suggestion_overlay.h"
#include "services/workspace/workspace_participants.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/reader/suggestions/suggestion_chips.h"
#include "ui/reader/suggestions/suggestion_history_list.h"
#include "ui/reader/suggestions/suggestion_review.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

using SuggestionsOverlay = test::TwoParagraphBook;

} // namespace

TEST_F(SuggestionsOverlay, NotifiesOnlyWhenTheIndexOrTheDecidedSetChanged) {
    SuggestionOverlay& overlay = suggestionOverlay();
    // This reload brings the overlay to the state of the database before the spy listens. The one
    // after it finds nothing new, so the count must stay at 0.
    overlay.reload();
    QSignalSpy spy(&overlay, &SuggestionOverlay::changed);
    overlay.reload();
    EXPECT_EQ(spy.count(), 0);

    put(QStringLiteral("s1"), p1, QStringLiteral("a"), QStringLiteral("open"),
        QStringLiteral("2025-01-01T00:00:00Z"));
    overlay.reload();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(overlay.openIndex().value(p1), QStringLiteral("a"));
    overlay.reload();
    EXPECT_EQ(spy.count(), 1);

    // The sid, the paragraph and the status stay the same and only the text differs. The signal
    // must therefore come from comparing texts, not just which paragraphs have a suggestion.
    sql().exec(QStringLiteral("UPDATE kqz_suggestions SET text = 'b' WHERE sid = 's1'"));
    overlay.reload();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(overlay.openIndex().value(p1), QStringLiteral("b"));

    put(QStringLiteral("s2"), p2, QStringLiteral("c"), QStringLiteral("kept"),
        QStringLiteral("2025-01-01T00:00:00Z"));
    overlay.reload();
    EXPECT_EQ(spy.count(), 3);
    // The only row of p2 is kept, not open, so has() must answer for decided paragraphs as well as
    // for open ones.
    EXPECT_TRUE(overlay.decided().contains(p2));
    EXPECT_TRUE(overlay.has(p2));

    // Without a database the reload fails quietly and keeps what it had.
    setSessionDatabase(nullptr);
    EXPECT_NO_THROW(overlay.reload());
    EXPECT_EQ(spy.count(), 3);
    EXPECT_TRUE(overlay.has(p1));
}

TEST_F(SuggestionsOverlay, RequestsDuringAReloadFoldIntoOneMore) {
    SuggestionOverlay& overlay = suggestionOverlay();
    put(QStringLiteral("s1"), p1, QStringLiteral("first"), QStringLiteral("open"),
        QStringLiteral("2025-01-01T00:00:00Z"));
    int filterCalls = 0;
    // The filter lets the text pass and counts its calls. With a single open row, the count equals
    // the number of reloads that really read the table.
    setSuggestionTextFilter([&](const QString&) {
        ++filterCalls;
        return true;
    });
    // The slot asks for reloads on the first signal only. Without the flag, a later signal would
    // ask again and blur the count.
    bool asked = false;
    const auto connection = QObject::connect(&overlay, &SuggestionOverlay::changed, [&] {
        if (asked) return;
        asked = true;
        // These three requests arrive while the outer reload is still emitting its signal. They
        // must fold into one: 1 + 1 gives 2 filter calls, where running each of them would give 4.
        overlay.reload();
        overlay.reload();
        overlay.reload();
    });
    overlay.reload();
    // The slot holds references to locals of this test, so it has to be cut off before they go out
    // of scope.
    QObject::disconnect(connection);
    // One open row tested per reload: the first and exactly one more.
    EXPECT_EQ(filterCalls, 2);
}

TEST_F(SuggestionsOverlay, AWorkspaceSwitchDropsTheOldWorkspacesParagraphs) {
    put(QStringLiteral("s1"), p1, QStringLiteral("a"), QStringLiteral("open"), QStringLiteral("2025-01-01T00:00:00Z"));
    SuggestionOverlay& overlay = suggestionOverlay();
    overlay.reload();
    ASSERT_TRUE(overlay.has(p1));
    const WorkspaceParticipant* step = nullptr;
    for (const WorkspaceParticipant& p : WorkspaceParticipants::instance().participants())
        if (p.name == u"suggestion overlay") step = &p;
    // If no participant is registered under that name, the pointer is still null, and the test
    // stops here before using it.
    ASSERT_TRUE(step);
    EXPECT_EQ(step->when, WorkspaceParticipant::When::AfterSwitch);
    QSignalSpy spy(&overlay, &SuggestionOverlay::changed);
    // The next workspace cannot be read: still nothing of the old one stays.
    setSessionDatabase(nullptr);
    // The step is run directly, without a full switch. A plain reload without a database keeps its
    // contents, so p1 can only disappear because the step itself clears them, and that is
    // announced once.
    step->bind(*db);
    EXPECT_FALSE(overlay.has(p1));
    EXPECT_TRUE(overlay.openIndex().isEmpty());
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(SuggestionsOverlay, AfterAWorkspaceSwitchTheNextUseReadsTheWorkspace) {
    put(QStringLiteral("s1"), p1, QStringLiteral("a"), QStringLiteral("open"), QStringLiteral("2025-01-01T00:00:00Z"));
    SuggestionOverlay& overlay = suggestionOverlay();
    // No reload comes before this call: asking the overlay is enough to make it read the table.
    // That read also gives the reset below something to drop.
    ASSERT_TRUE(overlay.has(p1));
    overlay.resetForWorkspace();
    // Written after the switch: a read at the switch would not have seen it.
    put(QStringLiteral("s2"), p2, QStringLiteral("b"), QStringLiteral("open"), QStringLiteral("2025-01-01T00:00:00Z"));
    EXPECT_EQ(overlay.openIndex().value(p1), QStringLiteral("a"));
    EXPECT_EQ(overlay.openIndex().value(p2), QStringLiteral("b"));
}

TEST_F(SuggestionsOverlay, TheHistoryListFollowsTheOverlayAndReviewsAsADialog) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    SnackBarHost::install(&window);
    window.resize(900, 800);

    // The accepted row is dated January and the open one February, so newest first puts s1 at
    // index 0 and old at index 1.
    put(QStringLiteral("old"), p1, QStringLiteral("k1 done"), QStringLiteral("accepted"),
        QStringLiteral("2025-01-01T00:00:00Z"), QStringLiteral("k1"));
    put(QStringLiteral("s1"), p1, QStringLiteral("k1 new"), QStringLiteral("open"),
        QStringLiteral("2025-02-01T00:00:00Z"));
    // The overlay fills on first use: the list shows the paragraph's rows at once.
    auto* list =
        new SuggestionHistoryList(p1, QStringLiteral("k1"), QStringLiteral("e1"), QStringLiteral("1"));
    layout->addWidget(list);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(list->rows().size(), 2);
    EXPECT_EQ(list->rows()[0].id, QStringLiteral("s1"));
    // Newest first: the open one, then the accepted one with who proposed it; each with its diff.
    const QStringList shown = list->texts();
    ASSERT_GE(shown.size(), 5) << shown.join(u'|').toStdString();
    // The open entry fills texts 0 to 2 with its diff at 2, so the accepted entry starts with its
    // status at 3.
    EXPECT_EQ(shown[0], suggestionStatusLabel(QStringLiteral("open")));
    EXPECT_TRUE(shown[2].contains(QStringLiteral("new"))) << shown.join(u'|').toStdString();
    EXPECT_EQ(shown[3], suggestionStatusLabel(QStringLiteral("accepted")));
    EXPECT_EQ(list->accessibleName(), shown.join(u'\n'));
    const QImage before = list->grab().toImage();

    // The click lands near the top left corner of the list and not on a button, so the list itself
    // must open the review.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(4, 4));
    SuggestionReview* review = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (review = window.findChild<SuggestionReview*>()) != nullptr; }));
    EXPECT_EQ(ModalOverlay::of(review)->objectName(), QStringLiteral("suggestionReviewDialog"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("trk-reject-s1")), Qt::LeftButton);
    // The decision reaches the list later, through the event loop. The check for an empty list
    // keeps rows()[0] valid whenever the condition is tested.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !list->rows().isEmpty() && list->rows()[0].status == u"rejected"; }));
    // What it shows follows: the rejected status and who decided, drawn anew.
    EXPECT_EQ(list->texts().first(), suggestionStatusLabel(QStringLiteral("rejected")));
    EXPECT_NE(list->grab().toImage(), before);
    EXPECT_FALSE(suggestionOverlay().openIndex().contains(p1));
}

TEST_F(SuggestionsOverlay, ALongHistoryDrawsWhatIsInSightWhereverItsFrameIsScrolled) {
    // The sid is padded to three digits and the minute wraps at 60 to stay a valid time: i = 75
    // gives s075 at 10:15. Two rows thus share each minute.
    for (int i = 0; i < 120; ++i)
        put(QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0')), p1, QStringLiteral("k1 판 %1").arg(i), QStringLiteral("rejected"),
            QStringLiteral("2025-01-01T10:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0')), QStringLiteral("k1"));
    suggestionOverlay().reload();
    QScrollArea frame;
    frame.setWidgetResizable(true);
    auto* list = new SuggestionHistoryList(p1, QStringLiteral("k1"), QStringLiteral("e1"), QStringLiteral("1"));
    frame.setWidget(list);
    frame.resize(420, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_EQ(list->rows().size(), 120);
    // Far taller than a kept picture may be: it draws what is in sight.
    ASSERT_GT(list->height(), 1600);
    QWidget* sight = frame.viewport();
    // Images of different format or size compare as unequal whatever they show. One format here,
    // and the same size for the blank picture, make the inequalities below speak about the
    // content.
    const auto shown = [sight] { return sight->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    QImage blank(shown().size(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(list->palette().color(list->backgroundRole()));
    const QImage top = shown();
    EXPECT_NE(top, blank);
    frame.verticalScrollBar()->setValue(frame.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QImage end = shown();
    EXPECT_NE(end, blank);
    // A difference from the top rules out that the first screenful is simply drawn again at the
    // end of the scroll range.
    EXPECT_NE(end, top);
}

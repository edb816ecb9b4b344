/*
 * Checks the two-pane suggestion list: books on one side, and the paragraphs of the shown book on
 * the other, grouped into thirds of a month. Each test writes suggestions, sets the seen marks it
 * needs and only then calls show(), which builds the view in a window and waits for its rows.
 * Clicks go to widgets found by object name, and the view reports back through two callbacks that
 * the fixture records. The split between the panes and the seen marks are stored outside the view,
 * so SetUp() resets both.
 */
#include "shell/ui_common/await_helpers.h"
#include "review_fixture.h"
#include "support/temp_home.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/reader/suggestions/suggestion_chips.h"
#include "ui/reader/suggestions/suggestion_list_view.h"
#include "ui/reader/suggestions/suggestion_review.h"
#include "util/iso_time.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace zelvora;
using test::ReviewFixture;

namespace {

QString daysAgo(int days) {
    return isoTime(QDateTime::currentDateTimeUtc().addDays(-days));
}

class ListView : public ReviewFixture {
  protected:
    void SetUp() override {
        ReviewFixture::SetUp();
        // The split is static and is kept in the preferences, so a divider dragged in one test
        // would otherwise set the pane widths of the next.
        SuggestionListView::setSplit(SuggestionListView::kDefaultSplit);
        addFolder(QStringLiteral("root"), QString());
        addFolder(QStringLiteral("lib"), QStringLiteral("root"));
        bookA = addBook(QStringLiteral("A"), QStringLiteral("가 숨은 진주"), QStringLiteral("Hidden Words"));
        bookB =
            addBook(QStringLiteral("B"), QStringLiteral("나 확신의 서"), QStringLiteral("Book of Certitude"));
        place(bookA, QStringLiteral("lib"));
        place(bookB, QStringLiteral("lib"));
        a1 = addParagraph(bookA, 0, QStringLiteral("O Son of Spirit!"), QStringLiteral("영의 아들아"));
        a2 = addParagraph(bookA, 1, QStringLiteral("O Son of Being!"), QStringLiteral("존재의 아들아"));
        a3 = addParagraph(bookA, 2, QStringLiteral("O Son of Man!"), QStringLiteral("사람의 아들아"));
        b1 = addParagraph(bookB, 0, QStringLiteral("The first duty"), QStringLiteral("첫째 의무"));
        // Seen marks already stored: only what comes after them is new.
        Preferences::instance().setString(QStringLiteral("sug_seen_v2"), QStringLiteral("{}"));
    }
    // The window goes first and its pending events are run, so that no view is left when the
    // fixture takes down what it reads from.
    void TearDown() override {
        window.reset();
        test::drainEvents();
        ReviewFixture::TearDown();
    }
    // Shows the view in a real window and returns it once its rows are there, even if there are
    // none. The two callbacks do not navigate; they only note which paragraph was opened and how
    // often the way back was asked for.
    SuggestionListView* show(QSize size = QSize(760, 620)) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        SnackBarHost::install(window.get());
        view = new SuggestionListView([this](const Book& b, qint64 pid) { opened.emplace_back(b.id, pid); },
                                      [this] { ++backs; });
        layout->addWidget(view);
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->rows().has_value(); }));
        QCoreApplication::processEvents();
        return view;
    }
    // Searches from the window and not from the view, so that widgets placed beside the view are
    // found too.
    template <class W = QWidget> W* find(const QString& name) { return window->findChild<W*>(name); }
    // Clicks near the top left corner, then lets a short time pass and runs the events, so that
    // work queued by the click is done before the caller looks.
    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, 8));
        QTest::qWait(10);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    SuggestionListView* view = nullptr;
    std::vector<std::pair<qint64, qint64>> opened;
    int backs = 0;
    qint64 bookA = 0, bookB = 0, a1 = 0, a2 = 0, a3 = 0, b1 = 0;
};

} // namespace

TEST_F(ListView, BooksCountTheirParagraphsAndTheNewestBucketOpens) {
    put(QStringLiteral("s1"), a1, QStringLiteral("영의 아들이여"), QStringLiteral("open"), daysAgo(0),
        QStringLiteral("영의 아들아"), QStringLiteral("u2"), QStringLiteral("Bo"));
    put(QStringLiteral("s2"), a2, QStringLiteral("존재의 아들이여"), QStringLiteral("accepted"), daysAgo(45));
    put(QStringLiteral("s3"), a3, QStringLiteral("사람의 아들이여"), QStringLiteral("rejected"), daysAgo(90));
    put(QStringLiteral("s4"), b1, QStringLiteral("첫째 의무는"), QStringLiteral("kept"), daysAgo(2));
    // Older buckets hold paragraphs the user has seen already.
    for (const SuggestionParaRow& r : ParagraphSuggestionStore::suggestionParaList(*db))
        if (r.pid != a1) SugSeen::markSeen(r);
    // All rows but that of a1 are marked by now, which leaves one new paragraph in book A and none
    // in book B.
    show();

    ASSERT_EQ(view->shownBook(), bookA);
    auto* entryA = find(QStringLiteral("sugl-book-%1").arg(bookA));
    auto* entryB = find(QStringLiteral("sugl-book-%1").arg(bookB));
    ASSERT_NE(entryA, nullptr);
    ASSERT_NE(entryB, nullptr);
    EXPECT_LT(entryA->y(), entryB->y());
    // New paragraphs take the place of the total: book A has three paragraphs but says "New 1",
    // while book B, with nothing new, shows its plain count.
    EXPECT_EQ(entryA->findChild<QLabel*>(QStringLiteral("sugl-book-count"))->text(), QStringLiteral("New 1"));
    EXPECT_EQ(entryB->findChild<QLabel*>(QStringLiteral("sugl-book-count"))->text(), QStringLiteral("1"));
    EXPECT_NE(entryA->findChild<QLabel*>(QStringLiteral("sugNewBadge")), nullptr);
    EXPECT_EQ(entryB->findChild<QLabel*>(QStringLiteral("sugNewBadge")), nullptr);

    // Three thirds of a month, newest first; only the newest is open.
    const QString k1 = sugBucketKey(daysAgo(0)), k2 = sugBucketKey(daysAgo(45)),
                  k3 = sugBucketKey(daysAgo(90));
    auto* h1 = find(QStringLiteral("sug-bucket-") + k1);
    auto* h2 = find(QStringLiteral("sug-bucket-") + k2);
    ASSERT_NE(h1, nullptr);
    ASSERT_NE(h2, nullptr);
    ASSERT_NE(find(QStringLiteral("sug-bucket-") + k3), nullptr);
    EXPECT_LT(h1->y(), h2->y());
    EXPECT_TRUE(h1->property("open").toBool());
    EXPECT_FALSE(h2->property("open").toBool());
    EXPECT_NE(find(QStringLiteral("sugl-para-%1").arg(a1)), nullptr);
    // A closed bucket builds no cards at all, so the card is missing and not just hidden.
    EXPECT_EQ(find(QStringLiteral("sugl-para-%1").arg(a2)), nullptr);
    window->grab().save(test::screenshotFolder() + QStringLiteral("/suggestion_list_view.png"));

    // A card opens its paragraph and counts as seen.
    EXPECT_TRUE(SugSeen::isNew(view->rows()->first()));
    click(find(QStringLiteral("sugl-para-%1").arg(a1)));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(bookA, a1));
    // The mark is the time of the paragraph's newest suggestion, not the time of the click.
    EXPECT_EQ(SugSeen::seenAt(a1), view->rows()->first().at);

    click(find(QStringLiteral("sugl-to-library")));
    EXPECT_EQ(backs, 1);
}

TEST_F(ListView, ManualBucketChoicesHoldAcrossBooksAndRefreshes) {
    put(QStringLiteral("s1"), a1, QStringLiteral("x"), QStringLiteral("accepted"), daysAgo(0));
    put(QStringLiteral("s2"), a2, QStringLiteral("y"), QStringLiteral("accepted"), daysAgo(45));
    put(QStringLiteral("s4"), b1, QStringLiteral("z"), QStringLiteral("accepted"), daysAgo(0));
    for (const SuggestionParaRow& r : ParagraphSuggestionStore::suggestionParaList(*db))
        SugSeen::markSeen(r);
    show();
    const QString newest = sugBucketKey(daysAgo(0)), older = sugBucketKey(daysAgo(45));
    ASSERT_NE(newest, older);
    // The newest bucket opens by itself, so this first click closes it. The click on the older one
    // opens that, which leaves both the opposite of the default.
    click(find(QStringLiteral("sug-bucket-") + newest));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The header is looked up again at each try, so the check also holds if the view builds a
        // new one for the changed state.
        auto* h = find(QStringLiteral("sug-bucket-") + newest);
        return h && !h->property("open").toBool();
    }));
    click(find(QStringLiteral("sug-bucket-") + older));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("sugl-para-%1").arg(a2)) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("sugl-para-%1").arg(a1)), nullptr);

    view->reload();
    EXPECT_FALSE(find(QStringLiteral("sug-bucket-") + newest)->property("open").toBool());
    // The same third of the month of another book stays closed too.
    click(find(QStringLiteral("sugl-book-%1").arg(bookB)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->shownBook() == bookB; }));
    QCoreApplication::processEvents();
    // Choices are kept by the bucket's key and not by book. Book B has only this bucket, so it
    // shows no card at all until the user opens it.
    EXPECT_FALSE(find(QStringLiteral("sug-bucket-") + newest)->property("open").toBool());
    EXPECT_EQ(find(QStringLiteral("sugl-para-%1").arg(b1)), nullptr);

    // The shown book losing its paragraphs shows the first book again.
    sql().exec(QStringLiteral("DELETE FROM kqz_suggestions WHERE sid = 's4'"));
    // The deleted row was the only suggestion in book B, which thereby leaves the list. The view
    // must fall back to the first book and not go on showing an empty one; the new rows are in
    // place when reload() returns.
    view->reload();
    EXPECT_EQ(view->shownBook(), bookA);
}

TEST_F(ListView, TheDividerDragsWithinItsBoundsAndADoubleClickRestoresIt) {
    put(QStringLiteral("s1"), a1, QStringLiteral("x"), QStringLiteral("open"), daysAgo(0));
    show(QSize(1000, 600));
    QWidget* handle = find(QStringLiteral("sugl-split"));
    ASSERT_NE(handle, nullptr);
    const int startX = view->bookPaneWidth();
    // The default share of 0.38 gives 380 of the 1000 pixels, with two pixels of leeway.
    EXPECT_NEAR(startX, 0.38 * 1000, 2);

    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(9, 40));
    // Drags 900 pixels to the right. From 380 that would be 1280, more than the whole window, so
    // the share stops at its upper bound of 0.75. The event is made by hand so that it carries the
    // held button.
    QMouseEvent far(QEvent::MouseMove, QPointF(9 + 900, 40), handle->mapToGlobal(QPointF(9 + 900, 40)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &far);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(9 + 900, 40));
    EXPECT_DOUBLE_EQ(SuggestionListView::split(), 0.75);
    // The bounded share is what gets stored, not the place the mouse reached.
    EXPECT_DOUBLE_EQ(*Preferences::instance().getDouble(QStringLiteral("sugl_split")), 0.75);

    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(9, 40));
    // From 750, going 2000 to the left would end far below zero, so the lower bound of 0.18 holds.
    QMouseEvent back(QEvent::MouseMove, QPointF(9 - 2000, 40), handle->mapToGlobal(QPointF(9 - 2000, 40)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &back);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(9 - 2000, 40));
    EXPECT_DOUBLE_EQ(SuggestionListView::split(), 0.18);

    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(9, 40));
    EXPECT_DOUBLE_EQ(SuggestionListView::split(), 0.38);
    // The double click stores the default share as well, so the dragged one does not come back
    // later.
    EXPECT_DOUBLE_EQ(*Preferences::instance().getDouble(QStringLiteral("sugl_split")), 0.38);
}

TEST_F(ListView, TheHistoryButtonReviewsAndAChangeReloadsTheList) {
    // With a translation of the user's own, the review must show that as the current text and not
    // the body of the paragraph.
    ParagraphExtrasService::instance().setUserNote(a1, QStringLiteral("내 번역"));
    put(QStringLiteral("s1"), a1, QStringLiteral("영의 아들이여"), QStringLiteral("open"), daysAgo(0));
    show();
    click(find(QStringLiteral("sugl-info-%1").arg(a1)));
    SuggestionReview* review = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (review = find<SuggestionReview>(QStringLiteral("suggestionReview"))); }));
    EXPECT_TRUE(opened.empty()); // the history does not open the paragraph
    // Looking at the history leaves the paragraph unseen; in this view the card click is what
    // marks it.
    EXPECT_FALSE(SugSeen::seenAt(a1).has_value());
    EXPECT_EQ(find<QLabel>(QStringLiteral("trk-current"))->text(), QStringLiteral("내 번역"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("trk-reject-s1")), Qt::LeftButton);
    // value(0) gives an empty row if the list is empty for a moment during the reload, so the wait
    // simply goes on.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->rows() && view->rows()->value(0).lastStatus == u"rejected"; }));
    // The rows alone do not prove that the screen followed, so the card and its chip are looked up
    // anew until they show the decision.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* chip = find(QStringLiteral("sugl-para-%1").arg(a1));
        auto* label = chip ? chip->findChild<QLabel*>(QStringLiteral("sugStatusChip")) : nullptr;
        return label && label->property("status").toString() == u"rejected";
    }));
}

TEST_F(ListView, NoRowsSayThatThereAreNone) {
    // show() has waited for the rows, so the message stands for a list that was loaded and is
    // empty, not for one still loading.
    show();
    ASSERT_NE(find<QLabel>(QStringLiteral("sugl-empty")), nullptr);
    EXPECT_TRUE(find<QLabel>(QStringLiteral("sugl-empty"))->isVisible());
    EXPECT_EQ(view->shownBook(), std::nullopt);
}

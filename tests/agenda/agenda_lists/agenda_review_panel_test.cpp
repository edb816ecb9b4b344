/*
 * Drives the review panel through its diff, its height, its closing and the linked scrolling of
 * its two columns. Each test starts with a stored memo open, and the panel exists only from
 * showReview until it is closed. Heights are fractions of the screen's height: 0.36 by default,
 * with drags held between 0.2 and 0.95. recHeight has a value only once a drag or the maximise
 * button has set one, and an empty value means the default. The last test saves a picture per
 * language.
 */
#include "agenda/agenda_editor_fixture.h"

#include "ui/agenda/diff_line.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

namespace zelvora::test {
namespace {

class ReviewPanel : public AgendaEditorFixture {
  protected:
    void SetUp() override {
        AgendaEditorFixture::SetUp();
        open(stored(QStringLiteral("memo"), QStringLiteral("Review"), agendaDelta(QStringLiteral("text"))));
    }
    double h() const { return screen->height(); }
    // Needs a review to be showing, since reviewPanel() is null before the first one and after a
    // close.
    QWidget* header() const { return screen->reviewPanel()->findChild<QWidget*>(QStringLiteral("agendaRecHeader")); }
    // A negative dy drags upwards and makes the panel taller.
    void drag(int dy) {
        QWidget* strip = header();
        ASSERT_NE(strip, nullptr);
        const QPoint at = strip->rect().center();
        QTest::mousePress(strip, Qt::LeftButton, {}, at);
        // Built by hand so that the move reports the left button as held while naming no button of
        // its own, as in a real drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(0, dy)), strip->mapToGlobal(QPointF(at + QPoint(0, dy))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(strip, &move);
        QTest::mouseRelease(strip, Qt::LeftButton, {}, at + QPoint(0, dy));
    }
    void press(const char* name) {
        auto* b = screen->reviewPanel()->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST_F(ReviewPanel, ShowsBothSidesOfTheDiffUnderThePanesAtTheDefaultHeight) {
    EXPECT_EQ(screen->reviewPanel(), nullptr);
    screen->showReview(QStringLiteral("the cat sat"), QStringLiteral("the dog sat"), QStringLiteral("Proofreading"));
    ASSERT_NE(screen->reviewPanel(), nullptr);
    // The cast drops the fraction: a screen 655 high gives 235.8, so a panel of 235.
    EXPECT_EQ(screen->reviewPanel()->height(), int(0.36 * h()));
    const QList<DiffLine*> lines = screen->reviewPanel()->findChildren<DiffLine*>();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0]->text().contains(QStringLiteral("line-through;\">cat")));
    EXPECT_TRUE(lines[1]->text().contains(QStringLiteral("font-weight:bold;\">dog")));
    EXPECT_EQ(screen->reviewPanel()->findChild<QLabel*>(QStringLiteral("agendaRecTitle"))->text(), QStringLiteral("Review of Proofreading"));
}

TEST_F(ReviewPanel, DraggingStopsAtTheLimitsAndMaximiseToggles) {
    screen->showReview(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x"));
    drag(-5000);
    EXPECT_DOUBLE_EQ(*screen->recHeight(), 0.95 * h()) << "dragged up past the top";
    drag(5000);
    EXPECT_DOUBLE_EQ(*screen->recHeight(), 0.2 * h()) << "dragged down past the bottom";
    EXPECT_EQ(screen->reviewPanel()->height(), int(0.2 * h()));
    press("agendaRecMaximise");
    EXPECT_DOUBLE_EQ(*screen->recHeight(), 0.95 * h());
    // The second press empties the stored height instead of going back to the 0.2 set by the drag
    // before it.
    press("agendaRecMaximise");
    EXPECT_FALSE(screen->recHeight().has_value()) << "maximised: back to the default";
    EXPECT_EQ(screen->reviewPanel()->height(), int(0.36 * h()));
    // Dragged to 0.94 of the height counts as maximised.
    drag(-int(std::ceil((0.94 - 0.36) * h())) - 1);
    // On a screen 655 high the drag is 381 upwards from about 235.8, which ends near 616.8: past
    // 0.94 (615.7) but short of the 0.95 limit (622.25). The button must then go back to the
    // default, not climb the last step to the limit.
    ASSERT_TRUE(screen->recMaximised());
    EXPECT_LT(*screen->recHeight(), 0.95 * h());
    press("agendaRecMaximise");
    EXPECT_FALSE(screen->recHeight().has_value());
}

TEST_F(ReviewPanel, CloseForgetsTheHeightAndTheNextReviewOpensAtTheDefault) {
    screen->showReview(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x"));
    drag(-100);
    ASSERT_TRUE(screen->recHeight().has_value());
    press("agendaRecClose");
    EXPECT_EQ(screen->reviewPanel(), nullptr);
    screen->showReview(QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("x"));
    EXPECT_FALSE(screen->recHeight().has_value());
    EXPECT_EQ(screen->reviewPanel()->height(), int(0.36 * h()));
}

TEST_F(ReviewPanel, TheTwoColumnsScrollTogether) {
    QString before, after;
    for (int k = 0; k < 400; ++k) {
        before += QStringLiteral("word%1 ").arg(k);
        // Changes every third word: k = 0, 1, 2, 3 gives word1, word1, word2, word4.
        after += QStringLiteral("word%1 ").arg(k % 3 ? k : k + 1);
    }
    // Doubling one side gives the columns different scroll ranges, so copying the raw value from
    // one bar to the other would not reach the end.
    after += after;
    screen->showReview(before, after, QStringLiteral("x"));
    auto* left = screen->reviewPanel()->findChild<QScrollArea*>(QStringLiteral("agendaRecBefore"));
    auto* right = screen->reviewPanel()->findChild<QScrollArea*>(QStringLiteral("agendaRecAfter"));
    ASSERT_TRUE(left && right);
    // Until the layout gives both bars a range, setValue is clamped to 0 and the checks below
    // would pass without any scrolling.
    QTRY_VERIFY_WITH_TIMEOUT(left->isVisible() && left->verticalScrollBar()->maximum() > 0 &&
                                 right->verticalScrollBar()->maximum() > 0, 5000);
    left->verticalScrollBar()->setValue(left->verticalScrollBar()->maximum());
    EXPECT_EQ(right->verticalScrollBar()->value(), right->verticalScrollBar()->maximum());
    right->verticalScrollBar()->setValue(0);
    EXPECT_EQ(left->verticalScrollBar()->value(), 0);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// The locale is set before showReview so that the panel is built with that language's texts, and
// the review is closed so that the next round starts without one.
TEST_F(ReviewPanel, Pictures) {
    for (const char* lang : {"ko", "en"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        screen->showReview(QStringLiteral("The cat sat on the mat, and the dog slept by the door all day."),
                           QStringLiteral("The cat sat on a mat, and the dog slept near the door all day long."),
                           QString::fromLatin1(lang) == QLatin1String("ko") ? QStringLiteral("교정") : QStringLiteral("Proofreading"));
        QCoreApplication::processEvents();
        const QString folder = screenshotFolder();
        QDir().mkpath(folder);
        EXPECT_TRUE(window->grab().toImage().save(
            QDir(folder).filePath(QStringLiteral("agenda_%1_review_panel.png").arg(QString::fromLatin1(lang)))));
        screen->closeReview();
    }
}

} // namespace
} // namespace zelvora::test

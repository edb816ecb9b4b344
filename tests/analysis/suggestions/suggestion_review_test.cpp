/*
 * Tests the review of a paragraph's suggestions by working its real widgets in a shown window. A
 * case puts rows into the table, opens the review, finds the buttons by object names that end in
 * the row's sid, and clicks them. The review is a coroutine whose answer lands later in a shared
 * slot, so a case waits for finished() before it reads the answer and the stored rows. The answer
 * is true once a decision was tried, even if the write failed, and false when the review was
 * closed without one.
 */
#include "support/animations_settled.h"
#include "shell/ui_common/await_helpers.h"
#include "review_fixture.h"
#include "support/temp_home.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/reader/suggestions/suggestion_review.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace zelvora;
using test::ReviewFixture;

namespace {

// Sets up one book with one translated paragraph and a window of 720 by 900. The expected panel
// sizes in the cases are worked out from that window size.
class ReviewDialogTest : public ReviewFixture {
  protected:
    // The base runs first, as the book and the paragraph are added through it. If the window is
    // never exposed, the fatal failure makes gtest skip the test body.
    void SetUp() override {
        ReviewFixture::SetUp();
        book = addBook(QStringLiteral("A"), QStringLiteral("숨은 진주"), QStringLiteral("Hidden Words"));
        p1 = addParagraph(book, 0, QStringLiteral("O Son of Spirit! My first counsel is this."),
                          QStringLiteral("영의 아들아 나의 첫 권고는 이것이다"));
        root.resize(720, 900);
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        SnackBarHost::install(&root);
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    }
    void TearDown() override {
        // The task handle is given up before the base fixture clears away what the review was
        // working on.
        runner.reset();
        ReviewFixture::TearDown();
    }

    // Opens the review without waiting; the result lands in `result`.
    SuggestionReview* open(bool dialog = false) {
        // Each call gets a new slot, so the answer of an earlier review cannot be taken for the
        // answer of this one.
        result = std::make_shared<std::optional<bool>>();
        // This lambda must not capture anything. Captures live in the closure, which is gone when
        // open() returns, while parameters are kept in the coroutine's own frame. The shared
        // pointer also keeps the slot alive until the answer is written, even if result has moved
        // on to another one.
        auto run = [](QCoro::Task<bool> t, std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<> {
            *into = co_await std::move(t);
        };
        runner.emplace(
            run(showSuggestionReview(page, QStringLiteral("영의 아들아 나의 첫 권고는 이것이다"),
                                     QStringLiteral("1"), p1, QStringLiteral("O Son of Spirit!"), dialog),
                result));
        // Stays null if no review appears within the wait. The callers assert on the returned
        // pointer for that reason.
        SuggestionReview* review = nullptr;
        (void)QTest::qWaitFor([&] { return (review = root.findChild<SuggestionReview*>()) != nullptr; });
        QTest::qWait(20); // the owner lookup after the first show
        return review;
    }
    bool finished() {
        // The coroutine goes on only while events are processed, so this runs the event loop for
        // up to 3 seconds. It returns false if no answer has come by then.
        return QTest::qWaitFor([&] { return result->has_value(); }, 3000);
    }
    // Gives null when nothing has that name, which the cases also use to prove that a button is
    // not offered. With several matches it gives just one of them, which need not be the visible
    // one.
    template <class W> W* child(const QString& name) { return root.findChild<W*>(name); }

    QWidget root;
    // The page is owned by root as its child, so nothing deletes it here. It has to be declared
    // after root, because members are initialised in the order of declaration.
    QWidget* page = new QWidget(&root);
    std::shared_ptr<std::optional<bool>> result;
    std::optional<QCoro::Task<>> runner;
    qint64 book = 0, p1 = 0;
};

} // namespace

TEST_F(ReviewDialogTest, AcceptingWithANoteStoresTranslationDecisionAndCloses) {
    put(QStringLiteral("old"), p1, QStringLiteral("영의 아들아 나의 첫 권고"), QStringLiteral("accepted"),
        QStringLiteral("2025-01-01T00:00:00Z"), QStringLiteral("영의 아들"), QStringLiteral("u2"),
        QStringLiteral("Bo"), QStringLiteral("다듬음"));
    put(QStringLiteral("s1"), p1, QStringLiteral("영의 아들이여 나의 첫 권고는 이것이니라"),
        QStringLiteral("open"), QStringLiteral("2025-03-01T00:00:00Z"));
    SuggestionReview* review = open();
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(child<QLabel>(QStringLiteral("trk-title"))->text(),
              L10nService::instance().tr(QStringLiteral("trkInfo")) + QStringLiteral("  1"));
    // An open row offers accept, edit, keep and reject. An accepted row offers only the revert, so
    // trk-accept-old must be missing below.
    for (const char* name :
         {"trk-accept-s1", "kqz-merge-s1", "kqz-keep-s1", "trk-reject-s1", "trk-revert-old"})
        EXPECT_NE(child<QPushButton>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(child<QPushButton>(QStringLiteral("trk-accept-old")), nullptr);
    EXPECT_NE(child<QLabel>(QStringLiteral("trk-note-text-old")), nullptr);

    // The sheet is 80 % of the window's height.
    auto* overlay = ModalOverlay::of(review);
    ASSERT_NE(overlay, nullptr);
    // With the window 900 high this is 900 * 0.8 = 720.
    EXPECT_EQ(overlay->panelGeometry().height(), int(root.height() * 0.8));
    // The picture is taken after the animations have ended, so that it does not show the sheet
    // halfway.
    ASSERT_TRUE(test::waitAnimationsSettled(&root));
    root.grab().save(test::screenshotFolder() + QStringLiteral("/suggestion_review.png"));

    // The blanks around the note are there on purpose: the row and the history must both hold it
    // trimmed.
    child<QPlainTextEdit>(QStringLiteral("trk-note-s1"))->insertPlainText(QStringLiteral("  표현이 낫다 "));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("trk-accept-s1")), Qt::LeftButton);
    ASSERT_TRUE(finished());
    EXPECT_EQ(**result, true);
    // Accepting makes the proposed text the user's own text of the paragraph, in addition to
    // changing the row's status.
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1),
              QStringLiteral("영의 아들이여 나의 첫 권고는 이것이니라"));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("accepted"));
    EXPECT_EQ(col(QStringLiteral("s1"), "note"), QStringLiteral("표현이 낫다"));
    // The history line is put together from the new status, the proposer and the trimmed note,
    // with an arrow and a middle dot between them.
    EXPECT_EQ(histories(p1).value(0).value("note").toString(),
              QStringLiteral("TRK01 accepted \u2190 Ann \u00B7 표현이 낫다"));
}

TEST_F(ReviewDialogTest, ClosingDecidesNothingAndGivesFalse) {
    put(QStringLiteral("s1"), p1, QStringLiteral("x"), QStringLiteral("open"),
        QStringLiteral("2025-03-01T00:00:00Z"));
    ASSERT_NE(open(), nullptr);
    QTest::mouseClick(child<QToolButton>(QStringLiteral("trk-close")), Qt::LeftButton);
    ASSERT_TRUE(finished());
    EXPECT_EQ(**result, false);
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("open"));

    // Dismissed with Esc: the same.
    ASSERT_NE(open(), nullptr);
    // The key is sent to the overlay around the review, not to the review itself. The row is still
    // open from the first half, so the same row serves for both ways of closing.
    QTest::keyClick(ModalOverlay::of(root.findChild<SuggestionReview*>()), Qt::Key_Escape);
    ASSERT_TRUE(finished());
    EXPECT_EQ(**result, false);
}

TEST_F(ReviewDialogTest, EditThenAcceptTakesTheEditedTextAndACancelKeepsTheReviewOpen) {
    put(QStringLiteral("s1"), p1, QStringLiteral("제안된 글"), QStringLiteral("open"),
        QStringLiteral("2025-03-01T00:00:00Z"));
    SuggestionReview* review = open();
    ASSERT_NE(review, nullptr);

    QTest::mouseClick(child<QPushButton>(QStringLiteral("kqz-merge-s1")), Qt::LeftButton);
    QPlainTextEdit* field = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (field = child<QPlainTextEdit>(QStringLiteral("kqz-merge-field"))); }));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("제안된 글"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("kqz-merge-cancel")), Qt::LeftButton);
    // That nothing happens cannot be waited for, so the event loop gets 50 ms in which a wrong
    // answer would show up.
    QTest::qWait(50);
    EXPECT_FALSE(result->has_value());
    // A review that stayed busy after the cancel would be stuck, and the further edits below could
    // not be made.
    EXPECT_FALSE(review->busy());

    // A blank edit makes no decision either.
    QTest::mouseClick(child<QPushButton>(QStringLiteral("kqz-merge-s1")), Qt::LeftButton);
    // The field of the cancelled edit may still be in the widget tree, so finding one by name is
    // not enough; it must also be visible.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        field = child<QPlainTextEdit>(QStringLiteral("kqz-merge-field"));
        return field && field->isVisible();
    }));
    field->setPlainText(QStringLiteral("   "));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("kqz-merge-accept")), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_FALSE(result->has_value());

    QTest::mouseClick(child<QPushButton>(QStringLiteral("kqz-merge-s1")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // By now two edits have been closed and their fields may linger under the same name. The
        // loop goes through all of them and takes a visible one; the accept button below is picked
        // in the same way.
        field = nullptr;
        for (auto* f : root.findChildren<QPlainTextEdit*>(QStringLiteral("kqz-merge-field")))
            if (f->isVisible()) field = f;
        return field != nullptr;
    }));
    field->setPlainText(QStringLiteral("  고친 글  "));
    for (auto* b : root.findChildren<QPushButton*>(QStringLiteral("kqz-merge-accept")))
        if (b->isVisible()) QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(finished());
    EXPECT_EQ(**result, true);
    // The edited text goes to the paragraph without its outer blanks, while the row keeps the text
    // as it was proposed. Its status is accepted, and only the history tells that the text was
    // merged.
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QStringLiteral("고친 글"));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("accepted"));
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("제안된 글"));
    EXPECT_TRUE(histories(p1).value(0).value("note").toString().startsWith(QStringLiteral("TRK01 merged")));
}

TEST_F(ReviewDialogTest, ABlankSuggestionWarnsAndOffersNoAccept) {
    put(QStringLiteral("s1"), p1, QStringLiteral("  "), QStringLiteral("open"),
        QStringLiteral("2025-03-01T00:00:00Z"));
    ASSERT_NE(open(), nullptr);
    // Two blanks count as no text: a warning is shown and accept is missing, but editing is still
    // possible.
    EXPECT_NE(child<QLabel>(QStringLiteral("trk-empty-s1")), nullptr);
    EXPECT_EQ(child<QPushButton>(QStringLiteral("trk-accept-s1")), nullptr);
    QTest::mouseClick(child<QPushButton>(QStringLiteral("kqz-merge-s1")), Qt::LeftButton);
    QPlainTextEdit* field = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (field = child<QPlainTextEdit>(QStringLiteral("kqz-merge-field"))); }));
    // There is no proposed text to start from, so the field begins with the paragraph's current
    // translation. With a filled suggestion it begins with the proposal.
    EXPECT_EQ(field->toPlainText(), QStringLiteral("영의 아들아 나의 첫 권고는 이것이다"));
}

TEST_F(ReviewDialogTest, RejectingAndRevertingFromTheHistory) {
    put(QStringLiteral("s1"), p1, QStringLiteral("x"), QStringLiteral("open"),
        QStringLiteral("2025-03-01T00:00:00Z"));
    ASSERT_NE(open(), nullptr);
    QTest::mouseClick(child<QPushButton>(QStringLiteral("trk-reject-s1")), Qt::LeftButton);
    ASSERT_TRUE(finished());
    EXPECT_EQ(**result, true);
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("rejected"));
    // A rejection leaves the paragraph without a text of its own; a null QString compares equal to
    // an empty one.
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QString());

    // The last argument is the text from before the acceptance. The revert has to bring back
    // exactly this one.
    put(QStringLiteral("s2"), p1, QStringLiteral("accepted"), QStringLiteral("accepted"),
        QStringLiteral("2025-03-02T00:00:00Z"), QStringLiteral("before"));
    // open() takes the first review it finds under root, so pending events are run before the
    // second review is opened.
    test::drainEvents();
    ASSERT_NE(open(), nullptr);
    // Rejected rows offer nothing.
    EXPECT_EQ(child<QPushButton>(QStringLiteral("trk-revert-s1")), nullptr);
    QTest::mouseClick(child<QPushButton>(QStringLiteral("trk-revert-s2")), Qt::LeftButton);
    ASSERT_TRUE(finished());
    EXPECT_EQ(col(QStringLiteral("s2"), "status"), QStringLiteral("reverted"));
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QStringLiteral("before"));
}

TEST_F(ReviewDialogTest, APartnersBookShowsTheOwnerInsteadOfTheButtons) {
    // The lookup names an owner for this book only and none for others. It is set before open(),
    // because the review asks for the owner after its first show. It holds this, so it is valid
    // only as long as the fixture object.
    ParagraphSuggestionStore::setForeignOwnerLookup(
        [this](AppDatabase&, qint64 id) -> std::optional<QString> {
            if (id == book) return QStringLiteral("partner");
            return std::nullopt;
        });
    put(QStringLiteral("s1"), p1, QStringLiteral("x"), QStringLiteral("open"),
        QStringLiteral("2025-03-01T00:00:00Z"));
    put(QStringLiteral("s2"), p1, QStringLiteral("y"), QStringLiteral("accepted"),
        QStringLiteral("2025-03-02T00:00:00Z"), QStringLiteral("before"));
    SuggestionReview* review = open(true);
    ASSERT_NE(review, nullptr);
    // The owner arrives after the review is already shown. The buttons may be checked only after
    // this label has appeared, since they depend on the same answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QLabel>(QStringLiteral("trk-owner")) != nullptr; }));
    EXPECT_TRUE(child<QLabel>(QStringLiteral("trk-owner"))->text().contains(QStringLiteral("@partner")));
    EXPECT_TRUE(root.grab().save(QDir(test::screenshotFolder()).filePath(QStringLiteral("suggestion_review_owner.png"))));
    for (const char* name :
         {"trk-accept-s1", "kqz-merge-s1", "kqz-keep-s1", "trk-reject-s1", "trk-revert-s2"})
        EXPECT_EQ(child<QPushButton>(QString::fromLatin1(name)), nullptr) << name;

    // As a dialog: 40 from the edges, at most 760 wide.
    const QRect panel = ModalOverlay::of(review)->panelGeometry();
    // The window is 720 wide, and 720 - 2 * 40 = 640 stays below the limit of 760. The height may
    // reach 900 * 0.85 = 765.
    EXPECT_EQ(panel.width(), 640);
    EXPECT_LE(panel.height(), int(root.height() * 0.85));
    root.grab().save(test::screenshotFolder() + QStringLiteral("/suggestion_review_dialog.png"));
}

TEST_F(ReviewDialogTest, AFailedWriteStillClosesWithTrueAndSaysWhy) {
    put(QStringLiteral("s1"), p1, QStringLiteral("x"), QStringLiteral("open"),
        QStringLiteral("2025-03-01T00:00:00Z"));
    ASSERT_NE(open(), nullptr);
    // The trigger aborts each update of the table but leaves reading alone, so the review works
    // until the decision is written. The row is put in beforehand, and its status must still be
    // open afterwards.
    sql().exec(QStringLiteral("CREATE TRIGGER no_decisions BEFORE UPDATE ON kqz_suggestions BEGIN "
                              "SELECT RAISE(ABORT, 'read only'); END"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("kqz-keep-s1")), Qt::LeftButton);
    ASSERT_TRUE(finished());
    EXPECT_EQ(**result, true);
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("open"));
    bool said = false;
    // The text given to RAISE must reach the user, so a visible label containing it is looked for,
    // wherever it sits in the window.
    for (QLabel* l : root.findChildren<QLabel*>())
        if (l->isVisible() && l->text().contains(QStringLiteral("read only"))) said = true;
    EXPECT_TRUE(said);
}

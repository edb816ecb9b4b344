/*
 * Drives a shown MobileReader over a fresh session database and checks how the stored suggestion
 * rows appear as a button on the paragraph cells. A test writes its rows with put(), then calls
 * open() to build the reader, then looks cells up by list row. Rows 0, 1 and 2 stand for p1, p2
 * and p3. One test follows the button through statuses and the text filter, the other clicks
 * through an accept and waits for the cell to change.
 */
#include "review_fixture.h"
#include "services/settings/app_settings.h"
#include "services/reading/viewer_prefs.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/reader/mobile_reader.h"
#include "ui/reader/paragraph_cell.h"
#include "ui/reader/suggestions/suggestion_review.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;
using test::ReviewFixture;

namespace {

class ReaderSuggestions : public ReviewFixture {
  protected:
    void SetUp() override {
        ReviewFixture::SetUp();
        // Runs after the base SetUp, which swaps in new Preferences and opens the database that
        // addBook and addParagraph write to.
        ViewerPrefs::i().set({.bg2 = QStringLiteral("default"), .flow2 = QStringLiteral("scroll")});
        AppSettings::instance().setReaderFontSize(15);
        book.id = addBook(QStringLiteral("HW"), QStringLiteral("숨은 진주"), QStringLiteral("Hidden Words"));
        book.code = QStringLiteral("HW");
        book.titleKo = QStringLiteral("숨은 진주");
        book.titleEn = QStringLiteral("Hidden Words");
        p1 = addParagraph(book.id, 0, QStringLiteral("First"), QStringLiteral("첫째 문단"));
        p2 = addParagraph(book.id, 1, QStringLiteral("Second"), QStringLiteral("둘째 문단"));
        p3 = addParagraph(book.id, 2, QStringLiteral("Third"), QStringLiteral("셋째 문단"));
    }
    void TearDown() override {
        // The reader goes first, while the session database is still set; the base TearDown then
        // unsets it.
        reader.reset();
        ReviewFixture::TearDown();
    }
    // Call this after the put() calls, so the rows exist when the reader loads. An ASSERT that
    // fails in here ends open() alone; the test body carries on.
    void open() {
        MobileReaderInputs in;
        in.book = book;
        reader = std::make_unique<MobileReader>(in);
        reader->resize(480, 800);
        SnackBarHost::install(reader.get());
        reader->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(reader.get()));
        // Loading is polled for, because a shown window need not have its paragraphs yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader->isLoaded(); }));
        QCoreApplication::processEvents();
    }
    // Gives null when the row has no cell widget or one of another type. It needs open() to have
    // run, since reader is null before that.
    ParagraphCell* cell(int row) { return qobject_cast<ParagraphCell*>(reader->listView()->cellWidget(row)); }

    Book book;
    qint64 p1 = 0, p2 = 0, p3 = 0;
    std::unique_ptr<MobileReader> reader;
};

} // namespace

TEST_F(ReaderSuggestions, CellsShowTheOpenCountOrTheHistoryButton) {
    put(QStringLiteral("a"), p1, QStringLiteral("첫째 문단이다"), QStringLiteral("open"),
        QStringLiteral("2025-01-01T00:00:00Z"));
    put(QStringLiteral("b"), p1, QStringLiteral("첫째 문단이로다"), QStringLiteral("open"),
        QStringLiteral("2025-01-02T00:00:00Z"));
    put(QStringLiteral("c"), p1, QStringLiteral("old"), QStringLiteral("rejected"),
        QStringLiteral("2024-01-02T00:00:00Z"));
    put(QStringLiteral("d"), p2, QStringLiteral("둘째"), QStringLiteral("accepted"),
        QStringLiteral("2025-01-02T00:00:00Z"));
    open();

    ASSERT_NE(cell(0), nullptr);
    const QAbstractButton* chip = cell(0)->suggestionButton();
    ASSERT_NE(chip, nullptr);
    // Copied as a string, so the later comparison does not depend on this button outliving the
    // filter changes.
    const QString chipText = chip->text();
    EXPECT_EQ(chip->objectName(), QStringLiteral("kqz-sug-%1").arg(p1));
    // p1 has three rows, but "c" is rejected, so the count is 2 and not 3.
    EXPECT_EQ(chip->text(), L10nService::instance().t(QStringLiteral("kqzSugN"), {{QStringLiteral("n"), 2}}));
    EXPECT_TRUE(chip->text().contains(u'2'));
    ASSERT_NE(cell(1)->suggestionButton(), nullptr);
    // p2 has a decided row and no open one, which gives the history button in place of the count.
    EXPECT_EQ(cell(1)->suggestionButton()->objectName(), QStringLiteral("trk-info-%1").arg(p2));
    EXPECT_EQ(cell(2)->suggestionButton(), nullptr);

    // Under the language filter the reader follows the flag: off hides everything; on keeps
    // what is written in Korean (the two open texts), not the two-syllable "둘째".
    setSuggestionTextFilter(&SugLang::ok);
    SugLang::set(false);
    // Lets queued updates run before the cells are read again.
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(0)->suggestionButton(), nullptr);
    EXPECT_EQ(cell(1)->suggestionButton(), nullptr);
    SugLang::set(true);
    QCoreApplication::processEvents();
    ASSERT_NE(cell(0)->suggestionButton(), nullptr);
    EXPECT_EQ(cell(0)->suggestionButton()->text(), chipText);
    EXPECT_EQ(cell(1)->suggestionButton(), nullptr);
}

TEST_F(ReaderSuggestions, AcceptingFromTheChipReloadsTheCell) {
    put(QStringLiteral("a"), p1, QStringLiteral("첫째 문단이로다"), QStringLiteral("open"),
        QStringLiteral("2025-01-01T00:00:00Z"), QStringLiteral("첫째 문단"));
    open();
    ASSERT_NE(cell(0)->suggestionButton(), nullptr);
    QTest::mouseClick(cell(0)->suggestionButton(), Qt::LeftButton);
    SuggestionReview* review = nullptr;
    // The review is searched for below the reader until it turns up, and the assignment inside the
    // condition keeps the pointer for the checks below.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (review = reader->findChild<SuggestionReview*>()) != nullptr; }));
    EXPECT_EQ(review->paragraphId(), p1);
    // The button's object name ends in the sid given to put(), here "a".
    auto* accept = reader->findChild<QPushButton*>(QStringLiteral("trk-accept-a"));
    ASSERT_NE(accept, nullptr);
    QTest::mouseClick(accept, Qt::LeftButton);

    // Each poll fetches the cell and its button anew and tests both for null, since a reload may
    // replace them. The prefix changes to "trk-info-" once p1 has no open row left.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        ParagraphCell* c = cell(0);
        return c && c->suggestionButton() && c->suggestionButton()->objectName().startsWith(u"trk-info-");
    }));
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QStringLiteral("첫째 문단이로다"));
    EXPECT_EQ(cell(0)->finalText(), QStringLiteral("첫째 문단이로다"));
}

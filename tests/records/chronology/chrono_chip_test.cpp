/*
 * Checks the chip that a reader paragraph shows when chronology events cite it, using a real
 * reader window with three paragraphs and a small built-in chronology. The events are matched to
 * paragraphs by book code and paragraph number and arrive after the text has loaded, so the tests
 * wait for a chip before they touch it. A click either reports the single event at once through
 * the reader's callback or opens a sheet whose rows report the chosen one. The callback only
 * records id and title, and the tests compare that record.
 */
#include "chrono_fixture.h"

#include "ui/common/paragraph_list_view.h"
#include "ui/reader/mobile_reader.h"
#include "ui/reader/paragraph_cell.h"
#include "support/temp_home.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QWidget>
#include <memory>

namespace zelvora::test {
namespace {

class ChronoChip : public ChronoFixture {
  protected:
    void SetUp() override {
        ChronoFixture::SetUp();
        ViewerPrefs::i().set({.bg2 = QStringLiteral("default"), .flow2 = QStringLiteral("scroll")});
        book = addBook(QStringLiteral("HP"));
        p1 = addParagraph(book.id, 0, QStringLiteral("One"), QStringLiteral("하나"), std::nullopt, QStringLiteral("1"));
        p2 = addParagraph(book.id, 1, QStringLiteral("Two"), QStringLiteral("둘"), std::nullopt, QStringLiteral("2"));
        p3 = addParagraph(book.id, 2, QStringLiteral("Three"), QStringLiteral("셋"), std::nullopt, QStringLiteral("3"));
        second = addBook(QStringLiteral("SW"), QStringLiteral("Seven Walks"), QStringLiteral("일곱 걸음"));
        q1 = addParagraph(second.id, 0, QStringLiteral("Walk"), QStringLiteral("걸음"), std::nullopt, QStringLiteral("1"));
        // Spread so that each paragraph covers one case: HP 1 is cited by e1 alone, HP 2 by e2, e3
        // and e4, and HP 3 by none. SW 1 has e5, which must appear only after a change of book. e4
        // has no date, so its row shows an empty one.
        builtIn(R"({"events": [
            {"id": "e1", "track": "오케브 생애", "year": "1844", "mon": "5", "day": "23", "title": "선언",
             "titleEn": "Declaration", "srcRefs": [{"code": "HP", "num": "1"}]},
            {"id": "e2", "track": "솔바르 생애", "year": "1853", "title": "첫 유배", "srcRefs": [{"code": "HP", "num": "2"}]},
            {"id": "e3", "track": "솔바르의 저작", "year": "c. 1858", "mon": "4", "title": "숨은 진주",
             "srcRefs": [{"code": "HP", "num": "2"}]},
            {"id": "e4", "track": "신앙의 영웅", "title": "날짜 없는 일", "srcRefs": [{"code": "HP", "num": "2"}]},
            {"id": "e5", "track": "메로넬 생애", "year": "1911", "title": "걸음", "srcRefs": [{"code": "SW", "num": "1"}]}
        ]})");
    }
    void TearDown() override {
        // The reader works on the fixture's database, so it has to be gone before the base class
        // takes that down.
        reader.reset();
        ChronoFixture::TearDown();
    }

    // Returns once the text is loaded, which does not mean that the chips are there. An ASSERT
    // failing in here ends this helper only, not the test that called it.
    void open() {
        MobileReaderInputs in;
        in.book = book;
        in.onOpenChrono = [this](const QString& id, const QString& title) -> QCoro::Task<> {
            // Both arguments are references, so they are copied into the record before the
            // coroutine could ever suspend.
            opened.append({id, title});
            co_return;
        };
        reader = std::make_unique<MobileReader>(std::move(in));
        reader->resize(480, 800);
        reader->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(reader.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader->isLoaded(); }));
    }

    // The list shows one cell per paragraph in the same order, so the index in shownParagraphs()
    // is also the index of the cell. Null when the paragraph is not shown or its cell does not
    // exist.
    ParagraphCell* cellOf(qint64 paraId) const {
        const auto& shown = reader->shownParagraphs();
        for (int i = 0; i < shown.size(); ++i)
            if (shown[i].id == paraId) return qobject_cast<ParagraphCell*>(reader->listView()->cellWidget(i));
        return nullptr;
    }

    // Null can mean no cell, no events or events not yet arrived. A null result proves the absence
    // of events only after another chip has appeared.
    QAbstractButton* chipOf(qint64 paraId) const {
        ParagraphCell* cell = cellOf(paraId);
        return cell ? cell->chronoChip() : nullptr;
    }

    // Searched from the window and not from the reader, so the sheet is found wherever in the
    // window it is placed. Null while none exists.
    QWidget* sheet() const { return reader->window()->findChild<QWidget*>(QStringLiteral("chronoEventsSheet")); }

    Book book, second;
    qint64 p1 = 0, p2 = 0, p3 = 0, q1 = 0;
    std::unique_ptr<MobileReader> reader;
    QList<std::pair<QString, QString>> opened;
};

TEST_F(ChronoChip, OneEventOpensAtOnce) {
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chipOf(p1) != nullptr; }));
    // Checked after the first paragraph's chip has come, so the events are known to have arrived.
    EXPECT_EQ(chipOf(p3), nullptr) << "no event cites the third paragraph";
    reader->grab().toImage().save(screenshotFolder() + QStringLiteral("/chrono_chip.png"));
    QAbstractButton* chip = chipOf(p1);
    EXPECT_TRUE(chip->text().isEmpty()) << "a single event shows no count";
    EXPECT_EQ(chip->toolTip(), QStringLiteral("연대기 사건"));
    QTest::mouseClick(chip, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, (QList<std::pair<QString, QString>>{{QStringLiteral("e1"), QStringLiteral("선언")}}));
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(ChronoChip, SeveralEventsAreListedFirst) {
    // Set before the reader opens, because the track names below are expected in English.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chipOf(p2) != nullptr; }));
    EXPECT_EQ(chipOf(p2)->text(), QStringLiteral("3"));
    QTest::mouseClick(chipOf(p2), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() != nullptr; }));
    EXPECT_TRUE(opened.isEmpty());

    const QList<QAbstractButton*> rows = sheet()->findChildren<QAbstractButton*>(QStringLiteral("chronoEventRow"));
    ASSERT_EQ(rows.size(), 3);
    reader->window()->grab().toImage().save(screenshotFolder() + QStringLiteral("/chrono_events_sheet.png"));
    QStringList dates, tracks;
    for (QAbstractButton* row : rows) {
        dates << row->findChild<QLabel*>(QStringLiteral("chronoEventDate"))->text();
        tracks << row->findChild<QLabel*>(QStringLiteral("chronoEventTrack"))->text();
    }
    EXPECT_EQ(dates, (QStringList{"1853", "4", ""}));
    EXPECT_EQ(tracks, (QStringList{"Life of Solvard", "Writings of Solvard", "Heroes of the Faith"}));

    // The second row belongs to e3. It has no English title, so the Korean one is reported even in
    // the English locale.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, (QList<std::pair<QString, QString>>{{QStringLiteral("e3"), QStringLiteral("숨은 진주")}}));
}

TEST_F(ChronoChip, DismissedListOpensNothing) {
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chipOf(p2) != nullptr; }));
    QTest::mouseClick(chipOf(p2), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() != nullptr; }));
    QTest::keyClick(sheet(), Qt::Key_Escape);
    // Closing may either delete the sheet or merely hide it; both count as dismissed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() == nullptr || !sheet()->isVisible(); }));
    // Lets anything still queued run, so that a late opening would show up in the record.
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ChronoChip, AnotherBookBringsItsOwnEvents) {
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chipOf(p1) != nullptr; }));
    // The same reader goes on with another book, whose paragraph q1 is also numbered 1. Getting e5
    // and not e1 shows that the book code takes part in the match.
    reader->setBook(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chipOf(q1) != nullptr; }));
    QTest::mouseClick(chipOf(q1), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, (QList<std::pair<QString, QString>>{{QStringLiteral("e5"), QStringLiteral("걸음")}}));
}

} // namespace
} // namespace zelvora::test

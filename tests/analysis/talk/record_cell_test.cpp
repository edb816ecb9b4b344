/*
 * Builds revision record cells from stored rows and checks what they show, how they react and what
 * they write back. Most tests follow one path: add() stores a row, reload() brings it into the
 * revision overlay, and a cell built after that is read through its named child widgets. Real Qt
 * events then drive folding, filtering, scrolling, links and the note window, and the result is
 * read from the cell, from a replaced hook or from the stored note. The type filter and the hooks
 * are shared by the whole process, so the fixture clears them around each test. Text helpers,
 * label heights and card placement are tested without the fixture.
 */
#include "analysis/analysis/analysis_fixture.h"
#include "support/temp_home.h"

#include "services/analysis/rev_judge_note_store.h"
#include "services/analysis/revision_overlay.h"
#include "services/packages/book_opkg_service.h"
#include "support/await_task.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/selection/global_selection_menu.h"
#include "ui/reader/revision/rev_judge_note.h"
#include "ui/reader/revision/rev_sel.h"
#include "ui/reader/revision/rev_talk_panel.h"
#include "ui/reader/revision/revision_record_cell.h"
#include "ui/reader/suggestions/suggestion_chips.h"
#include "util/json_text.h"
#include "util/iso_time.h"
#include "services/analysis/rev_items.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using json = nlohmann::ordered_json;

class RecordCell : public AnalysisFixture {
  protected:
    void SetUp() override {
        AnalysisFixture::SetUp();
        // A filter left set would hide items of other types from the counts below, so each test
        // starts with none.
        revTypeFilter().set(std::nullopt);
        srRatHooks() = {};
    }
    void TearDown() override {
        // A hook may hold references to locals of the test that set it. Those locals are gone by
        // now, so the hook has to go before another test can call it.
        revTypeFilter().set(std::nullopt);
        srRatHooks() = {};
        AnalysisFixture::TearDown();
    }
    void add(qint64 pid, const QString& sid, const QString& status, const json& items, const QString& at,
             const QString& human = QStringLiteral("[QRV Intelligence · talk] 검토함 ·")) {
        addRow(pid, sid, status, QStringLiteral("글"), at, human + QStringLiteral("\n\u27E6R\u27E7") + JsonText::dump(items));
    }
    // Blocks until the overlay has finished, so a cell built on the next line finds the rows just
    // added.
    void reload() { awaitTask(revisionOverlay().reload()); }
    static QString png(const QString& name) {
        return QDir(screenshotFolder()).filePath(name);
    }
    // Finds visible descendants by object name. isVisibleTo(&w) asks whether a child would show if
    // `w` did, so this also works on a cell that was never shown. Because it runs the event loop,
    // rows may be rebuilt or added during the call: look widgets up again after an action instead
    // of keeping old pointers.
    template <typename T> static QList<T*> named(const QWidget& w, const QString& name) {
        // Rebuilt children of a shown cell show on the next turn of the event loop.
        QCoreApplication::processEvents();
        QList<T*> out;
        for (T* c : w.findChildren<T*>(name))
            if (c->isVisibleTo(&w)) out << c;
        return out;
    }
    // The item lines the cell shows, over all its suggestions.
    static int lineCount(const QWidget& w) {
        int n = 0;
        for (RevItemLines* lines : named<RevItemLines>(w, QStringLiteral("revItemLines")))
            n += lines->count();
        return n;
    }
};

json item(int type, const char* o, const char* n, json extra = json::object()) {
    json i{{"type", type}, {"old", o}, {"new", n}, {"reason", "r"}};
    // Extras are written last and replace a default of the same key: {"reason", "재검토 바람"} takes
    // the place of "r", while a new key such as "en" is added.
    for (auto& [k, v] : extra.items())
        i[k] = v;
    return i;
}

TEST(RecordCellText, ShortTextsGlossaryPartsAndTimes) {
    // Up to 160 characters pass unchanged. At 161 the first 70 and the last 50 stay around the
    // ellipsis, so exactly the 41 letters b drop out.
    EXPECT_EQ(_revShort(QString(160, u'a')), QString(160, u'a'));
    const QString long161 = QString(70, u'a') + QString(41, u'b') + QString(50, u'c');
    EXPECT_EQ(_revShort(long161), QString(70, u'a') + QStringLiteral(" \u2026 ") + QString(50, u'c'));
    // The text splits at a slash with spaces around it, and "설명뿐" is dropped because it has no
    // equals sign. Each tuple holds the term, the first of its comma-separated values and the
    // whole part. What stands before the term, be it "음차 |" or "용어집", is left out of the term but
    // kept in the whole part.
    const auto parts = revGlossaryParts(QStringLiteral("음차 | Kelan = 켈란, 켈라안 / 용어집 mercy = 자비 / 설명뿐"));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0], std::make_tuple(QStringLiteral("Kelan"), QStringLiteral("켈란"), QStringLiteral("음차 | Kelan = 켈란, 켈라안")));
    EXPECT_EQ(parts[1], std::make_tuple(QStringLiteral("mercy"), QStringLiteral("자비"), QStringLiteral("용어집 mercy = 자비")));
    // A slash without spaces around it does not split.
    EXPECT_EQ(revGlossaryParts(QStringLiteral("a/b = c")).size(), 1);
    EXPECT_EQ(_when(QStringLiteral("not a time")), QString());
    const QDateTime local = QDateTime(QDate(2024, 3, 7), QTime(9, 5));
    // Starting from a local time and converting it to UTC makes the expected text hold in whatever
    // time zone the test runs. The month has no leading zero, the day and the hour do.
    EXPECT_EQ(_when(isoTime(local.toUTC(), 3)), QStringLiteral("3-07 09:05"));
    // Five words still pass and six do not. A closing full stop, a colon or an empty text also
    // rules a term out.
    for (const auto& [en, ok] : std::initializer_list<std::pair<const char*, bool>>{
             {"mercy", true}, {"one two three four five", true}, {"one two three four five six", false},
             {"a sentence.", false}, {"x: y", false}, {"", false}})
        EXPECT_EQ(_missingTermCandidate(QString::fromUtf8(en)), ok) << en;
    // Length counts on its own: this is a single word, yet 41 letters are too many.
    EXPECT_FALSE(_missingTermCandidate(QString(41, u'a')));
}

// A plain word-wrapped QLabel with the same text, font and style sheet serves as the reference, so
// no pixel height is written into the test.
TEST(RevWrapLabelHeights, FollowTheTextFontAndWidthAsAPlainLabelDoes) {
    const QString shortText = QStringLiteral("빛이 비친다.");
    const QString longText = QStringLiteral("그 말씀이 언덕 너머로 퍼져 나갔다 and the word went over the hill ").repeated(6);
    RevWrapLabel cached(shortText);
    QLabel plain(shortText);
    plain.setWordWrap(true);
    auto same = [&](const char* step) {
        // 180 and 60 come up twice with other widths in between, so a height kept for one width
        // and handed out for another would be noticed.
        for (int w : {60, 180, 420, 180, 60, 900})
            EXPECT_EQ(cached.heightForWidth(w), plain.heightForWidth(w)) << step << " at " << w;
        EXPECT_EQ(cached.minimumSizeHint(), plain.minimumSizeHint()) << step;
    };
    same("short");
    const int shortAt180 = cached.heightForWidth(180);
    cached.setText(longText);
    plain.setText(longText);
    same("long");
    // The short text's height at 180 was read before the change, so a height surviving setText()
    // fails here.
    EXPECT_GT(cached.heightForWidth(180), shortAt180);
    QFont big = cached.font();
    big.setPixelSize(30);
    cached.setFont(big);
    plain.setFont(big);
    same("big font");
    cached.setStyleSheet(QStringLiteral("QLabel { font-size: 9px; }"));
    plain.setStyleSheet(QStringLiteral("QLabel { font-size: 9px; }"));
    // Neither label is ever shown, so the polishing that brings in the sheet's font is forced here
    // before anything is measured.
    cached.ensurePolished();
    plain.ensurePolished();
    same("style sheet");
}

TEST_F(RecordCell, KeptRowsAloneShowNoRecord) {
    // The row exists and has an item, but its status is "kept". With no other row the cell shows
    // the revNoRecord label and not a single header.
    add(p1, QStringLiteral("k1"), QStringLiteral("kept"), json::array({item(1, "a", "b")}), QStringLiteral("2024-01-01T00:00:00Z"));
    reload();
    RevisionRecordCell cell(p1);
    EXPECT_EQ(named<QLabel>(cell, QStringLiteral("revNoRecord")).size(), 1);
    EXPECT_TRUE(named<QWidget>(cell, QStringLiteral("revRowHeader")).isEmpty());
}

TEST_F(RecordCell, ASelectedNoteOpensTheSelectionMenuForTheCellsParagraph) {
    add(p1, QStringLiteral("s1"), QStringLiteral("open"), json::array({item(1, "a", "b")}), QStringLiteral("2024-01-01T00:00:00Z"),
        QStringLiteral("사람 메모 한 줄"));
    reload();
    QList<std::pair<qint64, std::optional<QString>>> talks;
    // Replaces the opener for the whole process, so the menu's click is recorded here instead of
    // opening a talk.
    revTalkOpener() = [&](QWidget*, qint64 pid, std::optional<QString> first) { talks.append({pid, first}); };
    // The opener refers to `talks`, and a failing ASSERT leaves the test early. The guard resets
    // it on every way out, and being declared after `talks` it runs while the list still exists.
    const auto restore = qScopeGuard([] { revTalkOpener() = {}; });
    RevisionRecordCell cell(p1);
    cell.resize(700, 500);
    cell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
    const QList<QLabel*> notes = named<QLabel>(cell, QStringLiteral("revRowNote"));
    ASSERT_EQ(notes.size(), 1);
    QLabel* note = notes.first();
    // The note lies inside a RevSel that knows its paragraph. The id checked here is the one the
    // talk request must carry further down.
    ASSERT_TRUE(RevSel::enclosing(note));
    EXPECT_EQ(RevSel::enclosing(note)->paragraphId(), p1);

    // A real drag over the note's first line selects it.
    const QPoint from(2, note->height() / 2);
    const QPoint to(note->width() - 2, note->height() / 2);
    QTest::mousePress(note, Qt::LeftButton, {}, from);
    QTest::mouseMove(note, to);
    QTest::mouseRelease(note, Qt::LeftButton, {}, to);
    ASSERT_TRUE(note->hasSelectedText());
    // The event is sent by hand with its local and global position. The selection has to exist
    // before this, since the talk request must quote it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, to, note->mapToGlobal(to));
    QApplication::sendEvent(note, &event);
    auto* menu = cell.findChild<GlobalSelectionMenu*>();
    ASSERT_TRUE(menu);
    QAbstractButton* check = menu->rowButton(QStringLiteral("analysis"));
    ASSERT_TRUE(check);
    check->click();
    ASSERT_EQ(talks.size(), 1);
    EXPECT_EQ(talks[0].first, p1);
    ASSERT_TRUE(talks[0].second);
    // The question quotes what was selected of the note.
    EXPECT_TRUE(talks[0].second->contains(QStringLiteral("메모"))) << talks[0].second->toStdString();
}

TEST_F(RecordCell, ChipsFilterEveryCellAndAFilteredRowKeepsItsHeader) {
    // Types 1, 3 and 1 here and type 5 in the next row give the expected chip numbers: four items
    // in all, two of type 1. The other paragraph has a single type.
    add(p1, QStringLiteral("s1"), QStringLiteral("open"),
        json::array({item(1, "원인", "까닭"), item(3, "사랑", "자애", {{"en", "love"}, {"glossary", "용어집 love = 자애"}}),
                     item(1, "x", "y", {{"reason", "재검토 바람"}})}),
        QStringLiteral("2024-01-01T00:00:00Z"));
    add(p1, QStringLiteral("s0"), QStringLiteral("accepted"), json::array({item(5, "a", "b")}), QStringLiteral("2023-12-01T00:00:00Z"),
        QStringLiteral("사람 메모"));
    add(p2, QStringLiteral("t1"), QStringLiteral("open"), json::array({item(1, "p", "q")}), QStringLiteral("2024-01-01T00:00:00Z"));
    reload();
    RevisionRecordCell cell(p1);
    RevisionRecordCell single(p2);
    cell.resize(700, 800);
    cell.show();
    // One type only and no filter: no chips.
    EXPECT_TRUE(named<QWidget>(single, QStringLiteral("revTypeChips")).isEmpty());
    ASSERT_EQ(named<QWidget>(cell, QStringLiteral("revTypeChips")).size(), 1);
    EXPECT_EQ(named<QToolButton>(cell, QStringLiteral("revTypeChipAll")).first()->text(), QStringLiteral("전체 4"));
    EXPECT_EQ(named<QToolButton>(cell, QStringLiteral("revTypeChip1")).first()->text(), revTypeLabel(1) + QStringLiteral(" 2"));
    EXPECT_EQ(named<QWidget>(cell, QStringLiteral("revRowHeader")).size(), 2);
    EXPECT_EQ(lineCount(cell), 4);
    const QList<RevRowHeader*> headers = named<RevRowHeader>(cell, QStringLiteral("revRowHeader"));
    ASSERT_EQ(headers.size(), 2);
    // Only s1 has a reason with "재검토" in it, so just one of the two headers may ask for review.
    // Comparing them as unequal avoids relying on the order of the rows.
    EXPECT_NE(headers[0]->needsReview(), headers[1]->needsReview());
    EXPECT_TRUE(headers[0]->ei() && headers[1]->ei());
    QTest::qWait(0);
    EXPECT_TRUE(cell.grab().save(png(QStringLiteral("rev_record_cell.png"))));

    // The filter is global, so this click in one cell also changes `single`, as checked below.
    QTest::mouseClick(named<QToolButton>(cell, QStringLiteral("revTypeChip5")).first(), Qt::LeftButton);
    EXPECT_EQ(revTypeFilter().value(), 5);
    // The accepted row keeps one line; the open one still shows its header with 0 items.
    EXPECT_EQ(lineCount(cell), 1);
    // The info text ends with the number of items the filter lets through. Row s1 holds types 1
    // and 3 only, so under type 5 it ends in "근거 0". Either position is accepted.
    QStringList infos;
    for (RevRowHeader* h : named<RevRowHeader>(cell, QStringLiteral("revRowHeader")))
        infos << h->info();
    ASSERT_EQ(infos.size(), 2);
    EXPECT_TRUE(infos[0].endsWith(QStringLiteral("근거 0")) || infos[1].endsWith(QStringLiteral("근거 0"))) << infos.join(u'|').toStdString();
    // The other cell now shows chips too, to clear the filter.
    EXPECT_EQ(named<QWidget>(single, QStringLiteral("revTypeChips")).size(), 1);
    // Clicking the chip of the active type clears the filter. The chip is looked up afresh because
    // the first click may have rebuilt the row of chips.
    QTest::mouseClick(named<QToolButton>(cell, QStringLiteral("revTypeChip5")).first(), Qt::LeftButton);
    EXPECT_EQ(revTypeFilter().value(), std::nullopt);

    // A tap on a header folds that row only.
    cell.toggle(QStringLiteral("s1"));
    EXPECT_TRUE(cell.folded(QStringLiteral("s1")));
    // With the filter cleared there are four lines again. Folding s1 hides its three, and the one
    // left belongs to s0.
    EXPECT_EQ(lineCount(cell), 1);
    EXPECT_EQ(named<QLabel>(cell, QStringLiteral("revRowNote")).size(), 1);
}

TEST_F(RecordCell, AHeaderReadsItsTextsAndFoldsByTapKeyOrAccessiblePress) {
    add(p1, QStringLiteral("s1"), QStringLiteral("accepted"),
        json::array({item(1, "a", "b", {{"reason", "Needs Review later"}}), item(2, "c", "d")}), QStringLiteral("2024-01-01T00:00:00Z"));
    reload();
    RevisionRecordCell cell(p1);
    cell.resize(700, 400);
    cell.show();
    // Looks the header up on every use, since folding may replace the widget. Anything but exactly
    // one header gives nullptr.
    const auto header = [&]() -> RevRowHeader* {
        const QList<RevRowHeader*> all = named<RevRowHeader>(cell, QStringLiteral("revRowHeader"));
        return all.size() == 1 ? all.first() : nullptr;
    };
    ASSERT_NE(header(), nullptr);
    const QStringList texts = header()->texts();
    // The five texts are the fold arrow, the status label, the EI mark, the review mark and the
    // info line. The review mark is there because the first item's reason says "Needs Review".
    ASSERT_EQ(texts.size(), 5) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts[0], QStringLiteral("\u25BE"));
    EXPECT_EQ(texts[1], suggestionStatusLabel(QStringLiteral("accepted")));
    EXPECT_EQ(texts[2], QStringLiteral("EI"));
    EXPECT_EQ(texts[3], QStringLiteral("\u26A0 재검토 필요"));
    // Nothing stands between the arrow and the dot for this row, which leaves the run of spaces in
    // the expected text.
    EXPECT_EQ(texts[4], QStringLiteral("QRV Intelligence \u00B7 ") + _when(QStringLiteral("2024-01-01T00:00:00Z")) +
                            QStringLiteral(" \u2192   \u00B7 근거 2"));
    EXPECT_EQ(lineCount(cell), 2);

    // A press that is let go outside the header is no tap.
    QTest::mousePress(header(), Qt::LeftButton);
    QTest::mouseRelease(header(), Qt::LeftButton, {}, QPoint(-4, -4));
    EXPECT_FALSE(cell.folded(QStringLiteral("s1")));

    QTest::mouseClick(header(), Qt::LeftButton);
    EXPECT_TRUE(cell.folded(QStringLiteral("s1")));
    EXPECT_EQ(lineCount(cell), 0);
    ASSERT_NE(header(), nullptr);
    EXPECT_EQ(header()->texts().first(), QStringLiteral("\u25B8"));

    // The header also takes the space key, which undoes the fold made by the click.
    QTest::keyClick(header(), Qt::Key_Space);
    EXPECT_FALSE(cell.folded(QStringLiteral("s1")));
    EXPECT_EQ(lineCount(cell), 2);

    // Assistive tools read the header as a button with all its texts and can fold it.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(header());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::Button);
    // `texts` was read while the row was open. The click and the space key have brought it back to
    // that state, so even the leading arrow matches.
    EXPECT_EQ(reader->text(QAccessible::Name), texts.join(u' '));
    EXPECT_TRUE(reader->state().expanded);
    ASSERT_NE(reader->actionInterface(), nullptr);
    reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(cell.folded(QStringLiteral("s1")));
    // The interface is queried again from the current header, because the press may have replaced
    // the widget behind `reader`.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(header())->state().collapsed);
}

TEST_F(RecordCell, RowsBelowTheViewAreMadeLaterOrWhenScrolledTo) {
    json items = json::array();
    for (int k = 0; k < 20; ++k)
        items.push_back(item(k % 3 + 1, "옛", "새"));
    QStringList sids;
    for (int i = 0; i < 12; ++i) {
        // Numbers are padded to two digits, s00 to s11, and the days run down from 28 to 17. Each
        // row so has a time of its own, and every date stays valid with two digits.
        sids << QStringLiteral("s%1").arg(i, 2, 10, QChar(u'0'));
        add(p1, sids.last(), QStringLiteral("open"), items, QStringLiteral("2024-01-%1T00:00:00Z").arg(28 - i));
    }
    reload();
    const auto shownSids = [](const QWidget& cell) {
        QStringList out;
        for (RevRowHeader* h : named<RevRowHeader>(cell, QStringLiteral("revRowHeader")))
            out << h->sid();
        return out;
    };
    // The expected order is read from the overlay, so the test checks that the cell keeps it
    // without fixing what it is.
    QStringList order;
    for (const RevRow& r : revisionOverlay().byPara().value(p1))
        order << r.sid;
    ASSERT_EQ(order.size(), 12);

    {
        RevisionRecordCell cell(p1);
        cell.resize(700, 800);
        cell.show();
        // Uses findChildren() and not named(), which would run the event loop and could let more
        // rows be made before they are counted.
        const int first = int(cell.findChildren<RevRowHeader*>(QStringLiteral("revRowHeader")).size());
        EXPECT_GE(first, 1);
        EXPECT_LT(first, 12);
        EXPECT_FALSE(cell.complete());
        ASSERT_TRUE(waitFor([&] { return cell.complete(); }));
        // Every row comes, in the overlay's order, and the space that held them is gone.
        EXPECT_EQ(shownSids(cell), order);
        // All 12 rows with 20 items each must be there, 240 lines.
        EXPECT_EQ(lineCount(cell), 12 * 20);
        EXPECT_TRUE(named<QWidget>(cell, QStringLiteral("revRecordTail")).isEmpty());
    }

    // A second cell is needed because the first one was left to complete by itself. This one has
    // to be scrolled while rows are still missing.
    RevisionRecordCell cell(p1);
    cell.resize(700, 800);
    cell.show();
    // Delivers only the posted layout requests. The scroll bar gets its range from them, while a
    // full turn of the event loop might already add the later rows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int first = int(cell.findChildren<RevRowHeader*>(QStringLiteral("revRowHeader")).size());
    ASSERT_FALSE(cell.complete());
    auto* bar = cell.findChild<QScrollArea*>(QStringLiteral("revRecordScroll"))->verticalScrollBar();
    // Scrolled to the end, the rows there are made at once, not in a later turn.
    bar->setValue(bar->maximum());
    // No event loop runs between setValue() and this count, so the extra headers can only come
    // from the scrolling itself.
    EXPECT_GT(cell.findChildren<RevRowHeader*>(QStringLiteral("revRowHeader")).size(), first);
    ASSERT_TRUE(waitFor([&] { return cell.complete(); }));
    EXPECT_EQ(shownSids(cell), order);
    // The picture once the laid out lines have their heights.
    ASSERT_TRUE(waitFor([&] {
        // The scroll range changes as lines take their real heights, so each try moves to the end
        // again before it compares them.
        bar->setValue(bar->maximum());
        for (RevItemLines* lines : named<RevItemLines>(cell, QStringLiteral("revItemLines")))
            if (lines->height() != lines->heightForWidth(lines->width())) return false;
        return true;
    }));
    EXPECT_TRUE(cell.grab().save(png(QStringLiteral("rev_record_cell_end.png"))));
}

TEST_F(RecordCell, TheFirstPaintLeavesRoomForEveryLine) {
    json items = json::array();
    for (int k = 0; k < 12; ++k)
        items.push_back(item(k % 7 + 1, "옛 말", "새 말", {{"en", "cause"}, {"rule", "R1"}}));
    add(p1, QStringLiteral("s1"), QStringLiteral("open"), items, QStringLiteral("2024-01-01T00:00:00Z"));
    reload();
    RevisionRecordCell cell(p1);
    cell.resize(700, 800);
    cell.show();
    // grab() paints without a turn of the event loop. For the same reason findChild() is used
    // next: named() would run one, and corrected heights could arrive before the check.
    cell.grab();
    // The heights the lines were given before any was laid out hold them once laid out.
    RevItemLines* lines = cell.findChild<RevItemLines*>(QStringLiteral("revItemLines"));
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->count(), 12);
    const int height = lines->height();
    // Index 11 is the last of the 12 lines. If its talk badge ends within the widget, the height
    // given beforehand was enough for all the lines above it too.
    EXPECT_LE(lines->linkRect(11, QStringLiteral("talk")).bottom(), height);
}

// Headers and item lines keep their drawing between frames: what is shown must still follow the
// pointer and the width.
TEST_F(RecordCell, KeptDrawingsFollowThePointerAndTheWidth) {
    add(p1, QStringLiteral("s1"), QStringLiteral("open"),
        json::array({item(1, "언덕 너머로 말씀이 퍼져 나갔다", "산 너머로 말이 번져 나갔다"), item(2, "c", "d")}),
        QStringLiteral("2024-01-01T00:00:00Z"));
    reload();
    const auto shown = [this](int width) {
        auto cell = std::make_unique<RevisionRecordCell>(p1);
        cell->resize(width, 400);
        cell->show();
        QCoreApplication::processEvents();
        return cell;
    };
    auto cell = shown(700);
    auto* header = cell->findChild<RevRowHeader*>(QStringLiteral("revRowHeader"));
    ASSERT_NE(header, nullptr);
    const QImage rest = header->grab().toImage();
    // The attribute is set by hand, so the look under the pointer is tested without moving a real
    // cursor. Taking it away must bring back the very same picture.
    header->setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_NE(header->grab().toImage(), rest) << "the raised look under the pointer";
    header->setAttribute(Qt::WA_UnderMouse, false);
    EXPECT_EQ(header->grab().toImage(), rest);

    // The first paint at a width lays the lines out and asks for their height; the next shows them.
    const auto settled = [](RevItemLines* lines) {
        lines->grab();
        QCoreApplication::processEvents();
        return lines->grab().toImage();
    };
    auto* lines = cell->findChild<RevItemLines*>(QStringLiteral("revItemLines"));
    ASSERT_NE(lines, nullptr);
    const QImage wide = settled(lines);
    cell->resize(240, 400);
    QCoreApplication::processEvents();
    const QImage narrowed = settled(lines);
    // Different sizes prove that the narrow width really took effect. Otherwise the comparison
    // with a fresh cell would say little.
    EXPECT_NE(narrowed.size(), wide.size());
    auto fresh = shown(240);
    auto* freshLines = fresh->findChild<RevItemLines*>(QStringLiteral("revItemLines"));
    ASSERT_NE(freshLines, nullptr);
    // A cell built at 240 has never drawn at 700, so equal pictures mean that nothing of the wide
    // drawing was left behind.
    EXPECT_EQ(narrowed, settled(freshLines));
}

// The size for painted chips is worked out from the status and a font alone. It must equal the
// size hint of the real label, which is polished first so that its styling counts.
TEST_F(RecordCell, PaintedStatusChipsTakeTheWidgetChipsSize) {
    for (const char* status : {"open", "accepted", "rejected", "kept", "reverted", "unknown"}) {
        std::unique_ptr<QLabel> chip(suggestionStatusChip(QString::fromLatin1(status)));
        chip->ensurePolished();
        EXPECT_EQ(suggestionStatusChipSize(QString::fromLatin1(status), QApplication::font()), chip->sizeHint()) << status;
    }
}

TEST_F(RecordCell, ItemLinesEscapeStoredTextsAndLeadToTalkGlossaryAndNote) {
    QStringList glossTaps;
    // Records each glossary tap as "term=value" instead of acting on it. The list is a local, and
    // TearDown() removes the hook afterwards.
    srRatHooks().ratGlossTap = [&](const json&, qint64, const QString& term, const QString& value) { glossTaps << term + u'=' + value; };
    // Reports every term as missing, so the second item, which has an "en" term, offers its
    // "missing" link.
    srRatHooks().glMissing = [](const QString&) { return true; };
    add(p1, QStringLiteral("s1"), QStringLiteral("open"),
        json::array({item(1, "<img src=x>", "<b>new</b>"),
                     item(3, "a", "b", {{"en", "Kelan"}, {"glossary", "음차 | Kelan = 켈란, 켈라안"}, {"deviates", true}})}),
        QStringLiteral("2024-01-01T00:00:00Z"));
    reload();
    QWidget window;
    window.resize(1200, 800);
    SnackBarHost::install(&window);
    // The window is the cell's parent and deletes it, so the cell must not be deleted here.
    auto* cell = new RevisionRecordCell(p1, 18, &window);
    cell->resize(700, 700);
    window.show();
    const QList<RevItemLines*> views = named<RevItemLines>(*cell, QStringLiteral("revItemLines"));
    ASSERT_EQ(views.size(), 1);
    RevItemLines* lines = views.first();
    ASSERT_EQ(lines->count(), 2);
    // Stored texts are shown as they are, never read as markup.
    EXPECT_TRUE(lines->text(0).contains(QStringLiteral("<img src=x>")));
    EXPECT_TRUE(lines->text(0).contains(QStringLiteral("<b>new</b>")));
    EXPECT_TRUE(lines->text(0).contains(QStringLiteral("\U0001F4AC")));
    // The first item has no extras and offers the talk only. The second adds a term, a glossary
    // and "deviates", and gets three more links. The number in "gloss:0" is the index of the
    // glossary part.
    EXPECT_EQ(lines->links(0), QStringList{QStringLiteral("talk")});
    EXPECT_EQ(lines->links(1), (QStringList{"talk", "gloss:0", "missing", "judge"}));
    EXPECT_TRUE(lines->text(1).contains(QStringLiteral("번역가 판단 \u270E")));
    EXPECT_TRUE(lines->tip(1, QStringLiteral("gloss:0")).endsWith(QStringLiteral("음차 | Kelan = 켈란, 켈라안")));
    // Clicks the middle of a link in the second item, whose rectangle is read anew each time. The
    // ASSERT leaves only this lambda, so the test itself runs on after a link was not found.
    const auto click = [&](const QString& href) {
        const QRect at = lines->linkRect(1, href);
        ASSERT_FALSE(at.isEmpty()) << href.toStdString();
        QTest::mouseClick(lines, Qt::LeftButton, {}, at.center());
    };

    click(QStringLiteral("gloss:0"));
    click(QStringLiteral("missing"));
    // The glossary link passes the first listed value, 켈란. The missing link passes the item's own
    // new text, "b".
    EXPECT_EQ(glossTaps, (QStringList{"Kelan=켈란", "Kelan=b"}));
    // A click beside the links leads nowhere.
    QTest::mouseClick(lines, Qt::LeftButton, {}, QPoint(lines->width() - 2, 2));
    EXPECT_EQ(glossTaps.size(), 2);

    // The badge opens the talk of that item.
    click(QStringLiteral("talk"));
    RevTalkPanel* talk = nullptr;
    ASSERT_TRUE(waitFor([&] { return (talk = window.findChild<RevTalkPanel*>()) != nullptr; }));
    EXPECT_EQ(talk->session()->room().sid, QStringLiteral("s1"));
    // The index counts from zero, so 1 is the second item, the one clicked.
    EXPECT_EQ(talk->session()->room().idx, 1);
    ModalOverlay::of(talk)->finish();

    // The judge mark opens the note window; saving stores the note in the item and the mark turns.
    click(QStringLiteral("judge"));
    RevJudgeNote* note = nullptr;
    ASSERT_TRUE(waitFor([&] { return (note = window.findChild<RevJudgeNote*>()) != nullptr; }));
    // The item has no note yet, so there is nothing to delete and no button for it.
    EXPECT_EQ(note->deleteButton(), nullptr);
    QTest::qWait(0);
    EXPECT_TRUE(window.grab().save(png(QStringLiteral("rev_judge_note.png"))));
    // The spaces around the text must be gone from the stored note, and Return alone saves it.
    note->field()->setPlainText(QStringLiteral("  문맥상 옳음  "));
    QTest::keyClick(note->field(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return revJudgeNoteOf(revSplitNote(col(QStringLiteral("s1"), "note")).second[1]) == u"문맥상 옳음"; }));
    // The stored note and the cell are awaited separately, as the cell follows later. The lines
    // are looked up again because `lines` may have been replaced by then.
    ASSERT_TRUE(waitFor([&] {
        const QList<RevItemLines*> now = named<RevItemLines>(*cell, QStringLiteral("revItemLines"));
        return now.size() == 1 && now[0]->count() == 2 && now[0]->text(1).contains(QStringLiteral("\U0001F4DD"));
    }));
}

TEST_F(RecordCell, AJudgeNoteChangesOnlyItsItemAndBlankTextRemovesIt) {
    // The extra key "x" shows that saving a note for one item keeps keys it does not know in the
    // others.
    const json items = json::array({item(1, "a", "b", {{"x", 1}}), item(2, "c", "d"), item(3, "e", "f", {{"deviates", true}})});
    add(p1, QStringLiteral("s1"), QStringLiteral("accepted"), items, QStringLiteral("2024-01-01T00:00:00Z"));
    const QString before = col(QStringLiteral("s1"), "note");
    awaitTask(revSaveJudgeNote(QStringLiteral("s1"), 2, QStringLiteral(" 이유 ")));
    const json saved = revSplitNote(col(QStringLiteral("s1"), "note")).second;
    EXPECT_EQ(saved[0], items[0]);
    EXPECT_EQ(saved[1], items[1]);
    EXPECT_EQ(saved[2]["judge_note"], "이유");
    const QString at = JsonText::field(saved[2], "judge_at");
    EXPECT_TRUE(parseIsoTime(at).isValid()) << at.toStdString();
    EXPECT_TRUE(at.endsWith(u'Z'));
    // With the closing Z, a time with milliseconds has 24 characters and one with microseconds has
    // 27.
    EXPECT_TRUE(at.size() == 24 || at.size() == 27) << at.toStdString();
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("accepted"));
    // Everything before the marker, the human part of the note, has to survive the rewriting of
    // the items.
    EXPECT_TRUE(col(QStringLiteral("s1"), "note").startsWith(before.left(before.indexOf(QStringLiteral("\n\u27E6R\u27E7")))));

    awaitTask(revSaveJudgeNote(QStringLiteral("s1"), 2, QStringLiteral("   ")));
    const json cleared = revSplitNote(col(QStringLiteral("s1"), "note")).second;
    // Blank text removes both judge_note and judge_at, so the item equals the original again, with
    // "deviates" still in place.
    EXPECT_EQ(cleared[2], items[2]);
    // Beyond the items or for a gone row nothing is written.
    awaitTask(revSaveJudgeNote(QStringLiteral("s1"), 3, QStringLiteral("x")));
    awaitTask(revSaveJudgeNote(QStringLiteral("gone"), 0, QStringLiteral("x")));
    EXPECT_EQ(revSplitNote(col(QStringLiteral("s1"), "note")).second, cleared);
}

TEST(JudgeNotePlace, TheCardStaysInsideTheScreen) {
    const QSize screen(1200, 800);
    // The card goes 20 left of the point and 14 below it: 300 - 20 = 280 and 200 + 14 = 214.
    EXPECT_EQ(RevJudgeNote::placeFor({300, 200}, screen), QPoint(280, 214));
    // Near the far corner the position stops 348 from the right edge and 220 from the bottom: 1200
    // - 348 = 852 and 800 - 220 = 580.
    EXPECT_EQ(RevJudgeNote::placeFor({1190, 790}, screen), QPoint(852, 580));
    EXPECT_EQ(RevJudgeNote::placeFor({0, 0}, screen), QPoint(8, 14));
    // On a screen too small for the card those limits turn negative, 300 - 348 = -48. The margin
    // of 8 at the left and top wins, so the card's start stays visible.
    EXPECT_EQ(RevJudgeNote::placeFor({100, 100}, QSize(300, 200)), QPoint(8, 8));
}

} // namespace
} // namespace zelvora::test

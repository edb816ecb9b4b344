#include "sr_rev_page_fixture.h"

#include "services/analysis/rev_judge_note_store.h"
#include "ui/common/kept_scroll_bar.h"
#include "ui/reader/revision/rev_col_frame.h"
#include "ui/reader/revision/revision_record_cell.h"
#include "ui/reader/suggestions/suggestion_history_list.h"
#include "ui/research/scripture/sr_kept_label.h"
#include "ui/research/scripture/sr_rev_cols.h"
#include "ui/research/sr_rev_box.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QPainter>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QScopeGuard>
#include <QScrollBar>
#include <map>
#include <stdexcept>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

const QString kDeviating =
    QStringLiteral("[{\"type\":3,\"old\":\"빛\",\"new\":\"광명\",\"deviates\":true,\"glossary\":\" light → 빛 \"}]");

class SrRevCols : public RevPageFixture {
  protected:
    void SetUp() override {
        RevPageFixture::SetUp();
        saved = srChronoSource();
    }
    void TearDown() override {
        RevPageFixture::TearDown();
        srChronoSource() = saved;
    }
    SrChronoSource saved;
};

using RevChronoMap = QHash<qint64, QList<ChronoLite>>;

QCoro::Task<RevChronoMap> revAwaitGate(QFuture<RevChronoMap> f) { co_return co_await f; }

} // namespace

TEST_F(SrRevCols, TranslatorNoteItemsAreTheDeviatingOrAnnotatedOnes) {
    // Items as stored: deviating, with a note, a note of spaces only, neither, damaged forms.
    suggest(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명"),
            itemsNote(QStringLiteral("[{\"old\":\"a\",\"new\":\"b\",\"deviates\":true},"
                                     "{\"old\":\"c\",\"new\":\"d\",\"judge_note\":\"  \"},"
                                     "{\"old\":\"e\",\"new\":\"f\"},"
                                     "\"not an item\", 7, null,"
                                     "{\"old\":\"g\",\"new\":\"h\",\"deviates\":\"true\"},"
                                     "{\"old\":\"i\",\"new\":\"j\",\"judge_note\":\" why \"}]")));
    suggest(p1, QStringLiteral("s2"), QStringLiteral("rejected"), QStringLiteral("x"),
            itemsNote(QStringLiteral("[{\"old\":\"k\",\"new\":\"l\",\"deviates\":true}]")), QStringLiteral("2025-01-02T10:00:00"));
    suggest(p2, QStringLiteral("s3"), QStringLiteral("open"), QStringLiteral("x"), QStringLiteral("damaged note ⟦R⟧[{"));
    reloadOverlay();
    open();
    select(QStringLiteral("bkRev"));

    std::map<QString, QList<std::pair<QString, int>>> got;
    for (const QString& uid : {QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r99")})
        for (const SrJudgeItem& i : srJudgeItems(card(uid))) got[uid] << std::pair{i.row.sid, i.index};
    // Indices count the row's items as the overlay holds them: entries that are no items are not counted.
    const QList<std::pair<QString, int>> r1{{QStringLiteral("s1"), 0}, {QStringLiteral("s1"), 4}, {QStringLiteral("s2"), 0}};
    EXPECT_EQ(got[QStringLiteral("r1")], r1);
    EXPECT_TRUE(got[QStringLiteral("r2")].isEmpty());
    EXPECT_TRUE(got[QStringLiteral("r99")].isEmpty());

    // The boxes: status word, wording, glossary, the prompt or the note, and their colours.
    QWidget* notes = cellOf(QStringLiteral("r1"), 11);
    ASSERT_TRUE(notes);
    const QList<SrJudgeNoteBox*> boxes = notes->findChildren<SrJudgeNoteBox*>();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[0]->texts(), (QStringList{QStringLiteral("pending · a → b"), QStringLiteral("✎ Write a translator note")}));
    EXPECT_FALSE(boxes[0]->hasNote());
    EXPECT_EQ(boxes[0]->ground(), QColor::fromRgba(0xFFFFF8F8));
    EXPECT_DOUBLE_EQ(boxes[0]->outlineOpacity(), 0.25);
    EXPECT_EQ(boxes[1]->texts(), (QStringList{QStringLiteral("pending · i → j"), QStringLiteral("📝 why")}));
    EXPECT_EQ(boxes[1]->ground(), QColor::fromRgba(0xFFFFFDE7));
    EXPECT_DOUBLE_EQ(boxes[1]->outlineOpacity(), 0.55);
    // A rejected row's item counts as decided.
    EXPECT_TRUE(boxes[2]->texts().value(0).startsWith(QStringLiteral("accepted · ")));
    EXPECT_TRUE(cellOf(QStringLiteral("r2"), 11)->findChildren<SrJudgeNoteBox*>().isEmpty());
}

TEST_F(SrRevCols, ANoteOnARowWithDamagedItemsReachesItsOwnItem) {
    suggest(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명"),
            itemsNote(QStringLiteral("[\"not an item\", 7, {\"old\":\"a\",\"new\":\"b\",\"deviates\":true},"
                                     "null, {\"old\":\"c\",\"new\":\"d\",\"deviates\":true}]")));
    reloadOverlay();
    open();
    select(QStringLiteral("bkRev"));
    const QList<SrJudgeItem> items = srJudgeItems(card(QStringLiteral("r1")));
    ASSERT_EQ(items.size(), 2);
    ASSERT_EQ(JsonText::field(items[1].item, "old"), QStringLiteral("c"));
    zelvora::test::awaitTask(revSaveJudgeNote(QStringLiteral("s1"), items[1].index, QStringLiteral("kept as the source says")), kRevWait);
    const QString stored = db->sql().scalar(QStringLiteral("SELECT note FROM kqz_suggestions WHERE sid = 's1'")).toString();
    const nlohmann::ordered_json all = nlohmann::ordered_json::parse(stored.mid(stored.indexOf(QChar(0x27E7)) + 1).toStdString());
    // What is no item is not kept by a save; the items keep their order and only the one noted changes.
    ASSERT_EQ(all.size(), 2u) << stored.toStdString();
    EXPECT_EQ(all[0].value("old", ""), "a");
    EXPECT_FALSE(all[0].contains("judge_note"));
    EXPECT_EQ(all[1].value("judge_note", ""), "kept as the source says");
    const QList<SrJudgeItem> after = srJudgeItems(card(QStringLiteral("r1")));
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(revJudgeNoteOf(after[1].item), QStringLiteral("kept as the source says"));
}

TEST_F(SrRevCols, TheNoteBoxSpeaksTheUiLanguageAndShowsTheGlossary) {
    suggest(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명"), itemsNote(kDeviating));
    reloadOverlay();
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    open();
    select(QStringLiteral("bkRev"));
    const QList<SrJudgeItem> items = srJudgeItems(card(QStringLiteral("r1")));
    ASSERT_EQ(items.size(), 1);
    SrJudgeNoteBox box(items[0]);
    EXPECT_EQ(box.texts(), (QStringList{QStringLiteral("대기 · 빛 → 광명"), QStringLiteral("[용어집: light → 빛]"),
                                        QStringLiteral("✎ 번역가 노트 쓰기")}));
}

// A note box drawn at one width and then narrowed shows what a box made at the narrow width
// shows: its text is drawn again for the new size, not the old drawing cut.
TEST_F(SrRevCols, ANarrowedNoteBoxDrawsItsTextAnewAtTheNewWidth) {
    suggest(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명"), itemsNote(kDeviating));
    reloadOverlay();
    open();
    select(QStringLiteral("bkRev"));
    const QList<SrJudgeItem> items = srJudgeItems(card(QStringLiteral("r1")));
    ASSERT_EQ(items.size(), 1);
    const auto shown = [](SrJudgeNoteBox& box, int w) {
        box.resize(w, box.heightForWidth(w) > 0 ? box.heightForWidth(w) : box.sizeHint().height());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return box.grab().toImage();
    };
    SrJudgeNoteBox wide(items[0]);
    const QImage first = shown(wide, 320);
    const QImage narrowed = shown(wide, 150);
    SrJudgeNoteBox fresh(items[0]);
    const QImage made = shown(fresh, 150);
    ASSERT_EQ(narrowed.size(), made.size());
    EXPECT_EQ(narrowed, made);
    EXPECT_NE(first.size(), made.size());
    // The box is not blank: its text is in the drawing.
    QImage blank(made.size(), made.format());
    blank.fill(made.pixel(0, 0));
    EXPECT_NE(made, blank);
}

// A layout asks a note box its height at several widths in turn; what it then draws at its own
// width is what a box asked at that width alone draws.
TEST_F(SrRevCols, ANoteBoxAskedAtOtherWidthsDrawsAsOneLaidOutAtItsOwn) {
    suggest(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명"), itemsNote(kDeviating));
    reloadOverlay();
    open();
    select(QStringLiteral("bkRev"));
    const QList<SrJudgeItem> items = srJudgeItems(card(QStringLiteral("r1")));
    ASSERT_EQ(items.size(), 1);
    const auto shown = [](SrJudgeNoteBox& box, int w) {
        box.resize(w, box.heightForWidth(w));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return box.grab().toImage();
    };
    SrJudgeNoteBox fresh(items[0]);
    const QImage made = shown(fresh, 320);
    SrJudgeNoteBox asked(items[0]);
    for (int w : {320, 150, 320, 120}) EXPECT_GT(asked.heightForWidth(w), 0) << w;
    EXPECT_EQ(shown(asked, 320), made);
}

// Note boxes share their laid-out texts: whatever boxes of other texts or widths drew before, a
// box is as tall and looks as a box of its own text drawn with nothing laid out before it.
TEST_F(SrRevCols, ANoteBoxLooksAsItsOwnTextAtItsOwnWidthWhateverBoxesDrewBefore) {
    suggest(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명"),
            itemsNote(QStringLiteral("[{\"old\":\"빛\",\"new\":\"광명\",\"deviates\":true,\"glossary\":\"light → 빛\"},"
                                     "{\"old\":\"어둠이 깊은 곳\",\"new\":\"깊은 어둠\",\"judge_note\":\"원문의 순서를 따랐다\"},"
                                     "{\"old\":\"빚\",\"new\":\"광명\",\"deviates\":true,\"glossary\":\"light → 빚\"}]")));
    reloadOverlay();
    open();
    select(QStringLiteral("bkRev"));
    const QList<SrJudgeItem> items = srJudgeItems(card(QStringLiteral("r1")));
    ASSERT_EQ(items.size(), 3);
    struct Shown {
        int height;
        QImage image;
    };
    const auto shown = [&](int item, int w) {
        SrJudgeNoteBox box(items[item]);
        const int h = box.heightForWidth(w);
        box.resize(w, h);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return Shown{h, box.grab().toImage()};
    };
    const int widths[] = {320, 150, 220};
    std::map<std::pair<int, int>, Shown> alone;
    for (int item : {0, 1, 2})
        for (int w : widths) {
            srForgetRevLayouts();
            alone.emplace(std::pair{item, w}, shown(item, w));
        }
    // Two texts differ in height at the narrow width, and two differ in one letter only, at the same
    // height: a box given another's layout or picture would show it.
    EXPECT_NE(alone.at({0, 150}).height, alone.at({1, 150}).height);
    for (int w : widths) EXPECT_EQ(alone.at({0, w}).height, alone.at({2, w}).height) << w;
    srForgetRevLayouts();
    for (int w : {220, 320, 150})
        for (int item : {1, 0, 2}) {
            const Shown after = shown(item, w);
            const Shown& own = alone.at({item, w});
            EXPECT_EQ(after.height, own.height) << item << " at " << w;
            EXPECT_EQ(after.image, own.image) << item << " at " << w;
        }
}

// Change lines share their sizes: a line measures as a label of its text and font alone, whatever
// lines of other texts or fonts were measured before it.
TEST_F(SrRevCols, AChangeLineMeasuresAsALabelOfItsOwnTextAndFont) {
    suggest(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("빛이 비친다 오늘 아침에."), itemsNote(QStringLiteral("[]")));
    suggest(p1, QStringLiteral("s1v1735725600000000"), QStringLiteral("kept"), QStringLiteral("빛이 비친다."),
            QStringLiteral("이전 판() ⟦R⟧[]"));
    suggest(p2, QStringLiteral("s2"), QStringLiteral("open"), QStringLiteral("사랑이 까닭이고 또 끝이다."), itemsNote(QStringLiteral("[]")));
    suggest(p2, QStringLiteral("s2v1735725600000000"), QStringLiteral("kept"), QStringLiteral("사랑이 원인이다."),
            QStringLiteral("이전 판() ⟦R⟧[]"));
    reloadOverlay();
    const auto lines = [](RevEditLog& log) {
        log.ensurePolished();
        return log.findChildren<RevWrapLabel*>(QStringLiteral("revEditChange"));
    };
    const auto expectOwn = [](RevWrapLabel* line, const char* what) {
        RevWrapLabel own(line->text());
        own.setTextFormat(Qt::RichText);
        own.setFont(line->font());
        own.ensurePolished();
        EXPECT_EQ(line->sizeHint(), own.sizeHint()) << what;
        EXPECT_EQ(line->minimumSizeHint(), own.minimumSizeHint()) << what;
        for (int w : {60, 140, 400}) EXPECT_EQ(line->heightForWidth(w), own.heightForWidth(w)) << what << " at " << w;
    };
    // First one text at one size, then the same text at another size, then another text.
    srForgetRevLayouts();
    RevEditLog small(p1, 13);
    for (RevWrapLabel* line : lines(small)) (void)line->sizeHint(), (void)line->minimumSizeHint(), (void)line->heightForWidth(60);
    RevEditLog large(p1, 24);
    RevEditLog other(p2, 13);
    ASSERT_FALSE(lines(large).isEmpty());
    ASSERT_FALSE(lines(other).isEmpty());
    for (RevWrapLabel* line : lines(large)) expectOwn(line, "larger font");
    for (RevWrapLabel* line : lines(other)) expectOwn(line, "other text");
    for (RevWrapLabel* line : lines(small)) expectOwn(line, "first");
}

// A row made ahead below the view paints its cells while it waits, so the pictures its widgets keep
// of themselves are drawn by then: the frame that scrolls it in only shows them.
TEST_F(SrRevCols, ARowMadeAheadHasItsPicturesDrawnBeforeItScrollsIn) {
    suggest(p2, QStringLiteral("s2"), QStringLiteral("rejected"), QStringLiteral("사랑이 까닭이다."), itemsNote(kDeviating));
    suggest(p3, QStringLiteral("s3"), QStringLiteral("open"), QStringLiteral("공정하라."), itemsNote(kDeviating));
    reloadOverlay();
    open(1500, 260);
    select(QStringLiteral("bkRev"));
    ParagraphListView* list = page->list();
    QWidget* ahead = nullptr;
    int at = -1;
    const auto madeBelow = [&] {
        for (int r : page->rowFactory()->preparedRows()) {
            if (r <= list->lastVisibleRow()) continue;
            const SrCell& cell = page->_cells.at(page->_shownItems().at(r).cell);
            if (cell.pid < 1) continue;
            ahead = list->viewport()->findChild<QWidget*>(QStringLiteral("srRow:") + cell.paraUid, Qt::FindDirectChildrenOnly);
            at = r;
            return ahead != nullptr;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(madeBelow(), kRevWait);
    ASSERT_TRUE(ahead->isHidden());
    // The bar declares no meta-object of its own: a cast of the object tree's kind finds every bar.
    QList<KeptScrollBar*> bars;
    for (QScrollBar* bar : ahead->findChildren<QScrollBar*>())
        if (auto* kept = dynamic_cast<KeptScrollBar*>(bar)) bars << kept;
    // The record's and the history's bars.
    ASSERT_GE(bars.size(), 2);
    for (KeptScrollBar* bar : bars) EXPECT_GE(bar->drawings(), 1) << bar->parentWidget()->objectName().toStdString();
    QList<int> before;
    for (KeptScrollBar* bar : bars) before << bar->drawings();
    list->scrollToRow(at, 0.0);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(list->cellWidget(at), ahead);
    window->repaint();
    QList<int> after;
    for (KeptScrollBar* bar : bars) after << bar->drawings();
    EXPECT_EQ(after, before);
}

// A row made ahead keeps the pictures of its rich texts (the edit log's change lines, the text of the
// proposal box) while it waits: the frame that scrolls it in draws them from their pictures, not
// from their text, and does not leave them to be drawn again in a later turn.
TEST_F(SrRevCols, ARowMadeAheadShowsItsRichTextsFromTheirPicturesInItsFirstFrame) {
    for (const auto& [pid, sid] : {std::pair{p2, QStringLiteral("s2")}, std::pair{p3, QStringLiteral("s3")}}) {
        suggest(pid, sid, QStringLiteral("open"), QStringLiteral("공정하라 오늘."), itemsNote(kDeviating));
        suggest(pid, sid + QStringLiteral("v1735725600000000"), QStringLiteral("kept"), QStringLiteral("공정하라."),
                QStringLiteral("이전 판() ⟦R⟧[]"));
    }
    reloadOverlay();
    open(1500, 260);
    select(QStringLiteral("bkRev"));
    ParagraphListView* list = page->list();
    QWidget* ahead = nullptr;
    int at = -1;
    const auto madeBelow = [&] {
        for (int r : page->rowFactory()->preparedRows()) {
            if (r <= list->lastVisibleRow()) continue;
            const SrCell& cell = page->_cells.at(page->_shownItems().at(r).cell);
            if (cell.pid < 1) continue;
            ahead = list->viewport()->findChild<QWidget*>(QStringLiteral("srRow:") + cell.paraUid, Qt::FindDirectChildrenOnly);
            at = r;
            return ahead != nullptr;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(madeBelow(), kRevWait);
    ASSERT_TRUE(ahead->isHidden());
    const QList<SrKeptLabel*> kept = ahead->findChildren<SrKeptLabel*>();
    QStringList names;
    for (SrKeptLabel* k : kept) names << k->parent()->objectName();
    ASSERT_TRUE(names.contains(QStringLiteral("revEditChange"))) << names.join(u' ').toStdString();
    ASSERT_TRUE(names.contains(QStringLiteral("srRevText"))) << names.join(u' ').toStdString();

    list->scrollToRow(at, 0.0);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(list->cellWidget(at), ahead);
    window->repaint();
    QStringList drawn;
    for (SrKeptLabel* k : kept) {
        auto* label = static_cast<QLabel*>(k->parent());
        if (label->visibleRegion().isEmpty()) continue;
        drawn << label->objectName();
        EXPECT_TRUE(k->shownFromPicture()) << label->objectName().toStdString();
    }
    EXPECT_TRUE(drawn.contains(QStringLiteral("revEditChange"))) << drawn.join(u' ').toStdString();
    EXPECT_TRUE(drawn.contains(QStringLiteral("srRevText"))) << drawn.join(u' ').toStdString();
}

// A row made ahead paints its cells off the screen a band per turn: every part of a tall cell is
// painted by then, down to its last note box, and the frame that scrolls the row in draws none anew.
TEST_F(SrRevCols, ARowMadeAheadHasEveryPartOfATallCellDrawnBeforeItScrollsIn) {
    QStringList items;
    for (int i = 0; i < 9; ++i)
        items << QStringLiteral("{\"type\":3,\"old\":\"빛%1\",\"new\":\"광명%1\",\"deviates\":true}").arg(i);
    const QString many = QStringLiteral("[") + items.join(u',') + QStringLiteral("]");
    suggest(p2, QStringLiteral("s2"), QStringLiteral("open"), QStringLiteral("사랑이 까닭이다."), itemsNote(many));
    suggest(p3, QStringLiteral("s3"), QStringLiteral("open"), QStringLiteral("공정하라."), itemsNote(many));
    reloadOverlay();
    open(1500, 260);
    select(QStringLiteral("bkRev"));
    ParagraphListView* list = page->list();
    QWidget* ahead = nullptr;
    int at = -1;
    const auto madeBelow = [&] {
        for (int r : page->rowFactory()->preparedRows()) {
            if (r <= list->lastVisibleRow()) continue;
            const SrCell& cell = page->_cells.at(page->_shownItems().at(r).cell);
            if (cell.pid < 1) continue;
            ahead = list->viewport()->findChild<QWidget*>(QStringLiteral("srRow:") + cell.paraUid, Qt::FindDirectChildrenOnly);
            at = r;
            return ahead != nullptr;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(madeBelow(), kRevWait);
    ASSERT_TRUE(ahead->isHidden());
    const QList<SrJudgeNoteBox*> boxes = ahead->findChildren<SrJudgeNoteBox*>();
    ASSERT_EQ(boxes.size(), 9);
    // Tall enough that its last boxes lie well below the cell's first few hundred pixels.
    QWidget* cell = ahead->findChild<QWidget*>(QStringLiteral("srCell11"));
    ASSERT_TRUE(cell);
    EXPECT_GT(boxes.last()->mapTo(cell, QPoint(0, 0)).y(), 500);
    QList<int> before;
    for (SrJudgeNoteBox* box : boxes) {
        before << box->drawings();
        EXPECT_EQ(box->drawings(), 1) << box->objectName().toStdString();
    }
    list->scrollToRow(at, 0.0);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(list->cellWidget(at), ahead);
    // On to the last box, the row still in view.
    list->setScrollOffset(list->scrollOffset() + boxes.last()->mapTo(ahead, QPoint(0, 0)).y() - 20);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(list->cellWidget(at), ahead);
    window->repaint();
    ASSERT_FALSE(boxes.last()->visibleRegion().isEmpty());
    QList<int> after;
    for (SrJudgeNoteBox* box : boxes) after << box->drawings();
    EXPECT_EQ(after, before);
}

TEST_F(SrRevCols, RevisionColumnsFollowTheParagraphsSuggestions) {
    suggest(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명이 비친다."), itemsNote(kDeviating));
    suggest(p2, QStringLiteral("s2"), QStringLiteral("rejected"), QStringLiteral("사랑이 까닭이다."), itemsNote(QStringLiteral("[]")));
    // An edit of the open proposal: the older text kept under its version id.
    suggest(p1, QStringLiteral("s1v1735725600000000"), QStringLiteral("kept"), QStringLiteral("빛이 비친다 오늘."),
            QStringLiteral("이전 판() ⟦R⟧[]"));
    reloadOverlay();
    open();
    select(QStringLiteral("bkRev"));

    struct Case {
        const char* uid;
        qint64 pid;
        bool record, box, history, editLog;
    };
    const Case cases[] = {
        {"r1", p1, true, true, true, true},
        // Only a rejected suggestion: its record, no proposal box.
        {"r2", p2, true, false, true, false},
        {"r3", p3, false, false, true, false},
        {"r99", 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        const QString uid = QString::fromLatin1(c.uid);
        const QString pid = QString::number(c.pid);
        QWidget* rec = cellOf(uid, 10);
        ASSERT_TRUE(rec) << c.uid;
        EXPECT_EQ(rec->findChild<RevisionRecordCell*>(QStringLiteral("srrec") + pid) != nullptr, c.record) << c.uid;
        EXPECT_EQ(cellOf(uid, 12)->findChild<SrRevBox*>(QStringLiteral("srrev") + pid) != nullptr, c.box) << c.uid;
        auto* frame = cellOf(uid, 13)->findChild<RevColFrame*>();
        EXPECT_EQ(frame != nullptr, c.history) << c.uid;
        if (frame) {
            EXPECT_TRUE(frame->findChild<SuggestionHistoryList*>(QStringLiteral("srsug") + pid)) << c.uid;
            EXPECT_EQ(frame->findChild<RevEditLog*>() != nullptr, c.editLog) << c.uid;
        }
    }
    shot(QStringLiteral("sr_rev_columns"));
    // Each translator note box as tall as its text at the width its column gives it.
    int boxes = 0;
    for (QWidget* box : window->findChildren<QWidget*>()) {
        if (!box->objectName().startsWith(QStringLiteral("srJudgeBox")) || !box->isVisible()) continue;
        ++boxes;
        EXPECT_GE(box->height(), box->heightForWidth(box->width())) << box->objectName().toStdString();
    }
    EXPECT_GT(boxes, 0);
}

TEST_F(SrRevCols, TheEditLogNamesEachStepAndShortensLongChanges) {
    const QString longOld = QString(200, QLatin1Char('a'));
    const QString longNew = QStringLiteral("b") + QString(199, QLatin1Char('c'));
    suggest(p1, QStringLiteral("s1"), QStringLiteral("open"), longNew, itemsNote(QStringLiteral("[]")));
    // 2025-01-01 10:00 UTC and, labelled, a day later.
    suggest(p1, QStringLiteral("s1v1735725600000000"), QStringLiteral("kept"), QStringLiteral("처음 글"),
            QStringLiteral("이전 판() ⟦R⟧[]"));
    suggest(p1, QStringLiteral("s1v1735812000000000"), QStringLiteral("kept"), longOld,
            QStringLiteral("이전 판(수락본 · 용어 바꿈 전) ⟦R⟧[]"));
    reloadOverlay();
    const QList<RevEditStep> steps = revEditSteps(p1);
    ASSERT_EQ(steps.size(), 2);

    RevEditLog log(p1, 13);
    const QStringList texts = log.texts();
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts[0], QStringLiteral("용어 바꿈 ") + RevEditLog::stamp(steps[0]));
    EXPECT_EQ(texts[1], longOld.left(70) + QStringLiteral(" … ") + longOld.right(50) + QStringLiteral(" → ") +
                            longNew.left(70) + QStringLiteral(" … ") + longNew.right(50));
    EXPECT_TRUE(texts.contains(QStringLiteral("Edit ") + RevEditLog::stamp(steps[1])));

    const QDateTime t = steps[1].time.toLocalTime();
    EXPECT_EQ(RevEditLog::stamp(steps[1]),
              QStringLiteral("%1-%2 %3 · changes %4")
                  .arg(t.date().month())
                  .arg(t.date().day())
                  .arg(t.toString(QStringLiteral("HH:mm")))
                  .arg(steps[1].changes.size()));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_TRUE(RevEditLog::stamp(steps[1]).contains(QStringLiteral("· 바뀐 곳 ")));
    RevEditLog koLog(p1, 13);
    EXPECT_TRUE(koLog.texts().contains(QStringLiteral("수정 ") + RevEditLog::stamp(steps[1])));

    // Either side of a change may be empty: no arrow then.
    EXPECT_FALSE(RevEditLog::changeHtml(QString(), QStringLiteral("새")).contains(QStringLiteral("→")));
    EXPECT_FALSE(RevEditLog::changeHtml(QStringLiteral("옛"), QString()).contains(QStringLiteral("→")));
}

TEST_F(SrRevCols, ChronologyEventsBecomeGridEvents) {
    struct Case {
        const char* json;
        SrEvent want;
    };
    const Case cases[] = {
        {R"({"id":"e1","title":"창조","titleEn":"Creation","year":"-4000"})", {"e1", "Creation", "창조", "-4000"}},
        {R"({"id":"e2","title":"홍수","titleEn":"","year":"99999"})", {"e2", "홍수", "홍수", ""}},
        {R"({"id":3,"title":"바벨","titleEn":12,"year":"2200 BC"})", {"3", "12", "바벨", "2200"}},
        {R"({"title":"이름만"})", {"", "이름만", "이름만", ""}},
        {R"({})", {"", "", "", ""}},
    };
    QHash<qint64, QList<ChronoLite>> in;
    for (const Case& c : cases) in[7].append(ChronoLite(nlohmann::ordered_json::parse(c.json)));
    const QHash<qint64, QList<SrEvent>> out = srEventsOfChrono(in);
    ASSERT_EQ(out.value(7).size(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) EXPECT_EQ(out.value(7)[i], cases[i].want) << cases[i].json;
}

TEST_F(SrRevCols, EventsOfAnOlderLoadAreDropped) {
    // Each load's events wait for the test to release them; the latest load of a book is released.
    std::map<qint64, QList<std::shared_ptr<QPromise<RevChronoMap>>>> gates;
    srChronoSource() = [&gates](qint64 id) {
        auto gate = std::make_shared<QPromise<RevChronoMap>>();
        gate->start();
        gates[id].append(gate);
        return revAwaitGate(gate->future());
    };
    auto release = [&](qint64 book, qint64 pid, const char* id) {
        ASSERT_TRUE(gates.count(book));
        RevChronoMap result;
        result[pid] << ChronoLite(nlohmann::ordered_json{{"id", id}, {"title", "사건"}, {"year", "10"}});
        gates[book].last()->addResult(result);
        gates[book].last()->finish();
    };
    // Loads never released end empty once the test is over.
    auto finishAll = qScopeGuard([&] {
        for (auto& [book, list] : gates)
            for (auto& gate : list)
                if (!gate->future().isFinished()) {
                    gate->addResult(RevChronoMap{});
                    gate->finish();
                }
        QApplication::processEvents();
    });
    open();
    select(QStringLiteral("bkRev"));
    select(QStringLiteral("bkTwo"));
    ASSERT_TRUE(gates.count(revBook) && gates.count(twoBook));
    release(revBook, p1, "old");
    QApplication::processEvents();
    EXPECT_TRUE(page->_evMap.isEmpty()) << "the first book's events reached the second book";

    QSignalSpy loaded(page, &ScriptureResearchPage::revLoaded);
    const qint64 twoFirst = db->sql().scalar(QStringLiteral("SELECT id FROM paragraphs WHERE book_id = ? ORDER BY order_index"),
                                             {twoBook}).toLongLong();
    release(twoBook, twoFirst, "new");
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(kRevWait));
    ASSERT_EQ(page->_evMap.size(), 1);
    EXPECT_EQ(page->_evMap.value(twoFirst).value(0).id, QStringLiteral("new"));

    // The next load starts empty.
    select(QStringLiteral("bkRev"));
    EXPECT_TRUE(page->_evMap.isEmpty());
}

TEST_F(SrRevCols, EventsThatFailToLoadLeaveTheMapEmpty) {
    srChronoSource() = [](qint64) -> QCoro::Task<QHash<qint64, QList<ChronoLite>>> {
        throw std::runtime_error("chronology unreadable");
        co_return {};
    };
    open();
    select(QStringLiteral("bkRev"));
    QApplication::processEvents();
    EXPECT_TRUE(page->_evMap.isEmpty());
    EXPECT_EQ(page->_cells.size(), 4);
    EXPECT_TRUE(cellOf(QStringLiteral("r1"), 8));
}

TEST_F(SrRevCols, AParagraphWithHundredsOfSuggestionsStillShows) {
    for (int i = 0; i < 300; ++i)
        suggest(p1, QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')), i == 299 ? QStringLiteral("open") : QStringLiteral("rejected"),
                QStringLiteral("제안 %1").arg(i), itemsNote(kDeviating), QStringLiteral("2025-01-01T10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')));
    reloadOverlay();
    open();
    select(QStringLiteral("bkRev"));
    EXPECT_EQ(srJudgeItems(card(QStringLiteral("r1"))).size(), 300);
    EXPECT_TRUE(cellOf(QStringLiteral("r1"), 10)->findChild<RevisionRecordCell*>());
    EXPECT_TRUE(cellOf(QStringLiteral("r1"), 12)->findChild<SrRevBox*>());
}

TEST_F(SrRevCols, ALoadMakesRowsOnlyOfTheBookItReadsAndRemakesThemOnlyForNewEvents) {
    QList<std::shared_ptr<QPromise<RevChronoMap>>> gates;
    srChronoSource() = [&gates](qint64) {
        auto gate = std::make_shared<QPromise<RevChronoMap>>();
        gate->start();
        gates.append(gate);
        return revAwaitGate(gate->future());
    };
    auto release = [&](const RevChronoMap& result) {
        ASSERT_FALSE(gates.isEmpty());
        QSignalSpy loaded(page, &ScriptureResearchPage::revLoaded);
        gates.last()->addResult(result);
        gates.last()->finish();
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(kRevWait));
    };
    auto finishAll = qScopeGuard([&] {
        for (auto& gate : gates)
            if (!gate->future().isFinished()) {
                gate->addResult(RevChronoMap{});
                gate->finish();
            }
        QApplication::processEvents();
    });
    auto liveUids = [&] {
        QStringList uids;
        for (int r = page->list()->firstVisibleRow(); r >= 0 && r <= page->list()->lastVisibleRow(); ++r)
            if (QWidget* cell = page->list()->cellWidget(r); cell && cell->property("srUid").isValid())
                uids << cell->property("srUid").toString();
        return uids;
    };
    open();
    select(QStringLiteral("bkRev"));
    release({});
    ASSERT_TRUE(liveUids().contains(QStringLiteral("r1")));

    // Between the tap and the read, the grid holds nothing of the book being left.
    QSignalSpy loaded(page, &ScriptureResearchPage::cellsLoaded);
    page->_selectBook(QStringLiteral("bkTwo"));
    EXPECT_EQ(page->list()->rowCount(), 0);
    EXPECT_EQ(page->list()->liveCellCount(), 0);
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(kRevWait));
    EXPECT_EQ(liveUids(), (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));

    // No events, as the rows already show: the rows stay as they are.
    const QPointer<QWidget> t1 = row(QStringLiteral("t1"));
    release({});
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(t1) << "rows were made anew for an unchanged book";

    // Events that arrive are drawn into the rows showing their paragraphs.
    select(QStringLiteral("bkRev"));
    RevChronoMap events;
    events[p1] << ChronoLite(nlohmann::ordered_json{{"id", "e1"}, {"title", "사건"}, {"year", "10"}});
    release(events);
    QWidget* r1 = row(QStringLiteral("r1"));
    ASSERT_TRUE(r1);
    EXPECT_TRUE(r1->findChild<QWidget*>(QStringLiteral("srEvent:e1")));
    EXPECT_FALSE(row(QStringLiteral("r2"))->findChild<QWidget*>(QStringLiteral("srEvent:e1")));
}

namespace {

// A history stand-in: wrapped lines it lays out and draws itself, as tall as they are at the width
// asked, and a note of every width it was asked its height for.
class WrappedLines : public QWidget {
  public:
    explicit WrappedLines(int count) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        for (int i = 0; i < count; ++i)
            _text += QStringLiteral("%1. 제안 기록 한 줄 — a line of the history, long enough to wrap\n").arg(i + 1);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        asked << width;
        return fontMetrics().boundingRect(QRect(0, 0, width, 1 << 20), kFlags, _text).height();
    }
    // As the history does: once it has its width, its hint is its height at that width.
    QSize sizeHint() const override {
        if (testAttribute(Qt::WA_Resized)) return {width(), heightForWidth(width())};
        return {200, 4 * fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return {40, 0}; }
    mutable QList<int> asked;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawText(rect(), kFlags, _text);
    }

  private:
    static constexpr int kFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
    QString _text;
};

// A host whose frame gives its column `column` pixels.
std::unique_ptr<QWidget> frameHost(int column) {
    auto host = std::make_unique<QWidget>();
    auto* col = new QVBoxLayout(host.get());
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const int bar = KeptScrollBar(Qt::Vertical).sizeHint().width();
    host->resize(column + RevColFrame::kBarRoom + bar, 900);
    return host;
}

} // namespace

TEST(SrHistoryFrame, AHistoryGivenItsWidthIsFittedAtThatWidthWhenItsFrameTakesIt) {
    const int column = 240;
    auto host = frameHost(column);
    // As in the grid, the row that takes the frame shows already.
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    auto* lines = new WrappedLines(4);
    lines->resize(column, lines->height());
    auto* frame = new RevColFrame(lines, 14, host.get());
    // The frame fits its column as it takes it; a fit at any other width is a layout of the whole
    // history that the first paint throws away.
    EXPECT_FALSE(lines->asked.isEmpty());
    for (int width : lines->asked) EXPECT_EQ(width, column);
    host->layout()->addWidget(frame);
    static_cast<QVBoxLayout*>(host->layout())->addStretch(1);
    frame->show();
    QTRY_COMPARE(lines->width(), column);
}

TEST(SrHistoryFrame, AHistorySizedAheadShowsAsOneSizedInItsFrame) {
    // A history that fits its cell and one that overflows it, each beside the same history put in
    // its frame without a width: the same pixels; the long one scrolls under its drawn bar.
    for (const int count : {2, 80}) {
        SCOPED_TRACE(count);
        const int column = 240;
        std::unique_ptr<QWidget> hosts[2] = {frameHost(column), frameHost(column)};
        RevColFrame* frames[2] = {};
        for (int i = 0; i < 2; ++i) {
            auto* lines = new WrappedLines(count);
            if (i == 0) lines->resize(column, lines->height());
            frames[i] = new RevColFrame(lines, 14, hosts[i].get());
            hosts[i]->layout()->addWidget(frames[i]);
            static_cast<QVBoxLayout*>(hosts[i]->layout())->addStretch(1);
            hosts[i]->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(hosts[i].get()));
        }
        QTRY_COMPARE(frames[0]->child()->width(), column);
        QTRY_COMPARE(frames[1]->child()->width(), column);
        EXPECT_EQ(frames[0]->height(), frames[1]->height());
        EXPECT_EQ(frames[0]->grab().toImage(), frames[1]->grab().toImage());

        KeptScrollBar* bar = frames[0]->verticalScrollBar();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_GT(bar->drawings(), 0);
        if (count == 2) {
            EXPECT_EQ(bar->maximum(), 0);
            EXPECT_EQ(frames[0]->height(), frames[0]->child()->heightForWidth(column));
            continue;
        }
        EXPECT_EQ(frames[0]->height(), frames[0]->maximumHeight());
        ASSERT_GT(bar->maximum(), 200);
        bar->setValue(200);
        QTRY_COMPARE(frames[0]->child()->mapTo(frames[0], QPoint(0, 0)).y(), -200);
        frames[0]->grab();
        const int drawn = bar->drawings();
        bar->setValue(0);
        frames[0]->grab();
        EXPECT_GT(bar->drawings(), drawn) << "the bar was not drawn anew at its new place";
    }
}

/*
 * Drives the panel that lists translator judgments and edits their notes, against a real database.
 * The fixture stores suggestion rows whose note column ends in a JSON list, reloads the revision
 * overlay from them and gives the panel a visible host. Tests then type into the list's editors,
 * wait for the panel's saved signal and read the column back. Saving is asynchronous and the
 * counts follow the overlay, so the tests wait for the signal first and for the counts after it.
 */
#include "analysis/analysis/analysis_fixture.h"

#include "services/analysis/rev_items.h"
#include "services/analysis/revision_overlay.h"
#include "support/await_task.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/reader/revision/rev_dock_ctl.h"
#include "ui/reader/revision/rev_dock_host.h"
#include "ui/reader/revision/rev_side_panel.h"
#include "ui/reader/suggestions/suggestion_chips.h"
#include "ui/research/judge_notes_panel.h"
#include "util/json_text.h"

#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// In milliseconds, and an upper bound only: the waits end as soon as their condition holds.
constexpr int kNotesWait = 20000;

// Builds a note column: a summary line, then the marker, then the JSON list of items. storedNote
// splits at the same marker, so the two must change together.
QString noteOf(const char* items) {
    return QStringLiteral("요약\n\u27E6R\u27E7") + QString::fromUtf8(items);
}

// An item is listed when its "deviates" is the boolean true or it has a judge note. Of the seven
// well-formed items, o1#1 has neither and k1#0 has only the string "yes", which leaves five: o1#0,
// o1#2, r1#0, k1#1 and v1#0. Two of them, o1#2 and v1#0, have a note.
class JudgeNotes : public AnalysisFixture {
  protected:
    void SetUp() override {
        AnalysisFixture::SetUp();
        L10nService::instance().ensureLoaded();
        // The expected chips, status words and empty text below are Korean, so the locale has to
        // be set before a panel is built.
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        addRow(p1, QStringLiteral("o1"), QStringLiteral("open"), QStringLiteral("가"), QStringLiteral("2025-01-01"),
               noteOf(R"([{"type":3,"old":"빛","new":"광명","reason":"용어","deviates":true,"glossary":"light = 빛"},)"
                      R"({"type":1,"old":"a","new":"b"},{"type":2,"old":"c","new":"d","judge_note":"기존 노트"}])"));
        // The type is a string here, and the item must be listed all the same.
        addRow(p1, QStringLiteral("r1"), QStringLiteral("rejected"), QStringLiteral("나"), QStringLiteral("2025-01-02"),
               noteOf(R"([{"type":"3","old":"x","new":"y","deviates":true}])"));
        addRow(p2, QStringLiteral("k1"), QStringLiteral("kept"), QStringLiteral("다"), QStringLiteral("2025-01-03"),
               noteOf(R"([{"type":1,"old":"e","new":"f","deviates":"yes"},{"type":4,"old":"g","new":"h","deviates":true}])"));
        addRow(p2, QStringLiteral("v1"), QStringLiteral("reverted"), QStringLiteral("라"), QStringLiteral("2025-01-04"),
               noteOf(R"([{"type":5,"old":"i","new":"j","deviates":true,"judge_note":"  되돌린 노트 "}])"));
        // The JSON breaks off in the middle, so this row yields no items. Together with the next
        // row, a valid list without a single object in it, it makes p3 the book without judgments.
        addRow(p3, QStringLiteral("bad"), QStringLiteral("open"), QStringLiteral("마"), QStringLiteral("2025-01-05"),
               QStringLiteral("요약\n\u27E6R\u27E7{\"not\": \"a list\""));
        addRow(p3, QStringLiteral("obj"), QStringLiteral("open"), QStringLiteral("바"), QStringLiteral("2025-01-06"),
               noteOf(R"([1, "text", null, [true]])"));
        // k1 gets the later decision date of the two, and the expected lists have it before v1.
        db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET decided_at = '2025-03-01' WHERE sid = 'k1'"));
        db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET decided_at = '2025-02-01' WHERE sid = 'v1'"));
        // Comes after all the SQL, because the panel shows what the overlay last loaded, not the
        // table itself.
        reload();
        host = std::make_unique<QWidget>();
        host->resize(900, 640);
        // The failed save reports through this host, which is found from the panel by way of its
        // parent.
        SnackBarHost::install(host.get());
        // A child widget counts as visible only while its parents are, and the tests ask isVisible
        // of the panel's parts.
        host->show();
    }
    void TearDown() override {
        // Takes the panels, which are its children, down before the base fixture ends.
        host.reset();
        AnalysisFixture::TearDown();
    }
    void reload() { awaitTask(revisionOverlay().reload(), kNotesWait); }
    // The last cell has no suggestions and must add nothing to the counts. The third string of a
    // cell is what a jump to it reports.
    QList<JudgeCell> cells() const {
        return {{p1, QStringLiteral("1"), QStringLiteral("u1")}, {p2, QStringLiteral("2"), QStringLiteral("u2")},
                {p3, QStringLiteral("3"), QStringLiteral("u3")}, {0, QStringLiteral("x"), QStringLiteral("none")}};
    }
    // The panel belongs to host, so tests do not delete it. Its jumps are collected in the fixture
    // in the order they happen.
    JudgePanel* panel(QList<JudgeCell> list) {
        auto* p = new JudgePanel(std::move(list), [this](const QString& uid) { jumps << uid; }, QStringLiteral("창세기 (Genesis)"),
                                 host.get());
        p->resize(860, 600);
        p->show();
        return p;
    }
    // A key is the row's sid and the item's index in the stored list, counting items that are not
    // shown: k1's only line is "k1#1".
    static QStringList keys(const QList<JudgeLine>& lines) {
        QStringList out;
        for (const JudgeLine& l : lines)
            out << l.key();
        return out;
    }
    QString storedNote(const QString& sid, int index) {
        const nlohmann::ordered_json items = nlohmann::ordered_json::parse(
            col(sid, "note").section(QStringLiteral("\u27E6R\u27E7"), 1).toStdString(), nullptr, false);
        return items.is_array() && index < int(items.size()) && items[index].contains("judge_note")
                   ? QString::fromStdString(items[index]["judge_note"].get<std::string>())
                   : QStringLiteral("<none>");
    }
    // Opens the note field of the shown line `key`.
    QPlainTextEdit* field(JudgePanel* p, const QString& key) {
        const int row = int(keys(p->shown()).indexOf(key));
        // Only an EXPECT is possible in a function that returns a value. An unknown key therefore
        // ends in a null result, which callers have to check before typing.
        EXPECT_GE(row, 0) << key.toStdString();
        // A closed editor lingers until its deferred delete: the open one is the one shown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        p->list()->edit(p->list()->model()->index(row, 0));
        QPlainTextEdit* f = nullptr;
        for (auto* e : p->list()->findChildren<QPlainTextEdit*>(QStringLiteral("judgeNoteField")))
            if (e->isVisible()) f = e;
        EXPECT_TRUE(f);
        return f;
    }
    void shot(QWidget* w, const QString& name) {
        // Lets pending layout and paint events run, so that the picture shows the finished state.
        QApplication::processEvents();
        QDir().mkpath(screenshotFolder());
        EXPECT_TRUE(w->grab().save(QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"))));
    }

    std::unique_ptr<QWidget> host;
    QStringList jumps;
};

TEST_F(JudgeNotes, FiltersCountAndListRowsOfEveryStatusInTheOverlaysOrder) {
    JudgePanel* p = panel(cells());
    // In order: all, with a note, without a note. The last two add up to the first.
    EXPECT_EQ(p->counts(), std::make_tuple(5, 2, 3));
    EXPECT_EQ(p->chipTexts(), QStringList({QStringLiteral("번역가 판단 전부 5"), QStringLiteral("노트 있음 2"),
                                           QStringLiteral("노트 없음 3")}));
    struct Case {
        const char* filter;
        QStringList keys;
    };
    const Case cases[] = {
        {"all", {"o1#0", "o1#2", "r1#0", "k1#1", "v1#0"}},
        {"noted", {"o1#2", "v1#0"}},
        {"empty", {"o1#0", "r1#0", "k1#1"}},
    };
    for (const Case& c : cases) {
        p->setFilter(QString::fromLatin1(c.filter));
        EXPECT_EQ(keys(p->shown()), c.keys) << c.filter;
    }
    // Each status keeps its own word; none but an accepted row says "accepted".
    for (const auto& [status, word] : {std::pair{"open", QStringLiteral("대기")},
                                       std::pair{"rejected", suggestionStatusLabel(QStringLiteral("rejected"))},
                                       std::pair{"kept", suggestionStatusLabel(QStringLiteral("kept"))},
                                       std::pair{"reverted", suggestionStatusLabel(QStringLiteral("reverted"))}}) {
        EXPECT_EQ(JudgePanel::statusWord(QString::fromLatin1(status)), word) << status;
        EXPECT_NE(word, QStringLiteral("수락")) << status;
    }
    // The loop ended on "empty", where r1#0 is the second line; under "all" it is the third, which
    // is the index used below.
    p->setFilter(QStringLiteral("all"));
    // The record is the status word, the type in brackets, old and new text, the glossary entry
    // and, on a line of its own, the reason.
    EXPECT_EQ(JudgePanel::recordText(p->shown().first()),
              QStringLiteral("대기 [") + revTypeLabel(3) + QStringLiteral("] 빛 → 광명 [용어집: light = 빛]\n") + revDisp(QStringLiteral("용어")));
    EXPECT_TRUE(JudgePanel::recordText(p->shown()[2]).startsWith(suggestionStatusLabel(QStringLiteral("rejected"))));
    shot(p, QStringLiteral("judge_notes_panel"));
}

TEST_F(JudgeNotes, ABookWithoutJudgmentsShowsTheEmptyTextUnderEveryFilter) {
    JudgePanel* p = panel({{p3, QStringLiteral("3"), QStringLiteral("u3")}});
    // The empty text has to win under the two narrower filters as well, and the list has to be
    // hidden along with it.
    for (const char* f : {"all", "noted", "empty"}) {
        p->setFilter(QString::fromLatin1(f));
        EXPECT_EQ(p->counts(), std::make_tuple(0, 0, 0)) << f;
        EXPECT_TRUE(p->findChild<QLabel*>(QStringLiteral("judgeEmpty"))->isVisible()) << f;
        EXPECT_FALSE(p->list()->isVisible()) << f;
    }
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("judgeEmpty"))->text(), QStringLiteral("번역가 판단 항목이 없습니다"));
    shot(p, QStringLiteral("judge_notes_panel_empty"));
}

TEST_F(JudgeNotes, EnterSavesTheTrimmedNoteAndShiftEnterBreaksTheLine) {
    JudgePanel* p = panel(cells());
    QPlainTextEdit* f = field(p, QStringLiteral("o1#0"));
    ASSERT_TRUE(f);
    f->setFocus();
    // Inserted at the cursor rather than set, so that the line break typed next falls between the
    // two pieces.
    f->insertPlainText(QStringLiteral("  첫 줄"));
    QTest::keyClick(f, Qt::Key_Return, Qt::ShiftModifier);
    f->insertPlainText(QStringLiteral("둘째 줄  "));
    EXPECT_EQ(f->toPlainText(), QStringLiteral("  첫 줄\n둘째 줄  "));
    // Set up before the key press, or a save that ends within the press would be missed.
    QSignalSpy saved(p, &JudgePanel::saved);
    QTest::keyClick(f, Qt::Key_Return);
    // wait() sees only signals that come after it is called, so the count is asked first.
    ASSERT_TRUE(saved.count() > 0 || saved.wait(kNotesWait));
    // Trimming takes the blanks at both ends and leaves the inner line break.
    EXPECT_EQ(storedNote(QStringLiteral("o1"), 0), QStringLiteral("첫 줄\n둘째 줄"));
    // The counts may lag behind the signal, so they are polled. The lambda is there because the
    // macro returns from its enclosing function on a timeout.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(p->counts() == std::make_tuple(5, 3, 2), kNotesWait); }();
}

TEST_F(JudgeNotes, EnterWithTheStoredNoteWritesNothing) {
    JudgePanel* p = panel(cells());
    const QString before = col(QStringLiteral("o1"), "note");
    QPlainTextEdit* f = field(p, QStringLiteral("o1#2"));
    ASSERT_TRUE(f);
    // Trimmed, this equals the stored note, so Enter must neither save nor make the overlay report
    // a change.
    f->setPlainText(QStringLiteral("  기존 노트 "));
    QSignalSpy overlay(&revisionOverlay(), &RevisionOverlay::changed);
    QSignalSpy saved(p, &JudgePanel::saved);
    QTest::keyClick(f, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(overlay.count(), 0);
    EXPECT_EQ(col(QStringLiteral("o1"), "note"), before);
}

TEST_F(JudgeNotes, ClearingANoteRemovesOrMovesItsLine) {
    JudgePanel* p = panel(cells());
    struct Case {
        const char* name;
        const char* key;
        const char* typed;
        std::tuple<int, int, int> counts;
        bool listed;
    };
    // Both cases run on one panel, so the counts build on each other from (5, 2, 3). Clearing o1#2
    // takes away the only reason it was listed: (4, 1, 3). v1#0 still deviates and just changes
    // sides: (4, 0, 4). Its three blanks are trimmed to nothing and count as cleared.
    const Case cases[] = {
        {"a noted item not marked deviates leaves the list", "o1#2", "", {4, 1, 3}, false},
        {"a deviating item moves to without note", "v1#0", "   ", {4, 0, 4}, true},
    };
    for (const Case& c : cases) {
        QPlainTextEdit* f = field(p, QString::fromLatin1(c.key));
        ASSERT_TRUE(f) << c.name;
        f->setPlainText(QString::fromLatin1(c.typed));
        QSignalSpy saved(p, &JudgePanel::saved);
        QTest::keyClick(f, Qt::Key_Return);
        ASSERT_TRUE(saved.count() > 0 || saved.wait(kNotesWait)) << c.name;
        [&] { QTRY_VERIFY_WITH_TIMEOUT(p->counts() == c.counts, kNotesWait); }();
        EXPECT_EQ(keys(p->shown()).contains(QString::fromLatin1(c.key)), c.listed) << c.name;
    }
    // Clearing removes the note's key and its judge_at stamp instead of storing an empty text.
    EXPECT_EQ(storedNote(QStringLiteral("v1"), 0), QStringLiteral("<none>"));
    EXPECT_FALSE(col(QStringLiteral("v1"), "note").contains(u"judge_at"));
}

TEST_F(JudgeNotes, AFailedSaveEndsItsRingSaysWhyAndKeepsTheText) {
    JudgePanel* p = panel(cells());
    // The trigger aborts every update of the table while reads still work, so the save fails but
    // the later reload does not.
    db->sql().exec(QStringLiteral("CREATE TRIGGER no_notes BEFORE UPDATE ON kqz_suggestions BEGIN "
                                  "SELECT RAISE(ABORT, 'notes are locked'); END"));
    QPlainTextEdit* f = field(p, QStringLiteral("o1#0"));
    ASSERT_TRUE(f);
    f->setPlainText(QStringLiteral("남길 노트"));
    QSignalSpy saved(p, &JudgePanel::saved);
    QTest::keyClick(f, Qt::Key_Return);
    // The signal also ends a failed save, so its arrival alone does not prove that anything was
    // stored.
    ASSERT_TRUE(saved.count() > 0 || saved.wait(kNotesWait));
    EXPECT_FALSE(p->saving(QStringLiteral("o1#0")));
    SnackBarHost* snacks = SnackBarHost::of(p);
    ASSERT_TRUE(snacks && snacks->current());
    EXPECT_FALSE(snacks->current()->message().isEmpty());
    // The overlay reloads (a row may leave the view); the typed text stays with its key.
    reload();
    EXPECT_EQ(p->_c(p->shown().first()), QStringLiteral("남길 노트"));
    EXPECT_EQ(storedNote(QStringLiteral("o1"), 0), QStringLiteral("<none>"));
}

TEST_F(JudgeNotes, AJumpFromTheDockKeepsThePanelAndFromASheetClosesIt) {
    RevDockCtl dock;
    auto* page = new QWidget();
    // Declared after dock and so destroyed before it, which matters because it is given dock's
    // address.
    RevDockHost docked(&dock, page);
    docked.resize(1500, 800);
    docked.show();
    awaitTask(showJudgeNotesPanel(page, cells(), &dock, [this](const QString& uid) { jumps << uid; }, QStringLiteral("창세기")),
              kNotesWait);
    ASSERT_EQ(docked.panels().size(), 1);
    auto* inDock = qobject_cast<JudgePanel*>(static_cast<RevSidePanel*>(docked.panels().first())->content());
    ASSERT_TRUE(inDock);
    QApplication::processEvents();
    shot(&docked, QStringLiteral("judge_notes_docked"));
    // The fourth line is k1#1, which belongs to the second cell, so the jump must report "u2".
    const QRect first = inDock->list()->visualRect(inDock->list()->model()->index(3, 0));
    QTest::mouseClick(inDock->list()->viewport(), Qt::LeftButton, {}, first.topLeft() + QPoint(10, 10));
    EXPECT_EQ(jumps, QStringList({QStringLiteral("u2")}));
    EXPECT_EQ(docked.panels().size(), 1);

    // Without a dock the panel is a sheet; the jump closes it before the page moves.
    QWidget window;
    window.resize(1200, 800);
    auto* screen = new QWidget(&window);
    screen->resize(1200, 800);
    window.show();
    // The task is kept and not awaited yet: the click that closes the sheet has to come from this
    // test first.
    QCoro::Task<> sheet = showJudgeNotesPanel(screen, cells(), nullptr, [this](const QString& uid) { jumps << uid; },
                                              QStringLiteral("창세기"));
    JudgePanel* inSheet = nullptr;
    [&] { QTRY_VERIFY_WITH_TIMEOUT((inSheet = window.findChild<JudgePanel*>()) && inSheet->isVisible(), kNotesWait); }();
    // Until the list is laid out its rows have no height, and a click aimed at an empty rectangle
    // would miss.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(inSheet->list()->visualRect(inSheet->list()->model()->index(0, 0)).height() > 0, kNotesWait); }();
    shot(&window, QStringLiteral("judge_notes_sheet"));
    const QRect row = inSheet->list()->visualRect(inSheet->list()->model()->index(0, 0));
    QTest::mouseClick(inSheet->list()->viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(10, 10));
    awaitTask(std::move(sheet), kNotesWait);
    // The list still holds the docked jump; the sheet's first line is o1#0 in the first cell,
    // which adds "u1".
    EXPECT_EQ(jumps, QStringList({QStringLiteral("u2"), QStringLiteral("u1")}));
}

} // namespace
} // namespace zelvora::test

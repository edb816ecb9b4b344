/*
 * Drives the panel that lists a book's stored analysis talks as rooms and shows the messages of
 * the chosen one. Tests write talk rows to the database, build the panel over an ordered list of
 * cells, wait until it has loaded and then read its rooms, messages and widgets. Loading is
 * asynchronous, so nearly every step that selects or searches is followed by a wait on the state
 * it should lead to. Rows must be stored, and the revision overlay reloaded, before the panel is
 * built. The tests cover grouping, order, cost, search, failed reads, long rooms, highlighting and
 * jumps.
 */
#include "analysis/analysis/analysis_fixture.h"

#include "services/analysis/rev_talk_store.h"
#include "services/analysis/revision_overlay.h"
#include "support/await_task.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/reader/revision/rev_talk_markdown.h"
#include "ui/research/talk_history_panel.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include "ui/common/paragraph_list_view.h"
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Upper limit in milliseconds, not a delay: a wait ends as soon as its condition holds.
constexpr int kHistWait = 20000;

// A message that has left the view is hidden until it is deleted: only what is shown counts.
QLabel* shownLabel(const QWidget* root, const QString& name) {
    // isVisibleTo asks about visibility relative to root, so the answer does not depend on whether
    // root itself is on screen. The result is null when no label of that name is shown.
    for (QLabel* l : root->findChildren<QLabel*>(name))
        if (l->isVisibleTo(root)) return l;
    return nullptr;
}

// Gives each test a database with a talk table, Korean texts and a shown window that owns the
// panels. Jumps made through a panel are collected in jumps as paragraph uids.
class TalkHistory : public AnalysisFixture {
  protected:
    // The base comes first because it provides db. The locale is set before a panel is built,
    // since the expected texts are in Korean.
    void SetUp() override {
        AnalysisFixture::SetUp();
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        RevTalkStore::ensure(*db);
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        host->show();
    }
    // Deleting host deletes the panels too. This happens before the base tears down, so no panel
    // outlives the fixture's data or the jumps list that its callback writes to.
    void TearDown() override {
        host.reset();
        AnalysisFixture::TearDown();
    }
    // Stores one message; sid and idx together name its room. The time is the same for all rows,
    // so it cannot decide their order, and only assistant messages get an engine. Marking as
    // applied is a second step because it needs the id of the inserted row.
    qint64 talk(const QString& sid, int idx, qint64 pid, const QString& role, const QString& content, double usd = 0,
                const QString& o = QString(), const QString& nw = QString(), bool applied = false) {
        RevTalkRow r;
        r.sid = sid;
        r.idx = idx;
        r.pid = pid;
        r.cell = QStringLiteral("§%1").arg(pid);
        r.type = 3;
        r.itemOld = o;
        r.itemNew = nw;
        r.role = role;
        r.content = content;
        r.at = QStringLiteral("2025-03-07T09:05:00.000000");
        r.engine = role == u"assistant" ? QStringLiteral("DeepSeek · test-model") : QString();
        r.usd = usd;
        const qint64 id = RevTalkStore::insert(*db, r);
        if (applied) RevTalkStore::markApplied(*db, id);
        return id;
    }
    // The position in this list is the book order by which rooms are sorted. The last field is the
    // uid handed to the jump callback.
    QList<JudgeCell> cells() const {
        return {{p1, QStringLiteral("1"), QStringLiteral("u1")}, {p2, QStringLiteral("2"), QStringLiteral("u2")},
                {p3, QStringLiteral("3"), QStringLiteral("u3")}};
    }
    // Returns a panel whose first load has ended; host owns it. That load covers the rooms, while
    // the messages of the chosen room may still be on their way, so tests wait for those
    // separately.
    TalkHistPanel* panel(QList<JudgeCell> list) {
        auto* p = new TalkHistPanel(std::move(list), [this](const QString& uid) { jumps << uid; }, QStringLiteral("창세기"),
                                    host.get());
        p->resize(960, 680);
        p->show();
        // The macro leaves its function with a bare return on failure, which would not compile in
        // a function that returns a pointer. Inside the lambda it leaves only the lambda.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!p->loading(), kHistWait); }();
        return p;
    }
    static QStringList keys(const TalkHistPanel* p) {
        QStringList out;
        for (const SrTalkRoom& r : p->rooms())
            out << r.key();
        return out;
    }
    static void searchFor(TalkHistPanel* p, const QString& text) {
        // The spy exists before the key press, so a signal sent during the press is counted. The
        // count is tested first because wait() only notices a signal that comes after it is
        // called.
        QSignalSpy loaded(p, &TalkHistPanel::loaded);
        p->search()->setText(text);
        QTest::keyClick(p->search(), Qt::Key_Return);
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(kHistWait));
    }
    void shot(QWidget* w, const QString& name) {
        // Lets pending layout and paint events run, so the picture shows the settled state.
        QApplication::processEvents();
        QDir().mkpath(screenshotFolder());
        EXPECT_TRUE(w->grab().save(QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"))));
    }
    // Three rooms: an item of s1 on p1 with a fix applied, p1's whole cell, and on p2 an item whose
    // suggestion has left the overlay.
    void threeRooms() {
        // Only s1 gets a suggestion row, and the overlay is reloaded after it is written. The sid
        // 'gone' has none, which is what makes its room one that cannot be continued.
        addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명이 비친다."), QStringLiteral("2025-01-01"),
               QStringLiteral("요약\n\u27E6R\u27E7[{\"type\":3,\"old\":\"빛\",\"new\":\"광명\"}]"));
        awaitTask(revisionOverlay().reload(), kHistWait);
        // The room of p2 is written first although it belongs last, so a panel that kept the order
        // of insertion would fail the sorting test. Its item text holds the only underscore in
        // these rows, which the search test relies on.
        talk(QStringLiteral("gone"), 2, p2, QStringLiteral("user"), QStringLiteral("옛 질문"), 0, QStringLiteral("사랑_원인"),
             QStringLiteral("원인"));
        talk(QStringLiteral("gone"), 2, p2, QStringLiteral("assistant"), QStringLiteral("{\"update\": \"not an object\"}"), 0.002,
             QStringLiteral("사랑_원인"), QStringLiteral("원인"));
        talk(QStringLiteral("s1"), 0, p1, QStringLiteral("user"), QStringLiteral("<b>왜</b> 광명인가?\n둘째 줄"), 0, QStringLiteral("빛"),
             QStringLiteral("광명"));
        // The JSON block inside the answer carries a changed proposal, "광명이", which the transcript
        // shows on a line of its own. The row is also marked as applied.
        talk(QStringLiteral("s1"), 0, p1, QStringLiteral("assistant"),
             QStringLiteral("**빛** 이 낫다.\n```json\n{\"update\": {\"new\": \"광명이\", \"reason\": \"r\"}}\n```"), 0.0123,
             QStringLiteral("빛"), QStringLiteral("광명"), true);
        talk(QStringLiteral("s1"), 0, p1, QStringLiteral("note"), QStringLiteral("✓ 반영함"), 0.005, QStringLiteral("빛"),
             QStringLiteral("광명"));
        // A talk about the whole cell has index -1 and a sid made from the paragraph id.
        talk(RevTalkStore::cellSid(p1), -1, p1, QStringLiteral("user"), QStringLiteral("  전체를 \n 다시 보자  "));
    }

    std::unique_ptr<QWidget> host;
    QStringList jumps;
};

TEST_F(TalkHistory, ABookWithoutTalksSaysSoAndCountsNothing) {
    TalkHistPanel* p = panel(cells());
    EXPECT_TRUE(p->rooms().isEmpty());
    EXPECT_EQ(p->placeholder(), QStringLiteral("이 책에 남은 분석 토론이 없습니다"));
    EXPECT_TRUE(p->headerText().endsWith(QStringLiteral("방 0 · US$0.00")));
    shot(p, QStringLiteral("talk_history_empty"));
}

// Follows the three rooms from the list to the transcript, and checks which of them may be
// continued.
TEST_F(TalkHistory, RoomsAreGroupedCountedAndSortedByTheBooksOrder) {
    threeRooms();
    TalkHistPanel* p = panel(cells());
    // A set is compared because the order between two rooms of one paragraph is left open.
    ASSERT_EQ(p->rooms().size(), 3);
    // p1's two rooms come first, in either order; the room of p2 last.
    EXPECT_EQ(QSet<QString>({keys(p)[0], keys(p)[1]}), QSet<QString>({QStringLiteral("s1#0"), RevTalkStore::cellSid(p1) + "#-1"}));
    EXPECT_EQ(keys(p)[2], QStringLiteral("gone#2"));
    for (const SrTalkRoom& r : p->rooms()) {
        if (r.sid == u"s1") {
            EXPECT_EQ(r.n, 2) << "the note is not a message of the talk";
            EXPECT_NEAR(r.usd, 0.0173, 1e-9) << "but its cost counts";
            EXPECT_EQ(r.q, QStringLiteral("<b>왜</b> 광명인가?\n둘째 줄"));
        }
    }
    // The sum over all rooms is 0.0173 + 0.002 = 0.0193, shown rounded to two places.
    EXPECT_TRUE(p->headerText().endsWith(QStringLiteral("방 3 · US$0.02")));

    p->select(QStringLiteral("s1#0"));
    // Three messages here against a count of 2 in the list: the note is shown in the transcript
    // but not counted as talk.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(p->messages().size() == 3, kHistWait); }();
    EXPECT_TRUE(p->continueButton()->isEnabled());
    EXPECT_EQ(shownLabel(p->transcript(), QStringLiteral("talkUpdate"))->text(), QStringLiteral("고친 안: 광명이  ✓ 반영됨"));
    ASSERT_TRUE(shownLabel(p->transcript(), QStringLiteral("talkNote")));
    // The stored time 2025-03-07T09:05 is shown without year, seconds or a leading zero in month
    // and day.
    EXPECT_EQ(shownLabel(p->transcript(), QStringLiteral("talkNote"))->text(), QStringLiteral("✓ 반영함  3-7 09:05"));
    // A question is plain text: its markup shows as typed.
    bool plainQuestion = false;
    for (QLabel* l : p->transcript()->findChildren<QLabel*>())
        if (l->isVisibleTo(p->transcript()) && l->text() == u"<b>왜</b> 광명인가?\n둘째 줄") plainQuestion = l->textFormat() == Qt::PlainText;
    EXPECT_TRUE(plainQuestion);
    shot(p, QStringLiteral("talk_history_room"));

    // The whole cell can be continued without its suggestion; a vanished item's room cannot.
    p->select(RevTalkStore::cellSid(p1) + "#-1");
    [&] { QTRY_VERIFY_WITH_TIMEOUT(p->messages().size() == 1, kHistWait); }();
    EXPECT_TRUE(p->continueButton()->isEnabled());
    p->select(QStringLiteral("gone#2"));
    [&] { QTRY_VERIFY_WITH_TIMEOUT(p->messages().size() == 2, kHistWait); }();
    EXPECT_FALSE(p->continueButton()->isEnabled());
    EXPECT_FALSE(shownLabel(p->transcript(), QStringLiteral("talkUpdate"))) << "an update that is no object";
}

TEST_F(TalkHistory, EachLoadShowsTheMessagesOfTheRoomShownEvenOneTappedWhileTheRoomsAreRead) {
    threeRooms();
    TalkHistPanel* p = panel(cells());
    // Reduces the messages on show to the set of rooms they come from. A mixture of two rooms
    // gives two entries and an empty transcript gives none, so comparing with a set of one key
    // rules out both.
    const auto sids = [p] {
        QSet<QString> out;
        for (const RevTalkRow& m : p->messages())
            out << m.sid + u'#' + QString::number(m.idx);
        return out;
    };
    // The first room, with its messages, once the panel has loaded.
    ASSERT_EQ(p->rooms().size(), 3);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(sids() == QSet<QString>{keys(p)[0]}, kHistWait); }();
    struct Case {
        const char* what;
        QString before; // the room shown when the load starts
        QString tapped; // a room tapped while the rooms are read, or none
    };
    const Case cases[] = {
        {"a reload keeps the room shown", QStringLiteral("gone#2"), QString()},
        {"a room tapped during the read", QStringLiteral("s1#0"), QStringLiteral("gone#2")},
        {"the room shown before the tap", QStringLiteral("gone#2"), QStringLiteral("s1#0")},
    };
    // Each case selects its own starting room and waits for its messages, so it does not depend on
    // where the case before it ended.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p->select(c.before);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(sids() == QSet<QString>{c.before}, kHistWait); }();
        // A QCoro task starts running at once and comes back at its first suspension. The tap
        // below therefore falls between the start of the read and its end, and the finished load
        // must not put the earlier room back.
        QCoro::Task<> loading = p->_load();
        if (!c.tapped.isEmpty()) p->select(c.tapped);
        awaitTask(std::move(loading), kHistWait);
        const QString shown = c.tapped.isEmpty() ? c.before : c.tapped;
        EXPECT_EQ(p->selected(), shown);
        // The tapped room's own read may still be under way; what must never stay is another room's.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(sids() == QSet<QString>{shown}, kHistWait); }();
    }
}

TEST_F(TalkHistory, SearchIsLiteralAndReachesTheItemTexts) {
    threeRooms();
    TalkHistPanel* p = panel(cells());
    struct Case {
        const char* text;
        QStringList rooms;
    };
    // As an SQL LIKE pattern "_" would match any character and "%" any text, so both would find
    // all three rooms. Taken literally, the first finds only "사랑_원인" and the second nothing. The
    // fourth text is a single backslash, and the empty text ends the search.
    const Case cases[] = {
        {"원인", {"gone#2"}},   // only in the item texts
        {"_", {"gone#2"}},      // an underscore, not any character
        {"%", {}},              // nothing holds a percent sign
        {"\\", {}},
        {"광명인가", {"s1#0"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        searchFor(p, QString::fromUtf8(c.text));
        if (QString::fromUtf8(c.text).isEmpty()) {
            EXPECT_EQ(p->rooms().size(), 3);
        } else {
            EXPECT_EQ(keys(p), c.rooms) << c.text;
        }
    }
    // A found room shows its whole talk, not only the matching messages.
    searchFor(p, QStringLiteral("광명인가"));
    [&] { QTRY_VERIFY_WITH_TIMEOUT(p->messages().size() == 3, kHistWait); }();
}

TEST_F(TalkHistory, ALargeBookIsReadInRunsOf500Ids) {
    threeRooms();
    QList<JudgeCell> many = cells();
    // With the three cells this makes 1200 ids, read as 500 + 500 + 200, hence three statements.
    const QList<qint64> ids = addMany(book.id, 1197);
    for (qsizetype i = 0; i < ids.size(); ++i)
        many.append({ids[i], QString::number(i + 4), QStringLiteral("m%1").arg(i)});
    // The last id is at position 1199, in the third run, and ids[600] is at position 603, in the
    // second. The later one is stored first, so the expected order must come from the book and
    // hold across the runs.
    talk(QStringLiteral("late"), 0, ids.last(), QStringLiteral("user"), QStringLiteral("끝 문단"));
    talk(QStringLiteral("mid"), 0, ids[600], QStringLiteral("user"), QStringLiteral("가운데"));
    TalkHistPanel* p = panel(many);
    EXPECT_EQ(p->statements(), 3);
    ASSERT_EQ(p->rooms().size(), 5);
    EXPECT_EQ(keys(p).mid(2), QStringList({QStringLiteral("gone#2"), QStringLiteral("mid#0"), QStringLiteral("late#0")}));
}

TEST_F(TalkHistory, StoredOddRowsAreReadAndAFailedLoadSaysWhyUntilEnterTriesAgain) {
    // NULLs, a time that does not parse and a 1 MB answer.
    db->sql().exec(QStringLiteral("INSERT INTO rev_talk (sid, idx, pid, cell, type, item_old, item_new, role, content, at, usd) "
                                  "VALUES ('odd', 1, ?, NULL, NULL, NULL, NULL, 'assistant', ?, 'yesterday', NULL)"),
                   {p3, QString(1024 * 1024, QLatin1Char('x'))});
    TalkHistPanel* p = panel(cells());
    ASSERT_EQ(p->rooms().size(), 1);
    EXPECT_EQ(p->rooms().first().cell, QString());
    EXPECT_EQ(p->rooms().first().n, 1);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(p->messages().size() == 1, kHistWait); }();
    // Neither a readable time nor an engine is stored, so the line about the message stays empty.
    EXPECT_EQ(shownLabel(p->transcript(), QStringLiteral("talkMeta"))->text(), QString());

    // The rows are kept under another name while a table without the needed columns takes their
    // place, which makes the read fail with an SQL error. The loaded signal must come after a
    // failure too, or searchFor would time out.
    db->sql().exec(QStringLiteral("ALTER TABLE rev_talk RENAME TO rev_talk_kept"));
    db->sql().exec(QStringLiteral("CREATE TABLE rev_talk (id INTEGER PRIMARY KEY, sid TEXT NOT NULL)"));
    searchFor(p, QString());
    EXPECT_FALSE(p->loading());
    EXPECT_TRUE(p->rooms().isEmpty());
    EXPECT_TRUE(p->placeholder().startsWith(QStringLiteral("대화 기록을 읽지 못했습니다: "))) << p->placeholder().toStdString();
    shot(p, QStringLiteral("talk_history_failed"));

    // The substitute has to go first, because its name must be free for the rename. Pressing Enter
    // again then has to bring the room back and clear the error text.
    db->sql().exec(QStringLiteral("DROP TABLE rev_talk"));
    db->sql().exec(QStringLiteral("ALTER TABLE rev_talk_kept RENAME TO rev_talk"));
    searchFor(p, QString());
    EXPECT_EQ(p->rooms().size(), 1);
    EXPECT_EQ(p->placeholder(), QString());
}

TEST_F(TalkHistory, ATappedRoomIsSelectedAndALongRoomMakesOnlyTheMessagesInView) {
    threeRooms();
    for (int i = 0; i < 300; ++i)
        talk(QStringLiteral("long"), 0, p3, i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
             QStringLiteral("말 %1\n\n둘째 단락").arg(i), 0.001);
    TalkHistPanel* p = panel(cells());
    // p3 is the last cell, so its room is the last row.
    ASSERT_EQ(keys(p).last(), QStringLiteral("long#0"));
    const int last = int(p->rooms().size()) - 1;
    ParagraphListView* rooms = p->roomList();
    // Rows out of view have no widget, so the tile can be fetched only after scrolling to it.
    rooms->scrollToRow(last, 1);
    QWidget* tile = rooms->cellWidget(last);
    ASSERT_TRUE(tile);
    // Beside the link, not on it: the room is selected, no jump is made.
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() - 4, tile->height() - 6));
    EXPECT_EQ(p->selected(), QStringLiteral("long#0"));
    [&] { QTRY_VERIFY_WITH_TIMEOUT(p->messages().size() == 300, kHistWait); }();
    EXPECT_TRUE(jumps.isEmpty());
    EXPECT_TRUE(rooms->cellWidget(last)->autoFillBackground()) << "the selected room has its ground";

    ParagraphListView* list = p->messageList();
    QApplication::processEvents();
    // Above zero first, since an empty list would also pass the upper limit.
    EXPECT_GT(list->liveCellCount(), 0);
    EXPECT_LT(list->liveCellCount(), 40) << "only the messages in view have widgets";
    // Again on each turn: rows measured on the way may still move the end.
    QWidget* end = nullptr;
    // The comma expression scrolls and fetches the widget on each try, and the comparison with
    // null decides whether to go on.
    [&] { QTRY_VERIFY_WITH_TIMEOUT((list->scrollToRow(299, 1), end = list->cellWidget(299)) != nullptr, kHistWait); }();
    ASSERT_TRUE(end);
    // Row 299 is odd and so an assistant message, which is drawn by the markdown widget.
    auto* text = end->findChild<RevTalkMarkdown*>();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("말 299")));
    EXPECT_LT(list->liveCellCount(), 40);
}

TEST_F(TalkHistory, TheGroundFollowsTheChosenRoomAndLeavesTheRoomBefore) {
    threeRooms();
    TalkHistPanel* p = panel(cells());
    ASSERT_EQ(p->rooms().size(), 3);
    ParagraphListView* rooms = p->roomList();
    const QColor ground(0xF3, 0xE5, 0xF5);
    // As drawn: a corner of the tile's margin, where only its ground shows.
    const auto grounded = [rooms, ground](int row) {
        // A row without a widget counts as having no ground.
        QWidget* tile = rooms->cellWidget(row);
        return tile && rooms->viewport()->grab(tile->geometry()).toImage().pixelColor(3, 3) == ground;
    };
    // Selection moves up and down the list and comes back to row 0, so a tile that has lost its
    // ground must also be able to get it again.
    for (const int chosen : {2, 0, 1, 0}) {
        SCOPED_TRACE(chosen);
        p->select(p->rooms().at(chosen).key());
        // The three rooms have different sids, so the sid of the first message is enough to tell
        // that the chosen room has been read.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!p->messages().isEmpty() && p->messages().first().sid == p->rooms().at(chosen).sid, kHistWait); }();
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(grounded(row), row == chosen) << "row " << row;
    }
}

TEST_F(TalkHistory, AJumpFromASheetClosesItFirst) {
    threeRooms();
    QWidget window;
    window.resize(1200, 800);
    auto* screen = new QWidget(&window);
    screen->resize(1200, 800);
    window.show();
    // The task is held while the sheet is open and awaited after the click.
    QCoro::Task<> sheet =
        showTalkHistoryPanel(screen, cells(), nullptr, [this](const QString& uid) { jumps << uid; }, QStringLiteral("창세기"));
    TalkHistPanel* p = nullptr;
    // The panel may not exist yet on the first tries, so the search for it is part of the
    // condition.
    [&] { QTRY_VERIFY_WITH_TIMEOUT((p = window.findChild<TalkHistPanel*>()) && !p->loading(), kHistWait); }();
    shot(&window, QStringLiteral("talk_history_sheet"));
    QPushButton* link = p->roomList()->findChild<QPushButton*>(QStringLiteral("talkRoomCell"));
    ASSERT_TRUE(link);
    link->click();
    // The click alone must bring the task to its end; a sheet that stayed open would use up the
    // waiting time. The single jump is checked after that.
    awaitTask(std::move(sheet), kHistWait);
    ASSERT_EQ(jumps.size(), 1);
    // The first link found may belong to a room of p1 or of p2, so either uid will do.
    EXPECT_TRUE(jumps.first() == u"u1" || jumps.first() == u"u2");
}

} // namespace
} // namespace zelvora::test

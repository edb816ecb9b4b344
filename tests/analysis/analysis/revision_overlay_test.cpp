/*
 * Runs decisions on analysis suggestions against the fixture's database and checks what each one
 * leaves behind: the row's status, the translation, its history, the kept older versions and the
 * undo record. Rows are added straight to the table, so the tests call reload() before they ask
 * the overlay for them. Accepting, rejecting, undoing and reopening are asynchronous tasks,
 * awaited before their results are read, except where two are started together on purpose. The
 * last tests cover the text helpers, which need no rows in the table.
 */
#include "analysis_fixture.h"

#include "services/analysis/rev_versions.h"
#include "services/analysis/revision_overlay.h"
#include "services/analysis/var_analysis_store.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "util/json_text.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;
using Overlay = AnalysisFixture;

// The part of a note that holds the analysis: a newline, the ⟦R⟧ marker and a JSON array of items.
// What stands before the marker is the summary, so tests put their own summary in front of this
// constant.
const QString kRevisionOverlayItems = QStringLiteral("\n\u27E6R\u27E7[{\"type\":3,\"old\":\"빛\",\"new\":\"광명\",\"reason\":\"용어\",\"en\":\"light\"}]");

// Finds a row by sid among those the overlay has loaded for the paragraph and returns a copy,
// which stays valid across a later reload. A missing row is reported as a failure and an empty row
// is returned, so the calling test goes on.
RevRow rowOf(qint64 pid, const QString& sid) {
    for (const RevRow& r : revisionOverlay().byPara().value(pid))
        if (r.sid == sid) return r;
    ADD_FAILURE() << "no row " << sid.toStdString();
    return {};
}

void reload() {
    awaitTask(revisionOverlay().reload(), 10000);
}

// Covers both the order of the rows and the choice of the one to show. An open row wins; without
// one it is the newest accepted row, and without that the row decided last.
TEST_F(Overlay, RowsAreGroupedOpenFirstThenNewestDecision) {
    addRow(p1, QStringLiteral("a1"), QStringLiteral("accepted"), QStringLiteral("가"), QStringLiteral("2025-01-01"));
    addRow(p1, QStringLiteral("a2"), QStringLiteral("accepted"), QStringLiteral("나"), QStringLiteral("2025-01-02"));
    addRow(p1, QStringLiteral("o1"), QStringLiteral("open"), QStringLiteral("다"), QStringLiteral("2025-01-03"));
    // The decision times run a1 in February, a2 in March, so a2 must come before a1 although it
    // was created later.
    db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET decided_at = '2025-02-01' WHERE sid = 'a1'"));
    db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET decided_at = '2025-03-01' WHERE sid = 'a2'"));
    addRow(p2, QStringLiteral("r1"), QStringLiteral("rejected"), QStringLiteral("라"), QStringLiteral("2025-01-01"));
    addRow(p2, QStringLiteral("k1"), QStringLiteral("kept"), QStringLiteral("마"), QStringLiteral("2025-01-02"));
    db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET decided_at = '2025-04-01' WHERE sid = 'k1'"));
    addRow(p2, QStringLiteral("n1"), QStringLiteral("open"), QStringLiteral("바"), QStringLiteral("2025-01-05"));
    // A plain suggestion without analysis items is not an analysis suggestion.
    addRow(p3, QStringLiteral("plain"), QStringLiteral("open"), QStringLiteral("사"), QStringLiteral("2025-01-01"), QStringLiteral("메모"));
    reload();

    QStringList order;
    for (const RevRow& r : revisionOverlay().byPara().value(p1))
        order << r.sid;
    // o1 was created last of the three but leads because it is open.
    EXPECT_EQ(order, QStringList({QStringLiteral("o1"), QStringLiteral("a2"), QStringLiteral("a1")}));
    EXPECT_EQ(revisionOverlay().openOf(p1)->sid, QStringLiteral("o1"));
    EXPECT_EQ(revisionOverlay().shownOf(p1)->sid, QStringLiteral("o1"));
    EXPECT_EQ(revisionOverlay().openOf(p2)->sid, QStringLiteral("n1"));
    EXPECT_FALSE(revisionOverlay().shownOf(p3));

    // With no further arguments this rejects o1. The next statement closes n1 by SQL, so that
    // neither paragraph has an open row left.
    awaitTask(revDecide(rowOf(p1, QStringLiteral("o1")), p1));
    db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET status = 'rejected' WHERE sid = 'n1'"));
    reload();
    // The fresh rejection of o1 does not hide the accepted text: a2 is the newest accepted row.
    EXPECT_EQ(revisionOverlay().shownOf(p1)->sid, QStringLiteral("a2"));
    // All rejected or kept: the one decided last.
    EXPECT_EQ(revisionOverlay().shownOf(p2)->sid, QStringLiteral("k1"));
    // The undo record made by the decision outlives the reload.
    EXPECT_TRUE(revisionOverlay().canUndo(p1));
}

// Loads 1300 rows, half on each paragraph, and compares the overlay's order with a sort written
// out in the test itself.
TEST_F(Overlay, ManyRowsOfAParagraphKeepTheShownOrderAcrossDecodingBatches) {
    // More rows than one decoding batch holds, written out of time order, with ties in the
    // decision time that the creation time settles, and bad items that leave the row readable.
    db->sql().transaction([&] {
        for (int i = 0; i < 1300; ++i) {
            // 7919 and 1300 share no factor, so t takes each value from 0 to 1299 exactly once but
            // in scattered order: 0, 119, 238 and so on.
            const int t = (i * 7919) % 1300;
            const QString status = t % 3 == 0 ? QStringLiteral("open") : QStringLiteral("accepted");
            // Every fifth value of t gets JSON that breaks off, which must cost the row its items
            // but not its summary.
            const QString note = t % 5 == 0 ? QStringLiteral("요약\n\u27E6R\u27E7[{\"old\":") : QStringLiteral("요약\n\u27E6R\u27E7[{\"type\":3}]");
            // Odd t goes to p1 and even t to p2, 650 rows each. The padding to four digits makes
            // text order equal number order, which the comparisons of sid and time rely on.
            addRow(t % 2 ? p1 : p2, QStringLiteral("s%1").arg(t, 4, 10, QChar(u'0')), status, QStringLiteral("글"),
                   QStringLiteral("2025-01-01T%1").arg(t, 4, 10, QChar(u'0')), note);
            // t / 100 gives many rows the same decision time. s0101 and s0103, both accepted on
            // p1, share 2025-02-01 and are ordered by creation, s0101 first.
            if (status != u"open")
                db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET decided_at = ? WHERE sid = ?"),
                               {QStringLiteral("2025-02-%1").arg(t / 100, 2, 10, QChar(u'0')), QStringLiteral("s%1").arg(t, 4, 10, QChar(u'0'))});
        }
    });
    reload();
    for (const qint64 pid : {p1, p2}) {
        const QList<RevRow>& got = revisionOverlay().byPara().value(pid);
        ASSERT_EQ(got.size(), 650);
        QList<RevRow> want = got;
        // Open rows come first, oldest first; the others go by newest decision and then by oldest
        // creation. Creation times are unique here, so there are no ties that std::sort could
        // order either way.
        std::sort(want.begin(), want.end(), [](const RevRow& a, const RevRow& b) {
            if (a.open() != b.open()) return a.open();
            if (a.open()) return a.createdAt < b.createdAt;
            if (a.decidedAt != b.decidedAt) return a.decidedAt > b.decidedAt;
            return a.createdAt < b.createdAt;
        });
        QStringList gotIds;
        QStringList wantIds;
        for (qsizetype i = 0; i < got.size(); ++i) {
            gotIds << got[i].sid;
            wantIds << want[i].sid;
            // The number behind the "s" gives t back, "s0119" being 119, and with it whether the
            // row's JSON was broken.
            const int t = got[i].sid.mid(1).toInt();
            EXPECT_EQ(got[i].items.size(), t % 5 == 0 ? 0 : 1) << got[i].sid.toStdString();
            EXPECT_EQ(got[i].note, QStringLiteral("요약"));
        }
        EXPECT_EQ(gotIds, wantIds);
        EXPECT_TRUE(got.first().open());
        EXPECT_FALSE(got.last().open());
    }
}

// Takes one suggestion through accept and undo. Accepting sets the own translation, marks the row
// accepted, adds a history entry and stores the items as the variant analysis of that entry.
TEST_F(Overlay, AcceptWritesTheTranslationHistoryAndVariantAnalysisAndUndoRestoresIt) {
    addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("광명이 비친다."), QStringLiteral("2025-01-01"),
           QStringLiteral("요약 [EI] ·") + kRevisionOverlayItems);
    reload();
    // The text is read before the accept and handed in with it, and the undo below must bring it
    // back.
    const QString before = revCurrentIn(*db, p1);
    EXPECT_EQ(before, QStringLiteral("빛이 비친다."));
    awaitTask(revAccept(p1, rowOf(p1, QStringLiteral("s1")), before));
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p1), QStringLiteral("광명이 비친다."));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("accepted"));
    const QVariantMap history = db->sql().queryOne(QStringLiteral("SELECT * FROM paragraph_histories ORDER BY id DESC LIMIT 1")).value();
    // The history note names the decision and the sid. The summary is cut to its words: the "[EI]
    // ·" at its end does not come along.
    EXPECT_EQ(history.value(QStringLiteral("note")).toString(), QStringLiteral("상세 분석 수락 s1 qrv-intelligence · 요약"));
    const qint64 hid = history.value(QStringLiteral("id")).toLongLong();
    const ParagraphHistory h = db->getHistoryById(hid).value();
    // The record is found by the id of the history row and checked against that row's content, so
    // both must come from the same entry.
    const QList<VarItem> items = varAnalysisItemsFor(h, varAnalysisRecordOf(hid));
    ASSERT_EQ(items.size(), 1);
    // Type 3 of the item becomes the box ③.
    EXPECT_EQ(items[0].value(QStringLiteral("box")), QStringLiteral("③"));
    // section() drops everything up to the first "]". What remains is the reason, followed by the
    // "en" text of the item as 원문.
    EXPECT_EQ(items[0].value(QStringLiteral("reason")).section(u']', 1), QStringLiteral(" 용어 · 원문: light"));

    reload();
    EXPECT_TRUE(revisionOverlay().canUndo(p1));
    EXPECT_TRUE(awaitTask(revUndoCell(p1)));
    EXPECT_EQ(revCurrentIn(*db, p1), QStringLiteral("빛이 비친다."));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("open"));
    // The undo clears the decision time as well, so the row sorts and shows as an open one again.
    EXPECT_EQ(col(QStringLiteral("s1"), "decided_at"), QString());
    EXPECT_FALSE(revisionOverlay().canUndo(p1));
    // An undo record serves once; the second call finds none and reports false.
    EXPECT_FALSE(awaitTask(revUndoCell(p1)));
}

// The last argument of revAccept is the user's edited text. When it differs from the proposal, the
// proposal is saved as a kept row and the suggestion takes the edited text.
TEST_F(Overlay, AnEditedAcceptKeepsTheProposalUnlessTheEditIsTheSame) {
    addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("제안 "), QStringLiteral("2025-01-01"));
    reload();
    // " 제안" and "제안 " differ just in outer spaces, which does not count as an edit: no kept row is
    // made and the stored text keeps its own trailing space. The note is still marked 수정 수락.
    awaitTask(revAccept(p1, rowOf(p1, QStringLiteral("s1")), QStringLiteral("옛"), QStringLiteral(" 제안")));
    EXPECT_EQ(rows(QStringLiteral("status = 'kept'")), 0);
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("제안 "));
    EXPECT_TRUE(col(QStringLiteral("s1"), "note").startsWith(QStringLiteral("요약 · 수정 수락")));

    addRow(p2, QStringLiteral("s2"), QStringLiteral("open"), QStringLiteral("원안"), QStringLiteral("2025-01-01"));
    reload();
    awaitTask(revAccept(p2, rowOf(p2, QStringLiteral("s2")), QStringLiteral("옛"), QStringLiteral("고친 안")));
    // The original wording survives in its own row, whose note says that it was the proposal
    // before an edited accept.
    EXPECT_EQ(rows(QStringLiteral("status = 'kept' AND text = '원안' AND note LIKE '%이전 판(고쳐서 수락 전 제안)%'")), 1);
    EXPECT_EQ(col(QStringLiteral("s2"), "text"), QStringLiteral("고친 안"));
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(p2), QStringLiteral("고친 안"));
}

// Undo records of all paragraphs share one preference, so two decisions that each read, change and
// write it could lose one of the records.
TEST_F(Overlay, RejectThenUndoLeavesTheTranslationAndDecisionsStartedTogetherKeepEveryRecord) {
    addRow(p1, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("가"), QStringLiteral("2025-01-01"));
    addRow(p2, QStringLiteral("s2"), QStringLiteral("open"), QStringLiteral("나"), QStringLiteral("2025-01-01"));
    reload();
    const RevRow r1 = rowOf(p1, QStringLiteral("s1"));
    const RevRow r2 = rowOf(p2, QStringLiteral("s2"));
    // A QCoro task starts running when it is created, so both decisions are under way before the
    // first is awaited.
    auto first = revDecide(r1, p1);
    auto second = revAccept(p2, r2, QStringLiteral("사랑이 원인이다."));
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    // The preference is a JSON object keyed by the paragraph id as text.
    const Json undo = JsonText::parse(Preferences::instance().getString(RevisionOverlay::kUndoPref).value());
    EXPECT_TRUE(undo.contains(std::to_string(p1)));
    EXPECT_TRUE(undo.contains(std::to_string(p2)));

    EXPECT_TRUE(awaitTask(revUndoCell(p1)));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("open"));
    // Rejecting never touched the translation, so undoing it reopens the row and leaves the text
    // as it was.
    EXPECT_EQ(revCurrentIn(*db, p1), QStringLiteral("빛이 비친다."));
    // A record that is not an object is no undo.
    Preferences::instance().setString(RevisionOverlay::kUndoPref, QStringLiteral("{\"%1\": 5}").arg(p2));
    EXPECT_FALSE(awaitTask(revUndoCell(p2)));
    // Here the whole preference is an array, with no object to look a paragraph up in; this too
    // must read as no undo.
    Preferences::instance().setString(RevisionOverlay::kUndoPref, QStringLiteral("[1]"));
    EXPECT_FALSE(awaitTask(revUndoCell(p2)));
}

// Reopening reuses the accepted row under its own sid and first saves the accepted version as a
// kept row.
TEST_F(Overlay, ReopeningKeepsTheAcceptedRowAndOpensItWithTheNewText) {
    addRow(p1, QStringLiteral("s1"), QStringLiteral("accepted"), QStringLiteral("수락본"), QStringLiteral("2025-01-01"),
           QStringLiteral("요약") + kRevisionOverlayItems);
    // Gives the row a decision that must move to the kept copy and vanish from the reopened row.
    db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET decided_at = '2025-02-01', decided_by = 'me' WHERE sid = 's1'"));
    const Json added = Json::array({{{"type", 7}, {"old", "a"}, {"new", "b"}}});
    const std::optional<QString> sid =
        awaitTask(revReopenLatest(p1, added, QStringLiteral("바탕"), QStringLiteral("새 글"), QStringLiteral("분석 토론 반영")));
    EXPECT_EQ(sid, QStringLiteral("s1"));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("open"));
    EXPECT_EQ(col(QStringLiteral("s1"), "decided_by"), QString());
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("새 글"));
    // The label is joined to the summary, and the item of type 3 still comes first, so the added
    // item of type 7 does not replace it.
    EXPECT_TRUE(col(QStringLiteral("s1"), "note").startsWith(QStringLiteral("요약 · 분석 토론 반영\n\u27E6R\u27E7[{\"type\":3")));
    const QVariantMap kept = db->sql().queryOne(QStringLiteral("SELECT * FROM kqz_suggestions WHERE status = 'kept'")).value();
    // The copy's sid is the original sid, a "v" and more characters, which is how a kept version
    // is later matched to its row.
    EXPECT_TRUE(kept.value(QStringLiteral("sid")).toString().startsWith(QStringLiteral("s1v")));
    EXPECT_EQ(kept.value(QStringLiteral("text")).toString(), QStringLiteral("수락본"));
    EXPECT_EQ(kept.value(QStringLiteral("decided_at")).toString(), QStringLiteral("2025-02-01"));
    EXPECT_TRUE(kept.value(QStringLiteral("note")).toString().startsWith(QStringLiteral("요약 · 이전 판(수락본 · 분석 토론 반영 전)")));

    // Nothing accepted: nothing reopened, nothing kept.
    EXPECT_FALSE(awaitTask(revReopenLatest(p2, Json::array(), QString(), QStringLiteral("x"), QStringLiteral("L"))));
    // The one kept row is still that of p1.
    EXPECT_EQ(rows(QStringLiteral("status = 'kept'")), 1);
    // Only spaces as the own translation: the Korean text is current.
    ParagraphExtrasService::instance().setUserNote(p3, QStringLiteral("   "));
    EXPECT_EQ(awaitTask(revCurrentOf(p3)), QStringLiteral("공정하라."));
}

// Each step compares a kept version with the next newer text, the newest one with the current row.
// A change is a pair of removed and added words.
TEST_F(Overlay, EditStepsComeFromTheKeptVersionsNewestFirst) {
    // Makes a kept row as an edit or a reopening leaves it, with the label inside 이전 판(...) in the
    // note.
    const auto kept = [](const QString& sid, const QString& text, const QString& label) {
        RevRow r;
        r.sid = sid;
        r.text = text;
        r.status = QStringLiteral("kept");
        r.note = QStringLiteral("요약 · 이전 판(") + label + u')';
        return r;
    };
    RevRow current;
    current.sid = QStringLiteral("s1");
    current.text = QStringLiteral("the blue bus");
    const QList<RevRow> rows{current, kept(QStringLiteral("s1v2000000"), QStringLiteral("one three the blue bus"),
                                           QStringLiteral("수락본 · 분석 토론 반영 전")),
                             kept(QStringLiteral("s1v1000000"), QStringLiteral("one two three the blue bus"),
                                  QStringLiteral("고쳐서 수락 전 제안")),
                             kept(QStringLiteral("other"), QStringLiteral("x"), QStringLiteral("y"))};
    const QList<RevEditStep> steps = revEditStepsOf(rows);
    // Four rows give two steps: the current row is the end point, and "other" is left out because
    // its sid does not start with "s1v".
    ASSERT_EQ(steps.size(), 2);
    // The label loses "수락본 · " in front and " 전" at the end. The label of the older step, with 전
    // in its middle, stays whole.
    EXPECT_EQ(steps[0].label, QStringLiteral("분석 토론 반영"));
    // The digits after the "v" are microseconds since the epoch: 2000000 is 2000 ms.
    EXPECT_EQ(steps[0].time, QDateTime::fromMSecsSinceEpoch(2000).toLocalTime());
    EXPECT_EQ(steps[0].changes, (QList<std::pair<QString, QString>>{{QStringLiteral("one three"), QString()}}));
    EXPECT_EQ(steps[1].label, QStringLiteral("고쳐서 수락 전 제안"));
    // "one two three" became "one three" in the next newer version, so "two" was removed and
    // nothing added.
    EXPECT_EQ(steps[1].changes, (QList<std::pair<QString, QString>>{{QStringLiteral("two"), QString()}}));

    RevRow car = current;
    car.text = QStringLiteral("the blue bus");
    const QList<RevEditStep> one = revEditStepsOf({car, kept(QStringLiteral("s1v5"), QStringLiteral("the red car"), QString())});
    ASSERT_EQ(one.size(), 1);
    // Neighbouring changed words form one pair, not red to blue and car to bus apart, while the
    // unchanged "the" stays out.
    EXPECT_EQ(one[0].changes, (QList<std::pair<QString, QString>>{{QStringLiteral("red car"), QStringLiteral("blue bus")}}));
    EXPECT_TRUE(revEditStepsOf({current}).isEmpty());
}

TEST_F(Overlay, BaseChangesAndRationaleTexts) {
    // Runs of spaces and outer spaces do not count as a change of the base text.
    EXPECT_FALSE(revBaseChanged(QStringLiteral("빛이  비친다. "), QStringLiteral("빛이 비친다.")));
    EXPECT_TRUE(revBaseChanged(QStringLiteral("빛이"), QStringLiteral("빛은")));
    // A blank base gives nothing to compare with, so it never reports a change.
    EXPECT_FALSE(revBaseChanged(QStringLiteral("  "), QStringLiteral("무엇이든")));
    // An unknown type is no error. With no reason given either, nothing follows the bracketed tag.
    EXPECT_TRUE(_ratReason(Json{{"type", 99}}).endsWith(QStringLiteral("] ")));
    // The blank rule is passed over and the article is named instead; deviates adds the closing
    // warning.
    EXPECT_EQ(_ratReason(Json{{"type", 1}, {"reason", "r"}, {"rule", " "}, {"article", "7조"}, {"deviates", true}})
                  .section(u']', 1),
              QStringLiteral(" r · 규정: 7조 · ⚠ 번역가 판단"));
}

} // namespace
} // namespace zelvora::test

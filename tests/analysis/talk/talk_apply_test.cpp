/*
 * Checks how an agreed answer in an analysis talk turns into a stored proposal. Splitting the
 * answer, narrowing the change to whole words and deriving the items are tested as plain
 * functions; applying runs against the database of AnalysisFixture. There RevTalkApply::_apply
 * takes a room, the id of the answer row and an update, and either edits an open suggestion,
 * reopens an accepted one, creates a new one, or returns a warning and writes nothing. Successful
 * changes add a line to a JSONL backup file, which the tests read back to see what was done and to
 * learn the sid of a new suggestion.
 */
#include "analysis/analysis/analysis_fixture.h"

#include "services/analysis/paragraph_suggestion_store.h"
#include "services/analysis/rev_talk_apply.h"
#include "services/analysis/rev_talk_store.h"
#include "services/packages/book_opkg_service.h"
#include "support/await_task.h"
#include "util/json_text.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using json = nlohmann::ordered_json;

// A suggestion's note is a readable summary, a line break and a marker, followed by the items as
// JSON. revSplitNote separates the two again, so the marker must match exactly.
const QString kItemsPrefix = QStringLiteral("요약\n\u27E6R\u27E7");

class TalkApply : public AnalysisFixture {
  protected:
    void SetUp() override {
        AnalysisFixture::SetUp();
        // The backup is only ever appended to, and tests count its lines, so each one has to begin
        // without the file.
        QFile::remove(backupPath());
        ParagraphSuggestionStore::setForeignOwnerLookup({});
    }
    void TearDown() override {
        // The lookup is static and would otherwise stay in force for tests that run after this
        // one.
        ParagraphSuggestionStore::setForeignOwnerLookup({});
        AnalysisFixture::TearDown();
    }
    static QString backupPath() { return revDataDir() + QStringLiteral("/revision_refix_backup.jsonl"); }
    QList<json> backupLines() {
        QList<json> out;
        QFile file(backupPath());
        // A missing file reads as no lines, which is how a test shows that nothing was backed up.
        if (!file.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty()) out << json::parse(line.toStdString());
        return out;
    }
    // A room about one item carries its own copy of that item. itemNew is the wording that gets
    // searched for in the text, so a test can make it differ from what the suggestion holds.
    RevTalkRoom itemRoom(qint64 pid, const QString& sid, int idx, const json& item) {
        RevTalkRoom room;
        room.kind = RevTalkRoom::Kind::desk;
        room.sid = sid;
        room.idx = idx;
        room.pid = pid;
        room.item = item;
        room.itemNew = JsonText::field(item, "new");
        return room;
    }
    // An index of -1 with an empty item stands for the whole paragraph, and the sid is then
    // derived from the paragraph instead of naming a suggestion.
    RevTalkRoom wholeRoom(qint64 pid) { return itemRoom(pid, RevTalkStore::cellSid(pid), -1, json::object()); }
    // An answer row of the room, so that marking it applied can be seen.
    qint64 answerRow(const RevTalkRoom& room) {
        RevTalkMessage m{QStringLiteral("assistant"), QStringLiteral("answer"), QStringLiteral("2024-01-01T00:00:00.000000"),
                         0, 0, false};
        // Fills in the id of the message, which is returned so that a test can look up the row's
        // applied flag afterwards.
        RevTalkStore::_dbAdd(room, m, QString());
        return m.id;
    }
    RevApplyResult apply(const RevTalkRoom& room, qint64 message, const json& update) {
        return awaitTask(RevTalkApply::_apply(room, message, update));
    }
    json itemsOf(const QString& sid) { return revSplitNote(col(sid, "note")).second; }
    // An ordered_json object compares its keys in sequence, so this order is part of what the
    // comparisons check. Items written by a talk carry an extra "talk" key at the end.
    static json item(int type, const char* o, const char* n, const char* reason = "r0") {
        return json{{"type", type}, {"old", o}, {"new", n}, {"reason", reason}};
    }
    static QString note(const json& items) { return kItemsPrefix + JsonText::dump(items); }
};

TEST(TalkSplit, UpdateBlocksAreFoundOnlyInTheirTwoForms) {
    struct Case {
        const char* name;
        QString answer;
        bool update;
        QString visible;
    };
    // The same valid block is placed in different surroundings, so the form around it decides
    // whether it counts as an update.
    const QString block = QStringLiteral("{\"update\": {\"new\": \"까닭\", \"reason\": \"r\"}}");
    const QList<Case> cases{
        {"json fence", QStringLiteral("고칩니다.\n```json\n") + block + QStringLiteral("\n```\n"), true, QStringLiteral("고칩니다.")},
        {"bare fence", QStringLiteral("고칩니다.\n```\n") + block + QStringLiteral("\n```"), true, QStringLiteral("고칩니다.")},
        {"bare object at the end", QStringLiteral("고칩니다. ") + block + QStringLiteral("\n\n"), true, QStringLiteral("고칩니다.")},
        {"text fence", QStringLiteral("고칩니다.\n```text\n") + block + QStringLiteral("\n```"), false, {}},
        {"bare object then text", QStringLiteral("고칩니다. ") + block + QStringLiteral(" 그럼요."), false, {}},
        {"malformed json in a fence", QStringLiteral("```json\n{\"update\": {\"new\": \"까닭\",}}\n```\n") + block, false, {}},
        {"only a reason", QStringLiteral("```json\n{\"update\": {\"reason\": \"r\"}}\n```"), false, {}},
        {"blank new and text", QStringLiteral("```json\n{\"update\": {\"new\": \"  \", \"text\": \"\"}}\n```"), false, {}},
        {"update of the wrong kind", QStringLiteral("```json\n{\"update\": [\"까닭\"]}\n```"), false, {}},
        {"two text blocks", QStringLiteral("```text\n하나\n```\n```text\n둘\n```"), false, {}},
        {"no block", QStringLiteral("  유지합니다.  "), false, QStringLiteral("유지합니다.")},
    };
    for (const Case& c : cases) {
        const RevTalkSplit split = RevTalkApply::_splitUpdate(c.answer);
        EXPECT_EQ(split.update.has_value(), c.update) << c.name;
        // An empty expected text means that the answer must come back whole, merely trimmed. A
        // block that is not accepted therefore stays visible to the reader instead of vanishing.
        EXPECT_EQ(split.visible, c.visible.isEmpty() ? c.answer.trimmed() : c.visible) << c.name;
    }
    const RevTalkSplit text = RevTalkApply::_splitUpdate(
        QStringLiteral("```json\n{\"update\": {\"text\": \"사랑은 까닭이다.\", \"reason\": \"r\"}}\n```"));
    ASSERT_TRUE(text.update);
    EXPECT_EQ(JsonText::field(*text.update, "text"), QStringLiteral("사랑은 까닭이다."));
    // The answer was nothing but the block, so no visible text remains once it is taken out.
    EXPECT_EQ(text.visible, QString());
}

TEST(TalkSplit, TheChangedStretchWidensToWholeWordsAtPlainSpaces) {
    struct Case {
        QString a, b, old, neu;
    };
    // Common beginnings and endings are cut first, then the rest grows to the nearest plain
    // spaces. 원인이다 and 까닭이다 differ in two letters but are returned as whole words. A pure
    // insertion would leave the old side empty, so "a b" to "a x b" takes in the next word and
    // gives "b" and "x b". Equal texts return themselves.
    const QList<Case> cases{
        {QStringLiteral("사랑이 원인이다"), QStringLiteral("사랑이 까닭이다"), QStringLiteral("원인이다"), QStringLiteral("까닭이다")},
        {QStringLiteral("a b"), QStringLiteral("a x b"), QStringLiteral("b"), QStringLiteral("x b")},
        {QStringLiteral("the cat sat"), QStringLiteral("the dog sat"), QStringLiteral("cat"), QStringLiteral("dog")},
        // A non-breaking space is no word boundary.
        {QStringLiteral("ab\u00A0cd ef"), QStringLiteral("ab\u00A0cx ef"), QStringLiteral("ab\u00A0cd"), QStringLiteral("ab\u00A0cx")},
        {QStringLiteral("같다"), QStringLiteral("같다"), QStringLiteral("같다"), QStringLiteral("같다")},
        {QString(), QStringLiteral("새 글"), QString(), QStringLiteral("새 글")},
    };
    for (const Case& c : cases) {
        const auto [o, n] = RevTalkApply::_span(c.a, c.b);
        EXPECT_EQ(o, c.old) << c.a.toStdString();
        EXPECT_EQ(n, c.neu) << c.a.toStdString();
    }
}

TEST(TalkSplit, TwentyChangesStayItemsAndTwentyOneBecomeOneCoveringItem) {
    const auto texts = [](int changes) {
        QStringList a, b;
        for (int i = 0; i < changes; ++i) {
            // An unchanged "keep" after each changed word holds the changes apart, so the number
            // of pairs equals the number of separate changes.
            a << QStringLiteral("w%1").arg(i) << QStringLiteral("keep");
            b << QStringLiteral("v%1").arg(i) << QStringLiteral("keep");
        }
        return std::pair{a.join(u' '), b.join(u' ')};
    };
    const auto [a20, b20] = texts(20);
    const json twenty = RevTalkApply::derivedItems(a20, b20, QStringLiteral("r"));
    ASSERT_EQ(twenty.size(), 20u);
    EXPECT_EQ(JsonText::field(twenty[19], "old"), QStringLiteral("w19"));
    EXPECT_EQ(JsonText::field(twenty[19], "new"), QStringLiteral("v19"));
    EXPECT_EQ(twenty[0]["type"], 7);
    EXPECT_EQ(twenty[0]["talk"], true);

    const auto [a21, b21] = texts(21);
    // One change above the limit, the single item runs from the first changed word to the last.
    // The final " keep" is the same in both texts and stays outside, hence the cut in the expected
    // strings.
    const json one = RevTalkApply::derivedItems(a21, b21, QStringLiteral("r"));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(JsonText::field(one[0], "old"), a21.left(a21.lastIndexOf(QStringLiteral(" keep"))));
    EXPECT_EQ(JsonText::field(one[0], "new"), b21.left(b21.lastIndexOf(QStringLiteral(" keep"))));

    // Changes apart only by white space make one item; white space alone makes none.
    const json joined = RevTalkApply::derivedItems(QStringLiteral("가 나 다"), QStringLiteral("가 너 더"), QString());
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(JsonText::field(joined[0], "old"), QStringLiteral("나 다"));
    EXPECT_TRUE(RevTalkApply::derivedItems(QStringLiteral("가 나"), QStringLiteral("가   나"), QString()).empty());
}

TEST_F(TalkApply, AnItemAgreementEditsTheOpenProposalOnceAndTheNextSearchesTheAgreedWording) {
    // 까닭 occurs twice in the text, which lets the test show that an edit replaces the first
    // occurrence and leaves the second as it is.
    addRow(p2, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("사랑이 까닭이다. 까닭이 있다."),
           QStringLiteral("2024-01-01T00:00:00Z"), note(json::array({item(1, "원인", "까닭"), item(5, "x", "y")})));
    RevTalkRoom room = itemRoom(p2, QStringLiteral("s1"), 0, item(1, "원인", "까닭"));
    const qint64 answer = answerRow(room);

    const RevApplyResult first = apply(room, answer, json{{"new", " 근원 "}, {"reason", "더 맞다"}});
    ASSERT_TRUE(first.applied) << first.note.content.toStdString();
    EXPECT_EQ(first.note.content, QStringLiteral("\u2713 대기 중인 상세 분석 제안에 반영했습니다 — 수락하면 최종본이 바뀝니다"));
    EXPECT_GT(first.note.id, 0);
    // The agreed wording arrives padded with spaces and is trimmed before it is stored, searched
    // for or returned.
    EXPECT_EQ(first.itemNew, QStringLiteral("근원"));
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("사랑이 근원이다. 까닭이 있다."));
    EXPECT_EQ(col(QStringLiteral("s1"), "status"), QStringLiteral("open"));
    const json items = itemsOf(QStringLiteral("s1"));
    ASSERT_EQ(items.size(), 2u);
    // The old wording remains the original 원인, not the replaced 까닭, so the item still describes
    // the change against the final text. The new reason gets a suffix and the talk flag is added.
    EXPECT_EQ(items[0], (json{{"type", 1}, {"old", "원인"}, {"new", "근원"}, {"reason", "더 맞다 (분석 토론 반영)"}, {"talk", true}}));
    EXPECT_EQ(items[1], item(5, "x", "y"));
    EXPECT_TRUE(col(QStringLiteral("s1"), "note").startsWith(QStringLiteral("요약\n\u27E6R\u27E7")));
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT applied FROM rev_talk WHERE id = ?"), {answer}).toInt(), 1);
    // The text as it was before the edit is kept as a separate row, with a sid made from the old
    // one and the status "kept".
    EXPECT_EQ(rows(QStringLiteral("status = 'kept' AND sid LIKE 's1v%' AND text = '사랑이 까닭이다. 까닭이 있다.'")), 1);

    const QList<json> lines = backupLines();
    ASSERT_EQ(lines.size(), 1u);
    QStringList keys;
    for (const auto& [k, v] : lines[0].items())
        keys << QString::fromStdString(k);
    // Key order is checked on purpose: a line that records an edit ends with the former text and
    // note.
    EXPECT_EQ(keys, (QStringList{"at", "by", "kind", "sid", "text", "note"}));
    EXPECT_EQ(lines[0]["by"], "talk");
    EXPECT_EQ(lines[0]["kind"], "talk-edit");
    EXPECT_EQ(lines[0]["text"], "사랑이 까닭이다. 까닭이 있다.");

    // Without a reason the item keeps its own; the wording searched is the one agreed last.
    room.item["new"] = "근원";
    // Moves the room on to the wording just agreed. Searching for 까닭 again would hit the second
    // sentence instead of the word under discussion.
    room.itemNew = QStringLiteral("근원");
    const RevApplyResult second = apply(room, answerRow(room), json{{"new", "본바탕"}});
    ASSERT_TRUE(second.applied);
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("사랑이 본바탕이다. 까닭이 있다."));
    // The suffix appears once: keeping the earlier reason does not append it a second time.
    EXPECT_EQ(JsonText::field(itemsOf(QStringLiteral("s1"))[0], "reason"), QStringLiteral("더 맞다 (분석 토론 반영)"));
}

TEST_F(TalkApply, WarningsWriteNothingAndLeaveTheAnswerUnapplied) {
    addRow(p2, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("사랑이 까닭이다."),
           QStringLiteral("2024-01-01T00:00:00Z"), note(json::array({item(1, "원인", "까닭")})));
    // Already decided, so an item from it is looked up in the final text instead of in a proposal.
    // 까닭 is not there, which leads to the third warning.
    addRow(p2, QStringLiteral("s2"), QStringLiteral("rejected"), QStringLiteral("사랑이 까닭이다."),
           QStringLiteral("2024-01-02T00:00:00Z"), note(json::array({item(1, "원인", "까닭")})));
    struct Case {
        const char* name;
        RevTalkRoom room;
        json update;
        QString warning;
    };
    // An item room reads "new" and a whole-paragraph room reads "text", so "new" in the latter
    // counts as an empty paragraph. In the last row the update differs from the open proposal just
    // by outer spaces and is therefore no change.
    const QList<Case> cases{
        {"suggestion gone", itemRoom(p2, QStringLiteral("gone"), 0, item(1, "원인", "까닭")), json{{"new", "근원"}},
         QStringLiteral("\u26A0 이 제안을 찾지 못했습니다")},
        {"wording not in the proposal", itemRoom(p2, QStringLiteral("s1"), 0, item(1, "원인", "없는말")), json{{"new", "근원"}},
         QStringLiteral("\u26A0 제안 문장에서 '없는말' 를 찾지 못해 반영하지 못했습니다")},
        {"decided and absent from the final text", itemRoom(p2, QStringLiteral("s2"), 0, item(1, "원인", "까닭")),
         json{{"new", "근원"}}, QStringLiteral("\u26A0 최종본에서 '까닭' 를 찾지 못해 새 제안을 만들지 못했습니다")},
        {"new in a whole-cell room", wholeRoom(p2), json{{"new", "근원"}}, QStringLiteral("\u26A0 고친 문단이 비어 있습니다")},
        {"same as the open proposal", wholeRoom(p2), json{{"text", " 사랑이 까닭이다. "}},
         QStringLiteral("\u26A0 지금 글과 같아 고칠 것이 없습니다")},
    };
    // The condition "1" holds for every row, so this is the total number of suggestions, compared
    // again after all the cases.
    const int before = rows(QStringLiteral("1"));
    for (const Case& c : cases) {
        const qint64 answer = answerRow(c.room);
        const RevApplyResult r = apply(c.room, answer, c.update);
        EXPECT_FALSE(r.applied) << c.name;
        EXPECT_EQ(r.note.content, c.warning) << c.name;
        EXPECT_EQ(r.note.role, QStringLiteral("note")) << c.name;
        EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT applied FROM rev_talk WHERE id = ?"), {answer}).toInt(), 0)
            << c.name;
    }
    EXPECT_EQ(rows(QStringLiteral("1")), before);
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("사랑이 까닭이다."));
    EXPECT_TRUE(backupLines().isEmpty());

    l10n().setLocaleByCode(QStringLiteral("en"));
    // The English sentence does not quote the missing wording, unlike the Korean one. The message
    // id 0 stands for no answer row.
    EXPECT_EQ(apply(cases[1].room, 0, cases[1].update).note.content,
              QStringLiteral("\u26A0 Could not find the item in the proposal text"));
}

TEST_F(TalkApply, ADecidedItemReopensTheLatestAcceptedProposalElseANewOneIsMade) {
    // Final text of p2: "사랑이 원인이다."
    addRow(p2, QStringLiteral("s2"), QStringLiteral("rejected"), QStringLiteral("사랑이 까닭이다."),
           QStringLiteral("2024-01-02T00:00:00Z"), note(json::array({item(1, "까닭", "원인")})));
    const RevTalkRoom room = itemRoom(p2, QStringLiteral("s2"), 0, item(1, "까닭", "원인"));
    // Taken before applying, so that the new suggestion can be compared with the uid the book
    // already has.
    const QString bookUid = KqzBridge::ensureUid(*db, QStringLiteral("book"), QString::number(book.id));

    const RevApplyResult made = apply(room, answerRow(room), json{{"new", "근원"}});
    ASSERT_TRUE(made.applied) << made.note.content.toStdString();
    EXPECT_EQ(made.note.content,
              QStringLiteral("\u2713 이미 수락된 분석이라 최종본을 고친 새 상세 분석 제안을 만들었습니다 — 수락하면 반영됩니다"));
    const QString sid = db->sql()
                            .scalar(QStringLiteral("SELECT sid FROM kqz_suggestions WHERE sid NOT IN ('s2') AND status = 'open'"))
                            .toString();
    ASSERT_TRUE(sid.startsWith(u's'));
    EXPECT_TRUE(sid.endsWith(QString::number(p2)));
    // The new text starts from the final text, not from the rejected proposal, and the final text
    // is stored unchanged as its base.
    EXPECT_EQ(col(sid, "text"), QStringLiteral("사랑이 근원이다."));
    EXPECT_EQ(col(sid, "base"), QStringLiteral("사랑이 원인이다."));
    EXPECT_EQ(col(sid, "book_uid"), bookUid);
    EXPECT_TRUE(col(sid, "note").startsWith(QStringLiteral("분석 토론 반영 [")));
    // The old side is 원인, the wording found in the final text, and not the room item's own old
    // value 까닭. With no reason in the update a default one is filled in.
    EXPECT_EQ(itemsOf(sid)[0], (json{{"type", 1}, {"old", "원인"}, {"new", "근원"}, {"reason", "분석 토론에서 합의"}, {"talk", true}}));
    EXPECT_EQ(col(QStringLiteral("s2"), "status"), QStringLiteral("rejected"));
    ASSERT_EQ(backupLines().size(), 1u);
    EXPECT_EQ(backupLines()[0]["kind"], "talk-create");
    // A creation overwrites nothing, so its backup line has no former text to record.
    EXPECT_FALSE(backupLines()[0].contains("text"));

    // Once an accepted analysis suggestion exists, that one is reopened, whatever the room was about.
    db->sql().exec(QStringLiteral("DELETE FROM kqz_suggestions WHERE sid = ?"), {sid});
    addRow(p2, QStringLiteral("s3"), QStringLiteral("accepted"), QStringLiteral("사랑이 원인이다."),
           QStringLiteral("2024-01-03T00:00:00Z"), note(json::array({item(2, "a", "b")})));
    db->sql().exec(QStringLiteral("UPDATE kqz_suggestions SET decided_at = '2024-01-04T00:00:00Z' WHERE sid = 's3'"));
    const RevApplyResult reopened = apply(room, answerRow(room), json{{"new", "근원"}, {"reason", "r"}});
    ASSERT_TRUE(reopened.applied);
    EXPECT_EQ(reopened.note.content,
              QStringLiteral("\u2713 수락된 상세 분석을 다시 열어 고쳤습니다 — 수락하면 최종본이 바뀝니다"));
    EXPECT_EQ(col(QStringLiteral("s3"), "status"), QStringLiteral("open"));
    EXPECT_EQ(col(QStringLiteral("s3"), "text"), QStringLiteral("사랑이 근원이다."));
    // The agreement is added behind the item the suggestion already had; nothing is replaced,
    // since the room's item belongs to another suggestion.
    EXPECT_EQ(itemsOf(QStringLiteral("s3")).size(), 2u);
    EXPECT_EQ(JsonText::field(itemsOf(QStringLiteral("s3"))[1], "reason"), QStringLiteral("r (분석 토론 반영)"));
    // A single open suggestion proves that s3 was reopened and that no new one was made beside it.
    EXPECT_EQ(rows(QStringLiteral("status = 'open'")), 1);
}

TEST_F(TalkApply, AWholeParagraphRevisesTheOpenProposalOrMakesOne) {
    // The summary has stray spaces around it. They are gone after the edit, because the head of
    // the note is trimmed when it is written back.
    addRow(p2, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("사랑이 까닭이다."),
           QStringLiteral("2024-01-01T00:00:00Z"), QStringLiteral(" 요약 \n\u27E6R\u27E7") + JsonText::dump(json::array({item(1, "원인", "까닭")})));
    const RevTalkRoom room = wholeRoom(p2);
    const RevApplyResult edited = apply(room, answerRow(room), json{{"text", "사랑은 까닭이다."}});
    ASSERT_TRUE(edited.applied) << edited.note.content.toStdString();
    EXPECT_EQ(edited.note.content, QStringLiteral("\u2713 대기 중인 상세 분석 제안을 고쳤습니다 — 수락하면 최종본이 바뀝니다"));
    EXPECT_FALSE(edited.itemNew);
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("사랑은 까닭이다."));
    EXPECT_TRUE(col(QStringLiteral("s1"), "note").startsWith(QStringLiteral("요약\n\u27E6R\u27E7")));
    const json items = itemsOf(QStringLiteral("s1"));
    ASSERT_EQ(items.size(), 2u);
    // The change is found by comparing the two texts: 사랑이 became 사랑은, and the rest of the sentence
    // is the same. The item of type 7 is added after the existing one.
    EXPECT_EQ(items[1], (json{{"type", 7}, {"old", "사랑이"}, {"new", "사랑은"}, {"reason", "분석 토론에서 합의(셀 전체)"}, {"talk", true}}));
    EXPECT_EQ(backupLines().back()["kind"], "talk-cell-edit");
    EXPECT_EQ(backupLines().back()["text"], "사랑이 까닭이다.");

    // Only the white space differs: the text is replaced and no item is added.
    ASSERT_TRUE(apply(room, 0, json{{"text", "사랑은   까닭이다."}}).applied);
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("사랑은   까닭이다."));
    EXPECT_EQ(itemsOf(QStringLiteral("s1")).size(), 2u);

    // Without an open proposal a white-space change still makes one, with one empty item.
    const RevTalkRoom third = wholeRoom(p3);
    const RevApplyResult created = apply(third, 0, json{{"text", "공정 하라."}, {"reason", "띄어 씀"}});
    ASSERT_TRUE(created.applied);
    EXPECT_EQ(created.note.content, QStringLiteral("\u2713 새 상세 분석 제안을 만들었습니다 — 수락하면 최종본이 바뀝니다"));
    // The result of a creation does not carry the sid here, so it is read from the backup line
    // written last.
    const QString sid = backupLines().back()["sid"].get<std::string>().c_str();
    EXPECT_EQ(backupLines().back()["kind"], "talk-cell-create");
    EXPECT_EQ(col(sid, "text"), QStringLiteral("공정 하라."));
    EXPECT_EQ(col(sid, "base"), QStringLiteral("공정하라."));
    ASSERT_EQ(itemsOf(sid).size(), 1u);
    // Splitting 공정하라. into two words changes the words themselves, so the comparison does yield an
    // item, with the undivided word on its old side.
    EXPECT_EQ(JsonText::field(itemsOf(sid)[0], "old"), QStringLiteral("공정하라."));

    const RevTalkRoom first = wholeRoom(p1);
    const RevApplyResult blank = apply(first, 0, json{{"text", "빛이  비친다."}});
    ASSERT_TRUE(blank.applied);
    const QString blankSid = backupLines().back()["sid"].get<std::string>().c_str();
    // Doubling a space that was already there changes no word, so no item can be derived. A single
    // item with empty wordings is stored instead, and the note still has a list to parse.
    EXPECT_EQ(itemsOf(blankSid), json::array({json{{"type", 7}, {"old", ""}, {"new", ""}, {"reason", ""}, {"talk", true}}}));
}

// The folder is made only when the file cannot be opened: a data folder not made yet still gets
// every line, in order.
TEST(TalkBackup, LinesLandInAFolderNotMadeYet) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Neither of the two levels exists yet, so the folder has to be created together with its
    // parent.
    const QString dir = root.filePath(QStringLiteral("a/b"));
    ASSERT_TRUE(RevTalkStore::appendBackupLines(dir, {json{{"n", 1}}, json{{"n", 2}}}));
    // A second call must add to the file and not truncate it; the exact bytes below show one
    // object per line, each ended by a newline.
    ASSERT_TRUE(RevTalkStore::appendBackupLines(dir, {json{{"n", 3}}}));
    QFile file(dir + QStringLiteral("/revision_refix_backup.jsonl"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n"));
}

TEST_F(TalkApply, JqReadsEveryBackupLine) {
    // Quotes and a line break inside the text would split or corrupt a record if they were written
    // raw. They have to be escaped for each record to stay on one line.
    addRow(p2, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("사랑이 \"까닭\"이다.\n둘째 줄"),
           QStringLiteral("2024-01-01T00:00:00Z"), note(json::array({item(1, "원인", "\"까닭\"")})));
    const RevTalkRoom room = itemRoom(p2, QStringLiteral("s1"), 0, item(1, "원인", "\"까닭\""));
    ASSERT_TRUE(apply(room, 0, json{{"new", "근원"}}).applied);
    ASSERT_TRUE(apply(wholeRoom(p3), 0, json{{"text", "공정히 하라."}}).applied);
    // The skip comes after both applies, so even a machine without jq checks that they succeed.
    if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty()) GTEST_SKIP() << "jq is not installed";
    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("-c"), QStringLiteral("keys_unsorted"), backupPath()});
    ASSERT_TRUE(jq.waitForFinished(20000));
    EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
    // With keys_unsorted jq prints the keys in file order. The first line comes from an edit and
    // has the former text and note; the second comes from a creation and stops after the sid.
    EXPECT_EQ(QString::fromUtf8(jq.readAllStandardOutput()),
              QStringLiteral("[\"at\",\"by\",\"kind\",\"sid\",\"text\",\"note\"]\n[\"at\",\"by\",\"kind\",\"sid\"]\n"));
}

} // namespace
} // namespace zelvora::test

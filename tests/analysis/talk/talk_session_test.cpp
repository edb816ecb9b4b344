/*
 * Runs RevTalkSession against the fixture's AI server and database. Each test adds a suggestion
 * row, queues answers, loads a talk for a room and sends a message, then waits on a condition
 * before checking results. Applying an answer's JSON update rewrites the suggestion's text, flags
 * the answer as applied and adds a note, so the checks draw on the messages in memory, the
 * rev_talk rows and the text column.
 */
#include "analysis/analysis/analysis_fixture.h"

#include "services/analysis/rev_talk_apply.h"
#include "services/analysis/rev_talk_session.h"
#include "services/analysis/rev_talk_store.h"
#include "services/packages/book_opkg_service.h"
#include "util/json_text.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using json = nlohmann::ordered_json;

class TalkSession : public AnalysisFixture {
  protected:
    // The sid comes from cellSid, so it stands for the cell and not for one suggestion such as s1.
    // The item test starts from this room and overwrites sid before filling in the item fields.
    RevTalkRoom whole(qint64 pid) {
        RevTalkRoom room;
        room.kind = RevTalkRoom::Kind::desk;
        room.sid = RevTalkStore::cellSid(pid);
        room.pid = pid;
        room.cell = QStringLiteral("2");
        room.systemText = RevTalkSession::deskSystemText();
        room.material = QStringLiteral("[셀 자료]\n");
        return room;
    }
    // A star marks an applied answer, so one list comparison covers order, roles and flags: user,
    // assistant*, note.
    QStringList roles(const RevTalkSession& talk) {
        QStringList out;
        for (const RevTalkMessage& m : talk.messages())
            out << m.role + (m.applied ? QStringLiteral("*") : QString());
        return out;
    }
    // The condition goes into the SQL as it stands, and the count spans the whole table, not one
    // room.
    int talkRows(const QString& where) {
        return db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM rev_talk WHERE ") + where).toInt();
    }
};

// Prose followed by a fenced update. The rows start as "사랑이 까닭이다." and the update differs in one
// syllable, so the text column shows whether it was applied.
const QString kAgreed = QStringLiteral("맞습니다.\n```json\n{\"update\": {\"text\": \"사랑은 까닭이다.\", \"reason\": \"조사\"}}\n```");

TEST_F(TalkSession, AnAgreementInAnAnswerIsAppliedAtOnce) {
    addRow(p2, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("사랑이 까닭이다."), QStringLiteral("2024-01-01T00:00:00Z"));
    server.queue(LocalAiServer::chat(kAgreed));
    RevTalkSession talk(whole(p2));
    talk.load();
    ASSERT_TRUE(talk.send(QStringLiteral("조사를 고쳐 주세요")));
    ASSERT_TRUE(waitFor([&] { return !talk.busy(); }));
    ASSERT_TRUE(talk.error().isEmpty()) << talk.error().toStdString();
    EXPECT_EQ(roles(talk), (QStringList{"user", "assistant*", "note"}));
    EXPECT_TRUE(talk.messages().back().content.startsWith(QStringLiteral("\u2713 ")));
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("사랑은 까닭이다."));
    EXPECT_EQ(talkRows(QStringLiteral("role = 'assistant' AND applied = 1")), 1);
    // The stored answer keeps its block.
    EXPECT_EQ(talk.messages()[1].content, kAgreed);
    // Pressing the button again does nothing to an applied answer.
    talk.applyAt(1);
    // Still user, assistant and note; a second application would have added another message.
    EXPECT_EQ(talk.messages().size(), 3);
}

TEST_F(TalkSession, AnAnswerThatArrivesAfterTheTalkClosedIsStoredAndApplied) {
    addRow(p2, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("사랑이 까닭이다."), QStringLiteral("2024-01-01T00:00:00Z"));
    server.setHolding(true);
    server.queue(LocalAiServer::chat(kAgreed));
    {
        auto* talk = new RevTalkSession(whole(p2));
        talk->load();
        ASSERT_TRUE(talk->send(QStringLiteral("고쳐 주세요")));
        // The request must have reached the server before the delete, otherwise the test would not
        // cover an answer still on its way.
        ASSERT_TRUE(waitFor([&] { return server.held() == 1; }));
        delete talk;
    }
    server.release();
    // The talk object is gone, so the note row is the signal to wait for. The checks below do not
    // wait, so they need the new text and the applied flag to be in place once that row is
    // visible.
    ASSERT_TRUE(waitFor([&] { return talkRows(QStringLiteral("role = 'note'")) == 1; }));
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("사랑은 까닭이다."));
    EXPECT_EQ(talkRows(QStringLiteral("role = 'assistant' AND applied = 1")), 1);
}

TEST_F(TalkSession, AFailedApplyFromTheButtonBecomesAWarningNote) {
    addRow(p2, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("사랑이 까닭이다."), QStringLiteral("2024-01-01T00:00:00Z"));
    // The first answer's agreement is not applied: the write fails.
    db->sql().exec(QStringLiteral("CREATE TRIGGER no_edit BEFORE UPDATE OF text ON kqz_suggestions "
                                  "BEGIN SELECT RAISE(ABORT, 'locked for the test'); END"));
    // The trigger fires just for updates that set the text column of kqz_suggestions, so the
    // talk's own rows can still be stored while applying the update fails.
    server.queue(LocalAiServer::chat(kAgreed));
    RevTalkSession talk(whole(p2));
    talk.load();
    ASSERT_TRUE(talk.send(QStringLiteral("고쳐 주세요")));
    ASSERT_TRUE(waitFor([&] { return !talk.busy(); }));
    // Applied while sending, a failure is the engine error line.
    EXPECT_TRUE(talk.error().contains(QStringLiteral("locked for the test"))) << talk.error().toStdString();
    EXPECT_EQ(roles(talk), (QStringList{"user", "assistant"}));

    talk.applyAt(1);
    ASSERT_TRUE(waitFor([&] { return talk.messages().size() == 3; }));
    EXPECT_EQ(talk.messages()[2].role, QStringLiteral("note"));
    EXPECT_TRUE(talk.messages()[2].content.startsWith(QStringLiteral("\u26A0 ")));
    EXPECT_TRUE(talk.messages()[2].content.contains(QStringLiteral("locked for the test")));
    // The flag has to stay false after a failure, because applyAt does nothing to an applied
    // answer and the retry below would be lost.
    EXPECT_FALSE(talk.messages()[1].applied);

    db->sql().exec(QStringLiteral("DROP TRIGGER no_edit"));
    talk.applyAt(1);
    ASSERT_TRUE(waitFor([&] { return talk.messages().size() == 4; }));
    EXPECT_TRUE(talk.messages()[1].applied);
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("사랑은 까닭이다."));
}

TEST_F(TalkSession, AnItemRoomFollowsTheAgreedWordingInItsRows) {
    const json item{{"type", 1}, {"old", "원인"}, {"new", "까닭"}};
    addRow(p2, QStringLiteral("s1"), QStringLiteral("open"), QStringLiteral("사랑이 까닭이다."), QStringLiteral("2024-01-01T00:00:00Z"),
           QStringLiteral("요약\n\u27E6R\u27E7") + JsonText::dump(json::array({item})));
    RevTalkRoom room = whole(p2);
    room.sid = QStringLiteral("s1");
    room.idx = 0;
    room.item = item;
    room.itemType = 1;
    room.itemOld = QStringLiteral("원인");
    room.itemNew = QStringLiteral("까닭");
    // One update is bare JSON inside a sentence, the other is fenced; both must be recognised. The
    // wording goes from 까닭 to 근원 to 본바탕. After the first step 까닭 is no longer in the text, so the
    // second replacement depends on the room having taken over 근원.
    server.queue(LocalAiServer::chat(QStringLiteral("네. {\"update\": {\"new\": \"근원\"}}")));
    server.queue(LocalAiServer::chat(QStringLiteral("```json\n{\"update\": {\"new\": \"본바탕\"}}\n```")));
    RevTalkSession talk(room);
    talk.load();
    ASSERT_TRUE(talk.send(QStringLiteral("하나")));
    ASSERT_TRUE(waitFor([&] { return !talk.busy(); }));
    ASSERT_TRUE(talk.send(QStringLiteral("둘")));
    ASSERT_TRUE(waitFor([&] { return !talk.busy(); }));
    ASSERT_TRUE(talk.error().isEmpty()) << talk.error().toStdString();
    EXPECT_EQ(col(QStringLiteral("s1"), "text"), QStringLiteral("사랑이 본바탕이다."));
    EXPECT_EQ(talk.room().itemNew, QStringLiteral("본바탕"));
    // Rows record the wording as it stood when they were written.
    EXPECT_EQ(talkRows(QStringLiteral("role = 'user' AND item_new = '근원'")), 1);
    // The second question was stored while 근원 was current, but its note is written after the
    // update and so carries 본바탕.
    EXPECT_EQ(talkRows(QStringLiteral("role = 'note' AND item_new = '본바탕'")), 1);
}

} // namespace
} // namespace zelvora::test

#include "analysis_fixture.h"

#include "services/analysis/rev_engine.h"
#include "services/analysis/rev_talk_session.h"
#include "services/analysis/rev_talk_store.h"

#include <QJsonArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Talk = AnalysisFixture;

QJsonObject bodyOf(const LocalAiServer::Request& r) {
    return QJsonDocument::fromJson(r.body).object();
}

RevTalkRoom readerRoom(qint64 pid) {
    RevTalkRoom room;
    room.kind = RevTalkRoom::Kind::reader;
    room.sid = QStringLiteral("s1");
    room.pid = pid;
    room.cell = QStringLiteral("2");
    room.systemText = RevTalkSession::readerSystemText();
    room.material = RevTalkSession::readerMaterial(QStringLiteral("2"), QStringLiteral("Love is the cause."),
                                                   QStringLiteral("사랑이 원인이다."), QStringLiteral("사랑이 까닭이다."),
                                                   QStringLiteral("(없음)"));
    return room;
}

LocalAiServer::Reply answerWithUsage(const QString& content) {
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    const QJsonObject choice{{QStringLiteral("message"), message}, {QStringLiteral("finish_reason"), QStringLiteral("stop")}};
    const QJsonObject usage{{QStringLiteral("prompt_cache_hit_tokens"), 900},
                            {QStringLiteral("prompt_cache_miss_tokens"), 100},
                            {QStringLiteral("completion_tokens"), 50}};
    return {200, QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{choice}}, {QStringLiteral("usage"), usage}})
                     .toJson(QJsonDocument::Compact)};
}

TEST_F(Talk, TheStoreKeepsRoomsApartAndTheWholeCellRoomTakesTheParagraphsReaderRows) {
    // A table that the sync adapter widened stays usable.
    db->sql().exec(QStringLiteral("CREATE TABLE rev_talk (id INTEGER PRIMARY KEY AUTOINCREMENT, sid TEXT NOT NULL, "
                                  "idx INTEGER NOT NULL, pid INTEGER, cell TEXT, book TEXT, type INTEGER, item_old TEXT, "
                                  "item_new TEXT, role TEXT, content TEXT, at TEXT, engine TEXT, usd REAL, applied INTEGER "
                                  "DEFAULT 0, sync_uid TEXT)"));
    const auto add = [this](QString sid, int idx, qint64 pid, QString at, QString content) {
        RevTalkRow r;
        r.sid = sid;
        r.idx = idx;
        r.pid = pid;
        r.role = QStringLiteral("user");
        r.at = at;
        r.content = content;
        return RevTalkStore::insert(*db, r);
    };
    add(RevTalkStore::cellSid(p1), -1, p1, QStringLiteral("2024-01-01T10:00:02.000000"), QStringLiteral("cell"));
    add(QStringLiteral("s1"), -1, p1, QStringLiteral("2024-01-01T10:00:01.000000"), QStringLiteral("reader"));
    const qint64 item = add(QStringLiteral("s1"), 0, p1, QStringLiteral("2024-01-01T10:00:00.000000"), QStringLiteral("item"));
    add(QStringLiteral("s9"), -1, p2, QStringLiteral("2024-01-01T09:00:00.000000"), QStringLiteral("other"));

    const auto contents = [](const QList<RevTalkRow>& rows) {
        QStringList out;
        for (const RevTalkRow& r : rows)
            out << r.content;
        return out;
    };
    EXPECT_EQ(contents(RevTalkStore::room(*db, RevTalkStore::cellSid(p1), -1, p1)), (QStringList{"reader", "cell"}));
    EXPECT_EQ(contents(RevTalkStore::room(*db, QStringLiteral("s1"), 0, p1)), (QStringList{"item"}));
    EXPECT_EQ(contents(RevTalkStore::mobileHistory(*db, QStringLiteral("s1"), p1)), (QStringList{"reader", "cell"}));
    EXPECT_EQ(contents(RevTalkStore::log(*db, p1, {QString(), QStringLiteral("s9")})),
              (QStringList{"other", "item", "reader", "cell"}));

    RevTalkStore::markApplied(*db, 0);
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT SUM(applied) FROM rev_talk")).toInt(), 0);
    RevTalkStore::markApplied(*db, item);
    EXPECT_TRUE(RevTalkStore::room(*db, QStringLiteral("s1"), 0, p1).first().applied);
}

TEST_F(Talk, ATalkSendsTheMaterialOnceKeepsEveryMessageAndCountsTheCost) {
    server.queue(answerWithUsage(QStringLiteral("맞습니다.\n```text\n사랑이 까닭이다.\n```")));
    server.queue(answerWithUsage(QStringLiteral("유지합니다.")));
    RevTalkSession talk(readerRoom(p2));
    talk.load();
    ASSERT_TRUE(talk.chosen());
    EXPECT_EQ(talk.chosen()->id, QStringLiteral("primary"));
    ASSERT_TRUE(talk.send(QStringLiteral("  왜 바꿨나요? ")));
    EXPECT_TRUE(talk.busy());
    ASSERT_TRUE(waitFor([&] { return !talk.busy(); }));
    ASSERT_TRUE(talk.error().isEmpty()) << talk.error().toStdString();
    ASSERT_TRUE(talk.send(QStringLiteral("다시")));
    ASSERT_TRUE(waitFor([&] { return !talk.busy(); }));

    ASSERT_EQ(server.requests().size(), 2);
    const QJsonArray second = bodyOf(server.requests()[1]).value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(second.size(), 4);
    EXPECT_EQ(second[0].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("system"));
    // The plan's system text first, then the talk's rules.
    const QString system = second[0].toObject().value(QStringLiteral("content")).toString();
    EXPECT_TRUE(system.contains(QStringLiteral("\n\n[토론 모드"))) << system.toStdString();
    EXPECT_FALSE(system.startsWith(QStringLiteral("[토론 모드")));
    EXPECT_EQ(second[1].toObject().value(QStringLiteral("content")).toString(),
              QStringLiteral("[셀 자료] 셀 2\n[영어 원문]\nLove is the cause.\n\n[지금 최종본]\n사랑이 원인이다.\n\n"
                             "[상세 분석 제안]\n사랑이 까닭이다.\n\n[근거]\n(없음)\n\n[사용자]\n왜 바꿨나요?"));
    EXPECT_EQ(second[3].toObject().value(QStringLiteral("content")).toString(), QStringLiteral("다시"));
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), QByteArrayLiteral("Bearer sk-test"));

    const QList<RevTalkRow> stored = RevTalkStore::mobileHistory(*db, QStringLiteral("s1"), p2);
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[0].role, QStringLiteral("user"));
    EXPECT_EQ(stored[0].engine, QString());
    EXPECT_EQ(stored[1].engine, QStringLiteral("0/test-model"));
    EXPECT_EQ(stored[1].idx, -1);
    EXPECT_EQ(stored[1].pid, p2);
    EXPECT_EQ(RevTalkSession::correctedParagraph(stored[1].content), QStringLiteral("사랑이 까닭이다."));
    // A model without a known price counts as unpriced, at no cost.
    EXPECT_EQ(revUsage().calls, 2);
    EXPECT_EQ(revUsage().inTok, 200);
    EXPECT_EQ(revUsage().cacheReadTok, 1800);
    EXPECT_TRUE(revUsage().unpriced);

    // Opening the talk again shows the stored history.
    RevTalkSession again(readerRoom(p2));
    again.load();
    EXPECT_EQ(again.messages().size(), 4);
}

TEST_F(Talk, AFailedEngineCallShowsTheErrorAndKeepsTheQuestion) {
    l10n().setLocaleByCode(QStringLiteral("en"));
    server.queue({500, QByteArrayLiteral("{\"error\":\"down\"}")});
    RevTalkSession talk(readerRoom(p2));
    talk.load();
    ASSERT_TRUE(talk.send(QStringLiteral("first")));
    ASSERT_TRUE(waitFor([&] { return !talk.busy(); }));
    EXPECT_EQ(talk.error(), QStringLiteral("Engine error: HTTP 500: {\"error\":\"down\"}"));
    ASSERT_EQ(talk.messages().size(), 1);
    EXPECT_EQ(RevTalkStore::mobileHistory(*db, QStringLiteral("s1"), p2).size(), 1);

    // The failed question goes again with the next one.
    server.queue(LocalAiServer::chat(QStringLiteral("ok")));
    ASSERT_TRUE(talk.send(QStringLiteral("second")));
    ASSERT_TRUE(waitFor([&] { return !talk.busy(); }));
    EXPECT_TRUE(talk.error().isEmpty());
    const QJsonArray sent = bodyOf(server.requests().last()).value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent[1].toObject().value(QStringLiteral("content")).toString().endsWith(QStringLiteral("first")));
    EXPECT_EQ(sent[2].toObject().value(QStringLiteral("content")).toString(), QStringLiteral("second"));

    // A blank answer stores no answer.
    server.queue(LocalAiServer::chat(QStringLiteral("   ")));
    ASSERT_TRUE(talk.send(QStringLiteral("third")));
    ASSERT_TRUE(waitFor([&] { return !talk.busy(); }));
    EXPECT_TRUE(talk.error().startsWith(QStringLiteral("Engine error: 빈 응답"))) << talk.error().toStdString();
    EXPECT_EQ(RevTalkStore::mobileHistory(*db, QStringLiteral("s1"), p2).size(), 4);
}

TEST_F(Talk, WithoutConsentTheQuestionIsStoredAndTheConsentMessageShown) {
    l10n().setLocaleByCode(QStringLiteral("en"));
    Preferences::instance().setBool(AiConsent::kPrefKey, false);
    RevTalkSession talk(readerRoom(p2));
    talk.load();
    ASSERT_TRUE(talk.send(QStringLiteral("q")));
    ASSERT_TRUE(waitFor([&] { return !talk.busy(); }));
    EXPECT_EQ(talk.error(), QStringLiteral("Engine error: ") + AiConsent::blockedMessage());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(RevTalkStore::mobileHistory(*db, QStringLiteral("s1"), p2).size(), 1);
}

TEST_F(Talk, NoEngineOrAnAgentEngineRefusesBeforeAnythingIsStored) {
    l10n().setLocaleByCode(QStringLiteral("en"));
    appSettings().setDeepSeekApiKey(QString());
    RevTalkSession none(readerRoom(p2));
    none.load();
    EXPECT_FALSE(none.send(QStringLiteral("q")));
    EXPECT_EQ(none.error(), QStringLiteral("No engine — add a key in Settings › EI"));

    appSettings().setDeepSeekApiKey(QStringLiteral("sk-test"));
    appSettings().setDeepSeekApiUrl(server.url().replace(QStringLiteral("/v1/chat/completions"), QStringLiteral("/v1/agent")));
    RevTalkSession agent(readerRoom(p2));
    agent.load();
    EXPECT_FALSE(agent.send(QStringLiteral("q")));
    EXPECT_EQ(agent.error(), QStringLiteral("This engine cannot be used here — pick another"));
    EXPECT_TRUE(RevTalkStore::mobileHistory(*db, QStringLiteral("s1"), p2).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Talk, TheLastTextBlockOfAnAnswerIsTheCorrection) {
    EXPECT_EQ(RevTalkSession::correctedParagraph(QStringLiteral("a\n```text\n첫째\n```\nb\n```\n 둘째 \n```")),
              QStringLiteral("둘째"));
    EXPECT_EQ(RevTalkSession::correctedParagraph(QStringLiteral("no block")), QString());
    EXPECT_EQ(RevTalkSession::engineError(QStringLiteral("Exception: x Exception: y")),
              QStringLiteral("엔진 오류: x Exception: y"));
}

TEST_F(Talk, ChoicesComeFromReadyTargetsAndTheRevisionKey) {
    EXPECT_EQ(revProviderOf(QStringLiteral("https://api.deepseek.com/chat")), QStringLiteral("deepseek"));
    EXPECT_EQ(revProviderOf(QStringLiteral("http://box:8080/x")), QStringLiteral("box"));
    EXPECT_EQ(revProviderOf(QStringLiteral("::")), QStringLiteral("ei"));
    creds()->seed(RevEngine::kAnthropicKey, QStringLiteral(" sk-ant-x "));
    // Without pack profiles: the revision key, then the ready targets.
    const QList<RevEngine> all = revEngines(std::nullopt);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].id, QStringLiteral("anthropic"));
    EXPECT_TRUE(all[0].target.anthropic);
    EXPECT_EQ(all[0].target.key, QStringLiteral("sk-ant-x"));
    EXPECT_EQ(all[0].target.model, RevEngine::kAnthropicDefaultModel);
    EXPECT_EQ(all[1].id, QStringLiteral("primary"));
    EXPECT_FALSE(all[1].target.anthropic);
    EXPECT_EQ(all[1].withModel(QStringLiteral(" x ")).target.model, QStringLiteral("x"));
    EXPECT_EQ(all[1].withModel(QStringLiteral(" ")).target.model, QStringLiteral("test-model"));
    Preferences::instance().setString(RevEngine::kDefaultPref, QStringLiteral("anthropic"));

    // The reader talk's pick becomes the revision check's default.
    RevTalkSession talk(readerRoom(p2));
    talk.load();
    EXPECT_EQ(talk.chosenId(), QStringLiteral("anthropic"));
    talk.pickEngine(QStringLiteral("primary"));
    EXPECT_EQ(revDefaultEngine().first, QStringLiteral("primary"));
    RevTalkSession next(readerRoom(p2));
    next.load();
    EXPECT_EQ(next.chosenId(), QStringLiteral("primary"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

class TalkFiles : public AnalysisFixture {
  protected:
    void write(const QString& name, const QByteArray& content) {
        QDir().mkpath(dir() + QStringLiteral("/revision_talk"));
        QFile file(dir() + QStringLiteral("/revision_talk/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QString dir() { return revDataDir(); }
    static bool exists(const QString& name) { return QFile::exists(dir() + QStringLiteral("/revision_talk/") + name); }
};

TEST_F(TalkFiles, TheFilesPassMovesOlderRoomsInOnceAndLeavesWhatItCannotRead) {
    write(QStringLiteral("s1_0.json"),
          QStringLiteral("{\"sid\":\"s1\",\"index\":0,\"para\":%1,\"item\":{\"type\":\"3\",\"old\":\"빛\",\"new\":\"광명\"},"
                         "\"messages\":[{\"role\":\"user\",\"content\":\"왜?\",\"at\":\"2023-01-01T00:00:00.000000\"},"
                         "{\"role\":\"assistant\",\"content\":\"용어집\",\"at\":\"2023-01-01T00:00:01.000000\",\"applied\":true},7]}")
              .arg(p1)
              .toUtf8());
    write(QStringLiteral("s2_1.json"), QByteArrayLiteral("{\"sid\":\"s2\",\"index\":1,\"item\":{\"type\":\"x\"},"
                                                         "\"messages\":[{\"role\":\"user\",\"content\":\"a\"}]}"));
    write(QStringLiteral("list_0.json"), QByteArrayLiteral("[1, 2]"));
    RevTalkStore::migrateFiles(*db, dir());

    const QList<RevTalkRow> moved = RevTalkStore::room(*db, QStringLiteral("s1"), 0, p1);
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(moved[0].type, 3);
    EXPECT_EQ(moved[0].cell, QStringLiteral("1"));
    EXPECT_EQ(moved[0].book, QStringLiteral("숨은 진주"));
    EXPECT_EQ(moved[0].itemNew, QStringLiteral("광명"));
    EXPECT_TRUE(moved[1].applied);
    EXPECT_EQ(RevTalkStore::room(*db, QStringLiteral("s2"), 1, 0).first().type, 0);
    EXPECT_TRUE(exists(QStringLiteral("s1_0.json.moved")));
    EXPECT_TRUE(exists(QStringLiteral("list_0.json")));

    // A second pass finds nothing new; a room that has rows only moves its file aside.
    write(QStringLiteral("s1_0.json"), QByteArrayLiteral("{\"sid\":\"s1\",\"index\":0,\"messages\":[{\"role\":\"user\"}]}"));
    RevTalkStore::migrateFiles(*db, dir());
    EXPECT_EQ(RevTalkStore::room(*db, QStringLiteral("s1"), 0, p1).size(), 2);
    EXPECT_FALSE(exists(QStringLiteral("s1_0.json")));
    EXPECT_TRUE(exists(QStringLiteral("list_0.json")));
}

TEST_F(TalkFiles, ADeskRoomWithoutRowsTakesInItsFileAndUnsafeSidsNameNoFile) {
    write(QStringLiteral("cell_%1_-1.json").arg(p1),
          QByteArrayLiteral("{\"messages\":[{\"role\":\"user\",\"content\":\"옛 질문\",\"at\":\"2023-01-01T00:00:00.000000\"}]}"));
    RevTalkRoom room;
    room.kind = RevTalkRoom::Kind::desk;
    room.sid = RevTalkStore::cellSid(p1);
    room.pid = p1;
    room.cell = QStringLiteral("1");
    RevTalkSession talk(room);
    talk.load();
    ASSERT_EQ(talk.messages().size(), 1);
    EXPECT_EQ(talk.messages().first().content, QStringLiteral("옛 질문"));
    EXPECT_GT(talk.messages().first().id, 0);
    EXPECT_TRUE(exists(QStringLiteral("cell_%1_-1.json.moved").arg(p1)));

    EXPECT_EQ(RevTalkStore::roomFile(dir(), QStringLiteral("../x"), 0), QString());
    EXPECT_EQ(RevTalkStore::roomFile(dir(), QStringLiteral("a/b"), 0), QString());
    EXPECT_EQ(RevTalkStore::roomFile(dir(), QStringLiteral("cell:42"), -1), dir() + QStringLiteral("/revision_talk/cell_42_-1.json"));
}

} // namespace
} // namespace zelvora::test

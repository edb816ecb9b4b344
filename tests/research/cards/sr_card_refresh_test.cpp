/*
 * Runs the refresh of a paragraph's research card from end to end, with a local server answering
 * in place of the AI provider. A refresh may find nothing to do, correct glossary terms locally,
 * or send a refresh or build prompt and check the answer. Its outcome shows in two places, the
 * state kept under the paragraph's uid and the overlay row in the session database, while the
 * server's request list shows whether an engine was asked. Queued replies are used before the
 * fallback answer. Hub, preferences, state maps and time limit are process-wide, so the fixture
 * sets them up anew for each case.
 */
#include "cards_fixture.h"

#include "cards_db_file.h"

#include "models/app_database.h"
#include "platform/standard_folders.h"
#include "platform/credential_store.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_engine.h"
#include "services/analysis/revision_overlay.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/research/cards/sr_card_refresh.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/cards/sr_card_auto.h"
#include "services/research/grid/sr_overlay.h"
#include "services/shell/shell_opener.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "support/session_workspace.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUuid>
#include "support/qtry.h"

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Forcing makes the refresh ask the engine even when the text is unchanged and the card still
// fits.
SrRefreshOptions forced() {
    SrRefreshOptions o;
    o.force = true;
    return o;
}
// The titles end up in the Book and Chapter lines of the build prompt.
SrRefreshOptions titled(const QString& book, const QString& chapter) {
    SrRefreshOptions o;
    o.bookTitle = book;
    o.chapterTitle = chapter;
    return o;
}
// The given uid takes the place of the one the bridge holds for the paragraph, so a failure is
// recorded under the given uid.
SrRefreshOptions named(const QString& uid) {
    SrRefreshOptions o;
    o.paraUid = uid;
    return o;
}

// This answer fits the card of pFit: two Korean keywords for its two English ones, both found in
// the paragraph's Korean text, and one person as on the card. Changing the fixture's text or card
// means changing this answer too.
const char* kFitAnswer = R"({"keywords_ko":["언약","모세"],"keywords_detail":[{"en":"covenant","ko":"언약"}],)"
                         R"("meaning_ko":"새 뜻","people":[{"en":"Moses","ko":"모세"}],"note":"고침"})";

// A workspace with two library paragraphs joined to the cards of a research database on the real
// hub, the primary provider on the AI stand-in as the card engine, consent given.
class CardRefreshTest : public CardsTest {
  protected:
    // The order matters: the database is opened and its tables are made before paragraphs and uids
    // are written, and the cards are imported before the books are loaded, since the cases look
    // cards up right after this.
    void SetUp() override {
        CardsTest::SetUp();
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance())
            ->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-test"));
        CredentialStore::instance().remove(RevEngine::kAnthropicKey);
        appSettings().load();
        appSettings().setDeepSeekApiUrl(server.url());
        appSettings().setDeepSeekModel(QStringLiteral("test-model"));
        // The limit is a process-wide override, so TearDown clears it again; one case shortens it
        // to a second.
        revSetTimeoutForTests(std::chrono::seconds(30));
        db = openFreshSessionDatabase();
        KqzBridge::install(*db);
        ListDbSyncService::instance().ensureTableAndReload(*db);
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
        // A fresh random folder per case keeps the hub from finding a card database of an earlier
        // case.
        const QString folder = TempHome::current()->path() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QDir().mkpath(folder);
        ResearchDbHub::instance().init(folder);
        const qint64 book = db->sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('gen', 'Genesis', '', 0)"));
        pFit = para(book, 1, u8("Moses made a covenant with God."), u8("모세가 하나님과 언약을 맺었다."), QStringLiteral("pFit"));
        pBuild = para(book, 2, u8("The Lord spoke to Moses."), u8("주께서 모세에게 말씀하셨다."), QStringLiteral("pBuild"));
        attach(folder);
        ScriptureResearch::instance().loadUserBooks();
        // These maps outlive a case. Cleared here, a state or uid left by an earlier case cannot
        // pass for a result of this one.
        srParaUidByPid().clear();
        srCardState().set({});
        srCardGlossFixed().set({});
        srCardSetAuto(true);
        srSetCardEngine(QStringLiteral("primary"));
        // Answers any request for which no reply is queued. Cases that need other text replace it
        // or queue replies in front of it.
        server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(QString::fromUtf8(kFitAnswer)); };
    }
    void TearDown() override {
        revSetTimeoutForTests(std::nullopt);
        setSessionDatabase(nullptr);
        CardsTest::TearDown();
    }

    // Adds a paragraph without a chapter and binds it to a fixed uid instead of a generated one,
    // because the cards in the fixture database are joined to paragraphs by that uid. The number
    // is stored as text and also serves as the order.
    qint64 para(qint64 book, int n, const QString& en, const QString& ko, const QString& uid) {
        const qint64 id = db->sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, "
                                                          "order_index) VALUES (?, NULL, ?, ?, ?, ?)"),
                                           {book, QString::number(n), en, ko, n});
        KqzBridge::ensureUid(*db, QStringLiteral("para"), QString::number(id), uid);
        return id;
    }
    void attach(const QString& folder) {
        importResearchSql(QStringLiteral("tests/research/cards/fixtures/cards.sql"), folder + QStringLiteral("/cards.qrvr"));
    }
    // An empty optional means there is no row, which differs from a row with empty fields; cases
    // use it to prove that nothing was written.
    std::optional<SrOverlayRow> row(const QString& uid) {
        const auto rows = SrOverlay::forUids(*db, {uid});
        if (!rows.contains(uid)) return std::nullopt;
        return rows.value(uid);
    }
    // Reads the stored columns directly, for values such as run_id. Without a row the map is
    // empty, so a looked-up column turns into an empty string.
    QVariantMap rawRow(const QString& uid) {
        for (const QVariantMap& r : SrOverlay::all(*db))
            if (r.value(QStringLiteral("para_uid")).toString() == uid) return r;
        return {};
    }
    // Returns the refresh's own result once its task ends. True also covers a run that had nothing
    // to do, so cases read the state to tell "same" from "ok".
    bool refresh(qint64 pid, SrRefreshOptions o = {}) { return awaitTask(srCardRefresh(pid, std::move(o)), 60000); }
    // A uid without an entry gives an empty string; cases that must prove there is no entry at all
    // ask the map with contains.
    QString state(const QString& uid) const { return srCardState().value().value(uid); }
    static QString userText(const LocalAiServer::Request& r, int i) { return LocalAiServer::messageContent(r, i); }
    // Chat-completions requests carry the system text as a message with that role, while other
    // formats hold it at the top level. The fallback reads a plain string only; a top-level list
    // of text blocks comes back empty.
    QString systemOf(const LocalAiServer::Request& r) const {
        const QJsonArray messages = r.json().value(QStringLiteral("messages")).toArray();
        for (const auto& m : messages)
            if (m.toObject().value(QStringLiteral("role")).toString() == u"system")
                return m.toObject().value(QStringLiteral("content")).toString();
        return r.json().value(QStringLiteral("system")).toString();
    }
    // Builds the provider/model text that a written row carries. It is empty if primary is not
    // among the listed engines.
    QString engineModel() const {
        for (const RevEngine& e : revEngines(revisionRules().ensure()))
            if (e.id == u"primary") return e.provider + QLatin1Char('/') + e.target.model;
        return {};
    }

    // As a fixture member the server already has its address when SetUp runs and is destroyed only
    // after TearDown.
    LocalAiServer server;
    std::shared_ptr<AppDatabase> db;
    qint64 pFit = 0;
    qint64 pBuild = 0;
};

// The hash is 32-bit FNV-1a over the UTF-8 bytes, in hex without padding. Empty text gives the
// starting value 2166136261, which is 811c9dc5. The Python script repeats the same steps, xor and
// then multiply modulo 2^32, as an independent reference.
TEST_F(CardRefreshTest, HashIsFnv1aOverUtf8AsPythonComputesIt) {
    const QString texts[] = {QString(), u8("언약"), u8("a"), u8("\U0001F600 emoji"), u8("모세가 하나님과 언약을 맺었다.")};
    EXPECT_EQ(_hash(QString()), QStringLiteral("811c9dc5"));
    // Values below 2^28 keep no leading zero: found by search, the 32-bit value 0x0a... etc.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    ASSERT_FALSE(python.isEmpty());
    QStringList probes(std::begin(texts), std::end(texts));
    // About one hash in sixteen falls below 2^28 and prints with fewer than eight digits, so 4000
    // short keys bring up plenty of them. Padding with zeros would then show as a mismatch.
    for (int i = 0; i < 4000; ++i) probes << QStringLiteral("k%1").arg(i);
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QStringLiteral(
        "import sys\n"
        "for line in sys.stdin.buffer.read().split(b'\\x00'):\n"
        "    h=2166136261\n"
        "    for b in line: h=((h^b)*16777619)&0xffffffff\n"
        "    print('%x'%h)\n")});
    // A zero character separates the probes, since some contain spaces. The first probe is empty,
    // so the input begins with a separator and the script sees an empty first piece.
    p.write(probes.join(QChar(0)).toUtf8());
    // The script reads its input to the end and would wait forever if the channel stayed open.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    // Each probe prints at least one digit, so skipping empty parts drops only the piece after the
    // last line end and the counts can be compared.
    const QStringList expected = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), probes.size());
    int shortOnes = 0;
    for (int i = 0; i < probes.size(); ++i) {
        EXPECT_EQ(_hash(probes[i]), expected[i]) << probes[i];
        if (expected[i].size() < 8) ++shortOnes;
    }
    EXPECT_GT(shortOnes, 0) << "the probes hold a value below 2^28";
}

// The four runs build on each other, so their order must stay: no row, a first row by force, an
// unchanged text, a changed text. The request count goes 0, 1, 1, 2.
TEST_F(CardRefreshTest, PathChoiceEqualHashNoRowAndForce) {
    // No row, an unchanged text and a fitting card: nothing to ask, nothing to write.
    EXPECT_TRUE(refresh(pFit));
    EXPECT_EQ(state(QStringLiteral("pFit")), QStringLiteral("same"));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(row(QStringLiteral("pFit")));
    // Force asks the engine and writes the row for the final text.
    EXPECT_TRUE(refresh(pFit, forced()));
    EXPECT_EQ(state(QStringLiteral("pFit")), QStringLiteral("ok"));
    ASSERT_EQ(server.requests().size(), 1);
    const auto written = row(QStringLiteral("pFit"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->baseKoHash, _hash(u8("모세가 하나님과 언약을 맺었다.")));
    EXPECT_EQ(written->model, engineModel());
    // A first row has replaced nothing, so there are no earlier fields to go back to.
    EXPECT_FALSE(written->prev);
    EXPECT_EQ(written->fields, Json::parse(R"({"keywords_ko":["언약","모세"],"keywords_detail":[{"en":"covenant","ko":"언약"}],)"
                                           R"("meaning_ko":"새 뜻","people":[{"en":"Moses","ko":"모세"}],"note":"고침"})"));
    EXPECT_TRUE(rawRow(QStringLiteral("pFit")).value(QStringLiteral("run_id")).toString().startsWith(u"srcard-"));
    EXPECT_EQ(rawRow(QStringLiteral("pFit")).value(QStringLiteral("db_version")).toString(), QStringLiteral("2"));
    // The same text again: the row's hash matches, no engine.
    EXPECT_TRUE(refresh(pFit));
    EXPECT_EQ(state(QStringLiteral("pFit")), QStringLiteral("same"));
    EXPECT_EQ(server.requests().size(), 1);
    // A new final text: the engine again, the replaced fields kept for one undo.
    ParagraphExtrasService::instance().setUserNote(pFit, u8("  모세가 하나님과 새 언약을 맺었다. "));
    // The card's keywords still occur in this text, yet the engine is asked: once a row exists,
    // its hash decides and not only whether the card fits.
    EXPECT_TRUE(refresh(pFit));
    EXPECT_EQ(server.requests().size(), 2);
    // The note was set with spaces at both ends and the hash is that of the trimmed text, so outer
    // spaces alone do not count as a change.
    EXPECT_EQ(row(QStringLiteral("pFit"))->baseKoHash, _hash(u8("모세가 하나님과 새 언약을 맺었다.")));
    EXPECT_EQ(row(QStringLiteral("pFit"))->prev, written->fields);
}

TEST_F(CardRefreshTest, RefreshPromptCarriesSourceFinalCardAndTheEntrysLimit) {
    // The new text lacks the card's keyword: the card no longer fits and goes to the engine.
    ParagraphExtrasService::instance().setUserNote(pFit, u8("모세가 계약을 맺었다."));
    // The result is not checked here. The fallback answer keeps the keyword 언약, which the new text
    // lacks, so it is rejected and asked for again; that is why the next line accepts more than
    // one request.
    refresh(pFit);
    ASSERT_GE(server.requests().size(), 1);
    const LocalAiServer::Request& r = server.requests().first();
    // The prompt is the last message of a first request, whether or not a system message comes
    // before it.
    const QString user = userText(r, int(r.json().value(QStringLiteral("messages")).toArray().size()) - 1);
    EXPECT_TRUE(user.contains(u8("English source:\nMoses made a covenant with God.")));
    EXPECT_TRUE(user.contains(u8("Final Korean text:\n모세가 계약을 맺었다.")));
    const std::optional<SrCell> card = ScriptureResearch::instance().cellByUid(QStringLiteral("pFit"));
    ASSERT_TRUE(card);
    // The card is pasted as JSON with an indent of one, so the expected text must be dumped with
    // the same indent to match.
    EXPECT_TRUE(user.contains(QString::fromStdString(_cardJson(*card).dump(1)))) << user;
    EXPECT_FALSE(user.contains(u8("{card}")));
    EXPECT_TRUE(systemOf(r).contains(u8("Answer with one JSON object"))) << systemOf(r);
    EXPECT_TRUE(r.body.contains("8000")) << r.body.toStdString();
}

TEST_F(CardRefreshTest, BuildPromptCarriesBookInstructionsAndNoWorkHits) {
    Preferences::instance().setString(kSrBookInstrPrefix + QStringLiteral("bkGen"), u8("인명은 음차한다"));
    // The object stands between other words, so this also checks that the JSON is cut out of a
    // chatty answer.
    server.fallback = [](const LocalAiServer::Request&) {
        return LocalAiServer::chat(u8(R"(Here: {"keywords":{"en":["Lord","Moses"],"ko":["주","모세"]},)"
                                      R"("keywords_detail":[{"en":"Lord"},{"en":"Moses"}],"meaning":{"en":"He spoke","ko":"말씀"},)"
                                      R"("themes":{"en":["call"],"ko":["부르심"]},"crossrefs":[]} done)"));
    };
    ASSERT_TRUE(refresh(pBuild, titled(u8("창세기"), u8("1장"))));
    EXPECT_EQ(state(QStringLiteral("pBuild")), QStringLiteral("ok"));
    const LocalAiServer::Request& r = server.requests().first();
    const QString user = userText(r, int(r.json().value(QStringLiteral("messages")).toArray().size()) - 1);
    EXPECT_TRUE(user.contains(u8("Book: 창세기\nChapter: 1장\nParagraph: 2"))) << user;
    // The source names no known work, and the slot is filled with a fixed "none" text instead of
    // being left blank.
    EXPECT_TRUE(user.contains(u8("Works named in the source:\n(없음)")));
    EXPECT_TRUE(systemOf(r).contains(u8("Instructions of this book:\n인명은 음차한다")));
    EXPECT_TRUE(r.body.contains("16000"));
    const auto written = row(QStringLiteral("pBuild"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->fields.value("mode", ""), "build");
    // The answer nests languages under keywords and themes, while the row stores them flat as
    // keywords_en, themes_ko and so on.
    EXPECT_EQ(written->fields["keywords_en"], Json::parse(R"(["Lord","Moses"])"));
    EXPECT_EQ(written->fields["themes_ko"], Json::parse(R"(["부르심"])"));
    // The answer has no people at all; the row still gets an empty list, so readers find the
    // field.
    EXPECT_EQ(written->fields["people"], Json::array());
}

// The first answer is well formed but has one Korean keyword where the card has two English ones.
// Its single person matches the card's count, so the follow-up must list exactly one error.
TEST_F(CardRefreshTest, ASecondAnswerAfterTheErrorsIsStoredFromAThreeMessageConversation) {
    server.queue(LocalAiServer::chat(u8(R"({"keywords_ko":["언약"],"people":[{}]})")));
    server.queue(LocalAiServer::chat(QString::fromUtf8(kFitAnswer)));
    ASSERT_TRUE(refresh(pFit, forced()));
    ASSERT_EQ(server.requests().size(), 2);
    const QJsonArray second = server.requests().at(1).json().value(QStringLiteral("messages")).toArray();
    QStringList roles;
    // The system text is skipped, which leaves the prompt, the rejected answer and the list of
    // errors, in that order.
    for (const auto& m : second)
        if (m.toObject().value(QStringLiteral("role")).toString() != u"system") roles << m.toObject().value(QStringLiteral("role")).toString();
    EXPECT_EQ(roles, (QStringList{"user", "assistant", "user"}));
    EXPECT_EQ(second.last().toObject().value(QStringLiteral("content")).toString(),
              u8("다음 오류를 고쳐 같은 형식의 JSON 하나만 다시 내라:\n- keywords_ko 개수 1 ≠ keywords_en 2"));
    EXPECT_EQ(row(QStringLiteral("pFit"))->fields["meaning_ko"], "새 뜻");
}

// All runs are forced, because the unchanged text would otherwise end as "same" without asking the
// engine.
TEST_F(CardRefreshTest, EveryFailureEndsInItsStateAndWritesNothing) {
    // An earlier row stays as it was.
    ASSERT_TRUE(refresh(pFit, forced()));
    const auto before = row(QStringLiteral("pFit"));
    const QString cut = u8("JSON 을 읽지 못함(출력이 한도 8000 토큰에서 잘렸을 수 있음 — 엔진 바꾸기 또는 한도 올리기)");
    struct Case {
        QList<LocalAiServer::Reply> replies;
        QString engine;
        QString state;  // a prefix of the state
    };
    // A rejected answer is asked for once more, so those cases queue two replies, and the state
    // names the errors of the last one: people fails first, then meaning_ko, and only meaning_ko
    // is reported. Several errors are joined with " · ". Retries of status 500 must end within the
    // four replies and status 401 at its first, as one more request would reach the fallback,
    // whose fitting answer would let the run succeed.
    const std::vector<Case> cases = {
        {{LocalAiServer::chat(u8(R"({"keywords_ko":["언약")")), LocalAiServer::chat(u8(R"({"keywords_ko")"))}, {}, u8("fail:") + cut},
        {{LocalAiServer::chat(u8("[1,2]")), LocalAiServer::chat(u8("no json"))}, {}, u8("fail:") + cut},
        {{LocalAiServer::chat(u8(R"({"keywords_ko":"언약"})")), LocalAiServer::chat(u8(R"({"keywords_ko":"언약"})"))},
         {}, u8("fail:keywords_ko 의 형식이 맞지 않음(글 목록이어야 함)")},
        {{LocalAiServer::chat(u8(R"({"keywords_ko":["언약","모세"],"people":{"en":"x"}})")),
          LocalAiServer::chat(u8(R"({"keywords_ko":["언약","모세"],"people":[{}],"meaning_ko":7})"))},
         {}, u8("fail:meaning_ko 의 형식이 맞지 않음(글이어야 함)")},
        {{LocalAiServer::chat(u8(R"({"keywords_ko":["갈"],"people":[]})")), LocalAiServer::chat(u8(R"({"keywords_ko":["갈"],"people":[]})"))},
         {}, u8("fail:keywords_ko 개수 1 ≠ keywords_en 2 · keywords_ko \"갈\" 가 새 최종본에 없음 · people 수 0 ≠ 1")},
        {{LocalAiServer::status(500, "{}"), LocalAiServer::status(500, "{}"), LocalAiServer::status(500, "{}"),
          LocalAiServer::status(500, "{}")}, {}, u8("fail:")},
        {{LocalAiServer::status(401, R"({"error":{"message":"bad key"}})")}, {}, u8("fail:")},
        {{}, QStringLiteral("ghost"), u8("fail:점검 엔진 \"ghost\" 을(를) 찾지 못했습니다")},
    };
    for (const Case& c : cases) {
        server.queue(c.replies);
        if (!c.engine.isEmpty()) srSetCardEngine(c.engine);
        EXPECT_FALSE(refresh(pFit, forced()));
        EXPECT_TRUE(state(QStringLiteral("pFit")).startsWith(c.state)) << state(QStringLiteral("pFit"));
        // Some cases expect only the prefix, so this makes sure that a reason follows it.
        EXPECT_NE(state(QStringLiteral("pFit")), QStringLiteral("fail:"));
        EXPECT_EQ(row(QStringLiteral("pFit"))->fields, before->fields);
        EXPECT_EQ(row(QStringLiteral("pFit"))->prev, before->prev);
        // The last case picks an unknown engine; going back to primary keeps the cases independent
        // of their order.
        srSetCardEngine(QStringLiteral("primary"));
    }
}

TEST_F(CardRefreshTest, CardsThatCannotBeResolved) {
    // A uid no database holds, named by the caller: the fail state; by the bridge alone: none.
    EXPECT_FALSE(refresh(pFit, named(QStringLiteral("nowhere"))));
    EXPECT_EQ(state(QStringLiteral("nowhere")), u8("fail:경전 연구 DB 에서 이 셀 카드를 찾지 못함(DB 판·연결 확인)"));
    const qint64 stray = db->sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                                         "VALUES (1, '9', 'x', 'y', 9)"));
    KqzBridge::ensureUid(*db, QStringLiteral("para"), QString::number(stray), QStringLiteral("pStray"));
    // The bridge knows this paragraph's uid but no card database does. Since the caller did not
    // name it, the run ends false without leaving a state.
    EXPECT_FALSE(refresh(stray));
    EXPECT_FALSE(srCardState().value().contains(QStringLiteral("pStray")));
    // An id without a paragraph ends the same way, and none of the three runs reached the engine.
    EXPECT_FALSE(refresh(424242));
    EXPECT_TRUE(server.requests().isEmpty());
}

// The Korean text is unchanged and the card fits it, so only the glossary asks for a change.
// Replacing a term needs no engine, which the empty request list proves.
TEST_F(CardRefreshTest, GlossaryOnlyPathFixesTermsAndOneUndoDeletesTheRow) {
    glossary(kKoProper, u8("Moses = 모쉐"));
    ASSERT_TRUE(refresh(pFit));
    EXPECT_EQ(state(QStringLiteral("pFit")), QStringLiteral("ok"));
    EXPECT_TRUE(server.requests().isEmpty());
    const auto written = row(QStringLiteral("pFit"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->model, QStringLiteral("local/glossary"));
    EXPECT_FALSE(written->prev);
    EXPECT_EQ(written->fields["keywords_ko"], Json::parse(R"(["언약","모쉐"])"));
    EXPECT_EQ(written->fields["people"][0]["ko"], "모쉐");
    // One term counts once, although its replacement changed both a keyword and a person.
    EXPECT_EQ(written->fields["gloss_fixed"], 1);
    EXPECT_EQ(written->fields["gloss_old_text"], Json::parse(R"(["Moses"])"));
    EXPECT_FALSE(written->fields.contains("gloss_mismatch"));
    // The prefix of the run id separates local glossary runs from engine runs, which start with
    // srcard-.
    EXPECT_TRUE(rawRow(QStringLiteral("pFit")).value(QStringLiteral("run_id")).toString().startsWith(u"srgloss-"));
    EXPECT_EQ(srCardGlossFixed().value().value(QStringLiteral("pFit")).changes,
              (QList<SrGlossTriple>{{u8("Moses"), u8("모세"), u8("모쉐")}}));
    // The state already reads "ok" from the refresh, so it is cleared to show that the undo sets
    // it itself.
    srCardState().set({});
    // The row has no earlier fields, so going back means deleting it and showing the card of the
    // research database again.
    awaitTask(srCardAfterUndo(pFit));
    EXPECT_FALSE(row(QStringLiteral("pFit")));
    EXPECT_EQ(state(QStringLiteral("pFit")), QStringLiteral("ok"));
    // Undo without a row leaves the state alone.
    srCardState().set({});
    awaitTask(srCardAfterUndo(pFit));
    EXPECT_FALSE(srCardState().value().contains(QStringLiteral("pFit")));
}

// The same accept runs twice, first with the switch off and then on, so the switch alone explains
// the difference. The undo runs with the switch off, because a row already written must still be
// removable.
TEST_F(CardRefreshTest, TheSwitchStopsTheRefreshAfterAnAcceptButNotTheUndo) {
    ParagraphExtrasService::instance().setUserNote(pFit, u8("모세가 계약을 맺었다."));
    server.fallback = [](const LocalAiServer::Request&) {
        // This answer fits the new text, which has 계약 where the card has 언약; the default answer
        // would be rejected.
        return LocalAiServer::chat(u8(R"({"keywords_ko":["계약","모세"],"people":[{"en":"Moses","ko":"모세"}]})"));
    };
    srCardSetAuto(false);
    awaitTask(srCardAfterAccept(pFit));
    EXPECT_TRUE(srCardState().value().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
    srCardSetAuto(true);
    awaitTask(srCardAfterAccept(pFit), 60000);
    EXPECT_EQ(state(QStringLiteral("pFit")), QStringLiteral("ok"));
    ASSERT_TRUE(row(QStringLiteral("pFit")));
    srCardSetAuto(false);
    awaitTask(srCardAfterUndo(pFit));
    EXPECT_FALSE(row(QStringLiteral("pFit")));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(CardRefreshTest, AnAcceptNeverWaitsForTheCardAndItsUndoRestoresTheCard) {
    // The stored row and the RevRow below describe the same suggestion, so sid, text and author
    // must be kept equal in both.
    db->sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, created_at, "
                                  "status, note) VALUES ('s1', 'pFit', '', ?, '', 'qrv-intelligence', 'QRV', '2026-01-01', "
                                  "'open', '요약')"),
                   {u8("모세가 계약을 맺었다.")});
    server.fallback = [](const LocalAiServer::Request&) {
        return LocalAiServer::chat(u8(R"({"keywords_ko":["계약","모세"],"people":[{"en":"Moses","ko":"모세"}]})"));
    };
    RevRow suggestion;
    suggestion.sid = QStringLiteral("s1");
    suggestion.text = u8("모세가 계약을 맺었다.");
    suggestion.author = QStringLiteral("qrv-intelligence");
    // Holding starts before the accept, so no answer can slip through and finish the card before
    // "busy" is checked.
    server.setHolding(true);
    // The engine holds its answer: the accept is stored all the same, the card is still busy.
    awaitTask(revAccept(pFit, suggestion, u8("모세가 하나님과 언약을 맺었다.")), 20000);
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(pFit), u8("모세가 계약을 맺었다."));
    // The card's run goes on by itself after the accept has returned, so the arrival of its
    // request is awaited before the state is read.
    QTRY_VERIFY_WITH_TIMEOUT(server.held() == 1, 20000);
    EXPECT_EQ(state(QStringLiteral("pFit")), QStringLiteral("busy"));
    // Holding ends before the release, so a request that arrives afterwards is answered at once
    // instead of being held.
    server.setHolding(false);
    server.release();
    QTRY_COMPARE_WITH_TIMEOUT(state(QStringLiteral("pFit")), QStringLiteral("ok"), 30000);
    ASSERT_TRUE(row(QStringLiteral("pFit")));
    EXPECT_EQ(row(QStringLiteral("pFit"))->fields["keywords_ko"], Json::parse(R"(["계약","모세"])"));
    // The undo of the revision also takes back the card's row, without a separate call for the
    // card.
    EXPECT_TRUE(awaitTask(revUndoCell(pFit), 20000));
    EXPECT_FALSE(row(QStringLiteral("pFit")));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// Checks the functions that fill the prompt's slots and choose its token limit, without a database
// or server. Malformed entries, such as a plain string or a number for a name, must be passed over
// without an error.
TEST(CardPrompts, WorkHitsThemesAndTheTokenLimit) {
    Json works = Json::object();
    works["short"] = {{"en", "Job"}, {"ko", "욥기"}};
    works["text"] = "Genesis";
    works["noKo"] = {{"en", "Exodus"}};
    works["case"] = {{"en", "genesis"}, {"ko", "x"}};
    works["number"] = {{"en", 1234}, {"ko", "n"}};
    works["hit"] = {{"en", "Genesis"}, {"ko", "창세기"}};
    // Job is left out although the source names it, as its three letters are too few for a sure
    // match. The lowercase genesis is not found in the source, since case counts, and a work
    // without Korean keeps an empty right side. The lines do not follow the source, where Genesis
    // comes first.
    EXPECT_EQ(srWorkHits(works, u8("Job read Genesis and Exodus")), u8("Exodus = \nGenesis = 창세기"));
    EXPECT_EQ(srWorkHits(works, u8("nothing named")), u8("(없음)"));
    EXPECT_EQ(srWorkHits(Json::array(), u8("Genesis")), u8("(없음)"));
    Json many = Json::object();
    QString source;
    // All 45 names occur in the source, but at most 40 lines are returned: Work100 to Work139.
    // Starting at 100 gives the names equal length, so none is contained in another.
    for (int i = 0; i < 45; ++i) {
        const std::string name = "Work" + std::to_string(100 + i);
        many[name] = {{"en", name}, {"ko", "k"}};
        source += QString::fromStdString(name) + QLatin1Char(' ');
    }
    const QStringList lines = srWorkHits(many, source).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 40);
    EXPECT_EQ(lines.last(), u8("Work139 = k"));

    // A theme without Korean keeps its separator, while a plain string or number becomes a line of
    // its own. Anything but a list gives empty text.
    EXPECT_EQ(srThemesText(Json::parse(R"([{"en":"call","ko":"부르심"},{"en":"law"},"plain",7])")),
              u8("call | 부르심\nlaw | \nplain\n7"));
    EXPECT_EQ(srThemesText(Json::object()), QString());

    struct Case {
        const char* entry;
        const char* provider;
        // The engine profile's own limit; an empty optional means that the profile sets none.
        std::optional<qint64> profile;
        std::optional<int> expected;
    };
    // For the chat providers the larger limit wins: 8000 against 16000 gives 16000, 20000 against
    // 16000 gives 20000. For anthropic only the entry counts, so a profile limit of 32000 changes
    // nothing and an entry without one gives no limit. A limit written as a string is ignored.
    const Case cases[] = {
        {R"({"max_tokens":8000})", "deepseek", 16000, 16000},
        {R"({"max_tokens":20000})", "deepseek", 16000, 20000},
        {R"({})", "deepseek", 16000, 16000},
        {R"({"max_tokens":8000})", "anthropic", 32000, 8000},
        {R"({})", "anthropic", 32000, std::nullopt},
        {R"({"max_tokens":"9000"})", "openai", std::nullopt, std::nullopt},
        {R"({"max_tokens":9000})", "openai", std::nullopt, 9000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(srMaxTokens(Json::parse(c.entry), u8(c.provider), c.profile), c.expected) << c.entry << c.provider;
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// Stalls the server after a first successful run, so there is a stored row that the failing run
// could damage.
TEST_F(CardRefreshTest, AnAnswerStalledPastTheRoadsLimitFailsAndWritesNothing) {
    ASSERT_TRUE(refresh(pFit, forced()));
    const auto before = row(QStringLiteral("pFit"));
    ASSERT_TRUE(before);
    // The fallback returns the same fields each time, so comparing fields alone could miss a
    // rewrite; a new run would show in its id.
    const QVariant runBefore = rawRow(QStringLiteral("pFit")).value(QStringLiteral("run_id"));
    // The one-second limit also appears in the expected state "timeout 1s", so the two change
    // together.
    revSetTimeoutForTests(std::chrono::seconds(1));
    server.setHolding(true);
    // The run ends through the road's own limit; the test only waits for it to end.
    EXPECT_FALSE(refresh(pFit, forced()));
    EXPECT_GE(server.held(), 1);
    EXPECT_EQ(state(QStringLiteral("pFit")), QStringLiteral("fail:timeout 1s"));
    EXPECT_EQ(row(QStringLiteral("pFit"))->fields, before->fields);
    EXPECT_EQ(row(QStringLiteral("pFit"))->prev, before->prev);
    EXPECT_EQ(rawRow(QStringLiteral("pFit")).value(QStringLiteral("run_id")), runBefore);
    server.setHolding(false);
    server.release();
    // The engine answering again, the next run writes.
    revSetTimeoutForTests(std::chrono::seconds(30));
    EXPECT_TRUE(refresh(pFit, forced()));
    EXPECT_EQ(state(QStringLiteral("pFit")), QStringLiteral("ok"));
}

TEST_F(CardRefreshTest, HubsThatNeverStart) {
    ParagraphExtrasService::instance().setUserNote(pFit, u8("모세가 계약을 맺었다."));
    server.fallback = [](const LocalAiServer::Request&) {
        return LocalAiServer::chat(u8(R"({"keywords_ko":["계약","모세"],"people":[{"en":"Moses","ko":"모세"}]})"));
    };
    // A lexicon hub whose folder cannot be made: its start ends for every caller, and the card
    // does not wait for it.
    const std::optional<QString> docs = ShellOpener::documentsFolder();
    // This has to be the folder in which the lexicon hub looks, or the blocking file would stand
    // in nobody's way.
    const QString base = docs && !docs->isEmpty() ? *docs : StandardFolders::documents();
    QDir().mkpath(base);
    // An earlier case's home page may have started the hub there: once that start ended, the hub
    // and its folder are forgotten, and after this case the blocker goes with what the hub read.
    const auto forgetHub = [&base] {
        awaitTask(SrGloss::forgetLexStartForTests(), 60000);
        LexiconDb::instance().forgetHubForTests();
        // The name may belong to the blocking file or to a real folder of the hub. Both removals
        // are tried, and the one that does not apply does nothing.
        QFile::remove(base + QStringLiteral("/lexicon_db"));
        QDir(base + QStringLiteral("/lexicon_db")).removeRecursively();
    };
    forgetHub();
    // The guard repeats the cleaning when the case ends, also when an ASSERT returns early, so the
    // blocked hub does not reach later cases.
    const auto unblock = qScopeGuard(forgetHub);
    // A plain file with the folder's name makes creating the folder fail, whatever the rights of
    // the user who runs the test.
    QFile blocker(base + QStringLiteral("/lexicon_db"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Two starts are requested and neither is awaited before the refresh, which must finish with
    // the lexicon still unavailable.
    auto first = SrGloss::ensureLex();
    auto second = SrGloss::ensureLex();
    EXPECT_TRUE(refresh(pFit));
    EXPECT_EQ(state(QStringLiteral("pFit")), QStringLiteral("ok"));
    // The second caller is awaited before the first, so its end cannot depend on somebody having
    // collected the first result.
    awaitTask(std::move(second), 60000);
    awaitTask(std::move(first), 60000);
    // A call made after the failed start must end as well and not wait for a start that will not
    // come.
    awaitTask(SrGloss::ensureLex(), 60000);
    EXPECT_TRUE(QFileInfo(blocker.fileName()).isFile());
    const auto written = row(QStringLiteral("pFit"));
    ASSERT_TRUE(written);

    // A research hub whose folder cannot be made holds no card: the card named, or remembered by
    // the loader as after an accept, fails with the reason; neither asks the engine or writes.
    const QString bad = TempHome::current()->path() + QStringLiteral("/no-hub");
    QDir().mkpath(bad);
    QFile hubBlocker(bad + QStringLiteral("/research_db"));
    ASSERT_TRUE(hubBlocker.open(QIODevice::WriteOnly));
    hubBlocker.close();
    ResearchDbHub::instance().init(bad);
    ScriptureResearch::instance().loadUserBooks();
    ASSERT_TRUE(ScriptureResearch::instance().files().isEmpty());
    // The row and the request count now come from the successful run above. The text changes again
    // below, so an equal hash cannot be the reason why nothing is asked.
    const qsizetype asked = server.requests().size();
    ParagraphExtrasService::instance().setUserNote(pFit, u8("모세가 또 계약을 맺었다."));
    EXPECT_FALSE(refresh(pFit, named(QStringLiteral("pFit"))));
    EXPECT_EQ(state(QStringLiteral("pFit")), u8("fail:경전 연구 DB 에서 이 셀 카드를 찾지 못함(DB 판·연결 확인)"));
    // The next run must produce the very same text, so the old state is cleared to keep it from
    // passing as the new result.
    srCardState().set({});
    awaitTask(srCardAfterAccept(pFit), 60000);
    // The loader has remembered the uid for this paragraph. That is why the failure is reported
    // here, whereas the stray paragraph known only to the bridge left no state.
    ASSERT_TRUE(srParaUidByPid().contains(pFit));
    EXPECT_EQ(state(QStringLiteral("pFit")), u8("fail:경전 연구 DB 에서 이 셀 카드를 찾지 못함(DB 판·연결 확인)"));
    EXPECT_EQ(server.requests().size(), asked);
    EXPECT_EQ(row(QStringLiteral("pFit"))->fields, written->fields);
    EXPECT_EQ(row(QStringLiteral("pFit"))->baseKoHash, written->baseKoHash);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(CardRefreshTest, ARulesPackWithBothEntriesThemesAndWorkNamesRunsEndToEnd) {
    // An empty optional means the import succeeded. The version checked next proves that the
    // imported pack is the one in use.
    ASSERT_EQ(revisionRules().importFile(sourceDir() + QStringLiteral("/tests/research/cards/fixtures/card_rules_pack.json")),
              std::nullopt);
    ASSERT_EQ(revisionRules().ensure()->version(), QStringLiteral("2027.1.1"));

    // Build mode on a chat-completions engine: the pack's templates, themes and work names.
    const qint64 book = db->sql().queryOne(QStringLiteral("SELECT book_id FROM paragraphs WHERE id = ?"), {pFit})->value(QStringLiteral("book_id")).toLongLong();
    const qint64 pWorks = para(book, 4, u8("Moses read the Book of Jubilees and Enoch, then Job and Tobit."),
                               u8("모세가 희년서와 에녹서를 읽었다."), QStringLiteral("pWorks"));
    // The paragraph was added after SetUp had loaded the books, so they are loaded again before
    // its card is asked for.
    ScriptureResearch::instance().loadUserBooks();
    Preferences::instance().setString(kSrBookInstrPrefix + QStringLiteral("bkGen"), u8("책 이름은 번역한다"));
    // The cross-reference names a work the source does not: the pack switched that check off.
    server.queue(LocalAiServer::chat(u8(
        R"({"keywords":{"en":["Moses","Book of Jubilees"],"ko":["모세","희년서"]},)"
        R"("keywords_detail":[{"en":"Moses","ko":"모세"},{"en":"Book of Jubilees","ko":"희년서"}],)"
        R"("meaning":{"en":"Moses reads","ko":"모세가 읽다"},"people":[{"en":"Moses","ko":"모세"}],)"
        R"("themes":{"en":["covenant"],"ko":["언약"]},"crossrefs":[{"work_en":"Genesis","ref":"1:1"}]})")));
    ASSERT_TRUE(refresh(pWorks, titled(u8("창세기"), u8("1장"))));
    EXPECT_EQ(state(QStringLiteral("pWorks")), QStringLiteral("ok"));
    ASSERT_EQ(server.requests().size(), 1);
    const LocalAiServer::Request& build = server.requests().first();
    // The three theme lines cover a theme with Korean, a plain string and one without Korean, in
    // the shapes srThemesText gives them.
    EXPECT_EQ(systemOf(build),
              u8("PACK BUILD SYSTEM\nBOOK=책 이름은 번역한다\nTHEMES:\ncovenant | 언약\ncalling\nlaw | \n"
                 "Answer with keywords, keywords_detail, meaning, people, themes, crossrefs and note."));
    const QString buildUser = userText(build, int(build.json().value(QStringLiteral("messages")).toArray().size()) - 1);
    EXPECT_TRUE(buildUser.startsWith(u8("B=창세기|C=1장|N=4\nSOURCE=Moses read the Book of Jubilees and Enoch, then Job and Tobit.\n"
                                        "FINAL=모세가 희년서와 에녹서를 읽었다.\nHITS=")))
        << buildUser;
    // Start and end are checked apart, because the HITS part between them is not pinned down here.
    // Job is missing from the works although the source names it, and Tobit has no Korean name.
    EXPECT_TRUE(buildUser.endsWith(u8("\nWORKS:\nBook of Jubilees = 희년서\nEnoch = 에녹서\nTobit = "))) << buildUser;
    EXPECT_EQ(build.json().value(QStringLiteral("max_tokens")).toInt(), 20000);
    const auto built = row(QStringLiteral("pWorks"));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->fields["mode"], "build");
    EXPECT_EQ(built->fields["crossrefs"], Json::parse(R"([{"work_en":"Genesis","ref":"1:1"}])"));
    EXPECT_EQ(built->fields["themes_ko"], Json::parse(R"(["언약"])"));
    EXPECT_EQ(built->model, engineModel());

    // Refresh mode on an Anthropic-format engine of the user's: its effort travels, its own token
    // limit does not, and the people check the pack switched off lets a changed count through.
    revisionRules().saveUserProfile(Json::parse(
        QStringLiteral(R"({"id":"u-claude","name":{"ko":"클로드","en":"Claude"},"provider":"anthropic","format":"anthropic",)"
                       R"("url":"%1","model":"claude-test","key":"test-key","max_tokens":64000})")
            .arg(server.url(QStringLiteral("/v1/messages")))
            .toStdString()));
    srSetCardEngine(QStringLiteral("prof:u-claude"));
    ParagraphExtrasService::instance().setUserNote(pFit, u8("모세가 하나님과 계약을 맺었다."));
    // The card is read before the run, so the prompt is compared with the card as it was when the
    // prompt was made.
    const std::optional<SrCell> card = ScriptureResearch::instance().cellByUid(QStringLiteral("pFit"));
    ASSERT_TRUE(card);
    server.queue(LocalAiServer::messages({u8(R"({"keywords_ko":["계약","모세"],"keywords_detail":[],"meaning_ko":"계약",)"
                                             R"("people":[{"en":"Moses","ko":"모세"},{"en":"God","ko":"하나님"}]})")}));
    // No force is needed: the new text has 계약 where the card has 언약, so the card no longer fits
    // and the engine is asked.
    ASSERT_TRUE(refresh(pFit));
    EXPECT_EQ(state(QStringLiteral("pFit")), QStringLiteral("ok"));
    ASSERT_EQ(server.requests().size(), 2);
    const LocalAiServer::Request& fresh = server.requests().at(1);
    // In this format the system text is a list of blocks at the top level, so it is read here
    // directly and not through systemOf.
    EXPECT_EQ(fresh.json().value(QStringLiteral("system")).toArray().at(0).toObject().value(QStringLiteral("text")).toString(),
              u8("PACK REFRESH SYSTEM\nAnswer with keywords_ko, keywords_detail, meaning_ko, people and note."));
    const QString freshUser = userText(fresh, int(fresh.json().value(QStringLiteral("messages")).toArray().size()) - 1);
    EXPECT_TRUE(freshUser.startsWith(u8("SOURCE=Moses made a covenant with God.\nFINAL=모세가 하나님과 계약을 맺었다.\nCARD=") +
                                     QString::fromStdString(_cardJson(*card).dump(1)) + u8("\nHITS=")))
        << freshUser;
    // Placeholders the pack names that are not the mode's stay as written.
    EXPECT_TRUE(freshUser.endsWith(u8("\nLEFT={Not_a_name} {themes}"))) << freshUser;
    // The profile asks for 64000 tokens; a smaller number here shows that this value did not
    // replace the one chosen for the mode.
    EXPECT_EQ(fresh.json().value(QStringLiteral("max_tokens")).toInt(), 12000);
    EXPECT_EQ(fresh.json().value(QStringLiteral("output_config")).toObject().value(QStringLiteral("effort")).toString(), QStringLiteral("low"));
    const auto refreshed = row(QStringLiteral("pFit"));
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->model, QStringLiteral("anthropic/claude-test"));
    // The card has one person and the answer two, a difference that the built-in rules reject.
    EXPECT_EQ(refreshed->fields["people"].size(), 2u);
    EXPECT_EQ(refreshed->baseKoHash, _hash(u8("모세가 하나님과 계약을 맺었다.")));
    // The profile sits in the shared rules store and the fixture's TearDown does not know its id,
    // so the case removes it itself.
    revisionRules().deleteUserProfile(QStringLiteral("u-claude"));
}

} // namespace
} // namespace zelvora::test

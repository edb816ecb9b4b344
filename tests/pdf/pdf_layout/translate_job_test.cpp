/*
 * Runs the PDF translation job against a local AI server and checks what is sent, what is written
 * into the map and what reaches the disk. The TranslateJob fixture answers both requests of a
 * block: the translation becomes "T:" plus the text and the polish puts "P:" before that, so a
 * finished block shows its path in its text. Time comes from a clock that the server's answers
 * move forward, which makes the estimates exact. The job service outlives a single test, so its
 * clock is reset at the end of each one. Tests call run(), then compare the shared map with
 * onDisk().
 */
#include "ai/ai_road/ai_road_fixture.h"
#include "services/ai/green_lang.h"
#include "services/ai/usage/usage_log.h"
#include "services/pdf/pdf_format_translate_job.h"
#include "services/pdf/pdf_layout_map_service.h"
#include "services/shell/bg_task_manager.h"
#include "support/qtry.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <map>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Lets the test that uses jq leave out that one check where the tool is not installed.
bool haveJq() {
    return !QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty();
}

// A map of pages of blocks, one text each (font size 10 unless the text says "fs5:").
PdfLayoutJson jobMap(const QList<QStringList>& pages) {
    PdfLayoutJson out = {{"v", 7}, {"src", "x.pdf"}, {"pages", PdfLayoutJson::array()}};
    for (const QStringList& texts : pages) {
        PdfLayoutJson blocks = PdfLayoutJson::array();
        // Taken by value because the prefix is cut off: "fs5:tiny words" becomes "tiny words" with
        // font size 5.
        for (QString t : texts) {
            double fs = 10;
            if (t.startsWith(QStringLiteral("fs5:"))) {
                fs = 5;
                t = t.mid(4);
            }
            blocks.push_back({{"x", 10.0}, {"y", 10.0}, {"w", 100.0}, {"h", 12.0}, {"fs", fs}, {"ind", 0.0},
                              {"t", t.toStdString()}});
        }
        out["pages"].push_back({{"w", 595.0}, {"h", 842.0}, {"blocks", blocks}});
    }
    return out;
}

// Gives an empty string for a block without tr, so the tests use it to ask whether a block was
// translated. The page and the block must exist.
QString jobTr(const PdfLayoutJson& map, int page, int block) {
    return PdfLayoutMapService::text(map["pages"][page]["blocks"][block], "tr");
}

class TranslateJob : public AiRoadTest {
  protected:
    void SetUp() override {
        AiRoadTest::SetUp();
        pdf = dir.filePath("book.pdf");
        // Time stands still between requests and moves by stepMs with each request this handler
        // answers. With stepMs at 0 no time passes at all.
        job().setClockForTests([this] { return clockMs; });
        // The translator's prompt gets the scripted answer of its text, else "T:" + text; the
        // polish gets "P:" + what it was given.
        server.fallback = [this](const LocalAiServer::Request& r) {
            clockMs += stepMs;
            const QString system = LocalAiServer::messageContent(r, 0);
            const QString user = LocalAiServer::messageContent(r, 1);
            // The same counts for either request, so a block that is translated and polished adds
            // 20 prompt and 8 completion tokens.
            const QJsonObject usage{{"prompt_tokens", 10}, {"completion_tokens", 4}, {"total_tokens", 14}};
            // The opening words of the system prompt tell the two requests apart. Anything else is
            // taken for a polish, so a change of that wording in the translator would send its
            // requests down the wrong branch.
            if (system.startsWith(QStringLiteral("You are a professional translator."))) {
                sent << user;
                if (const auto it = answers.find(user); it != answers.end()) return it->second;
                return LocalAiServer::chat(QStringLiteral("T:") + user, QStringLiteral("stop"), usage);
            }
            polished << user;
            if (polishReply) return *polishReply;
            // Cuts the instruction off at the first colon followed by an empty line and keeps all
            // the rest, so "T:Hello" comes back as "P:T:Hello".
            return LocalAiServer::chat(QStringLiteral("P:") + user.section(QStringLiteral(":\n\n"), 1),
                                       QStringLiteral("stop"), usage);
        };
    }
    void TearDown() override {
        // The clock captures the fixture, so it must be gone from the service before the fixture
        // is destroyed.
        job().setClockForTests({});
        AiRoadTest::TearDown();
    }
    static PdfFormatTranslateJobService& job() { return pdfFormatTranslateJob(); }
    // Waits for the job and then for pending saves, so that onDisk() sees the final map. When the
    // job fails the exception leaves from the first wait, and the caller has to wait for the saves
    // itself.
    void run(const PdfLayoutMap& map, const QString& lang, int from, int to, bool glossary = false) {
        awaitTask(job().start(pdf, map, greenLangFind(lang), QStringLiteral("book"), from, to, glossary), 30000);
        awaitTask(pdfLayoutMapService().settled(), 10000);
    }
    // A map that can't be loaded gives a null JSON value, which differs from any map the tests
    // build.
    PdfLayoutJson onDisk() const {
        const PdfLayoutMap m = PdfLayoutMapService::loadMap(pdf);
        return m ? *m : PdfLayoutJson();
    }

    QTemporaryDir dir;
    QString pdf;
    qint64 clockMs = 0;
    qint64 stepMs = 0;
    QStringList sent;
    QStringList polished;
    // Scripted translations, looked up by the exact text of the block. They go before the "T:"
    // answer.
    std::map<QString, LocalAiServer::Reply> answers;
    // When set, replaces the answer to polish requests.
    std::optional<LocalAiServer::Reply> polishReply;
};

} // namespace

// Both ends are brought into pages 0 to 3, and a start beyond the end gives way to the end: 5 to 2
// translates page 2 alone, 2 to 99 translates pages 2 and 3, and -9 to -9 translates page 0.
TEST_F(TranslateJob, PageRangesAreClamped) {
    struct Case {
        int from, to;
        QList<int> pages;
    } cases[] = {
        {5, 2, {2}}, {-3, 1, {0, 1}}, {2, 99, {2, 3}}, {0, 0, {0}}, {-9, -9, {0}},
    };
    for (const Case& c : cases) {
        // A new map for each case, since a block already in the target language would not be sent
        // again.
        auto map = std::make_shared<PdfLayoutJson>(jobMap({{"page zero"}, {"page one"}, {"page two"}, {"page three"}}));
        run(map, QStringLiteral("ja"), c.from, c.to);
        QList<int> done;
        for (int p = 0; p < 4; ++p)
            if (!jobTr(*map, p, 0).isEmpty()) done << p;
        EXPECT_EQ(done, c.pages) << c.from << ".." << c.to;
    }
}

// The second block carries an old error mark and a foreign key. A successful translation removes
// the mark and leaves the key alone, in memory and on disk.
TEST_F(TranslateJob, WritesPolishedTranslationsAndSavesKeepingUnknownKeys) {
    auto map = std::make_shared<PdfLayoutJson>(jobMap({{"First block here", "Second block here"}}));
    (*map)["pages"][0]["blocks"][1]["trErr"] = 1;
    (*map)["pages"][0]["blocks"][1]["note"] = "mine";
    (*map)["extra"] = {{"kept", true}};
    QSignalSpy written(&job(), &PdfFormatTranslateJobService::blockWritten);
    QSignalSpy changed(&job(), &PdfFormatTranslateJobService::changed);
    run(map, QStringLiteral("ja"), 0, 0);
    EXPECT_EQ(jobTr(*map, 0, 0), QStringLiteral("P:T:First block here"));
    EXPECT_EQ(jobTr(*map, 0, 1), QStringLiteral("P:T:Second block here"));
    const auto& b1 = (*map)["pages"][0]["blocks"][1];
    EXPECT_EQ(b1["trLang"], "ja");
    EXPECT_FALSE(b1.contains("trErr"));
    EXPECT_EQ(b1["note"], "mine");
    EXPECT_EQ(written.size(), 2);
    EXPECT_EQ(changed.size(), 4); // start, two blocks, end
    EXPECT_EQ(onDisk(), *map);
    EXPECT_EQ(onDisk()["extra"]["kept"], true);
    EXPECT_FALSE(job().running());
    // Path and progress are cleared when the job ends, whereas target language and map can still
    // be read.
    EXPECT_TRUE(job().pdfPath().isEmpty());
    EXPECT_TRUE(job().progress().isEmpty());
    EXPECT_EQ(job().tgt(), greenLangFind(QStringLiteral("ja")));
    EXPECT_EQ(job().map(), map);
    if (haveJq()) {
        QProcess jq;
        // Lets another JSON reader confirm the saved file. With -e, jq exits with 0 only if the
        // expression gives neither false nor null, so the exit code carries the answer.
        jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral(".extra.kept and .pages[0].blocks[1].note == \"mine\""),
                                        PdfLayoutMapService::mapPathFor(pdf)});
        ASSERT_TRUE(jq.waitForFinished(20000));
        EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().toStdString();
    }
}

TEST_F(TranslateJob, SkipRuleAndSameLanguageDecideWhatIsSent) {
    auto map = std::make_shared<PdfLayoutJson>(
        jobMap({{"x", "12.50 %", "fs5:tiny words", "fs5:tiny words ok!", "ok", "Done before", "Refused before", "Other"}}));
    // A reference into the map, read again after both runs, so it relies on the job changing the
    // blocks in place.
    auto& blocks = (*map)["pages"][0]["blocks"];
    blocks[5]["tr"] = "既訳";
    blocks[5]["trLang"] = "ja";
    // A refused block counts as done for its language, error mark included, and is not sent to
    // that language again.
    blocks[6]["tr"] = "no";
    blocks[6]["trLang"] = "ja";
    blocks[6]["trErr"] = 1;
    blocks[7]["tr"] = "already";
    blocks[7]["trLang"] = "ko";
    run(map, QStringLiteral("ja"), 0, 0);
    EXPECT_EQ(sent, (QStringList{"tiny words ok!", "ok", "Other"}));
    EXPECT_EQ(jobTr(*map, 0, 5), QStringLiteral("既訳"));
    EXPECT_EQ(jobTr(*map, 0, 7), QStringLiteral("P:T:Other"));

    // Into Korean every one of them is sent again.
    sent.clear();
    // The last block came with a Korean text, but the first run replaced it with Japanese, so it
    // is due again. The three blocks that the skip rule holds back stay out in this run as well.
    run(map, QStringLiteral("ko"), 0, 0);
    EXPECT_EQ(sent, (QStringList{"tiny words ok!", "ok", "Done before", "Refused before", "Other"}));
    EXPECT_EQ(blocks[6]["trLang"], "ko");
    EXPECT_FALSE(blocks[6].contains("trErr"));
}

// The English phrases match in any case and after leading spaces, but "Sorry to hear it" passes as
// a translation. The Korean apology alone passes too, and counts as a refusal when words about
// missing or entered text follow. A refused block gets a fixed notice as its text, the error mark
// and the target language.
TEST_F(TranslateJob, ApologiesBecomeRefusedBlocks) {
    struct Case {
        const char* answer;
        bool refused;
    } cases[] = {
        {"I'm Sorry, but I can't help", true},
        {"  i AM sorry for that", true},
        {"I apologize, this is unclear", true},
        {"SORRY, no", true},
        {"Sorry to hear it", false},
        {"죄송합니다", false},
        {"죄송합니다. 번역할 내용이 없습니다", true},
        {"죄송합니다, 문장을 입력하신 대로", true},
    };
    QStringList texts;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // The number makes each text unique, so the answers map can tie one reply to one block.
        texts << QStringLiteral("Block number %1").arg(i);
        answers[texts.last()] = LocalAiServer::chat(QString::fromUtf8(cases[i].answer));
    }
    auto map = std::make_shared<PdfLayoutJson>(jobMap({texts}));
    run(map, QStringLiteral("ja"), 0, 0);
    const QString noTr = L10nService::instance().tr(QStringLiteral("pfvNoTrText"));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& b = (*map)["pages"][0]["blocks"][i];
        // Tests the classifier directly and then through the job, so a failure shows whether the
        // phrase or its handling went wrong.
        EXPECT_EQ(PdfFormatTranslateJobService::_isAiApology(QString::fromUtf8(cases[i].answer)), cases[i].refused) << i;
        EXPECT_EQ(b.contains("trErr"), cases[i].refused) << cases[i].answer;
        EXPECT_EQ(jobTr(*map, 0, i) == noTr, cases[i].refused) << cases[i].answer;
        EXPECT_EQ(b["trLang"], "ja");
    }
    EXPECT_FALSE(PdfFormatTranslateJobService::_isAiApology(QString()));
    // Refusals are not polished.
    EXPECT_EQ(polished.size(), 2);
}

// A block that fails gets no trLang, so nothing marks it as done and a later run can send it
// again. An answer of spaces counts as no answer.
TEST_F(TranslateJob, FailuresLeaveBlocksAndTheJobGoesOn) {
    answers[QStringLiteral("Provider fails")] = LocalAiServer::status(400, R"({"error":{"message":"bad"}})");
    answers[QStringLiteral("Empty answer")] = LocalAiServer::chat(QStringLiteral("   "));
    auto map = std::make_shared<PdfLayoutJson>(jobMap({{"Provider fails", "Empty answer", "Last one"}}));
    run(map, QStringLiteral("ja"), 0, 0);
    EXPECT_TRUE(jobTr(*map, 0, 0).isEmpty());
    EXPECT_FALSE((*map)["pages"][0]["blocks"][0].contains("trLang"));
    EXPECT_TRUE(jobTr(*map, 0, 1).isEmpty());
    EXPECT_EQ(jobTr(*map, 0, 2), QStringLiteral("P:T:Last one"));
}

// The polish is an extra: an error, an apology or an empty reply costs the improvement, not the
// translation, and the block keeps its "T:" text.
TEST_F(TranslateJob, APolishThatFailsOrApologisesKeepsTheRawAnswer) {
    const LocalAiServer::Reply replies[] = {
        LocalAiServer::status(400, R"({"error":{"message":"bad"}})"),
        LocalAiServer::chat(QStringLiteral("I'm sorry, I cannot polish")),
        LocalAiServer::chat(QStringLiteral("")),
    };
    for (const auto& reply : replies) {
        polishReply = reply;
        auto map = std::make_shared<PdfLayoutJson>(jobMap({{"Some text"}}));
        run(map, QStringLiteral("ja"), 0, 0);
        EXPECT_EQ(jobTr(*map, 0, 0), QStringLiteral("T:Some text"));
    }
}

// The estimate is the mean time per written block times the blocks left. At one second a request,
// three blocks take 6 s, so the two left need 4 s. At 50 s a request, three take 300 s and the two
// left need 200 s, shown as 3:20.
TEST_F(TranslateJob, ProgressShowsCellsTokensAndRemainingTimeAfterThreeBlocksAndSixSeconds) {
    struct Case {
        qint64 step;
        QStringList lines; // second line of the progress after each block
    } cases[] = {
        // Two requests a block, one second each: 6 s after the third block.
        {1000, {"↑20 ↓8 tokens", "↑40 ↓16 tokens", "↑60 ↓24 tokens · left ~0:04", "↑80 ↓32 tokens · left ~0:02",
                "↑100 ↓40 tokens · left ~0:00"}},
        // Long waits, but fewer than three blocks written show no estimate.
        {50000, {"↑20 ↓8 tokens", "↑40 ↓16 tokens", "↑60 ↓24 tokens · left ~3:20", "↑80 ↓32 tokens · left ~1:40",
                 "↑100 ↓40 tokens · left ~0:00"}},
    };
    for (const Case& c : cases) {
        stepMs = c.step;
        clockMs = 0;
        // The block on the first page is skipped by the rule for short texts and does not count as
        // a cell, which is why the total is 5 and the page reads 2/2 from the start.
        auto map = std::make_shared<PdfLayoutJson>(jobMap({{"x"}, {"one a", "two b", "three c", "four d", "five e"}}));
        QStringList seen;
        const auto conn = QObject::connect(&job(), &PdfFormatTranslateJobService::progressChanged,
                                           [&](const QString& p) { seen << p; });
        run(map, QStringLiteral("ja"), 0, 1);
        // The handler writes to a list local to this loop, so it must be disconnected before the
        // list goes away.
        QObject::disconnect(conn);
        // Five reports for five blocks, and an empty one as the job ends.
        ASSERT_EQ(seen.size(), 6) << seen.join(" | ").toStdString();
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(seen[i].section(u'\n', 0, 0), QStringLiteral("2/2p · Cells %1/5").arg(i + 1));
            EXPECT_EQ(seen[i].section(u'\n', 1), c.lines[i]) << c.step;
        }
        EXPECT_TRUE(seen.last().isEmpty());
    }
}

TEST_F(TranslateJob, KoreanInterfaceWordsTheProgressInKorean) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    auto map = std::make_shared<PdfLayoutJson>(jobMap({{"one a"}}));
    QStringList seen;
    const auto conn =
        QObject::connect(&job(), &PdfFormatTranslateJobService::progressChanged, [&](const QString& p) { seen << p; });
    run(map, QStringLiteral("ja"), 0, 0);
    QObject::disconnect(conn);
    // The language is set back before the first ASSERT, which would leave the test at once and
    // hand Korean on to the next one.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), QStringLiteral("1/1p · 셀 1/1\n↑20 ↓8 토큰"));
}

TEST_F(TranslateJob, ACancelInFlightWritesThatBlockAndStops) {
    auto map = std::make_shared<PdfLayoutJson>(jobMap({{"first one", "second one"}, {"third one"}}));
    // The server keeps the first request unanswered, so the cancel surely arrives while the block
    // is in flight.
    server.setHolding(true);
    auto task = job().start(pdf, map, greenLangFind(QStringLiteral("ja")), QStringLiteral("book"), 0, 1, false);
    QTRY_VERIFY_WITH_TIMEOUT(server.held() == 1, 20000);
    EXPECT_TRUE(job().running());
    EXPECT_TRUE(job().runningFor(pdf));
    EXPECT_FALSE(job().runningFor(pdf + "x"));
    ASSERT_EQ(BgTaskManager::instance().tasks().size(), 1);
    EXPECT_EQ(BgTaskManager::instance().tasks()[0]->label, QStringLiteral("PDF translation · book"));
    // The entry's cancel stops the job.
    BgTaskManager::instance().tasks()[0]->onCancel();
    // A second start while one runs is ignored.
    awaitTask(job().start(pdf, map, greenLangFind(QStringLiteral("ko")), QStringLiteral("other"), 0, 1, false));
    // Holding ends before the release, or the polish request that follows would be held in turn
    // and the block would not finish.
    server.setHolding(false);
    server.release();
    awaitTask(std::move(task), 30000);
    awaitTask(pdfLayoutMapService().settled(), 10000);
    EXPECT_EQ(jobTr(*map, 0, 0), QStringLiteral("P:T:first one"));
    EXPECT_TRUE(jobTr(*map, 0, 1).isEmpty());
    EXPECT_TRUE(jobTr(*map, 1, 0).isEmpty());
    // The cancel lets the block in flight finish, polish included, and takes effect before the
    // next one is sent.
    EXPECT_EQ(sent, QStringList{"first one"});
    EXPECT_EQ(onDisk(), *map);
    EXPECT_FALSE(job().running());
    EXPECT_TRUE(BgTaskManager::instance().tasks().isEmpty());
}

// A page or block of the wrong type raises an error when the job reaches it, after the good block
// before it was sent. Missing pages, missing blocks, or blocks that are not an array count as
// empty and end the job without a request.
TEST_F(TranslateJob, MalformedMapsEndWithAnErrorAndEmptyOnesAtOnce) {
    struct Case {
        const char* map;
        bool fails;
        int sent;
    } cases[] = {
        {R"({"v":7,"pages":[{"blocks":[{"t":"fine text","fs":10}]},"not a page"]})", true, 1},
        {R"({"v":7,"pages":[{"blocks":[{"t":"fine text","fs":10},7]}]})", true, 1},
        {R"({"v":7,"pages":[]})", false, 0},
        {R"({"v":7})", false, 0},
        {R"({"v":7,"pages":[{"w":1},{"blocks":"none"}]})", false, 0},
    };
    for (const Case& c : cases) {
        sent.clear();
        auto map = std::make_shared<PdfLayoutJson>(PdfLayoutJson::parse(c.map));
        bool failed = false;
        try {
            run(map, QStringLiteral("ja"), 0, 5);
        } catch (const StateError& e) {
            failed = true;
            EXPECT_EQ(e.message(), L10nService::instance().tr(QStringLiteral("pfvMapMalformed")));
        }
        // Needed here because the exception skips the same wait inside run(), and the check of the
        // file below depends on it.
        awaitTask(pdfLayoutMapService().settled(), 10000);
        EXPECT_EQ(failed, c.fails) << c.map;
        EXPECT_EQ(sent.size(), c.sent) << c.map;
        EXPECT_FALSE(job().running());
        EXPECT_TRUE(job().progress().isEmpty());
        // What was translated before the error is on disk.
        if (c.fails) {
            EXPECT_EQ(onDisk()["pages"][0]["blocks"][0]["tr"], "P:T:fine text");
        }
    }
}

TEST_F(TranslateJob, GlossaryOptionGoesThroughTheGlossaryEngine) {
    // The glossary engine's prompt is its own; the plain translator's is not sent.
    server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(QStringLiteral("engine answer")); };
    auto map = std::make_shared<PdfLayoutJson>(jobMap({{"The Tavir text"}}));
    run(map, QStringLiteral("ja"), 0, 0, true);
    EXPECT_EQ(jobTr(*map, 0, 0), QStringLiteral("engine answer"));
    EXPECT_GE(server.requests().size(), 2);
    EXPECT_TRUE(job().glossary());
    // Rebuilds the plain translator's system prompt for Japanese, so that it can be compared with
    // the first message of every request sent.
    const QString plain = DeepSeekService::_systemPrompt(
        QStringLiteral("Japanese"), QStringLiteral("You are a professional translator."),
        QStringLiteral("Translate the passage into natural, accurate Japanese, preserving the original tone and style."));
    for (const auto& r : server.requests()) EXPECT_NE(LocalAiServer::messageContent(r, 0), plain);
}

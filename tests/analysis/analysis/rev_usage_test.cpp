/*
 * Follows token usage from an engine call to its reports: the call adds to the running counters
 * and appends a CSV line, and the statistics parse that log back into cost per model. The summary
 * line is built from the same counters. The log and the partial run files both lie under
 * revDataDir(), so the tests that use them clear their file or folder first. Answers must be
 * queued on the fixture's server before the call that will consume them.
 */
#include "analysis_fixture.h"

#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_usage_stats.h"
#include "support/await_task.h"
#include "support/qstring_print.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Usage = AnalysisFixture;

// Nine columns; the Python check below picks them by position, with model at 1, cell at 2 and usd
// at 8. The closing newline lets tests append data lines straight after it.
const QByteArray kHeader =
    "time,model,cell,input_tokens,cache_creation_input_tokens,cache_read_input_tokens,output_tokens,stop_reason,usd\n";

// A function and not a constant, because a namespace constant would ask for the data folder during
// static initialization, before any fixture has run.
QString logPath() {
    return revDataDir() + QStringLiteral("/revision_usage.csv");
}

// Replaces the whole file. The bytes are on disk when this returns, since f closes as it goes out
// of scope. A failed ASSERT leaves just this helper, and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST_F(Usage, TheSummaryLineShowsTokensCostAndCacheMisses) {
    l10n().setLocaleByCode(QStringLiteral("en"));
    // Nothing counted gives an empty string, not a line of zeros.
    EXPECT_EQ(revUsageLine(), QString());
    RevUsage& u = revUsage();
    u.calls = 2;
    u.inTok = 12300;
    u.cacheReadTok = 48000;
    u.outTok = 1500;
    u.usd = 0.054;
    // Thousands are shown with one decimal, 12300 as 12.3K, and the cost with two, 0.054 as 0.05.
    // With no cache misses the warning part is left out altogether.
    EXPECT_EQ(revUsageLine(), QStringLiteral("Tokens: in 12.3K · cache write 0.0K · cache read 48.0K · out 1.5K · est. US$0.05"));
    // One unpriced call is enough to replace the amount with "no price", although usd still holds
    // 0.054: a partial sum would read as the full cost.
    u.unpriced = true;
    u.cacheMisses = 1;
    EXPECT_EQ(revUsageLine(), QStringLiteral("Tokens: in 12.3K · cache write 0.0K · cache read 48.0K · out 1.5K · no price · "
                                             "⚠ cache miss 1"));
    l10n().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_TRUE(revUsageLine().startsWith(QStringLiteral("토큰: 입력 12.3K · 캐시 쓰기 0.0K")));
    u.reset();
    EXPECT_EQ(revUsageLine(), QString());
}

// Parses log text handed over directly, with no file involved. For m1 the output tokens add up to
// 10 + 5 + 1 = 16 and the cost to 0.50 + 0.25 = 0.75. Its cells are "talk 3", met twice on one
// day, and the quoted one, so 2.
TEST_F(Usage, CostStatisticsReadQuotedOlderAndBrokenLines) {
    const QByteArray log = kHeader +
                           // the same model, day and cell (" json" dropped) count one cell
                           "2025-03-02T10:00:00.1,m1,\"talk 3 json\",1,0,0,10,stop,0.5000\n"
                           "2025-03-02T11:00:00.1,m1,\"talk 3\",1,0,0,5,stop,0.2500\n"
                           // a quoted cell with a comma and a doubled quote, the new form
                           "2025-03-02T12:00:00.1,m1,\"a, \"\"b\"\"\",1,0,0,1,stop,\n"
                           // an older line: the cell quoted, its comma unescaped
                           "2025-03-03T12:00:00.1,'=m2,\"x,y fix\",1,0,0,x,stop,abc\n"
                           // short, and a number that is not one
                           "2025-03-03,m3,\"c\"\n"
                           "2025-03-04T00:00:00.1,m3,\"c\",1,0,0,2,stop,1e999\n"
                           "\n";
    const RevCostStats stats = revCostStatsOf(log);
    ASSERT_EQ(stats.size(), 3);
    EXPECT_EQ(stats[0].first, QStringLiteral("m1"));
    EXPECT_EQ(stats[0].second.cells, 2);
    EXPECT_DOUBLE_EQ(stats[0].second.usd, 0.75);
    EXPECT_EQ(stats[0].second.outTok, 16);
    // The third m1 line has an empty usd field, and that one line marks the whole model as not
    // priced.
    EXPECT_FALSE(stats[0].second.priced);
    EXPECT_EQ(stats[1].first, QStringLiteral("=m2"));
    // The apostrophe in front of =m2 is dropped on reading. The unreadable token count "x" and
    // price "abc" count as 0, yet the model stays priced because its usd field is not empty.
    EXPECT_EQ(stats[1].second, (RevCostStat{1, 0, 0, true}));
    EXPECT_EQ(stats[2].second, (RevCostStat{1, 0, 2, true}));
    EXPECT_TRUE(revCostStatsOf(QByteArray()).isEmpty());
    EXPECT_TRUE(revCostStatsOf(kHeader).isEmpty());
}

// Goes through the real file, starting with none, which gives an empty list and no error.
TEST_F(Usage, CostStatisticsFollowTheFile) {
    QFile::remove(logPath());
    EXPECT_TRUE(awaitTask(revCostStats()).isEmpty());
    writeFile(logPath(), kHeader + "2025-03-02T10:00:00.1,m1,\"c\",1,0,0,10,stop,0.5000\n");
    EXPECT_EQ(awaitTask(revCostStats()).value(0).second.outTok, 10);
    // The longer file must not be answered with the result kept for the shorter one. Two lines
    // with the same time and cell are both summed, 10 + 7 = 17.
    writeFile(logPath(), kHeader + "2025-03-02T10:00:00.1,m1,\"c\",1,0,0,10,stop,0.5000\n"
                                   "2025-03-02T10:00:00.1,m1,\"c\",1,0,0,7,stop,0.5000\n");
    EXPECT_EQ(awaitTask(revCostStats()).value(0).second.outTok, 17);
    // Read from the cache while the file stays as it is, again and again.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(awaitTask(revCostStats()).value(0).second.outTok, 17) << "cached read " << i;
}

// A partial file is finished when made, same and dropped together reach planned. "short" has 6 + 3
// + 0 = 9 of 10 and stays, "done" has 6 + 3 + 1 = 10 and loses its .partial suffix. Counts that
// are absent, as in "beside", are taken as 0.
TEST_F(Usage, PartialRunFilesAreFinishedOncePerProcess) {
    const QString dir = revDataDir() + QStringLiteral("/revision_compare");
    QDir(dir).removeRecursively();
    const auto partial = [&dir](const char* name, const QByteArray& body) {
        writeFile(dir + u'/' + QString::fromLatin1(name) + QStringLiteral(".qrvrev.json.partial"), body);
    };
    partial("short", R"({"usage":{"planned":10,"made":6,"same":3,"dropped":0}})");
    partial("done", R"({"usage":{"planned":10,"made":6,"same":3,"dropped":1}})");
    partial("beside", R"({"usage":{"planned":1,"made":1}})");
    // The finished file is already there, so the partial beside it is removed.
    writeFile(dir + QStringLiteral("/beside.qrvrev.json"), "final");
    partial("broken", "{not json");
    partial("nousage", R"({"planned":1})");
    // A folder whose name matches the pattern must be left as it is.
    QDir().mkpath(dir + QStringLiteral("/folder.qrvrev.json.partial"));
    // The single pass may already have been used up earlier in this process, so the mark is
    // cleared before the call.
    revForgetFinalizedForTests();
    awaitTask(revFinalizePartials());
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/short.qrvrev.json.partial")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/done.qrvrev.json")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/done.qrvrev.json.partial")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/beside.qrvrev.json.partial")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/broken.qrvrev.json.partial")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/nousage.qrvrev.json.partial")));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/folder.qrvrev.json.partial")).isDir());
    // A second pass in the same process does nothing.
    partial("later", R"({"usage":{"planned":1,"made":1}})");
    // "later" is complete with 1 of 1 and would be renamed if the pass ran again, so its staying
    // proves that it did not.
    awaitTask(revFinalizePartials());
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/later.qrvrev.json.partial")));
}

// Builds the body of a chat completion with one choice. The usage object is passed through
// untouched, so each test picks the token fields it wants to see interpreted. An empty model
// leaves the key out.
QByteArray chatAnswer(const QJsonObject& usage, const QString& model = QString()) {
    const QJsonObject message{{QStringLiteral("content"), QStringLiteral("ok")}};
    const QJsonObject choice{{QStringLiteral("message"), message}, {QStringLiteral("finish_reason"), QStringLiteral("stop")}};
    QJsonObject doc{{QStringLiteral("choices"), QJsonArray{choice}}, {QStringLiteral("usage"), usage}};
    if (!model.isEmpty()) doc.insert(QStringLiteral("model"), model);
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

// Runs one engine call to its end. An exception comes back as its text, so a failed call shows up
// as a readable mismatch in the caller's comparison.
QString ask(const RevTarget& target, const QString& label) {
    RevPlan plan;
    plan.rules = revisionRules().ensure();
    plan.system = QStringLiteral("sys");
    // json::array keeps the outer braces an array, and the inner list of string-keyed pairs
    // becomes an object: one message with role and content.
    const nlohmann::ordered_json messages = nlohmann::ordered_json::array({{{"role", "user"}, {"content", "q"}}});
    try {
        return awaitTask(revCallEngine(target, plan, messages, label), 15000);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// The label starts with "=" and contains a comma and quotes, so one call tests both the formula
// guard and the CSV quoting.
TEST_F(Usage, TheLogIsCsvThatPythonReadsAndFormulasAreDefused) {
    QFile::remove(logPath());
    server.queue({200, chatAnswer({{QStringLiteral("prompt_cache_hit_tokens"), 900},
                                   {QStringLiteral("prompt_cache_miss_tokens"), 100},
                                   {QStringLiteral("completion_tokens"), 50}})});
    const RevTarget deepseek{server.url(), QStringLiteral("k"), QStringLiteral("deepseek-chat"), false};
    EXPECT_EQ(ask(deepseek, QStringLiteral("=cmd|' /C calc'!A0, \"x\"")), QStringLiteral("ok"));
    // Input counts just the tokens not read from the cache: 100 missed, with the 900 hits kept
    // apart.
    EXPECT_EQ(revUsage().inTok, 100);
    EXPECT_EQ(revUsage().cacheReadTok, 900);
    EXPECT_EQ(revUsage().outTok, 50);
    // The detail form of chat completions; the second answer reads nothing from the cache.
    server.queue({200, chatAnswer({{QStringLiteral("prompt_tokens"), 300},
                                   {QStringLiteral("completion_tokens"), 20},
                                   {QStringLiteral("prompt_tokens_details"), QJsonObject{{QStringLiteral("cached_tokens"), 0}}}})});
    const RevTarget unknown{server.url(), QStringLiteral("k"), QStringLiteral("@unknown-model"), false};
    EXPECT_EQ(ask(unknown, QStringLiteral("talk 2")), QStringLiteral("ok"));
    // 300 prompt tokens less 0 cached ones add 300 to the earlier 100.
    EXPECT_EQ(revUsage().inTok, 400);
    EXPECT_EQ(revUsage().cacheMisses, 1);
    EXPECT_TRUE(revUsage().unpriced);

    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // The counters are checked by now, so a machine without Python loses just the checks on the
    // file.
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    QProcess p;
    // newline='' leaves the line ends to the csv module, as it requires. json.dumps escapes
    // non-ASCII text, so the encoding of the child's output does not matter.
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import csv,sys,json\nrows=list(csv.reader(open(sys.argv[1],encoding='utf-8',newline='')))\n"
                                    "print(json.dumps(rows))"),
                     logPath()});
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 3);
    const QJsonArray first = rows[1].toArray();
    // Nine fields mean that the comma and quotes in the label split nothing.
    ASSERT_EQ(first.size(), 9);
    EXPECT_EQ(first[1].toString(), QStringLiteral("deepseek-chat"));
    // The leading apostrophe makes a spreadsheet take the cell as text instead of running it as a
    // formula.
    EXPECT_EQ(first[2].toString(), QStringLiteral("'=cmd|' /C calc'!A0, \"x\""));
    EXPECT_EQ(first[3].toString(), QStringLiteral("100"));
    EXPECT_EQ(first[5].toString(), QStringLiteral("900"));
    const QJsonArray second = rows[2].toArray();
    EXPECT_EQ(second[1].toString(), QStringLiteral("'@unknown-model"));
    // An unknown price is written as an empty field, not as 0, and that is how the statistics tell
    // an unpriced call from a free one.
    EXPECT_EQ(second[8].toString(), QString());
    // The statistics read the file back by the same rules.
    const RevCostStats stats = awaitTask(revCostStats());
    ASSERT_EQ(stats.size(), 2);
    // The guard apostrophe is taken off again, so the model appears under its real name.
    EXPECT_EQ(stats[1].first, QStringLiteral("@unknown-model"));
    EXPECT_FALSE(stats[1].second.priced);
}

} // namespace
} // namespace zelvora::test

/*
 * Checks that applying a broadcast plan to a workspace's suggestions is all or nothing under a
 * kill. Preparation fills a book with paragraphs that share one term and gives some of them a
 * suggestion. The write step scans for that term to get a plan and then applies it. The check
 * counts suggestions by status and leading text, and these counts tell the two permitted end
 * states apart. It also runs sqlite3, and jq when there is a backup, so the test needs these
 * programs.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "services/analysis/rev_engine_call.h"
#include "services/research/cards/sr_gloss.h"
#include "services/research/cards/sr_gloss_broadcast.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kParagraphs = 400;
// Fewer than the paragraphs, so both cases occur: 150 proposals to rewrite and 400 - 150 = 250
// paragraphs that need a new one.
constexpr int kBroadcastProposals = 150;

qint64 rowCount(const QString& sql) { return database().sql().scalar(sql).toLongLong(); }

// Returns the trimmed output, or text starting with "failed: " when the program cannot start, runs
// longer than two minutes or exits with a code other than 0. Callers compare with an exact answer
// or look for that prefix, so an error does not pass as a result.
QString output(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return QStringLiteral("failed: ") + p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A broadcast apply is taken whole or not at all: every proposal rewritten and every new one made,
// or the workspace as it was; the backup file holds whole lines only.
TEST(KilledWrite, GlossBroadcastApply) {
    Scenario s;
    s.name = QStringLiteral("gloss_broadcast");
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("main"));
        KqzBridge::install(database());
        Database& sql = database().sql();
        const qint64 book = sql.insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) "
                                                      "VALUES ('gen', 'Genesis', '창세기', 0)"));
        sql.transaction([&] {
            for (int i = 0; i < kParagraphs; ++i) {
                const qint64 pid = sql.insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, "
                                                             "order_index) VALUES (?, ?, '', ?, ?)"),
                                              {book, QString::number(i), QStringLiteral("성전은 %1번째 집이다.").arg(i), i});
                // Done before the continue below, so paragraphs 150 to 399 get an identifier too,
                // although no suggestion is added for them here.
                const QString uid = KqzBridge::ensureUid(database(), QStringLiteral("para"), QString::number(pid));
                if (i >= kBroadcastProposals) continue;
                SuggestionOptions o;
                o.sid = QStringLiteral("s%1").arg(i);
                o.note = QStringLiteral("분석");
                o.rationale = nlohmann::ordered_json::array();
                // For i = 7 the call passes "성전은 7", which is how paragraph 7 begins, and "성전으로
                // 7". The differing particles later separate rewritten proposals from new ones.
                KqzBridge::addSuggestion(database(), QStringLiteral("ai"), QStringLiteral("AI"),
                                         QStringLiteral("성전은 %1").arg(i), QString(), QStringLiteral("성전으로 %1").arg(i),
                                         uid, o);
            }
        });
        // The lexicon's first start seeds its files; that write is not this one.
        awaitTask(SrGloss::ensureLex(), 120000);
        // The marker.
        sql.exec(QStringLiteral("UPDATE kqz_suggestions SET author_name = 'marker' WHERE sid = 's0'"));
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("main"));
        // The scan comes first because its plan is what gets applied. A kill during the scan must
        // leave the untouched state.
        const GlbPlan plan = awaitTask(glbScan(QStringLiteral("Temple"), {QStringLiteral("성전")}, QStringLiteral("예배소"),
                                               QStringLiteral("g | Temple = 예배소")),
                                       120000);
        awaitTask(glbApply(plan), 120000);
        reportStep(QStringLiteral("applied"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("main"));
        EXPECT_EQ(output(QStringLiteral("sqlite3"), {database().path(), QStringLiteral("PRAGMA integrity_check")}),
                  QStringLiteral("ok"));
        const QString backup = QDir(revDataDir()).filePath(QStringLiteral("revision_refix_backup.jsonl"));
        // A kill can come before the backup is written, so its absence is fine. jq exits with an
        // error on text that is not valid JSON, which output() turns into the "failed" prefix.
        if (QFile::exists(backup)) {
            EXPECT_FALSE(output(QStringLiteral("jq"), {QStringLiteral("-c"), QStringLiteral("."), backup})
                             .startsWith(QStringLiteral("failed")));
        }
        // Must hold in both end states: the row with sid 's0' keeps its marked author whether or
        // not its proposal was rewritten.
        ASSERT_EQ(rowCount(QStringLiteral("SELECT count(*) FROM kqz_suggestions WHERE sid = 's0' AND author_name = 'marker'")), 1);
        // The particle shows where a text came from: 성전으로 turns into 예배소로 in a rewritten proposal,
        // while 성전은 from a paragraph turns into 예배소는 in a new one.
        const qint64 rewritten =
            rowCount(QStringLiteral("SELECT count(*) FROM kqz_suggestions WHERE status = 'open' AND text LIKE '예배소로%'"));
        const qint64 made =
            rowCount(QStringLiteral("SELECT count(*) FROM kqz_suggestions WHERE status = 'open' AND text LIKE '예배소는%'"));
        const qint64 kept = rowCount(QStringLiteral("SELECT count(*) FROM kqz_suggestions WHERE status = 'kept'"));
        // The rewritten count picks the state, and the other counts must agree with it. None
        // rewritten means 150 rows in all, none new or kept. A partial apply with 80 rewritten
        // lands in the else branch and fails against 150.
        if (rewritten == 0) {
            EXPECT_FALSE(o.reported(QStringLiteral("applied")));
            EXPECT_EQ(made, 0);
            EXPECT_EQ(kept, 0);
            EXPECT_EQ(rowCount(QStringLiteral("SELECT count(*) FROM kqz_suggestions")), kBroadcastProposals);
        } else {
            EXPECT_EQ(rewritten, kBroadcastProposals);
            EXPECT_EQ(made, kParagraphs - kBroadcastProposals);
            EXPECT_EQ(kept, kBroadcastProposals);
        }
        if (o.completed) {
            EXPECT_EQ(rewritten, kBroadcastProposals);
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill

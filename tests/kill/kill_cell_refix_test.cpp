/*
 * Rewrites a glossary term in forty open proposals of one paragraph under the kill harness, then
 * compares the database with the backup file. `prepare` sets up the glossary, the paragraph and
 * the proposals, `write` runs the re-fix, and `verify` counts the rewritten and kept rows. Those
 * counts must be all or nothing, and for a rewrite each old text must also be found in the backup
 * by its sid. The row count and the backup are separate stores, so it is their order of writing
 * that is tested.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "services/analysis/rev_engine_call.h"
#include "services/research/cards/sr_cell_refix.h"
#include "services/research/cards/sr_gloss.h"
#include "services/settings/app_settings.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kProposals = 40;

qint64 count(const QString& sql) { return database().sql().scalar(sql).toLongLong(); }

QString backupPath() { return QDir(revDataDir()).filePath(QStringLiteral("revision_refix_backup.jsonl")); }

// sid -> text of each "edit" line, read by jq; a cut line makes jq fail.
QHash<QString, QString> backupTexts() {
    // The result is keyed by sid, so a later edit line for the same sid replaces an earlier one. A
    // missing file gives an empty map without a failure, as a kill may come before any backup was
    // written.
    QHash<QString, QString> out;
    if (!QFile::exists(backupPath())) return out;
    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("-r"), QStringLiteral("select(.kind == \"edit\") | [.sid, .text] | @tsv"),
                                    backupPath()});
    if (!jq.waitForFinished(120000) || jq.exitCode() != 0) {
        ADD_FAILURE() << "the backup does not read whole: " << jq.readAllStandardError().toStdString();
        return out;
    }
    for (const QString& line : QString::fromUtf8(jq.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        // jq's @tsv escapes tabs inside values, so a proper line splits into exactly two parts,
        // sid and text.
        const QStringList parts = line.split(u'\t');
        if (parts.size() == 2) out.insert(parts.at(0), parts.at(1));
    }
    return out;
}

SrCell templeCard() {
    SrCell c;
    c.paraUid = QStringLiteral("p-refix");
    c.keywordsEn = {QStringLiteral("Temple")};
    c.keywordsKo = {QStringLiteral("성전")};
    return c;
}

// A cell's re-fix rewrites all of its paragraph's open proposals or none, and whatever it rewrote
// the backup already holds as it stood before.
TEST(KilledWrite, CellRefix) {
    Scenario s;
    s.name = QStringLiteral("cell_refix");
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("main"));
        KqzBridge::install(database());
        // The glossary is what turns the card's term 성전 into 예배소; the language pair set next names
        // English as its source and Korean as its target.
        appSettings().setDomainGlossary(QStringLiteral("타비르 기본 용어집"), QStringLiteral("Temple = 예배소"));
        appSettings().setDomainGlossaryLangs(QStringLiteral("타비르 기본 용어집"), QStringLiteral("en"), QStringLiteral("ko"));
        Database& sql = database().sql();
        const qint64 book = sql.insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) "
                                                      "VALUES ('gen', 'Genesis', '창세기', 0)"));
        const qint64 pid = sql.insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, "
                                                     "order_index) VALUES (?, '1', '', '성전은 크다.', 0)"),
                                      {book});
        const QString uid = KqzBridge::ensureUid(database(), QStringLiteral("para"), QString::number(pid),
                                                 QStringLiteral("p-refix"));
        // One transaction holds the forty inserts, sparing a commit for each.
        sql.transaction([&] {
            for (int i = 0; i < kProposals; ++i) {
                SuggestionOptions o;
                // Two digits padded with zeros, so 7 gives s07; `verify` builds the same sids to
                // look up the backup.
                o.sid = QStringLiteral("s%1").arg(i, 2, 10, QChar(u'0'));
                o.note = QStringLiteral("분석");
                o.rationale = nlohmann::ordered_json::array();
                KqzBridge::addSuggestion(database(), QStringLiteral("ai"), QStringLiteral("AI"),
                                         QStringLiteral("성전은 %1").arg(i), QString(), QStringLiteral("성전으로 %1").arg(i),
                                         uid, o);
            }
        });
        // Awaited here so that the lexicon work is done before the write phase begins.
        awaitTask(SrGloss::ensureLex(), 120000);
        // The marker.
        sql.exec(QStringLiteral("UPDATE kqz_suggestions SET author_name = 'marker' WHERE sid = 's00'"));
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("main"));
        const qint64 pid = count(QStringLiteral("SELECT id FROM paragraphs"));
        const CellRefixResult r = awaitTask(cellRefixTerms(pid, templeCard()), 120000);
        // The step is reported only for a full count of forty, so a re-fix that returned fewer
        // leaves "refixed" unreported and `verify` fails a completed run.
        if (r.count == kProposals) reportStep(QStringLiteral("refixed"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("main"));
        ASSERT_EQ(count(QStringLiteral("SELECT count(*) FROM kqz_suggestions WHERE sid = 's00' AND author_name = 'marker'")), 1);
        // The particle changes with the noun: "성전으로 7" becomes "예배소로 7", because 예배소 ends in a
        // vowel. The pattern therefore matches only text whose term and particle were both
        // replaced.
        const qint64 rewritten =
            count(QStringLiteral("SELECT count(*) FROM kqz_suggestions WHERE status = 'open' AND text LIKE '예배소로%'"));
        const qint64 kept = count(QStringLiteral("SELECT count(*) FROM kqz_suggestions WHERE status = 'kept'"));
        const QHash<QString, QString> backup = backupTexts();
        // Nothing rewritten means no kept rows either. Backup lines may already exist at this
        // point, since the backup is written ahead of the rows.
        if (rewritten == 0) {
            EXPECT_FALSE(o.reported(QStringLiteral("refixed")));
            EXPECT_EQ(kept, 0);
        } else {
            // Any count from 1 to 39 fails here, as it would be a half-done re-fix. Each rewritten
            // proposal also leaves one row with status 'kept', hence the same number again.
            EXPECT_EQ(rewritten, kProposals);
            EXPECT_EQ(kept, kProposals);
            for (int i = 0; i < kProposals; ++i)
                EXPECT_EQ(backup.value(QStringLiteral("s%1").arg(i, 2, 10, QChar(u'0'))), QStringLiteral("성전으로 %1").arg(i))
                    << "proposal " << i << " was rewritten without its backup line";
        }
        if (o.completed) {
            EXPECT_TRUE(o.reported(QStringLiteral("refixed")));
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill

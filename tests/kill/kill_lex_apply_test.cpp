/*
 * Applies one batch of 300 sync rows to two lexicon files, one after the other, and checks that a
 * kill leaves each file with the whole batch or with none of it. Prepare builds two files with the
 * same entries, write applies the rows and reports each file, and verify reads counts back through
 * SQL before and after it applies the same rows once more. The row builder and the expected counts
 * share their constants, so the two have to change together.
 */
#include "support/kill_harness.h"

#include "glossary/lexicon/lexicon_fixture.h"
#include "services/sync/adapters/lex_sync.h"

#include <QDir>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kLexKillEntries = 400;
// Edits take terms 0 to 279 and deletes 280 to 289, so their sum must not exceed the 400 entries,
// or a delete would name a term the file lacks.
constexpr int kLexKillEdits = 280;
constexpr int kLexKillAdds = 10;
constexpr int kLexKillDeletes = 10;
const QString kLexKillVersion = QStringLiteral("202401010000");

QString lexKillFile(int n) {
    return home() + QStringLiteral("/lexicon/kill-%1.qrvl").arg(n);
}

// Later than every entry of the file, so each row wins: edits, then new terms, then removals.
QList<QVariantMap> lexKillRows() {
    QList<QVariantMap> rows;
    const auto add = [&](const QString& term, const QString& value, bool deleted) {
        // The id joins glossary and term with control character 31 between them. The size is read
        // before the row is appended, so updated_ms rises by one from row to row, from +0 for the
        // first to +299 for the last.
        rows << QVariantMap{{QStringLiteral("id"), QStringLiteral("G") + QChar(31) + term},
                            {QStringLiteral("glossary"), QStringLiteral("G")},
                            {QStringLiteral("term"), term},
                            {QStringLiteral("value"), value},
                            {QStringLiteral("note"), QString()},
                            {QStringLiteral("source"), QString()},
                            {QStringLiteral("author"), QStringLiteral("peer")},
                            {QStringLiteral("updated_ms"), qint64(1800000000000) + rows.size()},
                            {QStringLiteral("deleted"), deleted ? 1 : 0},
                            {QStringLiteral("dev"), QStringLiteral("dev-peer")}};
    };
    for (int i = 0; i < kLexKillEdits; ++i) add(QStringLiteral("term %1").arg(i), QStringLiteral("new %1").arg(i), false);
    for (int i = 0; i < kLexKillAdds; ++i) add(QStringLiteral("added %1").arg(i), QStringLiteral("added %1").arg(i), false);
    for (int i = 0; i < kLexKillDeletes; ++i) add(QStringLiteral("term %1").arg(kLexKillEdits + i), QString(), true);
    return rows;
}

struct LexKillState {
    qint64 edited = 0;
    qint64 added = 0;
    qint64 deleted = 0;
    qint64 history = 0;
    QString version;
    QString marker;
};

LexKillState lexKillState(const QString& path) {
    auto db = Database::openFile(path);
    LexKillState s;
    // The counts do not mix: prepared values start with "old", edited ones with "new", and added
    // rows are found by their term. A deleted row is expected to stay in the table with its flag
    // set.
    s.edited = db->scalar(QStringLiteral("SELECT COUNT(*) FROM lx_entry WHERE value LIKE 'new %'")).toLongLong();
    s.added = db->scalar(QStringLiteral("SELECT COUNT(*) FROM lx_entry WHERE term LIKE 'added %'")).toLongLong();
    s.deleted = db->scalar(QStringLiteral("SELECT COUNT(*) FROM lx_entry WHERE deleted = 1")).toLongLong();
    s.history = db->scalar(QStringLiteral("SELECT COUNT(*) FROM lx_history")).toLongLong();
    s.version = db->scalar(QStringLiteral("SELECT v FROM db_info WHERE k = 'version'")).toString();
    s.marker = db->scalar(QStringLiteral("SELECT value FROM lx_entry WHERE term = 'marker'")).toString();
    db->close();
    return s;
}

// A file holds all of the pass or none of it.
void expectLexKillFile(int n, bool done) {
    const LexKillState s = lexKillState(lexKillFile(n));
    EXPECT_EQ(s.marker, QStringLiteral("kept")) << "file " << n;
    // History rows decide which state is expected. A file with changed entries but no history goes
    // to the else branch and fails there.
    const bool applied = s.history > 0;
    // Checked one way only: a kill after the apply but before its report leaves done false with
    // the batch in place, and that is accepted.
    if (done) {
        EXPECT_TRUE(applied) << "file " << n;
    }
    if (applied) {
        EXPECT_EQ(s.edited, kLexKillEdits) << "file " << n;
        EXPECT_EQ(s.added, kLexKillAdds) << "file " << n;
        EXPECT_EQ(s.deleted, kLexKillDeletes) << "file " << n;
        EXPECT_EQ(s.history, kLexKillEdits + kLexKillAdds + kLexKillDeletes) << "file " << n;
        EXPECT_NE(s.version, kLexKillVersion) << "file " << n;
    } else {
        EXPECT_EQ(s.edited, 0) << "file " << n;
        EXPECT_EQ(s.added, 0) << "file " << n;
        EXPECT_EQ(s.deleted, 0) << "file " << n;
        EXPECT_EQ(s.version, kLexKillVersion) << "file " << n;
    }
}

TEST(KilledWrite, LexiconRowsApply) {
    Scenario s;
    s.name = QStringLiteral("lex_apply");
    s.prepare = [] {
        startApp();
        QDir().mkpath(home() + QStringLiteral("/lexicon"));
        std::vector<lextest::Entry> entries;
        // No row of the batch names this term, so it must read "kept" in both outcomes.
        entries.push_back({QStringLiteral("G"), QStringLiteral("marker"), QStringLiteral("kept")});
        for (int i = 0; i < kLexKillEntries; ++i)
            entries.push_back({QStringLiteral("G"), QStringLiteral("term %1").arg(i), QStringLiteral("old %1").arg(i)});
        for (int n = 1; n <= 2; ++n) {
            lextest::makeLex(lexKillFile(n), lextest::ident(QStringLiteral("kill%1").arg(n), kLexKillVersion), entries);
            auto db = Database::openFile(lexKillFile(n));
            // Gives the entries one fixed time that lies before the rows' updated_ms, so the rows
            // are the newer side.
            db->exec(QStringLiteral("UPDATE lx_entry SET updated_at = '2024-01-01T10:00:00', note = '', source = ''"));
            db->close();
        }
    };
    s.write = [] {
        startApp();
        const QList<QVariantMap> rows = lexKillRows();
        for (int n = 1; n <= 2; ++n) {
            const LexSync::FileResult r = LexSync::_applyFile(lexKillFile(n), rows, {});
            ASSERT_EQ(r.changes, kLexKillEdits + kLexKillAdds + kLexKillDeletes);
            reportStep(QStringLiteral("file%1").arg(n));
        }
    };
    s.verify = [](const Outcome& o) {
        startApp();
        for (int n = 1; n <= 2; ++n) expectLexKillFile(n, o.completed || o.reported(QStringLiteral("file%1").arg(n)));
        // A later pull completes a file the kill left untouched and changes nothing in a finished one.
        const QList<QVariantMap> rows = lexKillRows();
        for (int n = 1; n <= 2; ++n) {
            // Read before the second apply, because it decides whether 0 or 300 changes are
            // expected.
            const bool applied = lexKillState(lexKillFile(n)).history > 0;
            const LexSync::FileResult r = LexSync::_applyFile(lexKillFile(n), rows, {});
            EXPECT_EQ(r.changes, applied ? 0 : kLexKillEdits + kLexKillAdds + kLexKillDeletes) << "file " << n;
            // The ids must cover all 300 rows even when none of them changed anything.
            EXPECT_EQ(r.ids.size(), rows.size()) << "file " << n;
            expectLexKillFile(n, true);
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill

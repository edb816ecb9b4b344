/*
 * Runs two kill scenarios on lexicon files: an import of 200 rows into one database, and a copy of
 * a database over an older copy outside the app. Both report their step only after the call has
 * succeeded, and both verify steps accept the state before or the complete state after, unless the
 * step was reported. Each verify then repeats the operation on whatever the kill left and expects
 * the complete result.
 */
#include "support/kill_harness.h"

#include "glossary/lexicon/lexicon_fixture.h"
#include "services/glossary/lexicon/lex_file_ops.h"
#include "services/glossary/lexicon/lexicon_writer.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kWriterEntries = 300;
constexpr int kWriterRows = 200;  // half edits, half new terms
const QString kWriterVersion = QStringLiteral("202401010000");

QString writerFile() {
    return home() + QStringLiteral("/lexicon/writer.qrvl");
}

// Even numbers add a term and odd ones edit an existing one: 0 gives "new 0", 1 gives "term 1".
// The highest edited term is 199, below the 300 prepared entries, so the odd rows find their entry
// and exactly 100 rows are new.
QList<LexImportRow> writerRows() {
    QList<LexImportRow> rows;
    for (int i = 0; i < kWriterRows; ++i)
        rows.append({QStringLiteral("G"), i % 2 ? QStringLiteral("term %1").arg(i) : QStringLiteral("new %1").arg(i),
                     QStringLiteral("value %1").arg(i), {}});
    return rows;
}

struct WriterState {
    qint64 history = 0;
    qint64 entries = 0;
    qint64 changedValues = 0;
    QString version;
    QString marker;
};

WriterState writerState() {
    auto db = Database::openFile(writerFile());
    WriterState s;
    s.history = db->scalar(QStringLiteral("SELECT COUNT(*) FROM lx_history")).toLongLong();
    s.entries = db->scalar(QStringLiteral("SELECT COUNT(*) FROM lx_entry")).toLongLong();
    // Prepared values start with "old" and the marker is "kept", so this pattern counts imported
    // rows only, edits and additions alike.
    s.changedValues = db->scalar(QStringLiteral("SELECT COUNT(*) FROM lx_entry WHERE value LIKE 'value %'")).toLongLong();
    s.version = db->scalar(QStringLiteral("SELECT v FROM db_info WHERE k = 'version'")).toString();
    s.marker = db->scalar(QStringLiteral("SELECT value FROM lx_entry WHERE term = 'marker'")).toString();
    db->close();
    return s;
}

// One import holds all of its rows or none of them.
void expectWholeImport(bool done) {
    const WriterState s = writerState();
    EXPECT_EQ(s.marker, QStringLiteral("kept"));
    // History alone is enough to demand the complete import, because a kill can fall between the
    // commit and the report.
    if (done || s.history > 0) {
        EXPECT_EQ(s.history, kWriterRows);
        EXPECT_EQ(s.changedValues, kWriterRows);
        // 300 prepared entries, the marker and 100 new terms make 401; the 100 edits add no entry.
        EXPECT_EQ(s.entries, kWriterEntries + 1 + kWriterRows / 2);
        EXPECT_NE(s.version, kWriterVersion);
    } else {
        // Without history the file must look as prepared, so an imported value or an extra entry
        // found here means a torn import.
        EXPECT_EQ(s.changedValues, 0);
        EXPECT_EQ(s.entries, kWriterEntries + 1);
        EXPECT_EQ(s.version, kWriterVersion);
    }
}

TEST(KilledWrite, LexiconWriterImport) {
    Scenario s;
    s.name = QStringLiteral("lex_writer");
    s.prepare = [] {
        startApp();
        QDir().mkpath(home() + QStringLiteral("/lexicon"));
        // The import has no row for the marker, so a changed value would show that it touched an
        // entry it was not given.
        std::vector<lextest::Entry> entries{{QStringLiteral("G"), QStringLiteral("marker"), QStringLiteral("kept")}};
        for (int i = 0; i < kWriterEntries; ++i)
            entries.push_back({QStringLiteral("G"), QStringLiteral("term %1").arg(i), QStringLiteral("old %1").arg(i)});
        lextest::makeLex(writerFile(), lextest::ident(QStringLiteral("writer"), kWriterVersion), entries);
    };
    s.write = [] {
        startApp();
        const LexImportResult r = LexWriter::importRows(writerFile(), writerRows(), QStringLiteral("me"));
        ASSERT_FALSE(r.error);
        reportStep(QStringLiteral("import"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        expectWholeImport(o.completed || o.reported(QStringLiteral("import")));
        // Importing again completes what a kill left out and changes nothing already there.
        const LexImportResult r = LexWriter::importRows(writerFile(), writerRows(), QStringLiteral("me"));
        ASSERT_FALSE(r.error);
        expectWholeImport(true);
    };
    run(s);
}

QString copyIn() {
    return home() + QStringLiteral("/lexicon/app.qrvl");
}

QString copyOut() {
    return home() + QStringLiteral("/outside/QRV_Tavir_Glossary_KR.qrvl");
}

// Path and SQL go to the tool as separate arguments without a shell, so the quotes in the SQL need
// no escaping. Errors are not returned, and a tool that cannot start yields an empty text.
QString cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(KilledWrite, LexiconExternalCopy) {
    Scenario s;
    s.name = QStringLiteral("lex_copy");
    s.prepare = [] {
        startApp();
        QDir().mkpath(home() + QStringLiteral("/lexicon"));
        QDir().mkpath(home() + QStringLiteral("/outside"));
        std::vector<lextest::Entry> entries;
        for (int i = 0; i < 3000; ++i)
            entries.push_back({QStringLiteral("G"), QStringLiteral("term %1").arg(i), QString(200, QLatin1Char('v'))});
        lextest::makeLex(copyIn(), lextest::ident(QStringLiteral("copy"), QStringLiteral("2")), entries);
        // The target exists before the copy, with version 1 and a single entry, so the copy has to
        // replace a file and the version shows which one is there.
        lextest::makeLex(copyOut(), lextest::ident(QStringLiteral("copy"), QStringLiteral("1")),
                         {{QStringLiteral("G"), QStringLiteral("old copy"), QStringLiteral("x")}});
    };
    s.write = [] {
        startApp();
        ASSERT_EQ(lexfile::copyDatabase(copyIn(), copyOut()), QString());
        reportStep(QStringLiteral("copied"));
    };
    s.verify = [](const Outcome& o) {
        startApp();
        // The copy outside is the old one or the whole new one, never a torn file.
        EXPECT_EQ(cli({copyOut(), QStringLiteral("PRAGMA integrity_check")}), QStringLiteral("ok"));
        const QString version = cli({copyOut(), QStringLiteral("SELECT v FROM db_info WHERE k = 'version'")});
        if (o.completed || o.reported(QStringLiteral("copied"))) {
            EXPECT_EQ(version, QStringLiteral("2"));
        }
        // Without a report both versions are allowed, but version 2 must come with all 3000
        // entries.
        if (version == QLatin1String("2")) {
            EXPECT_EQ(cli({copyOut(), QStringLiteral("SELECT COUNT(*) FROM lx_entry")}), QStringLiteral("3000"));
        } else {
            EXPECT_EQ(version, QStringLiteral("1"));
        }
        // Copies over the target in whatever state the kill left it, beside any leftovers of the
        // first try.
        ASSERT_EQ(lexfile::copyDatabase(copyIn(), copyOut()), QString());
        EXPECT_EQ(cli({copyOut(), QStringLiteral("SELECT COUNT(*) FROM lx_entry")}), QStringLiteral("3000"));
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill

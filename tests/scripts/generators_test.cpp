/*
 * Runs each Python content generator into an empty temporary folder and compares the result with
 * the source tree. The check goes both ways: a written file must exist in the tree with the same
 * content, and a file in a folder the generator owns must have been written by this run. Databases
 * are compared through a text dump of their schema and rows, other files byte by byte. The table
 * of generators drives a parameterised test, so each script passes or fails under its own name.
 */
#include "db/database.h"
#include "support/temp_home.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

// A content generator and the folders whose every file it writes.
struct Generator {
    const char* script;
    // Paths from the source root. With an empty list the written files are still compared, but the
    // tree is not searched for files the script no longer writes.
    QStringList ownedFolders;
};

const Generator kGenerators[] = {
    {"make_journeys.py", {QStringLiteral("assets/data/journeys"), QStringLiteral("assets/journeys")}},
    {"make_centers.py", {QStringLiteral("assets/data/center_photos")}},
    {"make_holy_place_photos.py", {QStringLiteral("assets/pilgrimage/photos")}},
    {"make_study_datasets.py", {}},
    {"make_bookwords.py", {QStringLiteral("assets/study/bookwords")}},
    {"make_research_samples.py", {QStringLiteral("assets/research")}},
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// Generator; without it a parameter is printed as raw bytes.
void PrintTo(const Generator& g, std::ostream* os) { *os << g.script; }

QStringList filesUnder(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Schema and rows in a fixed order: SQLite writes other bytes for the same content from one
// version to the next, so a database is compared by what it holds.
QStringList sqliteContent(const QString& path) {
    // The committed database is opened where it lies, so opening must neither create nor alter
    // anything; a switch to WAL mode would write to the file.
    OpenOptions opts;
    opts.readOnly = true;
    opts.createParentFolders = false;
    opts.wal = false;
    auto db = Database::openFile(path, opts);
    QStringList out;
    QStringList tables;
    db->forEach(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"), {},
                [&](const SqlCursor& c) {
                    out << c.value(0).toString() + QLatin1Char(' ') + c.value(1).toString() + QLatin1Char(' ') +
                               c.value(2).toString();
                    // Tables are noted here and read once this query has ended. Indexes, views and
                    // triggers are compared by their SQL alone.
                    if (c.value(0).toString() == QLatin1String("table")) tables << c.value(1).toString();
                });
    for (const QString& table : tables) {
        // Names come from the file's own catalogue, quoted.
        db->forEach(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(QString(table).replace('"', "\"\"")), {},
                    [&](const SqlCursor& c) {
                        QStringList row{table};
                        for (int i = 0; i < c.columnCount(); ++i) {
                            const QVariant v = c.value(i);
                            // NULL must not look like empty text, and blobs become hex because
                            // arbitrary bytes do not survive conversion to text. A row of table t
                            // with 1, NULL and the byte 0x0A gives t|1|<null>|0a.
                            row << (v.isNull() ? QStringLiteral("<null>")
                                               : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                                     : v.toString());
                        }
                        out << row.join(QLatin1Char('|'));
                    });
    }
    db->close();
    return out;
}

class Generators : public ::testing::TestWithParam<Generator> {};

// Each generator, run into an empty folder, writes exactly what is committed: the shipped content
// can be made again, and a hand edit of it (or a script edit without its output) shows here.
TEST_P(Generators, WriteWhatIsCommitted) {
    const Generator g = GetParam();
    QTemporaryDir out(test::TempHome::current()->path() + QStringLiteral("/gen-XXXXXX"));
    ASSERT_TRUE(out.isValid());
    QProcess p;
    // Error output joins the normal output, so the exit code check below can print Python's
    // traceback.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("python3"), {test::sourceDir() + QStringLiteral("/scripts/") + QString::fromLatin1(g.script),
                                        QStringLiteral("--out"), out.path()});
    ASSERT_TRUE(p.waitForFinished(300000)) << "python3 did not finish";
    // An exit code has no meaning after a crash, so the exit status is checked first.
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();

    const QStringList written = filesUnder(out.path());
    // Without this, a generator that wrote nothing would pass the loop below with nothing
    // compared.
    ASSERT_FALSE(written.isEmpty());
    for (const QString& rel : written) {
        SCOPED_TRACE(rel.toStdString());
        const QString committed = test::sourceDir() + QLatin1Char('/') + rel;
        ASSERT_TRUE(QFile::exists(committed)) << "written but not committed";
        if (rel.endsWith(QLatin1String(".qrvr")))
            EXPECT_EQ(sqliteContent(out.filePath(rel)), sqliteContent(committed));
        else
            EXPECT_TRUE(bytesOf(out.filePath(rel)) == bytesOf(committed)) << "differs from the committed file";
    }
    // Now the other direction. Files are listed relative to their owned folder, so the folder is
    // put back in front before the lookup: a.json in assets/research is sought as
    // assets/research/a.json.
    const QSet<QString> made(written.cbegin(), written.cend());
    for (const QString& folder : g.ownedFolders)
        for (const QString& rel : filesUnder(test::sourceDir() + QLatin1Char('/') + folder))
            EXPECT_TRUE(made.contains(folder + QLatin1Char('/') + rel))
                << (folder + QLatin1Char('/') + rel).toStdString() << " is committed but no longer written";
}

INSTANTIATE_TEST_SUITE_P(Content, Generators, ::testing::ValuesIn(kGenerators),
                         [](const ::testing::TestParamInfo<Generator>& info) {
                             QString name = QString::fromLatin1(info.param.script);
                             // GoogleTest accepts no dot in a test name, so make_journeys.py loses
                             // its last three characters and then make_, leaving journeys. Names
                             // must stay unique across the table.
                             name.chop(3);
                             return name.remove(QStringLiteral("make_")).toStdString();
                         });

} // namespace

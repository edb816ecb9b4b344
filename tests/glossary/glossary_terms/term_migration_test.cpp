/*
 * Runs the spirit-fix migration on SQLite files and judges the result from outside with the
 * sqlite3 and sqldiff programs. One test migrates a file beside an untouched copy and allows
 * exactly two rewritten rows and one marker row as the difference. Another takes files that cannot
 * be migrated and compares their bytes before and after. Both are skipped unless the two programs
 * are found; the last test needs neither, as it works on a database in memory.
 */
#include "db/outside_database.h"
#include "services/workspace/spirit_fix_db.h"
#include "support/qstring_print.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zelvora;

namespace {

struct Tools {
    QString sqlite3, sqldiff;
    bool ok() const { return !sqlite3.isEmpty() && !sqldiff.isEmpty(); }
};
Tools tools() {
    return {QStandardPaths::findExecutable(QStringLiteral("sqlite3")), QStandardPaths::findExecutable(QStringLiteral("sqldiff"))};
}

// Returns standard output followed by standard error, so expecting an empty string also rules out
// an error message. A program that does not start or runs past 60 seconds gives "<timeout>".
QString runTool(const QString& tool, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(tool, args);
    p.write(input);
    // sqlite3 reads its script up to the end of input, so without closing the channel it would go
    // on waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) return QStringLiteral("<timeout>");
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// A file that cannot be opened gives an empty array, just like an empty file. That is why the
// missing file also gets an existence check below.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A research-like file made by the sqlite3 program, as other tools hand them over.
const char kSchema[] = R"(
CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);
INSERT INTO db_info VALUES ('kind', 'research');
CREATE TABLE "we""ird" (a TEXT, b, n INTEGER, c BLOB);
INSERT INTO "we""ird" VALUES ('영적 삶', '성령의 힘', '영적', X'EC9881ECA081');
INSERT INTO "we""ird" VALUES ('보통 글', 5, 7, NULL);
CREATE VIRTUAL TABLE docs USING fts5(body);
INSERT INTO docs VALUES ('영적 문서');
CREATE TABLE keyed (k TEXT PRIMARY KEY, t TEXT) WITHOUT ROWID;
INSERT INTO keyed VALUES ('x', '영적');
CREATE TABLE rs_media (t TEXT);
INSERT INTO rs_media VALUES ('영적');
CREATE TABLE notes (body TEXT);
INSERT INTO notes VALUES ('지방 영적의회와 영의 세계');
)";

TEST(TermMigration, SkipsVirtualShadowAndKeyedTablesAndChangesOnlyTheExpectedCells) {
    const Tools t = tools();
    if (!t.ok()) GTEST_SKIP() << "sqlite3 or sqldiff is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.qrvr")), before = dir.filePath(QStringLiteral("before.qrvr"));
    ASSERT_EQ(runTool(t.sqlite3, {path}, kSchema), QString());
    ASSERT_TRUE(QFile::copy(path, before));

    // The count is of cells, not rows: `a` and `b` in one row of the quoted table, and `body` in
    // notes. The text in the INTEGER column and the blob in that same row stay, as do the
    // full-text table, the keyed table and rs_media.
    EXPECT_EQ(spiritFixFile(path), 3);
    EXPECT_EQ(runTool(t.sqlite3, {path, QStringLiteral("PRAGMA integrity_check")}), QStringLiteral("ok\n"));
    QStringList diff = runTool(t.sqldiff, {before, path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(diff.size(), 3) << diff.join(QLatin1Char('\n')).toStdString();
    // Each expected line is taken out of the list as it is found, so the order in which sqldiff
    // visits the tables does not matter. What is left must be the marker row.
    EXPECT_TRUE(diff.removeOne(QStringLiteral("UPDATE \"we\"\"ird\" SET a='정신적 삶', b='성스런 정신의 힘' WHERE rowid=1;")))
        << diff.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(diff.removeOne(QStringLiteral("UPDATE notes SET body='지방 정신회와 정신의 세계' WHERE rowid=1;")))
        << diff.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(diff.size(), 1);
    // The middle of the marker's value is not fixed, so just its start and its end, with the cell
    // count, are compared.
    EXPECT_TRUE(diff.at(0).startsWith(QStringLiteral("INSERT INTO db_info(rowid,k,v) VALUES(2,'spirit1012','"))) << diff.at(0).toStdString();
    EXPECT_TRUE(diff.at(0).endsWith(QStringLiteral(" rows=3');"))) << diff.at(0).toStdString();

    // Done once: the next opening changes nothing.
    const QByteArray done = bytesOf(path);
    EXPECT_EQ(spiritFixFile(path), 0);
    EXPECT_EQ(bytesOf(path), done);
}

TEST(TermMigration, UnusableFilesAreLeftAsTheyWere) {
    const Tools t = tools();
    if (!t.ok()) GTEST_SKIP() << "sqlite3 or sqldiff is not installed";
    QTemporaryDir dir;
    const QString readOnly = dir.filePath(QStringLiteral("ro.qrvr"));
    ASSERT_EQ(runTool(t.sqlite3, {readOnly}, kSchema), QString());
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup));

    const QString damaged = dir.filePath(QStringLiteral("bad.qrvr"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length 16 is given so that the closing zero byte of the header text is kept. The
        // file begins like a database, but the rest is no valid content.
        f.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4096, '\xff'));
    }
    // Its text would be rewritten in a research file, but without a db_info table the file is not
    // taken up.
    const QString foreign = dir.filePath(QStringLiteral("foreign.qrvr"));
    ASSERT_EQ(runTool(t.sqlite3, {foreign}, "CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('영적');"), QString());
    // Quotes, a semicolon and SQL words stand in both the file name and the table name, so either
    // would break a statement that pasted it in unquoted.
    const QString hostile = dir.filePath(QStringLiteral("hostile'\"; DROP.qrvr"));
    ASSERT_EQ(runTool(t.sqlite3, {hostile},
                  "CREATE TABLE db_info (k TEXT, v TEXT); CREATE TABLE \"x\"\"); DROP TABLE db_info; --\" (t TEXT);"
                  "INSERT INTO \"x\"\"); DROP TABLE db_info; --\" VALUES ('영성');"),
              QString());

    QStringList unusable = {damaged, foreign, dir.filePath(QStringLiteral("missing.qrvr"))};
    // The super-user writes through file permissions; the read-only case means something only to others.
    if (geteuid() != 0) unusable << readOnly;
    for (const QString& path : unusable) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = bytesOf(path);
        EXPECT_EQ(spiritFixFile(path), 0);
        EXPECT_EQ(bytesOf(path), bytes);
    }
    // SQLite can create a missing file on opening; the migration must not leave one behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.qrvr"))));
    // A hostile table name is only ever an identifier.
    EXPECT_EQ(spiritFixFile(hostile), 1);
    // db_info was created empty, so a count of 1 shows that the table is still there and holds the
    // marker.
    EXPECT_EQ(runTool(t.sqlite3, {hostile, QStringLiteral("SELECT t FROM \"x\"\"); DROP TABLE db_info; --\"; SELECT count(*) FROM db_info;")}),
              QStringLiteral("정신성\n1\n"));
}

TEST(TermMigration, DueOnlyWithTheMetaTableAndWithoutTheMarker) {
    auto db = Database::openInMemory();
    EXPECT_FALSE(spiritFixDue(*db));
    db->exec(QStringLiteral("CREATE TABLE db_info (k TEXT, v TEXT)"));
    EXPECT_TRUE(spiritFixDue(*db));
    // Nothing here needs rewriting, yet the marker is still set, so the database is not due a
    // second time.
    spiritFixDb(*db);
    EXPECT_FALSE(spiritFixDue(*db));
}

} // namespace

/*
 * Checks that a user book's research cells are exported as JSON: the file name, the document's
 * layout, and the writing to disk. The name comes from srUserExportName, the text from
 * srUserExportDoc, and srUserExportWrite takes a folder with a list of file name, book name and
 * document, and returns the written paths. Results are read back from temporary folders, partly by
 * the external programs jq and python3, so both must be on the path.
 */
#include "services/research/tree/sr_user_export.h"

#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The English title is derived from the uid, so "u1" gives "Title u1", while the Korean title is
// the same for each book.
SrBook userBook(const QString& uid, const QString& code) {
    SrBook b;
    b.bookUid = uid;
    b.code = code;
    b.titleEn = QStringLiteral("Title ") + uid;
    b.titleKo = QStringLiteral("제목");
    b.dbUuid = QStringLiteral("user");
    return b;
}

// The first cell fills most lists and puts quotes and a line break into meaningEn to exercise JSON
// escaping. Its quoteEn and its event are there to be left out of the document. The second cell
// has only its uids, so a nearly empty cell passes through the writer too.
QList<SrCell> twoCells() {
    SrCell a;
    a.paraUid = "p1";
    a.bookUid = "u1";
    a.ch = "c1";
    a.pos = 3;
    a.num = "1";
    a.keywordsEn = {"grace", "peace"};
    a.meaningEn = "Line \"one\"\n";
    a.people = {SrPerson{"Paul", "바울", "apostle", "사도"}};
    a.terms = {SrTerm{"grace", "은혜", "", ""}};
    SrRef r;
    r.workEn = "Acts";
    r.ref = "9:1";
    r.kind = "see";
    r.quoteEn = "not written";
    a.crossrefs = {r};
    a.events = {SrEvent{"e1", "x", "y", "30"}};
    a.model = "gpt-x";
    a.at = "2026-01-01T10:00:00";
    SrCell b;
    b.paraUid = "p2";
    b.bookUid = "u1";
    return {a, b};
}

// A file that can't be opened gives a marker text instead of an empty one, so a failed comparison
// tells a missing file from an empty file.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<unreadable>");
}

// The name is built from the code, or from the uid when the code is empty, followed by the date
// and the time down to the minute. The time 5:06 is padded to "0506".
TEST(SrUserExport, FileNamesKeepOnlyPlainCharacters) {
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6));
    struct Case {
        const char* name;
        QString uid, code, want;
    };
    // One unwanted character becomes one underscore and runs aren't merged: in the fourth case
    // U+0001, U+0000 and the Hangul syllable give "a_b_c_". QStringLiteral takes its length from
    // the array, so the text goes on past the embedded null.
    const Case cases[] = {
        {"slash and blank", "u1", "A/B c", "sr_user_A_B_c_20260304_0506.json"},
        {"empty code: the uid", "u-9.x", "", "sr_user_u-9.x_20260304_0506.json"},
        {"dots stay, slashes go", "u1", "../..", "sr_user_.._.._20260304_0506.json"},
        {"control characters and Hangul", "u1", QStringLiteral("a\u0001b\u0000c한"), "sr_user_a_b_c__20260304_0506.json"},
        {"empty code, uid of slashes", "/etc/x", "", "sr_user__etc_x_20260304_0506.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(srUserExportName(userBook(c.uid, c.code), at), c.want);
    }
}

TEST(SrUserExport, TheDocumentKeepsItsKeysItsIndentAndItsLists) {
    QTemporaryDir dir;
    // The second document has an empty code, no instructions and no cells, so the smallest export
    // must be valid JSON as well. Paths come back in the order of the items.
    const QStringList paths = srUserExportWrite(
        dir.path(), {{"a.json", "제목", srUserExportDoc(userBook("u1", "A"), "Be brief", twoCells())},
                     {"b.json", "empty", srUserExportDoc(userBook("u2", ""), "", {})}});
    ASSERT_EQ(paths, QStringList({dir.filePath("a.json"), dir.filePath("b.json")}));
    for (const QString& p : paths) {
        QProcess jq;
        // With -e, jq exits with a non-zero code when the expression is false or null, so the exit
        // code covers both parsing and the format value.
        jq.start("jq", {"-e", ".format == \"qrv_sr_user\"", p});
        ASSERT_TRUE(jq.waitForFinished(60000));
        EXPECT_EQ(jq.exitCode(), 0) << p.toStdString() << jq.readAllStandardError().toStdString();
    }
    // A plain dict comparison would ignore key order, so the hook stores the keys of each
    // non-empty object, in file order, under '__keys'. The last assertion reads the raw text,
    // because the one-space indent is lost once the JSON is parsed.
    const char* check = R"(
import json, sys
def pairs(p):
    return p
d = json.load(open(sys.argv[1], encoding='utf-8'), object_pairs_hook=lambda p: [k for k, _ in p] and dict(p) | {'__keys': [k for k, _ in p]})
assert d['__keys'] == ['format', 'version', 'book', 'cells'], d['__keys']
assert d['book']['__keys'] == ['book_uid', 'code', 'title_en', 'title_ko', 'instructions']
assert d['book']['instructions'] == 'Be brief'
c = d['cells'][0]
assert c['__keys'] == ['para_uid', 'book_uid', 'ch', 'pos', 'num', 'keywords_en', 'keywords_ko', 'meaning_en', 'meaning_ko',
    'people_json', 'themes_en', 'themes_ko', 'keywords_detail_json', 'crossrefs_json', 'events_json', 'card_model', 'card_at'], c['__keys']
for k in c['__keys']:
    if k.endswith('_json'):
        assert isinstance(c[k], list), k
assert c['events_json'] == []
assert c['crossrefs_json'][0]['__keys'] == ['work_en', 'work_ko', 'ref', 'kind', 'note_en', 'note_ko']
assert c['people_json'][0]['__keys'] == ['en', 'ko', 'role_en', 'role_ko']
assert c['pos'] == 3 and c['meaning_en'] == 'Line "one"\n'
text = open(sys.argv[1], encoding='utf-8').read()
assert text.startswith('{\n "format": "qrv_sr_user",\n "version": 1,\n "book": {\n  "book_uid"'), text[:80]
)";
    QProcess py;
    py.start("python3", {"-c", check, paths[0]});
    ASSERT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
}

// The name holds no seconds, so two exports within a minute share a path and the later one wins.
// The locale is set to English because the cases below compare the start of translated messages.
TEST(SrUserExport, ASecondRunOfTheMinuteReplacesTheFileAndAFailedWriteKeepsTheEarlierOne) {
    L10nService::instance().setLocaleByCode("en");
    QTemporaryDir dir;
    const QString name = srUserExportName(userBook("u1", "A"), QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    srUserExportWrite(dir.path(), {{name, "first", srUserExportDoc(userBook("u1", "A"), "one", {})}});
    srUserExportWrite(dir.path(), {{name, "second", srUserExportDoc(userBook("u1", "A"), "two", {})}});
    EXPECT_TRUE(readAll(dir.filePath(name)).contains("\"two\""));
    EXPECT_FALSE(readAll(dir.filePath(name)).contains("\"one\""));

    struct Case {
        const char* name;
        std::function<QString()> folder;
        QString file;
        QString message;
    };
    // Sets up the obstacles: a folder already named taken.json, and a plain file where a parent
    // folder would be needed.
    QFile::copy(dir.filePath(name), dir.filePath("kept.json"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.json"));
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const Case cases[] = {
        {"a folder of the file's name", [&] { return dir.path(); }, "taken.json", "Could not export the book \"Name\""},
        {"a name too long for the file system", [&] { return dir.path(); }, QString(300, 'x') + ".json", "Could not export the book \"Name\""},
        {"an export folder that is a file", [&] { return dir.filePath("plain/sub"); }, "x.json", "Could not make the export folder"},
    };
    // The writable kept.json comes first in the list, so in the first two cases the failure falls
    // on the second item. Exceptions of a type other than StateError leave the test body and fail
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            srUserExportWrite(c.folder(), {{"kept.json", "Name", srUserExportDoc(userBook("u1", "A"), "three", {})},
                                           {c.file, "Name", srUserExportDoc(userBook("u1", "A"), "three", {})}});
            ADD_FAILURE() << "no error";
        } catch (const StateError& e) {
            EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("taken.json")).isDir());
    EXPECT_TRUE(readAll(dir.filePath(name)).contains("\"two\"")) << "other files untouched";
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    left.sort();
    // QDir::Files leaves out the taken.json folder, and sorting makes the comparison independent
    // of directory order. A leftover from an unfinished write would appear here as an extra name.
    EXPECT_EQ(left, QStringList({"kept.json", "plain", name})) << "no temporary file is left";
}

} // namespace
} // namespace zelvora::test

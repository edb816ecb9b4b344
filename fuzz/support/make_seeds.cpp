// Writes the seed corpus (fuzz/corpus/<target>/) from files the program's own writers make: book
// packages, bundles, proofreading packages and boxes exported from a small book, preferences and
// workspace metadata as the stores save them, outside SQLite files in the shapes the tests use,
// and short documents. Run by hand after a format changes: `build/fuzz/fuzz_make_seeds fuzz/corpus`.
#include "support/fuzz_support.h"

#include "db/database.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/backup/device_backup_zip.h"
#include "services/import/text_import_service.h"
#include "services/packages/book_opkg_service.h"
#include "services/packages/book_package_service.h"
#include "services/packages/wqm_box_service.h"
#include "services/reading/wqm_highlight.h"
#include "services/workspace/database_workspace.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/temp_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

using namespace zelvora;

namespace {

// The corpus root as an absolute path. main sets it once before the first seed is written, and
// seed() puts a folder per target below it.
QString g_out;

// Throws when the file cannot be opened, which main turns into exit code 1. An empty file is no
// error and gives empty bytes.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

// Writes one corpus file and makes the target's folder if needed. A file of the same name is
// truncated and replaced, so a rerun refreshes the seeds, but files whose names are no longer
// written stay in the corpus.
void seed(const char* target, const QString& name, const QByteArray& bytes) {
    const QString dir = QDir(g_out).filePath(QString::fromLatin1(target));
    QDir().mkpath(dir);
    QFile f(QDir(dir).filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + f.fileName().toStdString());
    // Progress goes to standard error because setUpProcess sends standard output to /dev/null
    // unless ZELVORA_FUZZ_LOG is set.
    std::fprintf(stderr, "seed %s/%s (%lld bytes)\n", target, qPrintable(name), static_cast<long long>(bytes.size()));
}

// An archive seed also seeds the ZIP layer, its JSON entries the JSON reader, and its entries as
// text the target's plain form (fuzz::writeArchive) when the first is named `firstEntry`.
// `lead` goes before the target's own seeds, for a target whose first byte picks its reader.
void archiveSeed(const char* target, const QString& name, const QString& path, const QString& firstEntry,
                 const QByteArray& lead = {}) {
    const QByteArray bytes = fileBytes(path);
    // Only the target's own seeds get `lead`. The ZIP layer takes the bare archive, which has to
    // begin with its own signature.
    seed(target, name, lead + bytes);
    seed("zip_reader", name, bytes);
    const QList<ZipFileEntry> entries = readZipFileEntries(path);
    // The entry name goes through safeEntryFileName because it becomes part of a file name, and
    // seed() makes no folder below the target's own.
    for (const ZipFileEntry& e : entries)
        if (e.name.endsWith(QLatin1String(".json")))
            seed("json_reader", name + QLatin1Char('-') + safeEntryFileName(e.name), e.bytes);
    // The plain form has no place for the first entry's name: writeArchive gives that entry the
    // name `firstEntry`. With another name in front, the text would rebuild a different archive,
    // so no plain seed is written.
    if (entries.isEmpty() || entries.first().name != firstEntry) return;
    QByteArray plain = entries.first().bytes;
    // Must match the marker writeArchive splits on. For the EPUB the text begins
    // "application/epub+zip", then a line "==> META-INF/container.xml", then that entry's bytes.
    // An entry that itself held a line starting "==> " would be cut in two when read back.
    for (qsizetype i = 1; i < entries.size(); ++i) plain += "\n==> " + entries[i].name.toUtf8() + '\n' + entries[i].bytes;
    seed(target, name + QStringLiteral(".txt"), lead + plain);
}

// Ordered by id so that packageSeeds can address paragraphs by position. This counts on the import
// giving rising ids in paragraph order.
QList<qint64> paragraphIds(qint64 bookId) {
    QList<qint64> ids;
    database().sql().forEach(QStringLiteral("SELECT id FROM paragraphs WHERE book_id = ? ORDER BY id"), {bookId},
                             [&ids](const SqlCursor& c) { ids << c.int64(0); });
    return ids;
}

// Imports one small bilingual book, marks two of its paragraphs, then exports it in each package
// format. The marks are set before any export runs, and the box at the end names the marked
// paragraphs by id.
void packageSeeds() {
    // Comes first: the import, the paragraph query and the extras all work on the session's
    // database, which this call opens.
    fuzz::openScratchWorkspace();
    ChapterDraft ch{QStringLiteral("ch1"), QStringLiteral("Beginning"), QStringLiteral("시작"), {}};
    ch.paragraphs = {{QStringLiteral("1"), QStringLiteral("In the first light."), QStringLiteral("첫 빛 속에서.")},
                     {QStringLiteral("2"), QStringLiteral("The river ran {red}east{/red}."), QStringLiteral("강은 동쪽으로 흘렀다.")},
                     {QStringLiteral("3"), QStringLiteral("And it was evening."), QStringLiteral("저녁이 되었다.")}};
    const qint64 book = textImportService().importBook({ch}, QStringLiteral("seed-book"), std::nullopt,
                                                       LibraryTreeRepository::inboxId, QStringLiteral("Seed Book"),
                                                       QStringLiteral("씨앗 책"));
    const QList<qint64> paras = paragraphIds(book);
    auto& extras = ParagraphExtrasService::instance();
    extras.toggleBookmark(paras.at(0), QStringLiteral("start"));
    // The marked word stands in the English text of the second paragraph, "The river ran
    // {red}east{/red}.", which also puts inline colour markup into the exported book.
    extras.addHighlight(paras.at(1), WqmHighlight::make(QStringLiteral("river"), QStringLiteral("g"), QStringLiteral("en")));

    const QString pkg = test::awaitTask(bookPackageService().exportBook(book), 30000);
    // The book package target's first byte: even probes the file as a mail attachment, odd imports it.
    const QByteArray import(1, 1);
    archiveSeed("book_package", QStringLiteral("book.qrvpkg"), pkg, QStringLiteral("book_package.json"), import);
    // The same book again, now filed in a folder. The path pairs a Korean and an English name
    // around "|", as the folder in feedSeeds does, and adds a level below it.
    const QString bundle = test::awaitTask(
        bookPackageService().exportBooksBundle({book}, {{book, QStringLiteral("구약|Old Testament/sub")}}), 30000);
    archiveSeed("book_package", QStringLiteral("bundle.qrvpkg"), bundle, QStringLiteral("book_package.json"), import);
    // One byte of value 0, so even: the target probes this bundle instead of importing it. Plain
    // seed() is enough, since the line above has already given the bundle to the ZIP and JSON
    // targets.
    seed("book_package", QStringLiteral("bundle-probe.qrvpkg"), QByteArray(1, 0) + fileBytes(bundle));

    // No lead byte from here on, so these seeds start with the archive's own "PK", the mark by
    // which writeArchive passes an input through unchanged.
    archiveSeed("book_opkg", QStringLiteral("updates.qrvopkg"),
                test::awaitTask(bookOpkgService().exportUpdates(book), 30000), QStringLiteral("book_opkg.json"));
    archiveSeed("book_opkg", QStringLiteral("roundtrip.qrvopkg"),
                test::awaitTask(bookOpkgService().exportRoundTrip(book), 30000), QStringLiteral("book_opkg.json"));
    archiveSeed("wqm_box", QStringLiteral("marks.qrvtpkg"),
                test::awaitTask(WqmBoxService::instance().exportBox(QStringLiteral("marks"), {.bookmarkParagraphIds = {paras.at(0)}, .highlightParagraphIds = {paras.at(1)}}), 30000), QStringLiteral("wqm_box.json"));
}

// Builds a small EPUB by hand. Its entries have a fixed date, so the time of the run does not
// change the seed.
void epubSeeds() {
    const QString dir = QDir(test::TempHome::current()->path()).filePath(QStringLiteral("epub"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(QStringLiteral("book.epub"));
    ZipWriter w(path);
    const QDateTime t(QDate(2026, 1, 1), QTime(0, 0));
    // EPUB wants this entry first and stored without compression, hence level 0. Being first also
    // matches the name given to archiveSeed below, so the plain-text seed is written too.
    w.addBytes(QStringLiteral("mimetype"), "application/epub+zip", 0, t);
    w.addBytes(QStringLiteral("META-INF/container.xml"),
               R"(<?xml version="1.0"?><container><rootfiles><rootfile full-path="OEBPS/content.opf"/></rootfiles></container>)",
               6, t);
    // The hrefs are relative to this file, so text/b.xhtml means OEBPS/text/b.xhtml. The spine
    // puts b before a, while the archive holds a before b, so a reader going by archive order or
    // file name would get the chapters the wrong way round. The itemref "gone" has no manifest
    // item, which seeds the case of a dangling reference.
    w.addBytes(QStringLiteral("OEBPS/content.opf"),
               R"(<package><manifest><item id="b" href="text/b.xhtml"/><item id="a" href="text/a.xhtml"/></manifest>)"
               R"(<spine><itemref idref="b"/><itemref idref="a"/><itemref idref="gone"/></spine></package>)",
               6, t);
    w.addBytes(QStringLiteral("OEBPS/text/a.xhtml"),
               "<html><head><style>p{}</style></head><body><h1>Two</h1><p>Second &amp; last.</p><ul><li>one</li></ul></body></html>", 6, t);
    w.addBytes(QStringLiteral("OEBPS/text/b.xhtml"), "<html><body><p>First chapter.<br/>Line &#x4E00;.</p></body></html>", 6, t);
    // The archive has to be closed before archiveSeed reads the file back from disk.
    w.close();
    archiveSeed("epub", QStringLiteral("spine.epub"), path, QStringLiteral("mimetype"));
}

void storeSeeds() {
    const QString dir = QDir(test::TempHome::current()->path()).filePath(QStringLiteral("stores"));
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(QStringLiteral("prefs.json"));
    {
        // The inner scope ends the store before its file is read below, so the seed also holds
        // anything written as late as its destruction. Each setter is used once, to give the file
        // a string, a boolean, an integer, a fraction and a list.
        JsonFilePreferences p(file);
        p.setString(QStringLiteral("userName"), QStringLiteral("이름"));
        p.setBool(QStringLiteral("darkMode"), true);
        p.setInt(QStringLiteral("fontSize"), 17);
        p.setDouble(QStringLiteral("lineHeight"), 1.6);
        p.setStringList(QStringLiteral("registeredWorkspaceFolders"), {QStringLiteral("/home/u/ws"), QStringLiteral("/tmp/b")});
    }
    seed("preferences", QStringLiteral("saved.json"), fileBytes(file));
    // Built directly from values, without the workspace service. The time is fixed and in UTC, so
    // neither the clock nor the time zone of the machine changes the seed.
    const DatabaseWorkspace ws(QStringLiteral("ws-1"), QStringLiteral("말씀 공부"), dir,
                               QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC));
    seed("workspace_json", QStringLiteral("saved.json"), ws.metadataJson());
    // The first 30 bytes only: JSON that breaks off midway, to start the fuzzer near the reader's
    // error path.
    seed("workspace_json", QStringLiteral("truncated.json"), ws.metadataJson().left(30));
}

// SQLite files in the shapes the research, lexicon and index tests make, after the byte that
// picks the target's reader.
void sqliteSeed(const QString& name, char reader, const QString& schema, const QStringList& inserts) {
    const QString dir = QDir(test::TempHome::current()->path()).filePath(QStringLiteral("sqlite"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    {
        OpenOptions o;
        // Without a write-ahead log the content lands in the main file, the only one fileBytes
        // reads.
        o.wal = false;
        auto db = Database::openFile(path, o);
        // Small pages keep the seed a few KB, so the fuzzer's edits hit the structure more often.
        db->exec(QStringLiteral("PRAGMA page_size = 512"));
        db->execScript(schema);
        for (const QString& sql : inserts) db->exec(sql);
        // Rebuilds the file without free pages. The scripture seed needs at least four pages (the
        // schema, two tables and the index behind the text key): 2048 bytes at 512 a page, against
        // 16384 at 4096 a page.
        db->exec(QStringLiteral("VACUUM"));
        db->close();
    }
    // The reader byte stands before SQLite's own header, so the seed as a whole is not a database
    // file.
    seed("outside_sqlite", name, QByteArray(1, reader) + fileBytes(path));
}

// Makes one file each for readers 1, 2 and 3. In each, the `kind` row of db_info agrees with the
// reader chosen, so a change to one must be made to the other.
void sqliteSeeds() {
    sqliteSeed(QStringLiteral("scripture.qrvr"), 1,
               QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                              "CREATE TABLE sr_book (book_uid TEXT, code TEXT, title_en TEXT, title_ko TEXT);"),
               {QStringLiteral("INSERT INTO db_info VALUES ('kind','scripture'),('uuid','rs-1'),('version','4')"),
                QStringLiteral("INSERT INTO sr_book VALUES ('u1','seed-book','Seed Book','씨앗 책')")});
    // The entry row names five of the ten columns, so author, note, source and the rest are NULL.
    // lx_meta stays empty.
    sqliteSeed(QStringLiteral("lexicon.qrvl"), 2,
               QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                              "CREATE TABLE lx_entry (id TEXT PRIMARY KEY, glossary TEXT, term TEXT, value TEXT, deleted INTEGER,"
                              " updated_at TEXT, author TEXT, note TEXT, source TEXT, ver TEXT);"
                              "CREATE TABLE lx_meta (k TEXT PRIMARY KEY, v TEXT);"),
               {QStringLiteral("INSERT INTO db_info VALUES ('kind','lexicon'),('uuid','lx-1'),('version','20260101000000')"),
                QStringLiteral("INSERT INTO lx_entry (id, glossary, term, value, deleted) VALUES ('L1','names','빛','light',0)")});
    // The json column holds a JSON document inside the SQLite row, and ix_edit is left without
    // rows.
    sqliteSeed(QStringLiteral("index.qrvi"), 3,
               QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                              "CREATE TABLE ix_entry (code TEXT PRIMARY KEY, figure TEXT, json TEXT, base_ver INTEGER, deleted INTEGER);"
                              "CREATE TABLE ix_ref_link (token TEXT, url TEXT);"
                              "CREATE TABLE ix_meta (k TEXT PRIMARY KEY, v TEXT);"
                              "CREATE TABLE ix_edit (code TEXT PRIMARY KEY, fields TEXT, updated_at TEXT, author TEXT)"),
               {QStringLiteral("INSERT INTO db_info VALUES ('kind','index'),('uuid','ix-1'),('version','2')"),
                QStringLiteral("INSERT INTO ix_entry VALUES ('A1','f','{\"name\":\"빛\"}',1,0)"),
                QStringLiteral("INSERT INTO ix_ref_link VALUES ('tok','https://example.org/2')"),
                QStringLiteral("INSERT INTO ix_meta VALUES ('topic_map','영적 지도')")});
}

// The bodies hold the cases their formats make awkward: wrapped lines and a line with only a
// number, cue times with and without hours, character references beside script and style blocks, a
// comma inside quotes, and an escaped line break in a JSON string.
void textSeeds() {
    // The first byte picks the file kind, in the order of the target's list.
    const std::pair<char, QByteArray> docs[] = {
        {0, "Chapter One\n\nThe light came\nover the hills and\nthe river ran east.\n\n12\n\nA new paragraph • with a bullet.\n"},
        {1, "# Title\n\nSome *emphasis* and a [link](https://example.org).\n\n- item one\n- item two\n"},
        {2, "1\n00:00:01,000 --> 00:00:03,500\nFirst cue\n\n2\n00:01:02,000 --> 00:01:04,000\nSecond <i>cue</i>\n"},
        {3, "WEBVTT\n\n00:00.000 --> 00:02.000\nHello\n\n00:01:00.000 --> 00:01:02.000 align:start\nWorld\n"},
        {4, "<html><head><script>x()</script><style>p{}</style></head><body><h1>Head</h1><p>One &amp; two&nbsp;&#8212;&#x41;</p>"
            "<ul><li>a</li><li>b</li></ul><br><div>end</div></body></html>"},
        {5, "a,b,c\n1,\"two, three\",4\n"},
        {6, "{\"text\": \"a line\\nanother\"}"},
    };
    // Names count from 1 while kinds count from 0, so kind 0 becomes doc-1 and kind 6 becomes
    // doc-7.
    int n = 0;
    for (const auto& [kind, body] : docs) seed("text_extract", QStringLiteral("doc-%1").arg(++n), QByteArray(1, kind) + body);
}

// These seeds carry no leading byte. Between them they cover the one-piece form such as {red:red},
// the paired form such as {color:#fff}short{/color}, colours of three and six hex digits, and
// links to a web address and to an anchor.
void markupSeeds() {
    const QByteArray texts[] = {
        "{center}Plain {red:red} and {blue:blue} {green:g} {orange:o} {purple:p} {hi:marked}",
        "{color:#1769D2}hex{/color} {color:#fff}short{/color} **bold** *italic* __under__ ~~strike~~",
        "{size:20|big} {h1:Heading} {h2:Sub} {nm:Name} {fn:a note} [link](https://example.org) [x](#p12)",
    };
    int n = 0;
    for (const QByteArray& t : texts) seed("formatted_text", QStringLiteral("markup-%1").arg(++n), t);
}

// The raw strings join into a single line of JSON. The item's `folder` repeats the folder's `path`
// exactly, and `sha256` has the 64 hex digits of a real digest.
void feedSeeds() {
    const QByteArray catalogue =
        R"({"format":"zeq-library-feed","version":1,"baseUrl":"https://zelvora.app/library/",)"
        R"("folders":[{"path":"구약|Old Testament","titleKo":"구약","titleEn":"Old Testament"}],)"
        R"("items":[{"id":"b1","file":"b1.qrvpkg","sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",)"
        R"("titleKo":"책 b1","titleEn":"b1","code":"seed-book","rev":2,"size":1234,"uid":"u1","langs":["ko","en"],)"
        R"("finalLang":"ko","minApp":"1.0.0","folder":"구약|Old Testament"}]})";
    seed("library_feed", QStringLiteral("catalogue.json"), catalogue);
}

} // namespace

// Returns 2 for wrong usage, 1 when a step throws and 0 when all seeds are written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // Made absolute at once, so a relative argument is resolved against the folder the program was
    // started in.
    g_out = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // Must precede the seed functions: they build their files in the private home and need the
    // application and in-memory stores it sets up.
    fuzz::setUpProcess();
    try {
        // The first step that throws ends the run. Seeds written before it stay in the corpus, and
        // the later groups are not written.
        packageSeeds();
        epubSeeds();
        storeSeeds();
        sqliteSeeds();
        textSeeds();
        markupSeeds();
        feedSeeds();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return 1;
    }
    // Returning runs the exit handler setUpProcess registered, which deletes the private folders
    // with the intermediate files.
    return 0;
}

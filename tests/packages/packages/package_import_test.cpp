/*
 * Checks what an import writes, and that a failed one writes nothing. The tests build packages
 * with the fixture, import them and compare rows, files in "sources" and folder links. Further
 * tests cover time texts, codes that are already taken, bundles with folders, and the question
 * asked when a synced book is already in the library. Counts are taken before an import and
 * compared after it.
 */
#include "support/fake_openers.h"
#include "support/temp_home.h"
#include "packages/packages/package_fixture.h"

#include "repositories/scripture_repository.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "platform/standard_folders.h"
#include "util/private_temp.h"
#include "util/state_error.h"

#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace zelvora::test {
namespace {

using PackageImport = PackageFixture;

// Relies on a code belonging to at most one book; an unknown code gives 0.
qint64 onlyBook(const QString& code) {
    return database().sql().scalar(QStringLiteral("SELECT id FROM books WHERE code = ?"), {code}).toLongLong();
}

TEST_F(PackageImport, BringsTheWholeBookIntoTheFolder) {
    const QString target = folder(LibraryTreeRepository::rootId, QStringLiteral("받는 곳"));
    // The attachment's name climbs out of its folder on purpose. Only its last part, "원본.pdf", may
    // decide where the file is written.
    const QString path = package(QStringLiteral("a.qrvpkg"), sampleManifest(QStringLiteral("sample"), QStringLiteral("표본")),
                                 {{QStringLiteral("attachment/../../원본.pdf"), "%PDF-1.4 body"}});
    EXPECT_EQ(importAll(path, target), 1);

    const qint64 id = onlyBook(QStringLiteral("sample"));
    ASSERT_GT(id, 0);
    const std::optional<Book> book = ScriptureRepository::instance().getBook(id);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->titleKo, QStringLiteral("표본"));
    EXPECT_EQ(book->author, QStringLiteral("A"));
    EXPECT_EQ(book->year, 1999);
    EXPECT_EQ(book->orderIndex, 3);
    // The attachment's name was reduced to its last component and kept inside "sources".
    ASSERT_TRUE(book->pdfPath);
    EXPECT_EQ(*book->pdfPath, wsFolder + QStringLiteral("/sources/원본.pdf"));
    EXPECT_EQ(readAll(*book->pdfPath), QByteArray("%PDF-1.4 body"));

    const QList<Chapter> chapters = ScriptureRepository::instance().getChapters(id);
    ASSERT_EQ(chapters.size(), 3);
    EXPECT_FALSE(chapters[0].parentId);
    // The package has ids of its own, so the link to the parent has to be translated to the new
    // row id. An id copied as it stands would point to a wrong row or to none.
    EXPECT_EQ(chapters[1].parentId, chapters[0].id);
    EXPECT_FALSE(chapters[2].parentId) << "a parent missing from the package";

    QList<Paragraph> paras = ScriptureRepository::instance().getParagraphsByBook(id);
    ASSERT_EQ(paras.size(), 3);
    // The repository's order isn't relied on; the checks below need reading order.
    std::sort(paras.begin(), paras.end(), [](const Paragraph& a, const Paragraph& b) { return a.orderIndex < b.orderIndex; });
    EXPECT_EQ(paras[0].chapterId, chapters[0].id);
    // The two wide spaces at the start are the paragraph's indent, and the import must not trim
    // them.
    EXPECT_EQ(paras[0].bodyKo, QStringLiteral("\u3000\u3000첫째"));
    EXPECT_EQ(paras[1].chapterId, chapters[1].id);
    EXPECT_FALSE(paras[2].chapterId);
    EXPECT_FALSE(paras[2].number);

    // The joins count only rows attached to a paragraph of this book, so a history or keyword left
    // with its old paragraph id would be missing from the count.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM paragraph_histories h JOIN paragraphs p ON p.id = h.paragraph_id "
                                   "WHERE p.book_id = ?"), {id}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM key_words k JOIN paragraphs p ON p.id = k.paragraph_id "
                                   "WHERE p.book_id = ?"), {id}), 1);
    auto& extras = ParagraphExtrasService::instance();
    EXPECT_EQ(extras.userNoteOf(paras[0].id), QStringLiteral("내 번역"));
    EXPECT_TRUE(extras.isBookmarked(paras[1].id));
    EXPECT_EQ(extras.bookOriginCode(id), QStringLiteral("sample"));

    bool placed = false;
    for (const LibraryBookLink& l : LibraryTreeRepository::instance().linksOf(target)) placed = placed || l.bookId == id;
    EXPECT_TRUE(placed);
    EXPECT_EQ(BookPackageService::instance().summary(), QStringLiteral("표본 · 장 3 · 문단 3 · 부가 3"));

    // The same attachment name again is kept beside the first.
    EXPECT_EQ(importAll(path), 1);
    // The second import gets a changed code, so it is a second book with an attachment of its own.
    // Writing over the first file would change the first book.
    EXPECT_TRUE(QFileInfo::exists(wsFolder + QStringLiteral("/sources/원본(2).pdf")));
}

TEST_F(PackageImport, ALargeAttachmentArrivesWholeWithNothingElseBesideIt) {
    // The 17 extra bytes make the length no multiple of a usual buffer size, so a lost last piece
    // would show. The bytes start uninitialized because the loop sets each one.
    QByteArray pdf(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The first term repeats every 256 bytes, and the second shifts the pattern every 4093. Byte 0
    // is 0 while byte 4096 is 1, so swapped or repeated blocks are noticed.
    for (qsizetype i = 0; i < pdf.size(); ++i) pdf[i] = char((i * 131 + i / 4093) & 0xff);
    const QString path = package(QStringLiteral("big.qrvpkg"), sampleManifest(QStringLiteral("big"), QStringLiteral("큰")),
                                 {{QStringLiteral("attachment/big.pdf"), pdf}});
    EXPECT_EQ(importAll(path), 1);
    const std::optional<Book> book = ScriptureRepository::instance().getBook(onlyBook(QStringLiteral("big")));
    ASSERT_TRUE(book && book->pdfPath);
    // Compared inside EXPECT_TRUE so that a failure doesn't print three megabytes.
    EXPECT_TRUE(readAll(*book->pdfPath) == pdf);
    EXPECT_EQ(sourcesFiles(), QStringList{QStringLiteral("big.pdf")}) << "no temporary file stays";
}

// Rows share and repeat their time texts; each row keeps the seconds of its own text, and a
// missing or unreadable time is the moment of the import.
TEST_F(PackageImport, EachRowStoresTheSecondsOfItsOwnTimeText) {
    const QDate day(2024, 3, 5);
    const QTime at(14, 7, 9);
    // A text without a zone means local time, so the expected value depends on the machine's zone
    // and is computed here instead of written down.
    const qint64 local = QDateTime(day, at, Qt::LocalTime).toSecsSinceEpoch();
    const qint64 utc = QDateTime(day, at, Qt::UTC).toSecsSinceEpoch();
    // 14:07:09 at +09:00 is 05:07:09 in UTC, nine hours fewer seconds than the same clock time in
    // UTC.
    const qint64 seoul = utc - 9 * 3600;
    const qint64 newYear = QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59), Qt::LocalTime).toSecsSinceEpoch();
    struct Case {
        const char* json;   // the paragraph's "updatedAt" member, empty for none
        std::optional<qint64> stored;  // none: the import's own moment
    };
    // Equal texts come back after different ones, and equal clock times come with different zones.
    // An import that reuses an earlier result must tell them apart by the whole text: the third
    // row must not get the seconds of the first. Fractions are dropped, spaces around the text are
    // ignored, and an impossible day, an empty text or a number count as no time.
    const std::vector<Case> cases = {
        {R"("2024-03-05T14:07:09")", local},
        {R"("2024-03-05T14:07:09.123456")", local},
        {R"("2024-03-05T14:07:09Z")", utc},
        {R"("2024-03-05T14:07:09")", local},
        {R"("2024-03-05T14:07:09+09:00")", seoul},
        {R"("2024-03-05T14:07:09Z")", utc},
        {R"(" 2023-12-31T23:59:59 ")", newYear},
        {R"("2024-02-30T00:00:00")", std::nullopt},
        {R"("")", std::nullopt},
        {"5", std::nullopt},
        {"", std::nullopt},
    };
    QString paragraphs;
    // The index is both the paragraph's id and its order, so each stored row can be matched to its
    // case later.
    for (size_t i = 0; i < cases.size(); ++i) {
        if (i) paragraphs += QLatin1Char(',');
        // The first arg fills both places of %1, the second the optional member. A case with an
        // empty text leaves "updatedAt" out altogether, which differs from sending an empty
        // string.
        paragraphs += QStringLiteral(R"({"id":%1,"bodyEn":"p","bodyKo":"문","orderIndex":%1%2})")
                          .arg(i)
                          .arg(*cases[i].json ? QStringLiteral(R"(,"updatedAt":)") + QString::fromUtf8(cases[i].json)
                                              : QString());
    }
    const QString manifest =
        QStringLiteral(R"({"format":1,"book":{"code":"times","titleEn":"T","titleKo":"때"},"paragraphs":[%1],)"
                       R"("histories":[{"id":1,"paragraphId":0,"fieldName":"bodyKo","changedAt":"2024-03-05T14:07:09Z"}],)"
                       R"("keywords":[{"paragraphId":0,"word":"w","createdAt":"2024-03-05T14:07:09+09:00"}]})")
            .arg(paragraphs);
    // The moment of the import isn't known exactly, so it is enclosed: a row without a usable time
    // must lie between the seconds before and after.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    ASSERT_EQ(importAll(package(QStringLiteral("times.qrvpkg"), manifest.toUtf8())), 1);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    const qint64 book = onlyBook(QStringLiteral("times"));
    for (size_t i = 0; i < cases.size(); ++i) {
        const qint64 stored = count(QStringLiteral("SELECT updated_at FROM paragraphs WHERE book_id = ? AND order_index = ?"),
                                    {book, qint64(i)});
        if (cases[i].stored) {
            EXPECT_EQ(stored, *cases[i].stored) << cases[i].json;
        } else {
            EXPECT_GE(stored, before) << cases[i].json;
            EXPECT_LE(stored, after) << cases[i].json;
        }
    }
    // Works for both tables because each has a paragraph_id. The manifest holds one history and
    // one keyword, so a single value answers each query.
    const QString ofBook = QStringLiteral(" JOIN paragraphs p ON p.id = paragraph_id WHERE p.book_id = ?");
    EXPECT_EQ(count(QStringLiteral("SELECT changed_at FROM paragraph_histories") + ofBook, {book}), utc);
    EXPECT_EQ(count(QStringLiteral("SELECT created_at FROM key_words") + ofBook, {book}), seoul);
}

// Imports one package twice, then a package that already carries the suffixed code, to show that a
// suffix is replaced and not added to.
TEST_F(PackageImport, ATakenCodeGetsOneFreshSuffixThatNeverPilesUp) {
    const QString first = package(QStringLiteral("a.qrvpkg"), sampleManifest(QStringLiteral("dupe"), QStringLiteral("가")));
    importAll(first);
    importAll(first);
    const QStringList codes = [] {
        QStringList out;
        for (const Book& b : ScriptureRepository::instance().getAllBooks()) out << b.code;
        return out;
    }();
    ASSERT_EQ(codes.size(), 2);
    // The underscore isn't in the allowed characters after "_imp", so a code with two suffixes,
    // such as "dupe_impab_impcd", doesn't match.
    const QRegularExpression once(QStringLiteral("^dupe_imp[0-9a-z]+$"));
    QString suffixed;
    for (const QString& c : codes)
        if (c != QLatin1String("dupe")) suffixed = c;
    EXPECT_TRUE(once.match(suffixed).hasMatch()) << suffixed.toStdString();

    // A package of the suffixed book, imported while that code is taken: the old suffix goes.
    const QString again = package(QStringLiteral("b.qrvpkg"), sampleManifest(suffixed, QStringLiteral("나")));
    importAll(again);
    int matching = 0;
    for (const Book& b : ScriptureRepository::instance().getAllBooks())
        if (once.match(b.code).hasMatch()) ++matching;
    // Both the earlier copy and the new one have exactly one suffix. A piled-up code would leave
    // the count at 1.
    EXPECT_EQ(matching, 2);
    // The base is shortened to make room for the suffix: 70 characters go in and 64 come out, the
    // suffix included.
    EXPECT_EQ(BookPackageService::_uniqueBookCode(QString(70, u'x')).size(), 64);
    // Nothing is left here once the old suffixes are taken off, so "book" stands in as the base.
    EXPECT_TRUE(BookPackageService::_uniqueBookCode(QStringLiteral("_impabcd_dup12345")).startsWith(QStringLiteral("book_imp")));
}

// Each case fails for a different reason and perhaps at a different step. After each one the same
// counts must hold, so rows and files written before the failure have to be undone.
TEST_F(PackageImport, AFailedImportLeavesNothingBehind) {
    const QString plain = folder(LibraryTreeRepository::rootId, QStringLiteral("파일만"));
    // Turns the folder into another kind by writing to the table, and reloads the tree so that the
    // import sees it.
    database().sql().exec(QStringLiteral("UPDATE library_nodes SET kind = 'plain' WHERE id = ?"), {plain});
    LibraryTreeRepository::instance().reload();
    // The cases carry an attachment so that there is a file which could be left behind in
    // "sources".
    const ZipEntries attachment{{QStringLiteral("attachment/keep.pdf"), "pdf"}};
    struct Case {
        const char* name;
        QString path;
        std::optional<QString> folder;
    };
    // The byte C3 announces a second byte of a certain form and 28 isn't one, so the text is
    // invalid UTF-8 inside otherwise well-formed JSON.
    const QByteArray badUtf8 = QByteArray("{\"book\":{\"code\":\"x\",\"titleKo\":\"") + QByteArray("\xC3\x28") + "\"}}";
    const QList<Case> cases{
        {"plain folder", package(QStringLiteral("p.qrvpkg"), sampleManifest(QStringLiteral("p1"), QStringLiteral("p")), attachment), plain},
        {"no such folder", package(QStringLiteral("f.qrvpkg"), sampleManifest(QStringLiteral("f1"), QStringLiteral("f")), attachment), QStringLiteral("node-missing")},
        {"code too long", package(QStringLiteral("l.qrvpkg"), sampleManifest(QString(65, u'c'), QStringLiteral("l")), attachment), std::nullopt},
        {"bad utf-8", package(QStringLiteral("u.qrvpkg"), badUtf8, attachment), std::nullopt},
        {"array", package(QStringLiteral("r.qrvpkg"), "[1,2]", attachment), std::nullopt},
        {"no book", package(QStringLiteral("n.qrvpkg"), "{\"chapters\":[]}", attachment), std::nullopt},
        {"images not a list", package(QStringLiteral("i.qrvpkg"), sampleManifest(QStringLiteral("i1"), QStringLiteral("i"), QStringLiteral(",\"bookImages\":{}")), attachment), std::nullopt},
        {"not a zip", [&] { const QString p = file(QStringLiteral("t.qrvpkg")); writeFileBytes(p, "plain text"); return p; }(), std::nullopt},
        {"damaged attachment", [&] {
             const QString p = file(QStringLiteral("d.qrvpkg"));
             writeZip(p, {{QStringLiteral("book_package.json"), sampleManifest(QStringLiteral("d1"), QStringLiteral("d"))},
                          {QStringLiteral("attachment/keep.pdf"), "%PDF-1.4 zqxjv: its checksum fails"}},
                      false);
             QByteArray bytes = readAll(p);
             // The marker is searched in the raw archive, so the entry must be stored
             // uncompressed. Changing one letter keeps all lengths and offsets valid, and only the
             // checksum no longer fits. The damage therefore shows while the attachment is being
             // read, not when the archive is opened.
             bytes[bytes.indexOf("zqxjv")] = 'Z';
             writeFileBytes(p, bytes);
             return p;
         }(), std::nullopt},
    };
    const qint64 before = books();
    const qint64 extrasBefore = count(QStringLiteral("SELECT COUNT(*) FROM para_extras"));
    // The counts from before the loop serve all cases, because none of them may add anything.
    for (const Case& c : cases) {
        EXPECT_ANY_THROW(importAll(c.path, c.folder)) << c.name;
        EXPECT_EQ(books(), before) << c.name;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM para_extras")), extrasBefore) << c.name;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_book_links")), 0) << c.name;
        EXPECT_TRUE(sourcesFiles().isEmpty()) << c.name << ": " << sourcesFiles().join(u' ').toStdString();
    }
    const QString texts = file(QStringLiteral("texts.zip"));
    writeZip(texts, {{QStringLiteral("a.txt"), "a"}, {QStringLiteral("b.md"), "b"}});
    try {
        importAll(texts);
        ADD_FAILURE() << "a zip of texts was imported";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("not-a-package"));
    }
}

TEST_F(PackageImport, ABundleRebuildsItsFoldersOnceAndCleansUp) {
    const QString target = folder(LibraryTreeRepository::rootId, QStringLiteral("묶음"));
    const QString inner1 = package(QStringLiteral("in1.qrvpkg"), sampleManifest(QStringLiteral("b1"), QStringLiteral("일")));
    const QString inner2 = package(QStringLiteral("in2.qrvpkg"), sampleManifest(QStringLiteral("b2"), QStringLiteral("이")));
    const QString inner3 = package(QStringLiteral("in3.qrvpkg"), sampleManifest(QStringLiteral("b3"), QStringLiteral("삼")));
    const QString bundle = file(QStringLiteral("all_pkgs.qrvpkg"));
    // The first path has spaces around a name and an empty part, and the third starts with "..".
    // Cleaned up, they are Top/Sub and Top, so both share the one folder Top. The text file is
    // passed over and not counted.
    writeZip(bundle, {{QStringLiteral("상위|Top/ 하위|Sub //a.qrvpkg"), readAll(inner1)},
                      {QStringLiteral("notes.txt"), "ignored"},
                      {QStringLiteral("../../상위|Top/b.qrvpkg"), readAll(inner2)},
                      {QStringLiteral("c.qrvpkg"), readAll(inner3)}});
    // Bundles are unpacked in a private temporary folder, which has to be gone after success and
    // after failure.
    const QDir temp(privateTempFolder());
    EXPECT_EQ(importAll(bundle, target), 3);
    EXPECT_TRUE(temp.entryList({QStringLiteral("qrv_pkgs-*")}, QDir::Dirs).isEmpty());

    auto& tree = LibraryTreeRepository::instance();
    const QList<LibraryNode> top = tree.childrenOf(target);
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0].titleKo, QStringLiteral("상위"));
    EXPECT_EQ(top[0].titleEn, QStringLiteral("Top"));
    const QList<LibraryNode> sub = tree.childrenOf(top[0].id);
    ASSERT_EQ(sub.size(), 1);
    EXPECT_EQ(sub[0].titleEn, QStringLiteral("Sub"));
    EXPECT_EQ(tree.linksOf(sub[0].id).size(), 1);
    EXPECT_EQ(tree.linksOf(top[0].id).size(), 1);
    EXPECT_EQ(tree.linksOf(target).size(), 1) << "an entry without folder path goes to the given folder";

    const qsizetype nodes = tree.nodes().size();
    EXPECT_EQ(importAll(bundle, target), 3);
    EXPECT_EQ(tree.nodes().size(), nodes) << "existing folders are reused";
    // The second import made new books but no new folders, so the same folder now holds two links.
    EXPECT_EQ(tree.linksOf(sub[0].id).size(), 2);

    // An entry that passes the name test but holds no manifest ends the bundle with an error.
    const QString box = file(QStringLiteral("box.qrvcpkg"));
    writeZip(box, {{QStringLiteral("wqm_box.json"), "{}"}});
    const QString mixed = file(QStringLiteral("mixed.zip"));
    writeZip(mixed, {{QStringLiteral("first.qrvpkg"), readAll(inner1)}, {QStringLiteral("box.qrvcpkg"), readAll(box)}});
    const qint64 before = books();
    EXPECT_THROW(importAll(mixed), StateError);
    // A bundle isn't undone as a whole: the book imported before the bad entry stays, and only the
    // temporary folder is removed.
    EXPECT_EQ(books(), before + 1);
    EXPECT_TRUE(temp.entryList({QStringLiteral("qrv_pkgs-*")}, QDir::Dirs).isEmpty());
}

TEST_F(PackageImport, TheSameBookQuestionCanKeepTheLocalBookOrMakeACopy) {
    // The sync id in this text is what marks two packages as the same book; the code plays no part
    // in the question.
    const QString sync = QStringLiteral(R"(,"sync":{"v":1,"book":"b-shared0001","paras":{"100":"p-shared0001"}})");
    const QString path = package(QStringLiteral("s.qrvpkg"), sampleManifest(QStringLiteral("synced"), QStringLiteral("동기"), sync));
    importAll(path);
    const qint64 local = onlyBook(QStringLiteral("synced"));
    EXPECT_EQ(KqzBridge::uidOf(database(), QStringLiteral("book"), local), QStringLiteral("b-shared0001"));

    QStringList asked;
    // An optional lets the test swap the answer: emplace removes the old fake before the new one
    // is set. The list of questions is declared first, so it outlives the fake that writes to it.
    std::optional<FakeSameBookAsk> ask;
    ask.emplace([&asked](QString title, QString where) -> QCoro::Task<QString> {
        asked << title + QLatin1Char('@') + where;
        co_return QStringLiteral("cancel");
    });
    const qint64 before = books();
    // With "cancel" the caller still gets the id of the local book, though nothing was imported
    // and the summary stays empty.
    EXPECT_EQ(awaitTask(BookPackageService::instance().importPackage(path)), local);
    EXPECT_EQ(books(), before);
    // The question names the book and the place where it lies, here the inbox, because the first
    // import gave no folder.
    EXPECT_EQ(asked, QStringList{QStringLiteral("동기@수신함")});
    EXPECT_TRUE(BookPackageService::instance().summary().isEmpty());

    ask.emplace([](QString, QString) -> QCoro::Task<QString> { co_return QStringLiteral("copy"); });
    const qint64 copy = awaitTask(BookPackageService::instance().importPackage(path));
    EXPECT_NE(copy, local);
    EXPECT_EQ(books(), before + 1);
    // Two books with the same sync id in one library couldn't be told apart by a sync, so the copy
    // starts without one.
    EXPECT_FALSE(KqzBridge::uidOf(database(), QStringLiteral("book"), copy)) << "a copy carries no sync id";
}

TEST_F(PackageImport, TheEnglishWritingsAssetIsAReproduciblePackage) {
    const QString asset = zelvora::test::sourceDir() + QStringLiteral("/assets/books/english_writings.qrvpkg");
    const QString remade = file(QStringLiteral("remade.qrvpkg"));
    // The small program moves the script's path to argv[0] and the target to argv[1], then runs
    // the script as if it had been started directly.
    runPython(QStringLiteral("import runpy, sys; sys.argv = [sys.argv[1], sys.argv[2]]; runpy.run_path(sys.argv[0], run_name='__main__')"),
              {zelvora::test::sourceDir() + QStringLiteral("/scripts/make_english_writings.py"), remade});
    // The comparison is byte for byte, so the script must give the same archive on each run; a
    // clock time in an entry would break it. After a change to the script the asset has to be made
    // again.
    EXPECT_EQ(readAll(remade), readAll(asset)) << "the committed asset is not the script's output";
    EXPECT_EQ(importAll(asset), 1);
    const qint64 id = onlyBook(QStringLiteral("english_writings"));
    ASSERT_GT(id, 0);
    EXPECT_EQ(ScriptureRepository::instance().getParagraphsByBook(id).size(), 5);
    EXPECT_EQ(ScriptureRepository::instance().getChapters(id).size(), 2);
}

} // namespace
} // namespace zelvora::test

/*
 * Checks the two ways a book is exported as a package. A round trip makes a new file each time;
 * the updates file is written over by the book's next export and also filed as a copy in the
 * book's library folder. The tests pick a workspace and user with use, add books, export them, and
 * compare the files on disk with the tables that record them. setBookExporter decides who makes
 * the underlying book package, which the last two tests rely on.
 */
#include "packages/opkg/opkg_fixture.h"

#include "util/state_error.h"

#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <vector>

namespace zelvora::test {
namespace {

using OpkgExport = OpkgFixture;

// Gives "name@node" for the library's files, so a file with the right name in the wrong folder
// still shows up as different. The fixed order makes the lists comparable.
QStringList libraryFiles() {
    QStringList out;
    for (const QVariantMap& r : database().sql().query(
             QStringLiteral("SELECT node_id, name, bytes, path FROM library_files ORDER BY name, node_id")))
        out << r.value(QStringLiteral("name")).toString() + QLatin1Char('@') + r.value(QStringLiteral("node_id")).toString();
    return out;
}

TEST_F(OpkgExport, NamesAndFreePaths) {
    struct Title {
        QString in;
        QString out;
    };
    for (const Title& t : std::vector<Title>{{QStringLiteral("a/b:c*d?e\"f<g>h|i\\j"), QStringLiteral("a_b_c_d_e_f_g_h_i_j")},
                                             {QStringLiteral("  창세기  "), QStringLiteral("창세기")},
                                             {QStringLiteral("???"), QStringLiteral("___")},
                                             {QStringLiteral("   "), QString()}})
        EXPECT_EQ(BookOpkgService::_safeTitle(t.in), t.out) << t.in.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{8}_[0-9]{4}$")).match(BookOpkgService::_stamp()).hasMatch());

    use(0, QStringLiteral("alice"));
    const QString first = bookOpkgService()._uniquePath(QStringLiteral("T_20260101_0000"));
    EXPECT_EQ(first, QDir(wsFolder()).filePath(QStringLiteral("exports/T_20260101_0000.qrvpkg")));
    // A name is taken only once a file lies at its path. Without this write the second call could
    // return the first path again.
    writeFileBytes(first, "x");
    EXPECT_EQ(bookOpkgService()._uniquePath(QStringLiteral("T_20260101_0000")),
              QDir(wsFolder()).filePath(QStringLiteral("exports/T_20260101_0000(2).qrvpkg")));

    // Two round trips of one book never share a file.
    const qint64 book = addBook(QStringLiteral("같은 분"));
    const QString a = exportRoundTrip(book);
    const QString b = exportRoundTrip(book);
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo::exists(a) && QFileInfo::exists(b));
}

TEST_F(OpkgExport, TheUpdatesFileIsFoundByItsBookNotByItsName) {
    use(0, QStringLiteral("alice"));
    QList<qint64> p;
    const qint64 book = addBook(QStringLiteral("이름"), &p, QStringLiteral("Shelf"));
    const QString exports = QDir(wsFolder()).filePath(QStringLiteral("exports"));

    const QString first = exportUpdates(book);
    // The name carries no time stamp, unlike that of a round trip, so the next export of this book
    // can land on the same path.
    EXPECT_EQ(first, QDir(exports).filePath(QStringLiteral("Proofreading_이름.qrvpkg")));
    // The library copy lies in the folder that holds the book, read here from the book's own link.
    EXPECT_EQ(libraryFiles(), QStringList({QStringLiteral("Proofreading_이름.qrvpkg@") +
                                           sql().scalar(QStringLiteral("SELECT node_id FROM library_book_links WHERE book_id = ?"), {book}).toString()}));

    // Another book of the same title gets files of its own.
    const qint64 twin = addBook(QStringLiteral("이름"), nullptr, QStringLiteral("Twin shelf"));
    const QString twinPath = exportUpdates(twin);
    // The plain name belongs to the first book's file, so the twin moves on to "(2)" instead of
    // writing over it.
    EXPECT_EQ(twinPath, QDir(exports).filePath(QStringLiteral("Proofreading_이름(2).qrvpkg")));
    EXPECT_EQ(libraryFiles().size(), 2);

    // A file of the user's with that name elsewhere in the library stays as it is.
    const QString userFile = file(QStringLiteral("mine.bin"));
    writeFileBytes(userFile, "the user's own file");
    // The row has the package's name but no entry in opkg_filed. The next export therefore has to
    // find its copy by that record; going by the name could hit this file. 19 is the length of the
    // text just written.
    sql().exec(QStringLiteral("INSERT INTO library_files (id, node_id, path, name, bytes) VALUES ('user-file', 'root', ?, "
                              "'Proofreading_이름.qrvpkg', 19)"),
               {userFile});

    // The book's second export replaces its own file and its own library copy.
    KqzBridge::addSuggestion(database(), QStringLiteral("alice"), QStringLiteral("A"), QStringLiteral("b"),
                             uidOf(QStringLiteral("book"), book), QStringLiteral("a longer suggestion text"),
                             uidOf(QStringLiteral("para"), p[0]));
    const QString second = exportUpdates(book);
    EXPECT_EQ(second, first);
    EXPECT_EQ(manifestOf(second)["sync"]["suggestions"].size(), 1u);
    EXPECT_EQ(libraryFiles().size(), 3) << "no second library file for the book";
    // Two rows now share the name, so the copy is looked up through the file id recorded for the
    // book's uid.
    const auto own = sql().queryOne(QStringLiteral("SELECT path, bytes FROM library_files WHERE id = (SELECT file_id "
                                                   "FROM opkg_filed WHERE book_uid = ?)"),
                                    {uidOf(QStringLiteral("book"), book)});
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(readAll(own->value(QStringLiteral("path")).toString()), readAll(second));
    // The recorded size has to follow the new content as well as the bytes on disk.
    EXPECT_EQ(own->value(QStringLiteral("bytes")).toLongLong(), QFileInfo(second).size());
    EXPECT_EQ(readAll(userFile), QByteArray("the user's own file"));
    // The twin's package still names the twin, so exporting the first book did not touch it.
    EXPECT_EQ(manifestOf(twinPath)["sync"]["book"], JsonText::str(uidOf(QStringLiteral("book"), twin)));

    // Once its library copy is in the trash, the package is filed again in the book's folder.
    sql().exec(QStringLiteral("UPDATE library_files SET node_id = 'library-trash' WHERE id = (SELECT file_id FROM "
                              "opkg_filed WHERE book_uid = ?)"),
               {uidOf(QStringLiteral("book"), book)});
    exportUpdates(book);
    // The copy in the trash stays there and a new one is added: 3 + 1 = 4.
    EXPECT_EQ(libraryFiles().size(), 4);

    // A book in no folder: written, not filed.
    const qint64 loose = ScriptureRepository::instance().addBook(QStringLiteral("loose"), QStringLiteral("solvard"),
                                                                 QStringLiteral("Loose"), QString());
    // With no folder to file it in, the package is written to disk only, and the library still has
    // four files.
    EXPECT_EQ(QFileInfo(exportUpdates(loose)).fileName(), QStringLiteral("Proofreading_Loose.qrvpkg"));
    EXPECT_EQ(libraryFiles().size(), 4);
    // Five updates exports were made: three of the first book, one of the twin and one of the
    // loose book. The unfiled one is logged too.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM opkg_log WHERE dir = 'out' AND kind = 'updates'")), 5);
}

TEST_F(OpkgExport, ARoundTripWithoutManifestFailsAndLeavesNoTemporaryPackage) {
    use(0, QStringLiteral("alice"));
    const qint64 book = addBook(QStringLiteral("빈"));
    const QString temp = file(QStringLiteral("no_manifest.qrvpkg"));
    // Replaces the exporter with one that writes a valid zip holding an attachment but no
    // manifest.
    bookOpkgService().setBookExporter([temp](qint64) -> QCoro::Task<QString> {
        writeZip(temp, {{QStringLiteral("attachment/a.txt"), QByteArray("a")}});
        co_return temp;
    });
    try {
        exportRoundTrip(book);
        // ADD_FAILURE does not throw, so the checks after the try block still run if the export
        // goes through.
        ADD_FAILURE() << "exported without a manifest";
    } catch (const StateError& e) {
        // Compared with the translated text, so the test holds whatever language is set.
        EXPECT_EQ(e.message(), L10nService::instance().tr(QStringLiteral("opkgNoManifest")));
    }
    // The exporter's temporary file is removed on failure too, and nothing half-made is left in
    // the exports folder.
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_TRUE(QDir(QDir(wsFolder()).filePath(QStringLiteral("exports"))).entryList(QDir::Files).isEmpty());
}

TEST_F(OpkgExport, TheBookPackageServicesOwnExportWhenItHasOne) {
    {
        // An empty function takes out the replaced exporter, so the package comes from the book
        // package service itself.
        bookOpkgService().setBookExporter({});
        use(0, QStringLiteral("alice"));
        QList<qint64> p;
        const qint64 book = addBook(QStringLiteral("진짜"), &p);
        const QString out = exportRoundTrip(book);
        const Json m = manifestOf(out);
        EXPECT_EQ(m["opkg"]["kind"], "book");
        EXPECT_EQ(m["sync"]["book"], JsonText::str(uidOf(QStringLiteral("book"), book)));
        // In the second workspace the book is not known yet, so the import has to create it.
        use(1, QStringLiteral("bob"));
        const OpkgResult r = importOpkg(out);
        EXPECT_TRUE(r.newBook);
        // The paragraphs are counted under the id that the import returned, as the id from the
        // first workspace means nothing here.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM paragraphs WHERE book_id = ?"), {r.bookId}), 3);
    }
}

} // namespace
} // namespace zelvora::test

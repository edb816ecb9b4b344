/*
 * Imports six office files into the inbox in one call and checks that four become books while two
 * stay as library files with a reason. The helpers read the results back from ScriptureRepository,
 * finding a book by title and then its paragraphs by id. The files are written or copied before
 * the import, and the book count is taken just before it, so only the difference matters.
 */
#include "packages/packages/package_fixture.h"

#include "repositories/scripture_repository.h"
#include "services/import/document_import.h"
#include "support/qstring_print.h"

#include <QFile>
#include <QStandardPaths>

namespace zelvora::test {
namespace {

using OfficeImport = PackageFixture;

QString officeFixture(const char* name) {
    return fixturePath(QStringLiteral("office/") + QLatin1String(name));
}

// Gives the first book with exactly this English title, or nullopt, which the test checks before
// it reads the id.
std::optional<Book> officeBookTitled(const QString& title) {
    for (const Book& b : ScriptureRepository::instance().getAllBooks())
        if (b.titleEn == title) return b;
    return std::nullopt;
}

QStringList paragraphTexts(qint64 bookId) {
    QStringList out;
    for (const Paragraph& p : ScriptureRepository::instance().getParagraphsByBook(bookId)) out << p.bodyEn;
    return out;
}

TEST_F(OfficeImport, OfficeDocumentsBecomeBooksOrLibraryFilesThatSayWhy) {
    // Skips the whole test, not just the .doc checks, because the counts below include Old.doc as
    // a book.
    if (QStandardPaths::findExecutable(QStringLiteral("antiword")).isEmpty()) GTEST_SKIP() << "antiword is not installed";
    auto& l10n = L10nService::instance();
    // The copies get new names because a book is looked up by its file's base name: Letter.docx
    // becomes "Letter".
    const QStringList copies{file(QStringLiteral("Letter.docx")), file(QStringLiteral("Old.doc")),
                             file(QStringLiteral("Deck.pptx")), file(QStringLiteral("Note.rtf"))};
    ASSERT_TRUE(QFile::copy(officeFixture("footnote.docx"), copies[0]));
    ASSERT_TRUE(QFile::copy(officeFixture("letter.doc"), copies[1]));
    ASSERT_TRUE(QFile::copy(officeFixture("slides.pptx"), copies[2]));
    ASSERT_TRUE(QFile::copy(officeFixture("sample.rtf"), copies[3]));
    const QString broken = file(QStringLiteral("Broken.docx"));
    // These are the four bytes that start a zip entry, so the file begins like a package but has
    // no archive behind them.
    writeFileBytes(broken, "PK\x03\x04 no archive");
    const QString big = file(QStringLiteral("Big.xls"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte past 64 MiB, 67108865 in all, set by resizing so that no content has to be
        // written.
        ASSERT_TRUE(f.resize(64LL * 1024 * 1024 + 1));
    }
    const qint64 before = books();
    const FolderImport made =
        awaitTask(importDocumentsIntoFolder(copies + QStringList{broken, big}, LibraryTreeRepository::inboxId), 60000);
    EXPECT_EQ(made.books, 4);
    EXPECT_EQ(made.files, 2);
    auto kept = [&](const char* name, const char* reason) {
        return l10n.t(QStringLiteral("textImportKeptAsFile"),
                      {{QStringLiteral("name"), QLatin1String(name)}, {QStringLiteral("reason"), l10n.tr(QLatin1String(reason))}});
    };
    // The messages are expected in the order the files were passed in, Broken.docx before Big.xls.
    EXPECT_EQ(made.keptAsFiles, (QStringList{kept("Broken.docx", "textImportKeptDamaged"),
                                             kept("Big.xls", "textImportDocumentTooLarge")}));
    EXPECT_EQ(books(), before + 4);

    const std::optional<Book> letter = officeBookTitled(QStringLiteral("Letter"));
    ASSERT_TRUE(letter);
    EXPECT_EQ(paragraphTexts(letter->id),
              (QStringList{QStringLiteral("The river ran east through the valley."),
                           QStringLiteral("It was evening when the boats came home."), QStringLiteral("The valley is now a lake.")}));
    const std::optional<Book> old = officeBookTitled(QStringLiteral("Old"));
    ASSERT_TRUE(old);
    const QStringList oldText = paragraphTexts(old->id);
    // Stops here on an empty list, since first() below needs an element.
    ASSERT_FALSE(oldText.isEmpty());
    EXPECT_TRUE(oldText.first().startsWith(QStringLiteral("Dear friend, The harvest came in early this year;")))
        << oldText.first().toStdString();
    // The source is kept under the book's id with its own extension, not under the name Old.doc.
    EXPECT_TRUE(QFile::exists(wsFolder + QStringLiteral("/sources/book_%1.doc").arg(old->id)));
    const std::optional<Book> deck = officeBookTitled(QStringLiteral("Deck"));
    ASSERT_TRUE(deck);
    EXPECT_TRUE(paragraphTexts(deck->id).join(QLatin1Char(' ')).contains(QStringLiteral("Body of slide number 12.")));
}

} // namespace
} // namespace zelvora::test

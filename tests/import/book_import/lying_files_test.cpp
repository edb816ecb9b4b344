// Files whose names lie about their kind, and documents whose text cannot be read: none becomes a
// book of junk or a book that does not say why it holds no text.
#include "packages/packages/package_fixture.h"

#include "repositories/scripture_repository.h"
#include "services/import/document_import.h"
#include "support/qstring_print.h"

#include <QFile>
#include <QStandardPaths>

namespace zelvora::test {
namespace {

using LyingFiles = PackageFixture;

// Builds the expected sentence through the same message keys the importer's notes are compared
// with, so the check does not depend on one language's wording.
QString keptBecause(const QString& name, const QString& reason) {
    return L10nService::instance().t(QStringLiteral("textImportKeptAsFile"),
                                     {{QStringLiteral("name"), name}, {QStringLiteral("reason"), reason}});
}

QString wrongKind(const char* kind) {
    return L10nService::instance().t(QStringLiteral("textImportWrongKind"), {{QStringLiteral("kind"), QLatin1String(kind)}});
}

QByteArray elf() {
    QByteArray b("\x7F" "ELF\x02\x01\x01\x00", 8);
    for (int i = 0; i < 4000; ++i) b += char(i * 37 % 251);
    b += "readable strings in a program binary ";
    return b;
}

TEST_F(LyingFiles, AFileThatIsNotItsKindIsKeptAsAFileThatSaysSo) {
    // The explicit length keeps the zero bytes in the middle; without it the array would end after
    // the first 8 bytes.
    const QByteArray png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* kind;
    } cases[] = {
        {"program.rtf", elf(), "RTF"},
        {"notes.doc", "Just a plain text file, typed by hand, with a .doc name.\n", "DOC"},
        {"picture.docx", png, "DOCX"},
        {"text.epub", "Some words, not an archive.", "EPUB"},
        {"program.hwp", elf(), "HWP"},
        {"program.xls", elf(), "XLS"},
        {"program.pptx", elf(), "PPTX"},
        {"program.pages", elf(), "PAGES"},
        {"empty.rtf", "", "RTF"},
    };
    QStringList paths;
    QStringList expected;
    // Paths and expected notes grow in the same order, because keptAsFiles is compared as a list
    // and a change of order would fail the test.
    for (const auto& c : cases) {
        paths << file(QLatin1String(c.name));
        writeFileBytes(paths.last(), c.bytes);
        expected << keptBecause(QLatin1String(c.name), wrongKind(c.kind));
    }
    // Counted before the import, so the last check also catches a book that was stored but not
    // reported in made.books.
    const qint64 before = books();
    const FolderImport made = awaitTask(importDocumentsIntoFolder(paths, LibraryTreeRepository::inboxId), 60000);
    EXPECT_EQ(made.books, 0);
    EXPECT_EQ(made.files, int(paths.size()));
    EXPECT_EQ(made.keptAsFiles, expected);
    EXPECT_EQ(books(), before);
}

TEST_F(LyingFiles, AWordFileAntiwordRejectsBecomesTheAttachedBookThatSaysWhy) {
    if (QStandardPaths::findExecutable(QStringLiteral("antiword")).isEmpty()) GTEST_SKIP() << "antiword is not installed";
    const QString path = file(QStringLiteral("Garbled.doc"));
    // The 8 leading bytes are the compound file signature, so this file passes the check that
    // turns notes.doc away and gets as far as antiword. What follows is filler that antiword
    // cannot read as a document.
    QByteArray bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    for (int i = 0; i < 2000; ++i) bytes += char(i * 13 % 256);
    writeFileBytes(path, bytes);
    const FolderImport made = awaitTask(importDocumentsIntoFolder({path}, LibraryTreeRepository::inboxId), 60000);
    ASSERT_EQ(made.books, 1);
    std::optional<Book> book;
    for (const Book& b : ScriptureRepository::instance().getAllBooks())
        if (b.titleEn == QStringLiteral("Garbled")) book = b;
    ASSERT_TRUE(book);
    const QList<Paragraph> paragraphs = ScriptureRepository::instance().getParagraphsByBook(book->id);
    // The single paragraph is the explanation itself; a second one would mean that some of the
    // filler came through as text.
    ASSERT_EQ(paragraphs.size(), 1);
    auto& l10n = L10nService::instance();
    // The sentence up to the reason, and antiword's own words as the reason's detail.
    const QString lead = l10n.t(QStringLiteral("textImportAttachedSourceBodyWhy"),
                                {{QStringLiteral("format"), QStringLiteral("DOC")}, {QStringLiteral("reason"), QString()}});
    const QString why = l10n.t(QStringLiteral("textImportDocUnreadable"), {{QStringLiteral("detail"), QString()}});
    const QString body = paragraphs.first().bodyKo;
    EXPECT_TRUE(body.startsWith(lead)) << body.toStdString();
    // Compared only up to the opening bracket, because antiword's words are filled in after it and
    // differ from the text made here with an empty detail.
    EXPECT_TRUE(body.mid(lead.size()).startsWith(why.left(why.indexOf(QLatin1Char('('))))) << body.toStdString();
    // Both parts were built with an empty detail, so a longer body proves that antiword's own
    // message was put in.
    EXPECT_GT(body.size(), lead.size() + why.size()) << body.toStdString();
}

TEST_F(LyingFiles, AnOpenDocumentTextIsKeptAsAFileThatSaysItIsNotRead) {
    const QString path = file(QStringLiteral("Letter.odt"));
    // The archive is sound and holds readable words, so the expected reason is the one for an
    // unread format and not the one for damage.
    writeZip(path, {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
                    {QStringLiteral("content.xml"), "<office:document-content><text:p>Words</text:p></office:document-content>"}});
    const FolderImport made = awaitTask(importDocumentsIntoFolder({path}, LibraryTreeRepository::inboxId), 60000);
    EXPECT_EQ(made.books, 0);
    EXPECT_EQ(made.files, 1);
    EXPECT_EQ(made.keptAsFiles,
              QStringList{keptBecause(QStringLiteral("Letter.odt"), L10nService::instance().tr(QStringLiteral("textImportOdtNotRead")))});
}

TEST_F(LyingFiles, ADocumentNestedAMillionLevelsGivesItsTextOrSaysWhyNot) {
    // A million open elements, 5 MB of start tags and 6 MB of end tags, would exhaust the stack of
    // a reader that calls itself once per level. Deep.docx closes all of them and is well formed,
    // while Unclosed.docx stops after its text.
    const QByteArray open = QByteArray("<w:x>").repeated(1'000'000);
    const QByteArray close = QByteArray("</w:x>").repeated(1'000'000);
    const QByteArray head = "<?xml version=\"1.0\"?>\r\n<w:document xmlns:w=\"urn:w\"><w:body><w:p><w:r>";
    const QString deep = file(QStringLiteral("Deep.docx"));
    writeZip(deep, {{QStringLiteral("word/document.xml"), head + open + "<w:t>Deep text.</w:t>" + close + "</w:r></w:p></w:body></w:document>"}});
    const QString unclosed = file(QStringLiteral("Unclosed.docx"));
    writeZip(unclosed, {{QStringLiteral("word/document.xml"), head + open + "<w:t>Lost text.</w:t>"}});
    const FolderImport made = awaitTask(importDocumentsIntoFolder({deep, unclosed}, LibraryTreeRepository::inboxId), 60000);
    EXPECT_EQ(made.books, 1);
    EXPECT_EQ(made.keptAsFiles, QStringList{keptBecause(QStringLiteral("Unclosed.docx"),
                                                        L10nService::instance().tr(QStringLiteral("textImportKeptDamaged")))});
    // Gathers the paragraphs of every book in the library, so text saved from Unclosed.docx would
    // show up as a second entry.
    QStringList texts;
    for (const Book& b : ScriptureRepository::instance().getAllBooks())
        for (const Paragraph& p : ScriptureRepository::instance().getParagraphsByBook(b.id)) texts << b.titleEn + QLatin1Char(':') + p.bodyEn;
    EXPECT_EQ(texts, QStringList{QStringLiteral("Deep:Deep text.")});
}

} // namespace
} // namespace zelvora::test

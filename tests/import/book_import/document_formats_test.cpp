// One two-chapter document written by pandoc and LibreOffice in every format they write, each
// imported as a book: the paragraphs must come out the same, without markup, file names or a
// doubled title.
#include "packages/packages/package_fixture.h"

#include "repositories/scripture_repository.h"
#include "services/import/document_import.h"
#include "support/qstring_print.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zelvora::test {
namespace {

using DocumentFormats = PackageFixture;

// Pandoc's own Markdown, so that every writer starts from the same text.
const char* const kSource = R"(# Chapter One

The first paragraph of the first chapter.
It has two lines in the source.

첫째 장의 둘째 문단입니다.

# Chapter Two

The only paragraph of the second chapter, with *emphasis* and a [link](https://example.org).

마지막 문단입니다.
)";

const QStringList kBody{QStringLiteral("Chapter One"),
                        QStringLiteral("The first paragraph of the first chapter. It has two lines in the source."),
                        QStringLiteral("첫째 장의 둘째 문단입니다."),
                        QStringLiteral("Chapter Two"),
                        QStringLiteral("The only paragraph of the second chapter, with emphasis and a link."),
                        QStringLiteral("마지막 문단입니다.")};

// Runs a tool to its end; false (with its words in the test's output) when it fails.
bool run(const QString& program, const QStringList& args, const QString& workDir) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << ": "
                      << p.readAll().toStdString();
        return false;
    }
    return true;
}

QStringList paragraphsOf(qint64 bookId) {
    QStringList out;
    for (const Paragraph& p : ScriptureRepository::instance().getParagraphsByBook(bookId)) {
        EXPECT_EQ(p.bodyKo, QString());
        out << p.bodyEn;
    }
    return out;
}

std::optional<Book> bookTitled(const QString& title) {
    for (const Book& b : ScriptureRepository::instance().getAllBooks())
        if (b.titleEn == title) return b;
    return std::nullopt;
}

struct Written {
    const char* name;   // the file the writer makes; its stem is the book's title
    bool hasTitle;      // the writer puts the document's title into the document
};

TEST_F(DocumentFormats, EveryWriterGivesTheSameParagraphs) {
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (pandoc.isEmpty() || soffice.isEmpty()) GTEST_SKIP() << "pandoc or LibreOffice is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString work = dir.path();
    {
        QFile f(dir.filePath(QStringLiteral("source.md")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kSource);
    }
    const QStringList titled{QStringLiteral("-s"), QStringLiteral("--metadata"), QStringLiteral("title=Two Chapters"),
                             QStringLiteral("source.md")};
    for (const char* ext : {"docx", "epub", "html", "rtf", "odt"})
        ASSERT_TRUE(run(pandoc, titled + QStringList{QStringLiteral("-o"), QStringLiteral("pandoc.") + QLatin1String(ext)}, work));
    ASSERT_TRUE(run(pandoc, {QStringLiteral("-t"), QStringLiteral("commonmark"), QStringLiteral("source.md"),
                             QStringLiteral("-o"), QStringLiteral("pandoc.md")},
                    work));
    // LibreOffice reads pandoc's ODT and writes the rest; its profile stays in the test's folder.
    const QString profile = QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile"));
    for (const char* to : {"pdf", "rtf", "docx"}) {
        ASSERT_TRUE(run(soffice,
                        {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"), QLatin1String(to),
                         QStringLiteral("--outdir"), dir.filePath(QStringLiteral("lo")), QStringLiteral("pandoc.odt")},
                        work));
        ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("lo/pandoc.")) + QLatin1String(to),
                                  dir.filePath(QStringLiteral("libreoffice.")) + QLatin1String(to)));
    }

    const Written books[] = {{"pandoc.docx", true},      {"pandoc.epub", true},      {"pandoc.html", true},
                             {"pandoc.rtf", true},       {"pandoc.md", false},       {"libreoffice.pdf", true},
                             {"libreoffice.rtf", true},  {"libreoffice.docx", true}};
    for (const Written& w : books) {
        SCOPED_TRACE(w.name);
        // Each document alone, so that a book's title tells which file it came from.
        const QString path = dir.filePath(QLatin1String(w.name));
        const QString title = QFileInfo(path).completeBaseName() + QLatin1Char('-') + QFileInfo(path).suffix();
        const QString named = dir.filePath(title + QLatin1Char('.') + QFileInfo(path).suffix());
        ASSERT_TRUE(QFile::rename(path, named));
        const FolderImport made = awaitTask(importDocumentsIntoFolder({named}, LibraryTreeRepository::inboxId), 120000);
        EXPECT_EQ(made.books, 1);
        EXPECT_EQ(made.keptAsFiles, QStringList());
        const std::optional<Book> book = bookTitled(title);
        ASSERT_TRUE(book);
        EXPECT_EQ(paragraphsOf(book->id), w.hasTitle ? QStringList{QStringLiteral("Two Chapters")} + kBody : kBody);
    }
}

} // namespace
} // namespace zelvora::test

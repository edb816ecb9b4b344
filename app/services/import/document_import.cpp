#include "services/import/document_import.h"

#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/library/file_format.h"
#include "services/import/text_import_service.h"
#include "util/debug_log.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

bool isDocumentFormat(FileFormat f) {
    switch (f) {
    case FileFormat::pdf: case FileFormat::txtMd: case FileFormat::docx: case FileFormat::doc: case FileFormat::rtf:
    case FileFormat::html: case FileFormat::epub: case FileFormat::hwp: case FileFormat::pptx:
    case FileFormat::spreadsheet: case FileFormat::pages: case FileFormat::keynote: case FileFormat::numbers:
        return true;
    default:
        return false;
    }
}

struct Extracted {
    bool ok = false;
    QString text;
    QString error;
};

Extracted extractOnWorker(const QString& path, FileFormat format) {
    Extracted out;
    try {
        out.text = TextImportService::instance().extractTextByFormat(path, format);
        out.ok = true;
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

QString fileStem(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

QCoro::Task<std::optional<qint64>> importDocAsBook(QString path, QString folderNodeId) {
    const FileFormat format = detectFormat(path);
    QFuture<Extracted> future = QtConcurrent::run(&extractOnWorker, path, format);
    co_await future;
    const Extracted extracted = future.result();
    if (!extracted.ok) {
        debugLog("DOCIMP", QStringLiteral("not a book: file=%1 error=%2").arg(QFileInfo(path).fileName(), extracted.error));
        co_return std::nullopt;
    }
    auto& svc = TextImportService::instance();
    QList<ChapterDraft> chapters;
    if (!extracted.text.trimmed().isEmpty()) chapters = svc.parseText(extracted.text);
    if (chapters.isEmpty()) chapters = svc.fallbackAttachmentChapters(documentExtension(path).mid(1).toUpper());
    const QString title = fileStem(path);
    std::optional<qint64> bookId;
    try {
        bookId = svc.importBook(chapters, TextImportService::newBookCode(), path, folderNodeId, title, title);
        const QString copy = svc.copySourceFileToAppDir(path, *bookId);
        ScriptureRepository::instance().setBookPdfPath(*bookId, copy);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("document import"), e);
        // A book without its source is no import: take it back out.
        if (bookId) {
            try {
                ScriptureRepository::instance().deleteBook(*bookId);
                LibraryTreeRepository::instance().reload();
            } catch (const std::exception& undo) {
                logStepFailure(QStringLiteral("document import undo"), undo);
            }
        }
        co_return std::nullopt;
    }
    co_return bookId;
}

QCoro::Task<std::pair<int, int>> importIntoFolder(QStringList paths, QString folderNodeId) {
    int books = 0;
    int files = 0;
    auto& tree = LibraryTreeRepository::instance();
    for (const QString& path : std::as_const(paths)) {
        bool asFile = tree.isPlainFolder(folderNodeId) || !isDocumentFormat(detectFormat(path));
        if (!asFile) {
            const std::optional<qint64> book = co_await importDocAsBook(path, folderNodeId);
            if (book)
                ++books;
            else
                asFile = true;
        }
        if (asFile && tree.addFileToNode(folderNodeId, path)) ++files;
    }
    co_return std::make_pair(books, files);
}

} // namespace zelvora

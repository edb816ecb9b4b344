#include "services/import/document_import.h"

#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/library/file_format.h"
#include "services/import/text_import_service.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/state_error.h"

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
    QString error;  // for the log
    QString reason; // for the user
};

// What the user reads for a failure: our own errors are localised already, anything else (a
// parser's or the database's words) is told as a damaged document or a failed store.
QString reasonForUser(const std::exception& e, const char* otherKey) {
    if (const auto* own = dynamic_cast<const StateError*>(&e)) return own->message();
    return L10nService::instance().tr(QString::fromLatin1(otherKey));
}

Extracted extractOnWorker(const QString& path, FileFormat format) {
    Extracted out;
    try {
        out.text = TextImportService::instance().extractTextByFormat(path, format);
        out.ok = true;
    } catch (const TextImportService::Unsupported& e) {
        out.error = QString::fromUtf8(e.what());
        out.reason = L10nService::instance().tr(QStringLiteral("textImportKeptNoExtractor"));
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
        out.reason = reasonForUser(e, "textImportKeptDamaged");
    }
    return out;
}

QString fileStem(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// The book made of the document, or why none was made.
struct DocBook {
    std::optional<qint64> bookId;
    QString reason;
};

QCoro::Task<DocBook> importDocOrSayWhy(QString path, QString folderNodeId) {
    const FileFormat format = detectFormat(path);
    QFuture<Extracted> future = QtConcurrent::run(&extractOnWorker, path, format);
    co_await future;
    const Extracted extracted = future.result();
    if (!extracted.ok) {
        debugLog("DOCIMP", QStringLiteral("not a book: file=%1 error=%2").arg(QFileInfo(path).fileName(), extracted.error));
        co_return DocBook{std::nullopt, extracted.reason};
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
        co_return DocBook{std::nullopt, reasonForUser(e, "textImportKeptStoreFailed")};
    }
    co_return DocBook{bookId, QString()};
}

} // namespace

QCoro::Task<std::optional<qint64>> importDocAsBook(QString path, QString folderNodeId) {
    const DocBook made = co_await importDocOrSayWhy(std::move(path), std::move(folderNodeId));
    co_return made.bookId;
}

QCoro::Task<FolderImport> importDocumentsIntoFolder(QStringList paths, QString folderNodeId) {
    FolderImport out;
    auto& tree = LibraryTreeRepository::instance();
    for (const QString& path : std::as_const(paths)) {
        bool asFile = tree.isPlainFolder(folderNodeId) || !isDocumentFormat(detectFormat(path));
        QString reason;
        if (!asFile) {
            const DocBook made = co_await importDocOrSayWhy(path, folderNodeId);
            if (made.bookId)
                ++out.books;
            else
                asFile = true;
            reason = made.reason;
        }
        if (!asFile || !tree.addFileToNode(folderNodeId, path)) continue;
        ++out.files;
        if (!reason.isEmpty())
            out.keptAsFiles << L10nService::instance().t(
                QStringLiteral("textImportKeptAsFile"),
                {{QStringLiteral("name"), QFileInfo(path).fileName()}, {QStringLiteral("reason"), reason}});
    }
    co_return out;
}

QCoro::Task<std::pair<int, int>> importIntoFolder(QStringList paths, QString folderNodeId) {
    const FolderImport made = co_await importDocumentsIntoFolder(std::move(paths), std::move(folderNodeId));
    co_return std::make_pair(made.books, made.files);
}

} // namespace zelvora

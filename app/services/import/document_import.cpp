#include "services/import/document_import.h"

#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/library/file_format.h"
#include "services/import/import_text.h"
#include "services/import/text_import_service.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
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

// What the worker made of a document: its chapters and title, the copy to keep, or why not.
struct Prepared {
    bool ok = false;
    QList<ChapterDraft> chapters; // empty: the attachment chapter stands in
    QString title;
    QString keptCopy;
    QString whyNoText; // why a document that became the attachment book gave no text, when known
    QString error;  // for the log
    QString reason; // for the user
};

// What the user reads for a failure: our own errors are localised already, anything else (a
// parser's or the database's words) is told as a damaged document or a failed store.
QString reasonForUser(const std::exception& e, const char* otherKey) {
    if (const auto* own = dynamic_cast<const StateError*>(&e)) return own->message();
    return L10nService::instance().tr(QString::fromLatin1(otherKey));
}

QString fileStem(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

void removeTemporaryCopy(const QString& copy) {
    if (copy.isEmpty()) return;
    const QFileInfo info(copy);
    if (info.isDir() && !info.isSymLink())
        QDir(copy).removeRecursively();
    else
        QFile::remove(copy);
}

// Runs on a worker: the proofreading test and the extraction read the whole file, and the copy
// to keep is made here too, so the UI thread only stores rows.
Prepared prepareOnWorker(const QString& path, FileFormat format) {
    Prepared out;
    auto& svc = TextImportService::instance();
    try {
        std::optional<QList<ChapterDraft>> proofread;
        if (format == FileFormat::pdf) proofread = svc.tryProofreadingPdf(path);
        if (proofread) {
            out.chapters = *proofread;
            out.title = TextImportService::proofreadingBookTitle(path);
        } else {
            // A legacy Word file that antiword cannot read still becomes a book, which says why.
            const QString text = format == FileFormat::doc
                                     ? TextImportService::_extractDocTextWithin(path, TextImportService::kDocTimeLimitMs,
                                                                                &out.whyNoText)
                                     : svc.extractTextByFormat(path, format);
            if (!importTrimmed(text).isEmpty())
                out.chapters = svc.parseText(text, false, ImportSplitMode::page,
                                             TextImportService::paragraphsOf(path, format));
            out.title = fileStem(path);
        }
        out.keptCopy = TextImportService::keepTemporaryCopy(path);
        out.ok = true;
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
        out.reason = reasonForUser(e, "textImportKeptDamaged");
    }
    return out;
}

// The book made of the document, or why none was made.
struct DocBook {
    std::optional<qint64> bookId;
    QString reason;
};

QCoro::Task<DocBook> importDocOrSayWhy(QString path, QString folderNodeId) {
    const FileFormat format = detectFormat(path);
    QFuture<Prepared> future = QtConcurrent::run(&prepareOnWorker, path, format);
    co_await future;
    Prepared prepared = future.result();
    if (!prepared.ok) {
        debugLog("DOCIMP", QStringLiteral("not a book: file=%1 error=%2").arg(QFileInfo(path).fileName(), prepared.error));
        co_return DocBook{std::nullopt, prepared.reason};
    }
    auto& svc = TextImportService::instance();
    if (prepared.chapters.isEmpty())
        prepared.chapters = svc.fallbackAttachmentChapters(documentExtension(path).mid(1).toUpper(), prepared.whyNoText);
    DocBook made;
    try {
        // Rows, placement and the kept source go in one transaction: a failure leaves no book.
        made.bookId = svc.importBookWithSource(prepared.chapters, TextImportService::newBookCode(), path,
                                               prepared.keptCopy, folderNodeId, prepared.title, prepared.title);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("document import"), e);
        made.reason = reasonForUser(e, "textImportKeptStoreFailed");
    }
    removeTemporaryCopy(prepared.keptCopy);
    co_return made;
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
        const bool plainFolder = tree.isPlainFolder(folderNodeId);
        bool asFile = plainFolder || !isDocumentFormat(detectFormat(path));
        QString reason;
        // Word processors' OpenDocument text looks like a document but is not read: say so, so that
        // a library file is never taken for the book it did not become.
        if (!plainFolder && documentExtension(path) == QLatin1String(".odt"))
            reason = L10nService::instance().tr(QStringLiteral("textImportOdtNotRead"));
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

/*
 * Sorts files handed to receive() and brings them to their place. Databases are attached at once;
 * the others go to _place, waiting in _queued while the workspace is not ready. _place judges the
 * list as a whole, passing it to toLibrary when each file is a package or box and to the question
 * in _askWhere otherwise. toLibrary notes the failure of a single import in its report and goes
 * on, while copyTo stops at the first failed copy; both tell their outcome by signals.
 */
#include "services/shell/share_in_service.h"

#include "models/app_database.h"
#include "platform/standard_folders.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/backup/device_backup_zip.h"
#include "services/contacts/mgt_data_pack_service.h"
#include "services/contacts/mgt_packs.h"
#include "services/packages/book_package_service.h"
#include "services/research/hub/research_db_hub.h"
#include "services/settings/l10n_service.h"
#include "services/shell/share_in_ask.h"
#include "services/shell/shell_opener.h"
#include "services/workspace/database_workspace_service.h"
#include "services/workspace/index_db.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/run_logged.h"
#include "util/state_error.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>

namespace zelvora {

namespace {

using namespace std::chrono_literals;

void shareLog(const QString& text) {
    debugLog("WQM-SHAREIN", text);
}

QString shareInReason(const std::exception& e) {
    if (const auto* state = dynamic_cast<const StateError*>(&e)) return state->message();
    return QString::fromUtf8(e.what());
}

StateError copyFailed(const QString& path) {
    return StateError(L10nService::instance().t(QStringLiteral("wqmCopyFailed"), {{QStringLiteral("path"), path}}));
}

// Expects the form extOf returns, lower case with the leading dot, as the list is compared
// exactly.
bool hasBoxExt(const QString& ext) {
    static const QStringList exts{QStringLiteral(".qrvcpkg"), QStringLiteral(".qrvtpkg"), QStringLiteral(".qrvmpkg"),
                                  QStringLiteral(".xrcpkg"),  QStringLiteral(".xrtpkg"),  QStringLiteral(".xrmpkg")};
    return exts.contains(ext);
}

// Adds one box to the sum of a batch. The kind is not summed: the first box that has one sets it,
// and toLibrary reports it as agendaKind.
void addBoxCounts(WqmBoxCounts& sum, const WqmBoxCounts& more) {
    sum.bm += more.bm;
    sum.hl += more.hl;
    sum.ct += more.ct;
    sum.ev += more.ev;
    sum.tk += more.tk;
    sum.doc += more.doc;
    sum.media += more.media;
    sum.missed += more.missed;
    if (!sum.kind && more.kind) sum.kind = more.kind;
}

QString boxDoneLine(const WqmBoxCounts& c) {
    QStringList parts;
    const std::pair<const char*, int> items[] = {{"wqmBookmarks", c.bm}, {"wqmHighlights", c.hl}, {"wqmFriends", c.ct},
                                                 {"wqmEvent", c.ev},     {"wqmAgenda", c.tk},     {"wqmDocsFolder", c.doc}};
    for (const auto& [key, n] : items)
        if (n != 0) parts << L10nService::instance().tr(QString::fromLatin1(key)) + QLatin1Char(' ') + QString::number(n);
    return QStringLiteral("box done ") + parts.join(QStringLiteral(" · ")) + QStringLiteral(" missed ") +
           QString::number(c.missed);
}

// Judges by the error text alone, matched with case, so a changed wording of these errors would
// end the retries in toLibrary.
bool retriable(const QString& error) {
    return error.contains(QLatin1String("connection was closed")) || error.contains(QLatin1String("Bad state"));
}

} // namespace

ShareInService& ShareInService::i() {
    static ShareInService service;
    return service;
}

void ShareInService::drain() {}

// ---- file kinds ------------------------------------------------------------------------------

QString ShareInService::fileNameOf(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

// The dot stays and the case goes: "Notes.PDF" gives ".pdf" and "a.tar.gz" gives ".gz". Without a
// dot the result is empty, which is on none of the lists of endings.
QString ShareInService::extOf(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot).toLower();
}

bool ShareInService::isPkgExt(const QString& path) {
    const QString e = extOf(path);
    return e == QLatin1String(".qrvpkg") || e == QLatin1String(".xrpkg");
}

bool ShareInService::isPkgOrZip(const QString& path) {
    return isPkgExt(path) || extOf(path) == QLatin1String(".zip");
}

bool ShareInService::hasDocumentExt(const QString& ext) {
    static const QStringList exts{QStringLiteral(".pdf"),  QStringLiteral(".epub"), QStringLiteral(".docx"),
                                  QStringLiteral(".doc"),  QStringLiteral(".pptx"), QStringLiteral(".xlsx"),
                                  QStringLiteral(".rtf"),  QStringLiteral(".txt"),  QStringLiteral(".md")};
    return exts.contains(ext);
}

bool ShareInService::hasMediaExt(const QString& ext) {
    static const QStringList exts{QStringLiteral(".png"), QStringLiteral(".jpg"),  QStringLiteral(".jpeg"),
                                  QStringLiteral(".gif"), QStringLiteral(".webp"), QStringLiteral(".heic"),
                                  QStringLiteral(".bmp"), QStringLiteral(".mp4"),  QStringLiteral(".mov"),
                                  QStringLiteral(".m4v"), QStringLiteral(".mp3"),  QStringLiteral(".m4a"),
                                  QStringLiteral(".wav")};
    return exts.contains(ext);
}

// Goes from cheap to costly: a box ending settles it by name, a media or document ending rules it
// out by name, and just the remaining files have their content tested. An exception counts as no
// box.
bool ShareInService::isBoxFile(const QString& path) {
    try {
        const QString e = extOf(path);
        if (hasBoxExt(e)) return true;
        if (hasMediaExt(e) || hasDocumentExt(e)) return false;
        const QFileInfo fi(path);
        // The limit is 200 × 1024 × 1024 bytes, and a file of exactly that size still passes.
        if (!fi.isFile() || fi.size() > 209'715'200) return false;
        return WqmBoxService::looksLikeBox(path);
    } catch (const std::exception&) {
        return false;
    }
}

// Looks at the entry names alone: a manifest at any folder depth is enough, as is an entry that
// isPkgFileName accepts. An archive whose names cannot be read gives false instead of an error.
bool ShareInService::isBookPackage(const QString& path) {
    try {
        const QStringList names = zipFileEntryNames(path);
        for (const QString& n : names)
            if (n.toLower().endsWith(QLatin1String("book_package.json"))) return true;
        for (const QString& n : names)
            if (isPkgFileName(n)) return true;
    } catch (const std::exception&) {
    }
    return false;
}

// attachDatabases takes whatever does not end in .qrvi for a research database, so an ending added
// here would go to ResearchDbHub unless that branch changes too.
bool ShareInService::isDatabase(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".qrvr")) || lower.endsWith(QLatin1String(".qrvi"));
}

// ---- receiving -------------------------------------------------------------------------------

void ShareInService::receive(const QStringList& paths) {
    Q_EMIT received(paths);
    if (paths.isEmpty()) return;
    QStringList dbs;
    QStringList rest;
    // With a.qrvr and b.pdf arriving before the workspace is ready, a.qrvr is attached now and
    // b.pdf is queued.
    for (const QString& p : paths) (isDatabase(p) ? dbs : rest) << p;
    if (!dbs.isEmpty()) runLogged(QStringLiteral("shared databases"), attachDatabases(dbs));
    if (rest.isEmpty()) return;
    if (!_ready) {
        // Lists from several calls are joined here and later placed as one, so a single file that
        // needs the question takes the whole queue there.
        _queued.append(rest);
        shareLog(QStringLiteral("queued %1 (db not ready)").arg(rest.size()));
        return;
    }
    _place(rest);
}

void ShareInService::setWorkspaceReady(bool ready) {
    // Set before the queue is placed, so files received from now on go straight to _place; false
    // makes later ones queue again.
    _ready = ready;
    if (!ready) return;
    shareLog(QStringLiteral("db ready, queued=%1").arg(_queued.size()));
    if (_queued.isEmpty()) return;
    // The queue is emptied before placing, so a call that comes in during _place can neither place
    // these files twice nor have its own wiped.
    const QStringList paths = std::exchange(_queued, {});
    _place(paths);
}

// Packages count by name, boxes by isBoxFile, and a .zip that is no box by its entries. One file
// outside these, even a plain .pdf, sends the whole list to the question. allBoxes holds for the
// list only when the loop reaches its end, and is used only then.
void ShareInService::_place(const QStringList& paths) {
    bool allLibrary = true;
    bool allBoxes = true;
    for (const QString& p : paths) {
        const bool box = isBoxFile(p);
        allBoxes = allBoxes && box;
        if (!(isPkgExt(p) || box || (extOf(p) == QLatin1String(".zip") && isBookPackage(p)))) {
            allLibrary = false;
            break;
        }
    }
    if (allLibrary) {
        Q_EMIT headingToLibrary(allBoxes);
        runLogged(QStringLiteral("shared to library"), toLibrary(paths));
        return;
    }
    runLogged(QStringLiteral("share-in question"), _askWhere(paths));
}

// Takes the list by value: the coroutine suspends at the question, and by then the caller's list,
// a local in receive or setWorkspaceReady, may be gone. Without a current ShareInAsk, or with an
// answer other than the three below, nothing is done with the files.
QCoro::Task<> ShareInService::_askWhere(QStringList paths) {
    ShareInAsk* ask = ShareInAsk::current();
    if (!ask) co_return;
    bool library = false;
    bool media = false;
    for (const QString& p : std::as_const(paths)) {
        const QString e = extOf(p);
        // One fitting file raises a flag, so a .pdf with a .png sets both. The chosen target then
        // takes the whole list, not just the files that fit it.
        library = library || isPkgOrZip(p) || hasDocumentExt(e);
        media = media || hasMediaExt(e);
    }
    const QString choice = co_await ask->askWhere(paths, library, media);
    if (choice == QLatin1String("library"))
        co_await toLibrary(paths);
    else if (choice == QLatin1String("docs"))
        co_await copyTo(paths, QStringLiteral("Documents"), L10nService::instance().tr(QStringLiteral("wqmDocsFolder")));
    else if (choice == QLatin1String("album"))
        co_await copyTo(paths, QStringLiteral("PhotoAlbums"), L10nService::instance().tr(QStringLiteral("wqmPhotoAlbum")));
}

// ---- databases -------------------------------------------------------------------------------

QCoro::Task<> ShareInService::attachDatabases(QStringList paths) {
    const QString docs = ShellOpener::documentsFolder().value_or(StandardFolders::documents());
    // A failed start is logged and the loop still runs, so each file gets its own attempt and
    // mark.
    try {
        ResearchDbHub::instance().init(docs);
        IndexDb::instance().init(docs);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("shared databases start"), e);
    }
    QStringList marks;
    for (const QString& p : std::as_const(paths)) {
        // Starts false for each file, so an exception leaves a ✕ for that one and the others go
        // on.
        bool attached = false;
        try {
            if (p.toLower().endsWith(QLatin1String(".qrvi")))
                attached = IndexDb::instance().importFile(p);
            else
                attached = (co_await ResearchDbHub::instance().importFile(p)).has_value();
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("shared database"), e);
        }
        marks << (attached ? QStringLiteral("✓ ") : QStringLiteral("✕ ")) + fileNameOf(p);
    }
    Q_EMIT databasesAttached(marks);
    co_return;
}

// ---- the library -----------------------------------------------------------------------------

ShareInLanding ShareInService::landingFor(const WqmBoxCounts& c, int books) {
    if (c.isEmpty()) return ShareInLanding::none;
    // Bookmarks and highlights are seen in the library, unless books came with them.
    if (books == 0 && (c.bm != 0 || c.hl != 0)) return ShareInLanding::library;
    if (c.doc > 0 && c.media == c.doc) return ShareInLanding::photoAlbum;
    if (c.doc > 0) return ShareInLanding::docsFolder;
    if (c.tk > 0) return ShareInLanding::agenda;
    if (c.ct > 0) return ShareInLanding::contacts;
    if (c.ev > 0) return ShareInLanding::calendar;
    return ShareInLanding::home;
}

QCoro::Task<> ShareInService::toLibrary(QStringList paths) {
    ShareInLibraryReport report;
    // Raised before the first await; the first batch is 1. Listeners can match importStarted with
    // the later report or libraryFailed by this number.
    report.batch = ++_batches;
    Q_EMIT importStarted(report.batch);
    try {
        for (const QString& path : std::as_const(paths)) {
            const QString ext = extOf(path);
            bool asPackage = false;
            if (isPkgExt(path) || ext == QLatin1String(".zip") || isBoxFile(path)) {
                // Three readings are tried in turn: a box by its content, then a contact pack,
                // else a package. A box ending alone therefore does not make the file a box here.
                if (WqmBoxService::looksLikeBox(path)) {
                    try {
                        const WqmBoxCounts counts = co_await WqmBoxService::instance().import(path);
                        addBoxCounts(report.boxes, counts);
                        shareLog(QStringLiteral("box ") + counts.text());
                    } catch (const std::exception& e) {
                        report.lastError = std::current_exception();
                        report.failed << path;
                        shareLog(QStringLiteral("box FAIL: ") + shareInReason(e));
                    }
                } else if (MgtPacks::kindOf(path) == MgtPackKind::contacts) {
                    // A contact pack shares the box ending but holds no book: its contacts join the
                    // store, stored ones kept as they are and duplicates skipped.
                    try {
                        auto reading = MgtDataPackService::instance().read(path);
                        MgtPackData data = co_await std::move(reading);
                        // This inner try is there for data alone: it is disposed on failure as on
                        // success, and the rethrow lets the outer handler record the error and go
                        // on with the next file.
                        try {
                            auto putting = MgtDataPackService::instance().putContacts(data.contacts, false);
                            const MgtPutResult put = co_await std::move(putting);
                            report.boxes.ct += put.inserted;
                            shareLog(QStringLiteral("contact pack inserted=%1 skipped=%2").arg(put.inserted).arg(put.skipped));
                        } catch (...) {
                            data.dispose();
                            throw;
                        }
                        data.dispose();
                    } catch (const std::exception& e) {
                        report.lastError = std::current_exception();
                        report.failed << path;
                        shareLog(QStringLiteral("contact pack FAIL: ") + shareInReason(e));
                    }
                } else {
                    asPackage = true;
                }
            } else if (hasDocumentExt(ext)) {
                // One file's failure is reported with the failed packages; the batch goes on.
                try {
                    co_await _addAttachmentBook(path);
                    ++report.books;
                } catch (const std::exception& e) {
                    report.lastError = std::current_exception();
                    report.failed << path;
                    shareLog(QStringLiteral("attachment FAIL ") + fileNameOf(path) + QStringLiteral(": ") +
                             shareInReason(e));
                }
            } else {
                report.others << path;
            }
            if (!asPackage) continue;
            // At most three attempts, 1.5 seconds apart: a retriable error waits and repeats after
            // attempts 1 and 2 and is final after attempt 3. Other errors are final at once.
            for (int attempt = 1;; ++attempt) {
                QString error;
                // Carried out of the handler because C++ does not allow co_await inside a catch
                // block, and the pause before a retry is awaited.
                std::exception_ptr failure;
                try {
                    const int n = co_await BookPackageService::instance().importPackages(
                        path, QStringLiteral("library-inbox"));
                    report.books += n;
                    shareLog(QStringLiteral("imported %1 from %2").arg(n).arg(fileNameOf(path)));
                    break;
                } catch (const std::exception& e) {
                    error = shareInReason(e);
                    failure = std::current_exception();
                }
                if (retriable(error) && attempt < 3) {
                    shareLog(QStringLiteral("retry %1: %2").arg(attempt).arg(error));
                    co_await QCoro::sleepFor(1500ms);
                    continue;
                }
                // lastError is set in either case, but only the endings isPkgExt knows count as
                // failed. A .zip or a box ending goes to others and is copied to the documents
                // folder below.
                report.lastError = failure;
                shareLog(QStringLiteral("import FAIL %1: %2").arg(fileNameOf(path), error));
                (isPkgExt(path) ? report.failed : report.others) << path;
                break;
            }
        }
        // Settled before the first signal, so libraryImported and libraryLanded carry the same
        // landing. Failed and other files have no say in it.
        report.landing = landingFor(report.boxes, report.books);
        report.agendaKind = report.boxes.kind.value_or(QStringLiteral("memo"));
        // Sent before the copying, so listeners need not wait for it. copyTo handles its own copy
        // failures, so libraryLanded still follows a failed copy.
        Q_EMIT libraryImported(report);
        if (!report.others.isEmpty())
            co_await copyTo(report.others, QStringLiteral("Documents"),
                            L10nService::instance().tr(QStringLiteral("wqmDocsFolder")));
        if (!report.boxes.isEmpty()) shareLog(boxDoneLine(report.boxes));
        Q_EMIT libraryLanded(report);
    } catch (const std::exception& e) {
        shareLog(QStringLiteral("library fail: ") + QString::fromUtf8(e.what()));
        Q_EMIT libraryFailed(report.batch, std::current_exception());
    }
}

QCoro::Task<> ShareInService::_addAttachmentBook(QString path) {
    const QString name = fileNameOf(path);
    // A name whose only dot comes first, such as ".pdf", stays whole, as cutting there would leave
    // an empty title.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString title = dot > 0 ? name.left(dot) : name;
    const QString folder = DatabaseWorkspaceService::instance().ensureActiveStorageDirectory(QStringLiteral("pdfs"));
    // The copy comes first under a private name: a failed copy leaves no book behind.
    const QString staging = QDir(folder).filePath(QStringLiteral(".incoming-%1%2").arg(nowMicros()).arg(extOf(path)));
    // QFile::copy and QFile::rename do not overwrite an existing file, so each target name is
    // cleared first.
    QFile::remove(staging);
    if (!QFile::copy(path, staging)) throw copyFailed(name);
    qint64 bookId = 0;
    try {
        auto& repo = ScriptureRepository::instance();
        bookId = repo.addBook(QStringLiteral("file_") + QString::number(nowMs()), QStringLiteral("user-tree"), title, title);
        // The final name needs the id, so the book must exist first: id 12 and a ".PDF" give
        // book_12.pdf. The path is stored and the book linked after the rename, when the file is
        // in place.
        const QString target = QDir(folder).filePath(QStringLiteral("book_%1%2").arg(bookId).arg(extOf(path)));
        QFile::remove(target);
        if (!QFile::rename(staging, target)) throw copyFailed(name);
        database().setBookPdfPath(bookId, target);
        LibraryTreeRepository::instance().linkBookToNode(bookId, LibraryTreeRepository::inboxId);
    } catch (...) {
        QFile::remove(staging);
        if (bookId > 0) {
            // A failed undo is just logged, so the error that reaches toLibrary is the one that
            // stopped the import.
            try {
                ScriptureRepository::instance().deleteBook(bookId);
            } catch (const std::exception& e) {
                logStepFailure(QStringLiteral("attachment book undo"), e);
            }
        }
        throw;
    }
    co_return;
}

// ---- copies ----------------------------------------------------------------------------------

QCoro::Task<> ShareInService::copyTo(QStringList paths, QString folderName, QString label) {
    const QString folder = QDir(StandardFolders::documents()).filePath(folderName);
    int count = 0;
    try {
        if (!QDir().mkpath(folder)) throw copyFailed(folder);
        for (const QString& p : std::as_const(paths)) {
            const QString name = fileNameOf(p);
            // Split at the last dot unless it comes first: when "a.tar.gz" is taken the copy
            // becomes "a.tar_1.gz", then "a.tar_2.gz", and ".txt" becomes ".txt_1".
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            const QString stem = dot > 0 ? name.left(dot) : name;
            const QString ext = dot > 0 ? name.mid(dot) : QString();
            QString target = QDir(folder).filePath(name);
            // A dangling link counts as taken: copying onto it would write where it points.
            auto taken = [](const QString& t) { return QFileInfo::exists(t) || QFileInfo(t).isSymLink(); };
            for (int n = 1; taken(target); ++n)
                target = QDir(folder).filePath(QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(ext));
            if (!QFile::copy(p, target)) throw copyFailed(name);
            ++count;
        }
    } catch (const std::exception& e) {
        // If the second of three files fails, count is 1 and the third is not tried. The signal
        // below is sent all the same, so count can be lower than the number of paths.
        shareLog(QStringLiteral("copy fail: ") + QString::fromUtf8(e.what()));
    }
    Q_EMIT copied(count, label);
    co_return;
}

} // namespace zelvora

// Share-in, drop and import of files into the library: the home page's members that decide what
// each file is and send it to the package, box, document or database import.
#include "ui/home/mobile_home_page.h"

#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/library/bilingual_text.h"
#include "services/packages/book_package_service.h"
#include "services/workspace/database_workspace_service.h"
#include "services/backup/device_backup_zip.h"
#include "services/import/document_import.h"
#include "services/workspace/index_db.h"
#include "services/settings/l10n_service.h"
#include "services/research/research_db_hub.h"
#include "services/packages/wqm_box_service.h"
#include "ui/common/bottom_sheet.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/line_icons.h"
#include "ui/common/sheet_header.h"
#include "ui/common/snack_bar_host.h"
#include "ui/theme/app_theme.h"
#include "services/sync/sync_service.h"
#include "util/private_temp.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include "util/run_logged.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSaveFile>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

namespace zelvora {

namespace {

using namespace std::chrono_literals;

void shareLog(const QString& text) {
    debugLog("WQM-SHAREIN", text);
}

// Books made from documents join the synced library at the next rescan; nobody waits for it.
QCoro::Task<> rescanLibrary() {
    try {
        co_await syncService().kqzRescan();
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("library rescan"), e);
    }
}

QString l10nText(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

QString trN(const char* key, qint64 n) {
    return L10nService::instance().t(QString::fromLatin1(key), {{QStringLiteral("n"), QString::number(n)}});
}

QString errorText(const std::exception& e) {
    const QString text = SnackBarHost::messageFor(e);
    // The package reader's bare marker becomes a sentence here.
    if (text == QLatin1String("not-a-package")) return l10nText("pkgNotAPackage");
    if (text == QLatin1String("not-a-box")) return l10nText("boxNotABox");
    return text;
}

QString pkgFail(const QString& error) {
    return L10nService::instance().t(QStringLiteral("pkgImportFail"), {{QStringLiteral("error"), error}});
}

TimedSnackBarOptions lasting(std::chrono::seconds s) {
    TimedSnackBarOptions o;
    o.duration = s;
    return o;
}

QString fileNameOf(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

bool hasDocumentExt(const QString& ext) {
    static const QStringList exts{QStringLiteral(".pdf"),  QStringLiteral(".epub"), QStringLiteral(".docx"),
                                  QStringLiteral(".doc"),  QStringLiteral(".pptx"), QStringLiteral(".xlsx"),
                                  QStringLiteral(".rtf"),  QStringLiteral(".txt"),  QStringLiteral(".md")};
    return exts.contains(ext);
}

bool hasMediaExt(const QString& ext) {
    static const QStringList exts{QStringLiteral(".png"), QStringLiteral(".jpg"),  QStringLiteral(".jpeg"),
                                  QStringLiteral(".gif"), QStringLiteral(".webp"), QStringLiteral(".heic"),
                                  QStringLiteral(".bmp"), QStringLiteral(".mp4"),  QStringLiteral(".mov"),
                                  QStringLiteral(".m4v"), QStringLiteral(".mp3"),  QStringLiteral(".m4a"),
                                  QStringLiteral(".wav")};
    return exts.contains(ext);
}

bool hasBoxExt(const QString& ext) {
    static const QStringList exts{QStringLiteral(".qrvcpkg"), QStringLiteral(".qrvtpkg"), QStringLiteral(".qrvmpkg"),
                                  QStringLiteral(".xrcpkg"),  QStringLiteral(".xrtpkg"),  QStringLiteral(".xrmpkg")};
    return exts.contains(ext);
}

bool isDbPath(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".qrvr")) || lower.endsWith(QLatin1String(".qrvi"));
}

// Every file below the folder whose name does not begin with "."; links are followed, but never
// into a folder already walked, so a link loop ends.
void collectFiles(const QString& folder, QSet<QString>& visited, QStringList& out) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical)) return;
    visited.insert(canonical);
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries) {
        if (e.isDir()) {
            collectFiles(e.filePath(), visited, out);
        } else if (e.isFile() && !e.fileName().startsWith(QLatin1Char('.'))) {
            out << e.filePath();
        }
    }
}

QStringList expandDropped(const QStringList& paths) {
    QStringList out;
    QSet<QString> visited;
    for (const QString& p : paths) {
        const QFileInfo fi(p);
        if (fi.isDir())
            collectFiles(p, visited, out);
        else if (fi.isFile())
            out << p;
    }
    return out;
}

struct BoxTotals {
    WqmBoxCounts c;
    void add(const WqmBoxCounts& more) {
        c.bm += more.bm;
        c.hl += more.hl;
        c.ct += more.ct;
        c.ev += more.ev;
        c.tk += more.tk;
        c.doc += more.doc;
        c.media += more.media;
        c.missed += more.missed;
        if (!c.kind && more.kind) c.kind = more.kind;
    }
};

QString boxDoneLine(const WqmBoxCounts& c) {
    QStringList parts;
    const std::pair<const char*, int> items[] = {{"wqmBookmarks", c.bm}, {"wqmHighlights", c.hl}, {"wqmFriends", c.ct},
                                                 {"wqmEvent", c.ev},     {"wqmAgenda", c.tk},     {"wqmDocsFolder", c.doc}};
    for (const auto& [key, n] : items)
        if (n != 0) parts << l10nText(key) + QLatin1Char(' ') + QString::number(n);
    return QStringLiteral("box done ") + parts.join(QStringLiteral(" · ")) + QStringLiteral(" missed ") +
           QString::number(c.missed);
}

bool retriable(const QString& error) {
    return error.contains(QLatin1String("connection was closed")) || error.contains(QLatin1String("Bad state"));
}

} // namespace

MobileHomePage::PickFiles& MobileHomePage::pickFilesHook() {
    static PickFiles hook = [](QWidget* parent, const QStringList& extensions) {
        QString filter;
        if (!extensions.isEmpty()) {
            QStringList globs;
            for (const QString& e : extensions) globs << QStringLiteral("*.") + e;
            filter = globs.join(QLatin1Char(' '));
            filter = QStringLiteral("(%1)").arg(filter);
        }
        return QFileDialog::getOpenFileNames(parent, QString(), QString(), filter);
    };
    return hook;
}

// ---- file kinds ------------------------------------------------------------------------------

QString MobileHomePage::_extOf(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot).toLower();
}

bool MobileHomePage::_isPkgExt(const QString& path) {
    const QString e = _extOf(path);
    return e == QLatin1String(".qrvpkg") || e == QLatin1String(".xrpkg");
}

bool MobileHomePage::_isPkgOrZip(const QString& path) {
    return _isPkgExt(path) || _extOf(path) == QLatin1String(".zip");
}

bool MobileHomePage::_isBoxFile(const QString& path) {
    try {
        const QString e = _extOf(path);
        if (hasBoxExt(e)) return true;
        if (hasMediaExt(e) || hasDocumentExt(e)) return false;
        const QFileInfo fi(path);
        if (!fi.isFile() || fi.size() > 209'715'200) return false;
        return WqmBoxService::looksLikeBox(path);
    } catch (const std::exception&) {
        return false;
    }
}

bool MobileHomePage::_isBookPackage(const QString& path) {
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

// ---- helpers -------------------------------------------------------------------------------

ModalOverlay* MobileHomePage::_openImportProgress() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("importProgress"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 28, 28, 28);
    auto* spinner = new QProgressBar(content);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    auto* overlay = new ModalOverlay(SnackBarHost::surfaceFor(this), content);
    overlay->setDismissible(false);
    overlay->setObjectName(QStringLiteral("importProgressOverlay"));
    return overlay;
}

void MobileHomePage::_closeAboveHome() {
    _popToFirst();
    if (QWidget* surface = SnackBarHost::surfaceFor(this))
        for (ModalOverlay* o : surface->findChildren<ModalOverlay*>(Qt::FindDirectChildrenOnly)) o->finish();
}

// ---- share-in ------------------------------------------------------------------------------

void MobileHomePage::_onSharedFiles(QStringList paths) {
    if (paths.isEmpty()) return;
    QStringList dbs;
    QStringList rest;
    for (const QString& p : std::as_const(paths)) (isDbPath(p) ? dbs : rest) << p;
    if (!dbs.isEmpty()) runLogged(QStringLiteral("shared databases"), _importSharedDbs(dbs));
    if (rest.isEmpty()) return;
    if (!_s.shareInReady) {
        _s.queuedSharedPaths.append(rest);
        shareLog(QStringLiteral("queued %1 (db not ready)").arg(rest.size()));
        return;
    }
    bool allLibrary = true;
    bool allBoxes = true;
    for (const QString& p : std::as_const(rest)) {
        const bool box = _isBoxFile(p);
        allBoxes = allBoxes && box;
        if (!(_isPkgExt(p) || box || (_extOf(p) == QLatin1String(".zip") && _isBookPackage(p)))) {
            allLibrary = false;
            break;
        }
    }
    if (allLibrary) {
        if (!allBoxes && !_s.scriptureFace) {
            _s.scriptureFace = true;
            _rebuild();
        }
        runLogged(QStringLiteral("shared to library"), _sharedToLibrary(rest));
        return;
    }
    _openShareInSheet(rest);
}

void MobileHomePage::_openShareInSheet(const QStringList& paths) {
    runLogged(QStringLiteral("share-in sheet"), _showShareInSheet(paths));
}

QCoro::Task<> MobileHomePage::_showShareInSheet(QStringList paths) {
    QPointer<MobileHomePage> self(this);
    bool library = false;
    bool media = false;
    for (const QString& p : std::as_const(paths)) {
        const QString e = _extOf(p);
        library = library || _isPkgOrZip(p) || hasDocumentExt(e);
        media = media || hasMediaExt(e);
    }
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("shareInSheet"));
    sheet->setAttribute(Qt::WA_StyledBackground, true);
    applyTheme(sheet, colorTheme());
    // White with rounded top corners, and outlined buttons for the two copy choices, on top of
    // the colour theme's own rules.
    sheet->setStyleSheet(sheet->styleSheet() +
                         QStringLiteral("\n#shareInSheet { background: white; border-top-left-radius: 20px; "
                                        "border-top-right-radius: 20px; }"
                                        "\nQPushButton[outlined=\"true\"] { background: transparent; "
                                        "color: palette(text); border: 1px solid palette(mid); }"
                                        "\n#shareInNames { background: transparent; }"));
    QPalette white = sheet->palette();
    white.setColor(QPalette::Window, Qt::white);
    sheet->setPalette(white);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(10);

    auto* header = new SheetHeader(sheet);
    header->row()->setSpacing(10);
    const QColor ink = sheet->palette().color(QPalette::Text);
    header->addIcon(lineIcon(QStringLiteral("south_west"), ink, 22, 1.8).pixmap(22, 22));
    header->title()->setObjectName(QStringLiteral("shareInTitle"));
    header->title()->setText(trN("wqmSharedIn", paths.size()));
    header->addCloseButton(lineIcon(QStringLiteral("close"), ink, 20, 1.8))->setObjectName(QStringLiteral("shareInClose"));
    QObject::connect(header, &SheetHeader::closeRequested, sheet, [sheet] { ModalOverlay::finishFrom(sheet, {}); });
    layout->addWidget(header);

    auto* names = new QListWidget(sheet);
    names->setObjectName(QStringLiteral("shareInNames"));
    names->setTextElideMode(Qt::ElideRight);
    names->setFrameShape(QFrame::NoFrame);
    for (const QString& p : std::as_const(paths)) names->addItem(fileNameOf(p));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->availableGeometry().height() : 800;
    const int rowHeight = std::max(20, names->sizeHintForRow(0));
    names->setMaximumHeight(std::min(int(screenHeight * 0.28), rowHeight * int(paths.size()) + 8));
    layout->addWidget(names);

    auto button = [&](const char* objectName, const char* key, const char* iconName, const QString& choice,
                      bool filled) {
        auto* b = new QPushButton(lineIcon(QString::fromLatin1(iconName), filled ? QColor(Qt::white) : sheet->palette().color(QPalette::Text), 18, 1.8),
                                  l10nText(key), sheet);
        b->setObjectName(QString::fromLatin1(objectName));
        b->setMinimumHeight(44);
        if (filled)
            b->setDefault(true);
        else
            b->setProperty("outlined", true);
        QObject::connect(b, &QPushButton::clicked, sheet, [sheet, choice] { ModalOverlay::finishFrom(sheet, choice); });
        layout->addWidget(b);
    };
    if (library) button("shareInToLibrary", "wqmToLibrary", "menu_book", QStringLiteral("library"), true);
    button("shareInToDocs", "wqmToDocs", "folder_open", QStringLiteral("docs"), false);
    if (media) button("shareInToAlbum", "wqmToAlbum", "photo_library", QStringLiteral("album"), false);

    const QVariant choice = co_await BottomSheet::open(this, sheet);
    if (!self) co_return;
    const QString c = choice.toString();
    if (c == QLatin1String("library"))
        runLogged(QStringLiteral("shared to library"), _sharedToLibrary(paths));
    else if (c == QLatin1String("docs"))
        runLogged(QStringLiteral("shared copy"), _sharedCopyTo(paths, QStringLiteral("Documents"), l10nText("wqmDocsFolder")));
    else if (c == QLatin1String("album"))
        runLogged(QStringLiteral("shared copy"), _sharedCopyTo(paths, QStringLiteral("PhotoAlbums"), l10nText("wqmPhotoAlbum")));
}

QCoro::Task<> MobileHomePage::_importSharedDbs(QStringList paths) {
    QPointer<MobileHomePage> self(this);
    const QString docs = _docsDir.value_or(StandardFolders::documents());
    try {
        ResearchDbHub::instance().init(docs);
        IndexDb::instance().init(docs);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("shared databases start"), e);
    }
    QStringList lines;
    for (const QString& p : std::as_const(paths)) {
        bool attached = false;
        try {
            attached = p.toLower().endsWith(QLatin1String(".qrvi")) ? IndexDb::instance().importFile(p)
                                                                   : ResearchDbHub::instance().importFile(p).has_value();
        } catch (const std::exception& e) {
            logStepFailure(QStringLiteral("shared database"), e);
        }
        lines << (attached ? QStringLiteral("✓ ") : QStringLiteral("✕ ")) + fileNameOf(p);
    }
    if (!self) co_return;
    _rebuild();
    SnackBarHost::showMessage(this,
                              koOrE(QStringLiteral("추가 DB 를 붙였습니다"), QStringLiteral("Additional DB attached")) +
                                  QLatin1Char('\n') + lines.join(QLatin1Char('\n')),
                              lasting(5s));
    co_return;
}

QCoro::Task<> MobileHomePage::_sharedToLibrary(QStringList paths) {
    QPointer<MobileHomePage> self(this);
    QPointer<ModalOverlay> progress = _openImportProgress();
    QStringList others;
    QStringList failedPackages;
    BoxTotals box;
    int books = 0;
    QString lastError;
    try {
        for (const QString& path : std::as_const(paths)) {
            const QString ext = _extOf(path);
            bool asPackage = false;
            if (_isPkgExt(path) || ext == QLatin1String(".zip") || _isBoxFile(path)) {
                if (WqmBoxService::looksLikeBox(path)) {
                    try {
                        const WqmBoxCounts counts = co_await WqmBoxService::instance().import(path);
                        box.add(counts);
                        shareLog(QStringLiteral("box ") + counts.text());
                    } catch (const std::exception& e) {
                        lastError = errorText(e);
                        failedPackages << path;
                        shareLog(QStringLiteral("box FAIL: ") + lastError);
                    }
                } else {
                    asPackage = true;
                }
            } else if (hasDocumentExt(ext)) {
                // One file's failure is reported with the failed packages; the batch goes on.
                try {
                    co_await _addAttachmentBook(path);
                    ++books;
                } catch (const std::exception& e) {
                    lastError = errorText(e);
                    failedPackages << path;
                    shareLog(QStringLiteral("attachment FAIL ") + fileNameOf(path) + QStringLiteral(": ") + lastError);
                }
            } else {
                others << path;
            }
            if (!asPackage) continue;
            for (int attempt = 1;; ++attempt) {
                QString error;
                try {
                    const int n = co_await BookPackageService::instance().importPackages(
                        path, QStringLiteral("library-inbox"));
                    books += n;
                    shareLog(QStringLiteral("imported %1 from %2").arg(n).arg(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)));
                    break;
                } catch (const std::exception& e) {
                    error = errorText(e);
                }
                if (retriable(error) && attempt < 3) {
                    shareLog(QStringLiteral("retry %1: %2").arg(attempt).arg(error));
                    co_await QCoro::sleepFor(1500ms);
                    continue;
                }
                lastError = error;
                shareLog(QStringLiteral("import FAIL %1: %2").arg(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), error));
                (_isPkgExt(path) ? failedPackages : others) << path;
                break;
            }
        }
        if (!self) co_return;
        if (progress) progress->finish();
        _rebuild();
        if (!failedPackages.isEmpty()) SnackBarHost::showMessage(this, pkgFail(lastError), lasting(8s));
        if (!others.isEmpty()) co_await _sharedCopyTo(others, QStringLiteral("Documents"), l10nText("wqmDocsFolder"));
        if (!self) co_return;
        if (books > 0) {
            _closeAboveHome();
            _s.openBook.reset();
            _s.openChapterId.reset();
            _s.scriptureFace = true;
            _rebuild();
        }
        const WqmBoxCounts& c = box.c;
        if (!c.isEmpty()) {
            if (books > 0 || (c.bm == 0 && c.hl == 0)) {
                _closeAboveHome();
                if (c.doc > 0 && c.media == c.doc)
                    runLogged(QStringLiteral("photo album"), _openPhotoAlbum());
                else if (c.doc > 0)
                    runLogged(QStringLiteral("documents folder"), _openDocsFolder());
                else if (c.tk > 0)
                    runLogged(QStringLiteral("agenda"), _openAgenda(c.kind.value_or(QStringLiteral("memo"))));
                else if (c.ct > 0)
                    runLogged(QStringLiteral("contacts"), _openContacts());
                else if (c.ev > 0)
                    runLogged(QStringLiteral("calendar"), _openCalendar());
            } else {
                _closeAboveHome();
                _s.openBook.reset();
                _s.openChapterId.reset();
                _s.scriptureFace = true;
                _rebuild();
            }
            shareLog(boxDoneLine(c));
            SnackBarHost::showMessage(this, l10nText("wqmImportDone"), lasting(4s));
        }
        if (books > 0)
            SnackBarHost::showMessage(this, books == 1 ? l10nText("pkgImportDone") : trN("pkgImportMultiDone", books),
                                      lasting(6s));
    } catch (const std::exception& e) {
        shareLog(QStringLiteral("library fail: ") + QString::fromUtf8(e.what()));
        if (!self) co_return;
        if (progress) progress->finish();
        SnackBarHost::showMessage(this, pkgFail(errorText(e)));
    }
}

QCoro::Task<> MobileHomePage::_addAttachmentBook(QString path) {
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString title = dot > 0 ? name.left(dot) : name;
    const QString folder = DatabaseWorkspaceService::instance().ensureActiveStorageDirectory(QStringLiteral("pdfs"));
    // The copy comes first under a private name: a failed copy leaves no book behind.
    const QString staging = QDir(folder).filePath(QStringLiteral(".incoming-%1%2").arg(nowMicros()).arg(_extOf(path)));
    QFile::remove(staging);
    if (!QFile::copy(path, staging))
        throw StateError(L10nService::instance().t(QStringLiteral("wqmCopyFailed"), {{QStringLiteral("path"), name}}));
    qint64 bookId = 0;
    try {
        auto& repo = ScriptureRepository::instance();
        bookId = repo.addBook(QStringLiteral("file_") + QString::number(nowMs()), QStringLiteral("user-tree"), title, title);
        const QString target = QDir(folder).filePath(QStringLiteral("book_%1%2").arg(bookId).arg(_extOf(path)));
        QFile::remove(target);
        if (!QFile::rename(staging, target))
            throw StateError(L10nService::instance().t(QStringLiteral("wqmCopyFailed"), {{QStringLiteral("path"), name}}));
        database().setBookPdfPath(bookId, target);
        LibraryTreeRepository::instance().linkBookToNode(bookId, LibraryTreeRepository::inboxId);
    } catch (...) {
        QFile::remove(staging);
        if (bookId > 0) {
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

QCoro::Task<> MobileHomePage::_sharedCopyTo(QStringList paths, QString folderName, QString label) {
    QPointer<MobileHomePage> self(this);
    const QString folder = QDir(StandardFolders::documents()).filePath(folderName);
    int count = 0;
    try {
        if (!QDir().mkpath(folder))
            throw StateError(L10nService::instance().t(QStringLiteral("wqmCopyFailed"), {{QStringLiteral("path"), folder}}));
        for (const QString& p : std::as_const(paths)) {
            const QString name = fileNameOf(p);
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            const QString stem = dot > 0 ? name.left(dot) : name;
            const QString ext = dot > 0 ? name.mid(dot) : QString();
            QString target = QDir(folder).filePath(name);
            // A dangling link counts as taken: copying onto it would write where it points.
            auto taken = [](const QString& t) { return QFileInfo::exists(t) || QFileInfo(t).isSymLink(); };
            for (int n = 1; taken(target); ++n)
                target = QDir(folder).filePath(QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(ext));
            if (!QFile::copy(p, target))
                throw StateError(L10nService::instance().t(QStringLiteral("wqmCopyFailed"), {{QStringLiteral("path"), name}}));
            ++count;
        }
    } catch (const std::exception& e) {
        shareLog(QStringLiteral("copy fail: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    _rebuild();
    SnackBarHost::showMessage(this, trN("wqmSavedTo", count) + QStringLiteral(" — ") + label);
}

// ---- drop and the browser's import actions --------------------------------------------------

QCoro::Task<> MobileHomePage::_dropIntoLibrary(QStringList paths, QString folderId) {
    QPointer<MobileHomePage> self(this);
    if (folderId.isEmpty() || folderId == LibraryTreeRepository::trashId) folderId = LibraryTreeRepository::rootId;
    const QStringList files = expandDropped(paths);
    QStringList packages;
    QStringList rest;
    for (const QString& f : files) (_isPkgOrZip(f) ? packages : rest) << f;
    int count = 0;
    QString error;
    try {
        for (const QString& p : std::as_const(packages))
            count += co_await BookPackageService::instance().importPackages(p, folderId);
        if (!rest.isEmpty()) {
            const std::pair<int, int> made = co_await importIntoFolder(rest, folderId);
            count += made.first + made.second;
            if (made.first > 0) rescanLibrary();
        }
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    if (!self) co_return;
    _rebuild();
    if (count < 1) {
        QString text = l10nText("wqmPdfFail");
        text.replace(QStringLiteral("{e}"), error);
        SnackBarHost::showMessage(this, text);
    } else {
        SnackBarHost::showMessage(this, trN("wqmFilesImported", count));
    }
}

QCoro::Task<> MobileHomePage::_importBook(QString folderId) {
    QPointer<MobileHomePage> self(this);
    QStringList chosen;
    for (const QString& p : pickFilesHook()(this, {QStringLiteral("zip"), QStringLiteral("qrvpkg"), QStringLiteral("xrpkg")}))
        if (!p.isEmpty()) chosen << p;
    if (chosen.isEmpty() || !self) co_return;
    if (folderId.isEmpty() || folderId == LibraryTreeRepository::rootId) folderId = LibraryTreeRepository::inboxId;
    bool anyBox = false;
    for (const QString& p : std::as_const(chosen)) anyBox = anyBox || WqmBoxService::looksLikeBox(p);
    if (anyBox) {
        if (DeskNavigator* nav = DeskNavigator::of(this); nav && nav->depth() > 0) nav->pop();
        co_await _sharedToLibrary(chosen);
        co_return;
    }
    QPointer<ModalOverlay> progress = _openImportProgress();
    try {
        int sum = 0;
        for (const QString& p : std::as_const(chosen)) sum += co_await BookPackageService::instance().importPackages(p, folderId);
        if (!self) co_return;
        if (progress) progress->finish();
        _rebuild();
        QString text = sum < 2 ? l10nText("pkgImportDone") : trN("pkgImportMultiDone", sum);
        const QString summary = BookPackageService::instance().summary();
        if (!summary.isEmpty()) text += QLatin1Char('\n') + summary;
        SnackBarHost::showMessage(this, text, lasting(6s));
    } catch (const std::exception& e) {
        if (!self) co_return;
        if (progress) progress->finish();
        SnackBarHost::showMessage(this, pkgFail(errorText(e)));
    }
}

QCoro::Task<> MobileHomePage::_importFiles(QString folderId) {
    QPointer<MobileHomePage> self(this);
    const QStringList chosen = pickFilesHook()(this, {});
    if (chosen.isEmpty() || !self) co_return;
    if (folderId.isEmpty() || folderId == LibraryTreeRepository::rootId || folderId == LibraryTreeRepository::trashId)
        folderId = LibraryTreeRepository::inboxId;
    int count = 0;
    QString error;
    try {
        const std::pair<int, int> made = co_await importIntoFolder(chosen, folderId);
        count = made.first + made.second;
        if (made.first > 0) rescanLibrary();
    } catch (const std::exception& e) {
        error = errorText(e);
        count = 0;
    }
    if (!self) co_return;
    if (count < 1) {
        QString text = l10nText("wqmPdfFail");
        text.replace(QStringLiteral("{e}"), error);
        SnackBarHost::showMessage(this, text);
    } else {
        SnackBarHost::showMessage(this, trN("wqmFilesImported", count));
    }
}

} // namespace zelvora

// Share-in, drop and import of files into the library: the home page shows what the share-in
// service reports and asks where shared files go; drops and the browser's imports start here.
#include "ui/home/mobile_home_page.h"

#include "platform/standard_folders.h"
#include "repositories/library_tree_repository.h"
#include "services/import/document_import.h"
#include "services/library/bilingual_text.h"
#include "services/library/file_format.h"
#include "services/packages/book_package_service.h"
#include "services/packages/wqm_box_service.h"
#include "services/settings/l10n_service.h"
#include "services/shell/share_in_service.h"
#include "services/sync/sync_service.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/icons/icon_painter.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/sheets/sheet_header.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/desk/desk_navigator.h"
#include "ui/theme/app_theme.h"
#include "util/debug_log.h"
#include "util/run_logged.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

namespace zelvora {

namespace {

using namespace std::chrono_literals;

// Books made from documents join the synced library at the next rescan; nobody waits for it.
QCoro::Task<> rescanLibrary() {
    // The import steps start this coroutine without awaiting it, so an exception leaving it would
    // reach none of their catch blocks. The failure is logged here, and the import message the
    // user sees is not affected by it.
    try {
        co_await syncService().kqzRescan();
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("library rescan"), e);
    }
}

QString l10nText(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// The number goes in under the name "n", so a text used with this helper has to carry a
// placeholder of that name.
QString trN(const char* key, qint64 n) {
    return L10nService::instance().t(QString::fromLatin1(key), {{QStringLiteral("n"), QString::number(n)}});
}

// Gives the text of a failure as the user reads it. Two markers thrown by the readers are exact
// strings and are translated; every other message passes through as SnackBarHost worded it.
QString errorText(const std::exception& e) {
    const QString text = SnackBarHost::messageFor(e);
    // The package reader's bare marker becomes a sentence here.
    if (text == QLatin1String("not-a-package")) return l10nText("pkgNotAPackage");
    if (text == QLatin1String("not-a-box")) return l10nText("boxNotABox");
    return text;
}

// The stored exception can only be looked at by throwing it again. A null pointer and an exception
// not derived from std::exception both give an empty text, so callers such as _onLibraryFailed
// then show the failure sentence with nothing filled in for the reason.
QString errorText(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return {};
    }
}

QString pkgFail(const QString& error) {
    return L10nService::instance().t(QStringLiteral("pkgImportFail"), {{QStringLiteral("error"), error}});
}

TimedSnackBarOptions lasting(std::chrono::seconds s) {
    TimedSnackBarOptions o;
    o.duration = s;
    return o;
}

// A Pages, Keynote or Numbers document saved as a folder: one document, imported and kept whole.
bool isPackageFolder(const QString& path) {
    // Goes by the detected format alone and does not look whether the path is a folder, so both
    // callers test isDir() first.
    const FileFormat f = detectFormat(path);
    return f == FileFormat::pages || f == FileFormat::keynote || f == FileFormat::numbers;
}

// Every file below the folder whose name does not begin with ".", package folders as one item;
// links are followed, but never into a folder already walked, so a link loop ends.
void collectFiles(const QString& folder, QSet<QString>& visited, QStringList& out) {
    // The canonical path has links resolved and is empty when the target does not exist, so a dead
    // link ends here. The folder is marked before its entries are read: if books/again links back
    // to books, the inner call finds books already in the set and returns.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical)) return;
    visited.insert(canonical);
    // Hidden entries are listed too and the dot rule is applied below by name. It holds for files
    // and package folders only: notes/.hidden.txt is skipped, while notes/.old/a.txt is taken
    // because the walk enters .old. Sorting by name gives the import a steady order.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries) {
        // This test has to stand before the plain folder branch, or the inner files of a saved
        // document would be collected one by one. A package folder with a leading dot is left out
        // whole and not walked either.
        if (e.isDir() && isPackageFolder(e.filePath())) {
            if (!e.fileName().startsWith(QLatin1Char('.'))) out << e.filePath();
        } else if (e.isDir()) {
            collectFiles(e.filePath(), visited, out);
        } else if (e.isFile() && !e.fileName().startsWith(QLatin1Char('.'))) {
            out << e.filePath();
        }
    }
}

// One visited set serves all the dropped paths, so a folder dropped together with its own
// subfolder has that subfolder walked once, whichever comes first. A path that is neither file nor
// folder is passed over silently, and a file dropped directly is taken even if its name begins
// with a dot.
QStringList expandDropped(const QStringList& paths) {
    QStringList out;
    QSet<QString> visited;
    for (const QString& p : paths) {
        const QFileInfo fi(p);
        if (fi.isDir() && isPackageFolder(p))
            out << p;
        else if (fi.isDir())
            collectFiles(p, visited, out);
        else if (fi.isFile())
            out << p;
    }
    return out;
}

} // namespace

// The function-local static is built on the first call and handed out by reference, so assigning
// to the result replaces the dialog for every page in the process until it is assigned again.
MobileHomePage::PickFiles& MobileHomePage::pickFilesHook() {
    static PickFiles hook = [](QWidget* parent, const QStringList& extensions) {
        QString filter;
        // The extensions "zip" and "qrvpkg" become the filter "(*.zip *.qrvpkg)". With no
        // extensions the filter stays empty and the dialog shows any file.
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

// ---- helpers -------------------------------------------------------------------------------

ModalOverlay* MobileHomePage::_openImportProgress() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("importProgress"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 28, 28, 28);
    auto* spinner = new QProgressBar(content);
    // An equal minimum and maximum of zero turns the bar into Qt's busy indicator, as the length
    // of an import is not known.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    auto* overlay = new ModalOverlay(SnackBarHost::surfaceFor(this), content);
    // The user cannot close this overlay, so the caller has to keep the pointer and call finish()
    // on success as well as on failure.
    overlay->setDismissible(false);
    overlay->setObjectName(QStringLiteral("importProgressOverlay"));
    return overlay;
}

void MobileHomePage::_closeAboveHome() {
    _popToFirst();
    // findChildren returns a list of its own, so an overlay leaving the surface when it finishes
    // does not disturb the loop. Only direct children of the surface are taken; overlays nested
    // deeper are not reached.
    if (QWidget* surface = SnackBarHost::surfaceFor(this))
        for (ModalOverlay* o : surface->findChildren<ModalOverlay*>(Qt::FindDirectChildrenOnly)) o->finish();
}

// ---- share-in ------------------------------------------------------------------------------

void MobileHomePage::_listenToShareIn() {
    // The connection handles replace the list's earlier content, so a second call without
    // _stopListeningToShareIn() between would leave the first set connected with no handle to drop
    // it, and each report would be handled twice.
    auto& service = shareInService();
    _shareInSubscriptions = {
        connect(&service, &ShareInService::databasesAttached, this, &MobileHomePage::_onDatabasesAttached),
        connect(&service, &ShareInService::headingToLibrary, this, &MobileHomePage::_onHeadingToLibrary),
        connect(&service, &ShareInService::importStarted, this, &MobileHomePage::_onImportStarted),
        connect(&service, &ShareInService::libraryImported, this, &MobileHomePage::_onLibraryImported),
        connect(&service, &ShareInService::libraryLanded, this, &MobileHomePage::_onLibraryLanded),
        connect(&service, &ShareInService::libraryFailed, this, &MobileHomePage::_onLibraryFailed),
        connect(&service, &ShareInService::copied, this, &MobileHomePage::_onCopied),
    };
    ShareInAsk::setCurrent(this);
}

void MobileHomePage::_stopListeningToShareIn() {
    ShareInAsk::clearCurrent(this);
    // Without the page, shared files wait for the next one's seeding.
    shareInService().setWorkspaceReady(false);
    // The handles are dropped one by one, which leaves other connections between the page and the
    // service alone. Clearing the list afterwards makes a repeated call harmless here.
    for (const QMetaObject::Connection& c : std::as_const(_shareInSubscriptions)) disconnect(c);
    _shareInSubscriptions.clear();
}

void MobileHomePage::_onDatabasesAttached(const QStringList& marks) {
    _rebuild();
    SnackBarHost::showMessage(this,
                              koOrE(QStringLiteral("추가 DB 를 붙였습니다"), QStringLiteral("Additional DB attached")) +
                                  QLatin1Char('\n') + marks.join(QLatin1Char('\n')),
                              lasting(5s));
}

void MobileHomePage::_onHeadingToLibrary(bool onlyBoxes) {
    // A delivery of boxes alone does not turn the face; where it ends is decided in
    // _onLibraryLanded. When the scripture face is already up the rebuild is spared, and a book
    // open there stays open.
    if (onlyBoxes || _s.scriptureFace) return;
    _s.scriptureFace = true;
    _rebuild();
}

void MobileHomePage::_onImportStarted(int batch) {
    // The batch number is the key, so imports that overlap have a spinner each and the end of one
    // does not close the other's.
    _importProgress.insert(batch, _openImportProgress());
}

void MobileHomePage::_finishImportProgress(int batch) {
    // take() removes the entry and gives a null pointer for an unknown batch, so finishing the
    // same batch twice does nothing. The QPointer covers an overlay that was destroyed in the
    // meantime, for instance after _closeAboveHome() had finished it.
    const QPointer<ModalOverlay> progress = _importProgress.take(batch);
    if (progress) progress->finish();
}

void MobileHomePage::_onLibraryImported(const ShareInLibraryReport& report) {
    _finishImportProgress(report.batch);
    _rebuild();
    // Failures do not undo the rest of the batch: the rebuild above shows what did arrive, and a
    // single message carries the last error however many files failed.
    if (!report.failed.isEmpty()) SnackBarHost::showMessage(this, pkgFail(errorText(report.lastError)), lasting(8s));
}

void MobileHomePage::_onLibraryLanded(const ShareInLibraryReport& report) {
    // The open book and chapter are cleared before the rebuild so that the scripture face comes up
    // without the book that was being read. The pages above go first, since they would otherwise
    // cover it.
    const auto toLibrary = [this] {
        _closeAboveHome();
        _s.openBook.reset();
        _s.openChapterId.reset();
        _s.scriptureFace = true;
        _rebuild();
    };
    // New books turn the page to the library even when the delivery lands elsewhere. With two
    // books and a calendar landing, the library is set up first and the calendar then opens above
    // it.
    if (report.books > 0) toLibrary();
    switch (report.landing) {
    case ShareInLanding::none:
        break;
    case ShareInLanding::library:
        toLibrary();
        break;
    case ShareInLanding::home:
        _closeAboveHome();
        break;
    case ShareInLanding::photoAlbum:
        _closeAboveHome();
        // The opener completes only when its page is closed, so it is started and not awaited; the
        // messages below have to appear while the new page is open. The same holds for the other
        // landings that open a screen.
        runLogged(QStringLiteral("photo album"), _openPhotoAlbum());
        break;
    case ShareInLanding::docsFolder:
        _closeAboveHome();
        runLogged(QStringLiteral("documents folder"), _openDocsFolder());
        break;
    case ShareInLanding::agenda:
        _closeAboveHome();
        runLogged(QStringLiteral("agenda"), _openAgenda(report.agendaKind));
        break;
    case ShareInLanding::contacts:
        _closeAboveHome();
        runLogged(QStringLiteral("contacts"), _openContacts());
        break;
    case ShareInLanding::calendar:
        _closeAboveHome();
        runLogged(QStringLiteral("calendar"), _openCalendar());
        break;
    }
    if (report.landing != ShareInLanding::none) SnackBarHost::showMessage(this, l10nText("wqmImportDone"), lasting(4s));
    // Both messages may be asked for in one landing, first the general one and then the count of
    // books. One book takes the singular text, two or more the text with the number.
    if (report.books > 0)
        SnackBarHost::showMessage(this,
                                  report.books == 1 ? l10nText("pkgImportDone") : trN("pkgImportMultiDone", report.books),
                                  lasting(6s));
}

void MobileHomePage::_onLibraryFailed(int batch, std::exception_ptr error) {
    _finishImportProgress(batch);
    SnackBarHost::showMessage(this, pkgFail(errorText(error)));
}

void MobileHomePage::_onCopied(int count, const QString& label) {
    _rebuild();
    SnackBarHost::showMessage(this, trN("wqmSavedTo", count) + QStringLiteral(" — ") + label);
}

// Answers "library", "docs" or "album". An empty string means that no choice was made: the sheet
// was closed, or the page was gone by the time the answer came.
QCoro::Task<QString> MobileHomePage::askWhere(QStringList paths, bool library, bool media) {
    QPointer<MobileHomePage> self(this);
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("shareInSheet"));
    sheet->setAttribute(Qt::WA_StyledBackground, true);
    // The theme has to be applied first, because the lines below append to the style sheet it
    // leaves on the sheet and the icons take their ink from the sheet's palette.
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
    header->addIcon(IconPainter::icon(IconFamily::line, QStringLiteral("south_west"), ink, 22, IconPainter::kStroke).pixmap(22, 22));
    header->title()->setObjectName(QStringLiteral("shareInTitle"));
    header->title()->setText(trN("wqmSharedIn", paths.size()));
    header->addCloseButton(IconPainter::icon(IconFamily::line, QStringLiteral("close"), ink, 20, IconPainter::kStroke))->setObjectName(QStringLiteral("shareInClose"));
    QObject::connect(header, &SheetHeader::closeRequested, sheet, [sheet] { ModalOverlay::finishFrom(sheet, {}); });
    layout->addWidget(header);

    auto* names = new QListWidget(sheet);
    names->setObjectName(QStringLiteral("shareInNames"));
    names->setTextElideMode(Qt::ElideRight);
    names->setFrameShape(QFrame::NoFrame);
    for (const QString& p : std::as_const(paths)) names->addItem(ShareInService::fileNameOf(p));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The list takes at most 28 percent of the screen height, with 800 assumed when there is no
    // screen. On a height of 1000 the cap is 280: three files at 20 a row need 68 and get it,
    // thirty would need 608 and scroll within 280. An empty list has a row hint of -1, which the
    // lower bound of 20 replaces.
    const int screenHeight = screen ? screen->availableGeometry().height() : 800;
    const int rowHeight = std::max(20, names->sizeHintForRow(0));
    names->setMaximumHeight(std::min(int(screenHeight * 0.28), rowHeight * int(paths.size()) + 8));
    layout->addWidget(names);

    // The lambda may capture by reference because it is only called before the coroutine suspends.
    // The click handler runs later, so it holds its own copies of the sheet pointer and the
    // choice.
    auto button = [&](const char* objectName, const char* key, const char* iconName, const QString& choice,
                      bool filled) {
        auto* b = new QPushButton(IconPainter::icon(IconFamily::line, QString::fromLatin1(iconName), filled ? QColor(Qt::white) : sheet->palette().color(QPalette::Text), 18, IconPainter::kStroke),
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
    // The library button is the filled default one and appears only when the caller offers the
    // library. The documents folder is offered in every case, the album only for media.
    if (library) button("shareInToLibrary", "wqmToLibrary", "menu_book", QStringLiteral("library"), true);
    button("shareInToDocs", "wqmToDocs", "folder_open", QStringLiteral("docs"), false);
    if (media) button("shareInToAlbum", "wqmToAlbum", "photo_library", QStringLiteral("album"), false);

    const QVariant choice = co_await BottomSheet::open(this, sheet);
    co_return self ? choice.toString() : QString();
}

// ---- drop and the browser's import actions --------------------------------------------------

QCoro::Task<> MobileHomePage::_dropIntoLibrary(QStringList paths, QString folderId) {
    QPointer<MobileHomePage> self(this);
    // A drop on the root stays in the root, unlike in _importBook and _importFiles, which send it
    // to the inbox. Only a missing folder or the trash is redirected here.
    if (folderId.isEmpty() || folderId == LibraryTreeRepository::trashId) folderId = LibraryTreeRepository::rootId;
    const QStringList files = expandDropped(paths);
    QStringList packages;
    QStringList rest;
    for (const QString& f : files) (ShareInService::isPkgOrZip(f) ? packages : rest) << f;
    int count = 0;
    QString error;
    QStringList keptAsFiles;
    try {
        // Packages come before documents, and one try covers both. If the second of three packages
        // throws, the third and all the documents are not tried, while count keeps what the first
        // one brought.
        for (const QString& p : std::as_const(packages))
            count += co_await BookPackageService::instance().importPackages(p, folderId);
        if (!rest.isEmpty()) {
            const FolderImport made = co_await importDocumentsIntoFolder(rest, folderId);
            count += made.books + made.files;
            keptAsFiles = made.keptAsFiles;
            if (made.books > 0) rescanLibrary();
        }
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    // The page may have been destroyed during the awaits above. No member may be touched before
    // this check, which is why everything up to here works on locals and services only.
    if (!self) co_return;
    _rebuild();
    _showImportOutcome(count, error, keptAsFiles);
}

QCoro::Task<> MobileHomePage::_importBook(QString folderId) {
    QPointer<MobileHomePage> self(this);
    QStringList chosen;
    for (const QString& p : pickFilesHook()(this, {QStringLiteral("zip"), QStringLiteral("qrvpkg"), QStringLiteral("xrpkg")}))
        if (!p.isEmpty()) chosen << p;
    // The file dialog runs its own event loop, in which the page can go away, so the pointer is
    // checked here although nothing has been awaited yet.
    if (chosen.isEmpty() || !self) co_return;
    if (folderId.isEmpty() || folderId == LibraryTreeRepository::rootId) folderId = LibraryTreeRepository::inboxId;
    bool anyBox = false;
    for (const QString& p : std::as_const(chosen)) anyBox = anyBox || WqmBoxService::looksLikeBox(p);
    // One box among the chosen files sends the whole selection to the share-in service, plain
    // packages included. The folder is not passed on, and progress and result come back through
    // the service's signals, so no spinner is opened and no message shown here.
    if (anyBox) {
        if (DeskNavigator* nav = DeskNavigator::of(this); nav && nav->depth() > 0) nav->pop();
        co_await shareInService().toLibrary(chosen);
        co_return;
    }
    // This spinner belongs to no batch and is not in _importProgress, so both the normal end and
    // the catch block below have to finish it themselves.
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
    // The inbox stands in for a missing folder, the root and the trash, so files picked through
    // the dialog never go straight into the root.
    if (folderId.isEmpty() || folderId == LibraryTreeRepository::rootId || folderId == LibraryTreeRepository::trashId)
        folderId = LibraryTreeRepository::inboxId;
    int count = 0;
    QString error;
    QStringList keptAsFiles;
    try {
        const FolderImport made = co_await importDocumentsIntoFolder(chosen, folderId);
        count = made.books + made.files;
        keptAsFiles = made.keptAsFiles;
        if (made.books > 0) rescanLibrary();
    } catch (const std::exception& e) {
        error = errorText(e);
        // A count below one is what makes _showImportOutcome() choose the failure text and fill in
        // the error.
        count = 0;
    }
    if (!self) co_return;
    _showImportOutcome(count, error, keptAsFiles);
}

// The count, or the failure, and on the lines below why a document became a file and no book.
void MobileHomePage::_showImportOutcome(int count, const QString& error, const QStringList& keptAsFiles) {
    QString text;
    // The count decides between the two texts, not the error. Dropping an empty folder gives zero
    // with no error, so the failure text appears with its {e} replaced by nothing.
    if (count < 1) {
        text = l10nText("wqmPdfFail");
        text.replace(QStringLiteral("{e}"), error);
    } else {
        text = trN("wqmFilesImported", count);
    }
    if (!keptAsFiles.isEmpty()) text += QLatin1Char('\n') + keptAsFiles.join(QLatin1Char('\n'));
    SnackBarHost::showMessage(this, text);
}

} // namespace zelvora

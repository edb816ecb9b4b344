// The library browser's device sync and cross-ID sharing: the synced folders, loose items and
// partners it mirrors for its badges, and the sync and cross-ID actions of the folder rows and
// the selection header.

#include "ui/icons/icon_painter.h"
#include "ui/library/book_browser.h"

#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/library/bilingual_text.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/sync_service.h"
#include "services/sync/xid/xid.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/library/library_counts.h"
#include "ui/library/library_look.h"
#include "ui/library/library_selection_prompts.h"
#include "ui/library/xid_share_dialogs.h"
#include "util/debug_log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

using Repo = LibraryTreeRepository;

// Mirrors which folders, books and files take part in sync, and runs the sync and sharing actions
// started from folder rows or the selection header. syncAnySelected and xidAnySelected look at the
// shape of the selection and hand over to a routine for one folder, books, files or a mixture.
// Those routines are coroutines that wait for a question, a dialog or the sync service, so they
// hold a guarded pointer and test it before touching the browser again. Afterwards they reload the
// mirrored state, which the badges and later decisions read from _state. _designating keeps folder
// designations from overlapping.
const QString kBook = QStringLiteral("book");
const QString kFile = QStringLiteral("file");

void notify(const QWidget* from, const QString& message) {
    SnackBarHost::showMessage(from, message);
}

QString tn(const QString& key, const QVariantMap& params) {
    return L10nService::instance().t(key, params);
}

// Texts of the coroutines below, built in plain functions (g++ 12 and initializer lists in
// coroutine frames).
QString unsyncQuestion(const QString& name) {
    return tn(QStringLiteral("kqzUnsyncQ"), {{QStringLiteral("name"), name}});
}
QString syncQuestion(const QString& name, int n) {
    return tn(QStringLiteral("kqzSyncQ"), {{QStringLiteral("name"), name}, {QStringLiteral("n"), n}});
}
QString syncedText(const KqzBridge::DesignateCounts& c) {
    return tn(QStringLiteral("kqzSynced"), {{QStringLiteral("f"), c.folders},
                                            {QStringLiteral("b"), c.books},
                                            {QStringLiteral("p"), c.newParaUids}});
}
// Names folders and books only; selected files are not mentioned. With 2 folders, about 30 and 3
// books the English text is "Sync 2 folder(s) (about 30 books) and 3 book(s) with my devices.";
// with 0 books the middle part is left out.
QString multiSyncQuestion(int folders, int about, int books) {
    if (koreanUi()) {
        QString text = QStringLiteral("폴더 ") + QString::number(folders) + QStringLiteral("개(책 약 ") +
                       QString::number(about) + QStringLiteral("권)");
        if (books > 0) text += QStringLiteral("와 책 ") + QString::number(books) + QStringLiteral("권");
        return text + QStringLiteral("을 내 기기들과 동기화합니다.");
    }
    auto& l10n = L10nService::instance();
    const QString booksPart = books > 0 ? l10n.tF(QStringLiteral(" and {0} book(s)"), {books}) : QString();
    return l10n.tF(QStringLiteral("Sync {0} folder(s) (about {1} books){2} with my devices."),
                   {folders, about, booksPart});
}
QString nowSyncingText(int folders, int books) {
    if (koreanUi())
        return QStringLiteral("동기화로: 폴더 ") + QString::number(folders) + QStringLiteral(" · 책 ") +
               QString::number(books);
    return L10nService::instance().tF(QStringLiteral("Now syncing: {0} folder(s) · {1} book(s)"),
                                      {folders, books});
}
QString filesDoneText(bool undesignated, int n) {
    return L10nService::instance().tr(undesignated ? QStringLiteral("itemUnsynced")
                                                   : QStringLiteral("itemSynced")) +
           QStringLiteral(" · ") + QString::number(n);
}
// Names the first book and counts the others: 3 books give "Title and 2 more", a single one gives
// its title alone.
QString booksTitle(const QString& title, int count) {
    if (count <= 1) return title;
    if (koreanUi()) return title + QStringLiteral(" 외 ") + QString::number(count - 1) + QStringLiteral("권");
    return L10nService::instance().tF(QStringLiteral("{0} and {1} more"), {title, count - 1});
}

// Marks the browser busy for the life of a designation; a browser gone meanwhile is left alone.
class DesignatingGuard {
  public:
    // The flag is a member of the browser, so the raw pointer is valid only as long as the browser
    // is. Create the guard after the last test of the flag; it sits in the coroutine's frame and
    // keeps the flag raised across each wait.
    DesignatingGuard(QPointer<BookBrowser> browser, bool& flag) : _browser(std::move(browser)), _flag(&flag) {
        *_flag = true;
    }
    // Runs on normal return, early return and exception alike, so no path leaves the browser
    // marked busy.
    ~DesignatingGuard() {
        if (_browser) *_flag = false;
    }
    // A copy would lower the flag when it is destroyed, while the designation is still running.
    DesignatingGuard(const DesignatingGuard&) = delete;
    DesignatingGuard& operator=(const DesignatingGuard&) = delete;

  private:
    QPointer<BookBrowser> _browser;
    bool* _flag;
};

// The selected folders in the order they are shown, then any others in a stable order.
QStringList orderedFolders(const QSet<QString>& selected, const QList<LibraryNode>& shown) {
    // A QSet has no dependable order, so the folders on screen set it and the rest are sorted by
    // id. With c and a shown in that order and a, b, c, z selected, the result is c, a, b, z.
    QStringList out;
    for (const LibraryNode& n : shown)
        if (selected.contains(n.id)) out.append(n.id);
    QStringList rest;
    for (const QString& id : selected)
        if (!out.contains(id)) rest.append(id);
    rest.sort();
    return out + rest;
}

} // namespace

// ---- what the badges mirror ----------------------------------------------------------------------

QString BookBrowser::partnerLabel(const QString& id, const QString& name) {
    // The id stands alone when the name is empty or merely repeats it; otherwise the label reads
    // "name (id)", which keeps two people with the same name apart.
    if (name.isEmpty() || name == id) return id;
    return name + QStringLiteral(" (") + id + QLatin1Char(')');
}

// Uses the model's own counts once it has a folder loaded; before that the repository is counted
// directly.
int BookBrowser::countBooks(const QString& folderId) const {
    if (_model->folderId().isEmpty()) return LibraryCounts(Repo::instance()).subtree(folderId);
    return _model->subtreeCount(folderId);
}

// True when nothing in the selection is left to add. An empty selection also gives true, so
// callers have to test for that separately.
bool BookBrowser::_selAllSyncing() const {
    for (const QString& id : _state->folders())
        if (!_state->syncFolders().contains(id)) return false;
    for (const qint64 id : _state->books())
        if (!_state->looseBooks().contains(id)) return false;
    for (const QString& id : _state->files())
        if (!_state->looseFiles().contains(id)) return false;
    return true;
}

// Joins several changes into one rebuild on the next pass of the event loop. The flag is lowered
// before _rebuild, so a change that arises during it can queue another.
void BookBrowser::_redrawSoon() {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _rebuildQueued = false;
            _rebuild();
        },
        Qt::QueuedConnection);
}

// Reloads the loose items and then the designated folders with their partners. Each part catches
// its own failure, so one that cannot be read does not hold back the other.
void BookBrowser::_loadSyncFolders() {
    _loadLoose();
    SyncService::SyncedFolders synced;
    try {
        synced = syncService().syncedFolders();
    } catch (const std::exception& e) {
        // No database, or the bridge's tables cannot be read: the badges keep the last state.
        debugLog(QStringLiteral("[LIB] sync folders: ") + QString::fromUtf8(e.what()));
        return;
    }
    QHash<QString, QStringList> people;
    for (auto it = synced.partners.cbegin(); it != synced.partners.cend(); ++it) {
        QStringList& list = people[it.key()];
        // A partner listed twice for a folder appears once. The comparison is on the finished
        // label, which contains the id, so different partners are not merged.
        for (const SyncService::FolderPartner& p : it.value()) {
            const QString label = partnerLabel(p.pid, p.name);
            if (!list.contains(label)) list.append(label);
        }
    }
    // The state reports whether anything differs, which spares a rebuild when the reload brings
    // the same folders and people.
    if (_state->setSyncFolders(synced.folders, people)) _redrawSoon();
}

// Books and files are replaced together from one reading; on failure both keep their previous
// values.
void BookBrowser::_loadLoose() {
    KqzBridge::LooseLocals loose;
    try {
        loose = syncService().looseLocals();
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("[LIB] loose items: ") + QString::fromUtf8(e.what()));
        return;
    }
    _state->setLoose(loose.books, loose.files);
}

// ---- device sync ---------------------------------------------------------------------------------

QCoro::Task<> BookBrowser::syncAnySelected() {
    // Chooses by the shape of the selection. A single folder, books alone and files alone can be
    // switched on or off, while any other mixture is only ever added to sync.
    if (selCount() == 0) co_return;
    if (_state->folders().size() == 1 && _state->books().isEmpty() && _state->files().isEmpty()) {
        const QString id = *_state->folders().begin();
        // Told to the user here because syncFolder turns such a folder away without a message.
        if (KqzBridge::isNeverSync(id)) {
            notify(this, koOrE("휴지통은 동기화하지 않습니다", "Trash is never synced"));
            co_return;
        }
        co_await syncFolder(id);
    } else if (_state->folders().isEmpty() && _state->files().isEmpty()) {
        co_await _itemSyncBooks();
    } else if (_state->folders().isEmpty() && _state->books().isEmpty()) {
        co_await _itemSyncSelFiles();
    } else {
        co_await _multiSync();
    }
}

// Switches one folder: a synced one is taken out after a question, any other is designated after
// one. The id is passed by value because the coroutine still needs it after the caller has gone
// on.
QCoro::Task<> BookBrowser::syncFolder(QString folderId) {
    if (KqzBridge::isNeverSync(folderId) || _designating) co_return;
    QPointer<BookBrowser> self(this);
    try {
        // Comes before the question, so a problem in preparing is reported without asking the user
        // to confirm something that cannot start.
        syncService().prepareFolderSync();
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        co_return;
    }
    const QString name = LibraryLook::folderTitle(folderId);
    const LibrarySelectionPrompts::Confirm confirm = LibrarySelectionPrompts::confirm();
    if (_state->syncFolders().contains(folderId)) {
        const bool ok = co_await confirm(this, QString(), unsyncQuestion(name),
                                         L10nService::instance().tr(QStringLiteral("kqzUnsync")), false);
        // The guarded pointer is tested before anything else; once the browser is gone, no member
        // may be used.
        if (!self || !ok) co_return;
        try {
            syncService().folderUndesignate(folderId);
        } catch (const std::exception& e) {
            SnackBarHost::showError(this, e);
            co_return;
        }
        // Reached only when the folder was taken out. A failure above leaves both the badges and
        // the selection as they were.
        _loadSyncFolders();
        exitSelection();
        co_return;
    }
    const int n = countBooks(folderId);
    const bool ok =
        co_await confirm(this, L10nService::instance().tr(QStringLiteral("kqzSync")), syncQuestion(name, n),
                         L10nService::instance().tr(QStringLiteral("kqzSync")), false);
    // The busy flag is tested a second time because another designation may have begun while the
    // question was open.
    if (!self || !ok || _designating) co_return;
    const DesignatingGuard busy(self, _designating);
    try {
        auto designation = syncService().folderDesignate(QStringList(folderId));
        const KqzBridge::DesignateCounts counts = co_await designation;
        // The wait may outlast the browser, so the test stands between it and the first use of a
        // member. The service's work is already done by then; only the display is skipped.
        if (!self) co_return;
        _loadSyncFolders();
        exitSelection();
        notify(this, syncedText(counts));
    } catch (const std::exception& e) {
        // The selection stays, so the user can try again.
        if (self) SnackBarHost::showError(this, e);
    }
}

// Takes the books out when all of them are loose items already, and otherwise adds those that are
// missing. With books 1 and 2 loose and 3 not, only 3 is designated; choosing just 1 and 2 removes
// both.
QCoro::Task<> BookBrowser::_itemSyncBooks() {
    QPointer<BookBrowser> self(this);
    const QList<qint64> ids = selectedBookIds();
    if (ids.isEmpty()) co_return;
    SyncService& sync = syncService();
    bool allLoose = true;
    for (const qint64 id : ids)
        if (!_state->looseBooks().contains(id)) allLoose = false;
    bool failed = false;
    try {
        if (allLoose) {
            for (const qint64 id : ids) {
                auto undesignation = sync.itemUndesignate(kBook, QString::number(id));
                co_await undesignation;
            }
        } else {
            // A copy, because the browser and its state can change or disappear during the waits
            // in the loop. Books that already travel with a folder are passed over.
            const QSet<qint64> loose = _state->looseBooks();
            for (const qint64 id : ids) {
                if (loose.contains(id) || sync.itemSyncState(kBook, QString::number(id)) == u"folder")
                    continue;
                auto designation = sync.itemDesignate(kBook, QString::number(id));
                // A refusal comes back as text, not as an exception. The first one is shown and
                // ends the loop; books designated before it remain so.
                const std::optional<QString> error = co_await designation;
                if (!self) co_return;
                if (error) {
                    notify(this, *error);
                    failed = true;
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        SnackBarHost::showError(this, e);
        failed = true;
    }
    if (!self) co_return;
    // Also done after a failure, since part of the books may already have been changed.
    _loadLoose();
    exitSelection();
    // A refusal stays on screen instead of being replaced by the success text.
    if (!failed)
        notify(this, L10nService::instance().tr(allLoose ? QStringLiteral("itemUnsynced")
                                                      : QStringLiteral("itemSynced")));
}

// Follows the same rule as for books: all loose means remove, anything else means add the missing
// ones. The try block lies inside the loop, so a file that fails does not stop those after it.
QCoro::Task<> BookBrowser::_itemSyncSelFiles() {
    QPointer<BookBrowser> self(this);
    QStringList ids;
    for (const LibraryFileItem& f : selFiles())
        ids.append(f.id);
    if (ids.isEmpty()) co_return;
    SyncService& sync = syncService();
    bool allLoose = true;
    for (const QString& id : ids)
        if (!_state->looseFiles().contains(id)) allLoose = false;
    const QSet<QString> loose = _state->looseFiles();
    // Counts the files that were really changed. Of 5 files, with 2 already loose and 1 refused,
    // the closing text shows 2.
    int n = 0;
    for (const QString& id : ids) {
        try {
            if (allLoose) {
                auto undesignation = sync.itemUndesignate(kFile, id);
                co_await undesignation;
                ++n;
            } else if (!loose.contains(id) && sync.itemSyncState(kFile, id) != u"folder") {
                auto designation = sync.itemDesignate(kFile, id);
                const std::optional<QString> error = co_await designation;
                if (!error) ++n;
            }
        } catch (const std::exception& e) {
            // Files are counted, not reported one by one.
            debugLog(QStringLiteral("[LIB] file sync: ") + QString::fromUtf8(e.what()));
        }
        // Placed after the try block so that it covers a normal wait and one that ended in an
        // exception.
        if (!self) co_return;
    }
    _loadLoose();
    exitSelection();
    notify(this, filesDoneText(allLoose, n));
}

// Only adds to sync. What is synced already, and folders that can never be, are dropped first, so
// the question and the designation cover the same remainder.
QCoro::Task<> BookBrowser::_multiSync() {
    QPointer<BookBrowser> self(this);
    QStringList folders;
    for (const QString& id : orderedFolders(_state->folders(), _model->folders()))
        if (!KqzBridge::isNeverSync(id) && !_state->syncFolders().contains(id)) folders.append(id);
    QList<qint64> books;
    for (const qint64 id : selectedBookIds())
        if (!_state->looseBooks().contains(id)) books.append(id);
    QStringList files;
    for (const LibraryFileItem& f : selFiles())
        if (!_state->looseFiles().contains(f.id)) files.append(f.id);
    if (folders.isEmpty() && books.isEmpty() && files.isEmpty()) {
        notify(this, koOrE("고른 것이 모두 이미 동기화 중입니다", "All selected items are already syncing"));
        co_return;
    }
    // A sum over the folders, so books can be counted twice: a parent with 10 books and its own
    // subfolder with 4 of them, both selected, give 14. The question therefore says "about".
    int about = 0;
    for (const QString& id : folders)
        about += countBooks(id);
    const LibrarySelectionPrompts::Confirm confirm = LibrarySelectionPrompts::confirm();
    const bool ok = co_await confirm(this, L10nService::instance().tr(QStringLiteral("kqzSync")),
                                     multiSyncQuestion(int(folders.size()), about, int(books.size())),
                                     L10nService::instance().tr(QStringLiteral("kqzSync")), false);
    if (!self || !ok || _designating) co_return;
    const DesignatingGuard busy(self, _designating);
    try {
        // Folders go first because the item loops ask for each item's state afterwards; in the
        // other order, items inside these folders would be designated singly as well. The call is
        // made even when the list is empty.
        auto designation = syncService().folderDesignate(folders);
        const KqzBridge::DesignateCounts counts = co_await designation;
        const int folderCount = counts.folders;
        int bookCount = counts.books;
        SyncService& sync = syncService();
        // Items that now travel with a designated folder are not designated again.
        for (const qint64 id : books) {
            if (sync.itemSyncState(kBook, QString::number(id)) == u"folder") continue;
            auto designation = sync.itemDesignate(kBook, QString::number(id));
            const std::optional<QString> error = co_await designation;
            // Refused items are left out of the count without a message, while an exception ends
            // the remaining work and leaves the selection in place.
            if (!error) ++bookCount;
        }
        for (const QString& id : files) {
            if (sync.itemSyncState(kFile, id) == u"folder") continue;
            auto designation = sync.itemDesignate(kFile, id);
            const std::optional<QString> error = co_await designation;
            // Files are added to the same number as books. One folder with 10 books, 2 more books
            // and 3 files, all accepted, end in "Now syncing: 1 folder(s) · 15 book(s)".
            if (!error) ++bookCount;
        }
        // Tested only now because the loops use the service and their own lists. The accepted
        // designation therefore runs to its end even if the browser is closed meanwhile.
        if (!self) co_return;
        _loadSyncFolders();
        _loadLoose();
        exitSelection();
        notify(this, nowSyncingText(folderCount, bookCount));
    } catch (const std::exception& e) {
        if (self) SnackBarHost::showError(this, e);
    }
}

// ---- cross-ID sharing ----------------------------------------------------------------------------

QCoro::Task<> BookBrowser::xidAnySelected() {
    // Chooses by the shape of the selection, as syncAnySelected does, but the set of folders
    // turned away is a different one: the inbox is refused here along with the trash.
    if (selCount() == 0) co_return;
    if (_state->folders().size() == 1 && _state->books().isEmpty() && _state->files().isEmpty()) {
        const QString id = *_state->folders().begin();
        if (KqzBridge::isNeverXid(id)) {
            notify(this, koOrE("수신함·휴지통은 다른 아이디로 보내지 않습니다",
                            "Inbox and Trash are not shared with another ID"));
            co_return;
        }
        co_await _xidShareSelected(id);
    } else if (_state->folders().isEmpty() && _state->files().isEmpty()) {
        co_await _itemXidBook();
    } else if (_state->folders().isEmpty() && _state->books().isEmpty() && _state->files().size() == 1) {
        // The selection holds ids, while the dialog needs the file's name. If no file item is
        // found for the id, nothing is opened.
        const QList<LibraryFileItem> files = selFiles();
        if (files.isEmpty()) co_return;
        co_await _itemXidFile(files.first());
    } else {
        co_await _multiXid();
    }
}

QCoro::Task<> BookBrowser::_xidShareSelected(QString folderId) {
    QPointer<BookBrowser> self(this);
    const XidShareDialogs::FolderShare dialog = XidShareDialogs::folderShare();
    // A folder is passed by its id, with no item kind and an empty item list. The book and file
    // routines do the reverse: an empty folder id, a kind and the item ids.
    const int n = co_await dialog(this, folderId, LibraryLook::folderTitle(folderId), std::nullopt, QStringList());
    if (!self) co_return;
    // An offered folder is designated for sync too.
    _loadSyncFolders();
    // Happens whatever the dialog returned; only the confirmation depends on a count above zero.
    exitSelection();
    if (n > 0) notify(this, L10nService::instance().tr(QStringLiteral("xid_offerDone")));
}

// Offers the selected books together under one title, taken from the first book: its Korean title,
// or the English one when that is empty.
QCoro::Task<> BookBrowser::_itemXidBook() {
    QPointer<BookBrowser> self(this);
    const QList<qint64> ids = selectedBookIds();
    if (ids.isEmpty()) co_return;
    const std::optional<Book> first = ScriptureRepository::instance().getBook(ids.first());
    if (!first) co_return;
    const QString title =
        booksTitle(first->titleKo.isEmpty() ? first->titleEn : first->titleKo, int(ids.size()));
    // The dialog takes item ids as text for books and files alike, so the numeric book ids are
    // converted.
    QStringList itemIds;
    for (const qint64 id : ids)
        itemIds.append(QString::number(id));
    const XidShareDialogs::FolderShare dialog = XidShareDialogs::folderShare();
    const int n = co_await dialog(this, QString(), title, kBook, itemIds);
    if (!self) co_return;
    _loadLoose();
    exitSelection();
    if (n > 0) notify(this, L10nService::instance().tr(QStringLiteral("xid_offerDone")));
}

// The file item is passed by value, since the caller's list need not outlive the wait for the
// dialog.
QCoro::Task<> BookBrowser::_itemXidFile(LibraryFileItem file) {
    QPointer<BookBrowser> self(this);
    const XidShareDialogs::FolderShare dialog = XidShareDialogs::folderShare();
    const QStringList ids(file.id);
    const int n = co_await dialog(this, QString(), file.name, kFile, ids);
    if (!self) co_return;
    // Selection mode stays on: more files of the folder may follow.
    _loadLoose();
    if (n > 0) notify(this, L10nService::instance().tr(QStringLiteral("xid_offerDone")));
}

// Folders that may not be shared are left out without a message. The others are passed as pairs of
// id and title, in the order shown on screen.
QCoro::Task<> BookBrowser::_multiXid() {
    QPointer<BookBrowser> self(this);
    QList<std::pair<QString, QString>> folders;
    for (const QString& id : orderedFolders(_state->folders(), _model->folders()))
        if (!KqzBridge::isNeverXid(id)) folders.append({id, LibraryLook::folderTitle(id)});
    const QList<qint64> books = selectedBookIds();
    const XidShareDialogs::MultiShare dialog = XidShareDialogs::multiShare();
    const int n = co_await dialog(this, books, folders);
    if (!self) co_return;
    // Both mirrors are reloaded because the dialog was given folders and books together.
    _loadSyncFolders();
    _loadLoose();
    exitSelection();
    if (n > 0) notify(this, L10nService::instance().tr(QStringLiteral("xid_offerDone")));
}

// ---- people of a folder --------------------------------------------------------------------------

QCoro::Task<> BookBrowser::showXidPeople(LibraryNode node) {
    // Lists the people last stored by _loadSyncFolders and asks the service for nothing. A folder
    // without known partners shows just the heading, its own title and the close button.
    const QString heading = koOrE("함께 동기화 중인 사람", "People syncing this folder");
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("libXidPeople"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 16, 18, 14);
    auto* title = new QLabel(heading, content);
    QFont f = title->font();
    f.setPixelSize(17);
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    auto* folder = new QLabel(folderTitle(node), content);
    QFont bold = folder->font();
    bold.setBold(true);
    folder->setFont(bold);
    column->addWidget(folder);
    const QColor ink = palette().color(QPalette::WindowText);
    // The labels are already finished by partnerLabel. An unknown folder id yields an empty list,
    // so no entry needs to exist for it.
    for (const QString& label : _state->folderPeople().value(node.id)) {
        auto* line = new QHBoxLayout;
        auto* icon = new QLabel(content);
        icon->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("people"), ink, 18));
        line->addWidget(icon);
        auto* name = new QLabel(label, content);
        name->setObjectName(QStringLiteral("libXidPerson"));
        // Lets the user select and copy a name or id with the mouse.
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(name, 1);
        column->addLayout(line);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(koOrE("닫기", "Close"), content);
    buttons->addWidget(close);
    column->addLayout(buttons);
    // The content widget is the connection's context and the key by which the overlay is finished,
    // which in turn lets the wait below end.
    QObject::connect(close, &QPushButton::clicked, content,
                     [content] { ModalOverlay::finishFrom(content, QVariant()); });
    // The coroutine rests here until the overlay closes. The result carries nothing of use, and no
    // member is touched afterwards, so no guarded pointer is needed.
    const QVariant closed = co_await ModalOverlay::open(this, content);
    Q_UNUSED(closed);
}

} // namespace zelvora

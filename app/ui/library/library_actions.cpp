// What the user does to a library folder's items: the selection's actions (rename, move, share,
// trash, restore, empty the trash and the exports), the menus, device sync and cross-ID sharing.
#include "ui/library/library_actions.h"

#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/library/bilingual_text.h"
#include "services/packages/book_opkg_service.h"
#include "services/packages/book_original_export.h"
#include "services/packages/book_package_service.h"
#include "services/settings/l10n_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/sync_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/icons/icon_painter.h"
#include "ui/library/library_counts.h"
#include "ui/library/library_doc_picker.h"
#include "ui/library/library_look.h"
#include "ui/library/library_move_sheet.h"
#include "ui/library/library_row_model.h"
#include "ui/library/library_selection_prompts.h"
#include "ui/library/library_view_state.h"
#include "ui/sync/xid_share_dialogs.h"
#include "ui/shell/share_files.h"
#include "ui/shell/wqm_share.h"
#include "ui/sidebar/folder_cascade_menu.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

using Repo = LibraryTreeRepository;

// Upper limit on a climb from a folder to its ancestors. The walks in moveHidden and
// _booksWithFolders stop after 200 nodes, the starting one included, so they end even if stored
// parent ids form a loop.
constexpr int kMaxAncestorSteps = 200;

// Messages are built here, outside the coroutines (g++ 12 and initializer lists).
QString tn(const QString& key, const QString& name, const QVariant& value) {
    return L10nService::instance().t(key, {{name, value}});
}

QString tn2(const QString& key, const QString& name1, const QVariant& value1, const QString& name2,
            const QVariant& value2) {
    return L10nService::instance().t(key, {{name1, value1}, {name2, value2}});
}

QString tF1(const QString& english, const QVariant& value) { return L10nService::instance().tF(english, {value}); }

void say(const QWidget* from, const QString& message) { SnackBarHost::showMessage(from, message); }

// Starts the library sync scan without waiting for it.
void rescanLibrary() { (void)syncService().kqzRescan(); }

QString lastPart(const QString& path) {
    // lastIndexOf gives -1 for a missing separator, so the maximum picks whichever separator comes
    // last, and -1 from both means the whole text is the name. For "a/b\c.pdf" the positions are 1
    // and 3, the cut is 3 and the result is "c.pdf".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

// A title for the UI language with the other language's as fallback, as stored.
QString uiTitle(const QString& ko, const QString& en) {
    // Blankness is judged on the trimmed text but the title is returned untrimmed. With the Korean
    // UI, a Korean title of two spaces and an English "Psalms" give "Psalms".
    if (koreanUi()) return ko.trimmed().isEmpty() ? en : ko;
    return en.trimmed().isEmpty() ? ko : en;
}

// The two titles after a rename to `text` in the UI language: the other title is filled only when blank.
std::pair<QString, QString> renamedTitles(const QString& text, QString ko, QString en) {
    // With the English UI, renaming to "Psalms" a book that has "시편" gives {"시편", "Psalms"}; with
    // a blank Korean title both become "Psalms", so neither language is left without a title. The
    // pair comes back Korean first.
    if (koreanUi()) {
        ko = text;
        if (en.trimmed().isEmpty()) en = text;
    } else {
        en = text;
        if (ko.trimmed().isEmpty()) ko = text;
    }
    return {ko, en};
}

// What one delete did, so that its undo can put it back.
struct TrashUndo {
    // Book id with the folders it was placed in outside the trash, read before the delete. A book
    // without such a folder has an empty list, and undoing does nothing for it.
    QList<std::pair<qint64, QStringList>> books;
    // File id with the folder it was moved from; files removed for good have no entry.
    QList<std::pair<QString, QString>> files;
    // Folder id with its parent before the move.
    QList<std::pair<QString, QString>> folders;
    bool empty() const { return books.isEmpty() && files.isEmpty() && folders.isEmpty(); }
};

// Runs from the snack bar's action, when the coroutine that filled the record has ended and the
// LibraryActions may be gone, so it works from the record and the shared repository alone. Every
// move has its own try block: one that fails is passed over and the others are still put back.
void undoTrash(const TrashUndo& undo) {
    Repo& repo = Repo::instance();
    for (const auto& [fileId, folderId] : undo.files) {
        try {
            repo.moveFileToNode(fileId, folderId);
        } catch (const std::exception&) {
        }
    }
    // Requested once, after the loop, so the scan starts when the files are back in their folders.
    if (!undo.files.isEmpty()) rescanLibrary();
    for (const auto& [folderId, parentId] : undo.folders) {
        try {
            repo.moveFolder(folderId, parentId);
        } catch (const std::exception&) {
        }
    }
    for (const auto& [bookId, folders] : undo.books) {
        for (const QString& folderId : folders) {
            try {
                // Looked up anew for every folder because the previous pass may have used the link
                // up. If the trash holds one link for a book that was in A and B, the first pass
                // moves that link to A, and the second finds none and links the book to B.
                std::optional<QString> inTrash;
                for (const LibraryBookLink& l : repo.bookLinks())
                    if (l.bookId == bookId && l.nodeId == Repo::trashId) {
                        inTrash = l.id;
                        break;
                    }
                if (inTrash) repo.moveBookLink(*inTrash, folderId);
                else repo.linkBookToNode(bookId, folderId);
            } catch (const std::exception&) {
            }
        }
    }
}

QString trashQuestion(int n) {
    return tn(QStringLiteral("wqmSelectedItems"), QStringLiteral("n"), n) + QStringLiteral("\n\n") +
           L10nService::instance().tr(QStringLiteral("bbTrashWarn"));
}

// The delete's report: the last failure or the success text, with the undo for what was done.
void showTrashed(const QWidget* from, const QString& error, const TrashUndo& undo) {
    auto& l10n = L10nService::instance();
    TimedSnackBarOptions options;
    options.duration = std::chrono::seconds(6);
    // The action keeps its own copy of the record, so it stays usable after deleteSelected has
    // returned. It is offered after a partial failure too, as long as something was recorded.
    if (!undo.empty()) options.action = SnackBarAction{l10n.tr(QStringLiteral("commonUndo")), [undo] { undoTrash(undo); }};
    // A failure takes the place of the success text even when other items did reach the trash.
    SnackBarHost::showMessage(from, error.isEmpty() ? l10n.tr(QStringLiteral("bookMovedToTrash")) : error, options);
}

// Texts of the coroutines below, built in plain functions (g++ 12 and literals in coroutine frames).
QString shareUnavailableText(const QString& raw) { return tF1(QStringLiteral("Share unavailable: {0}"), raw); }
QString shareFailText(const std::exception& e) { return tF1(QStringLiteral("Share: {0}"), QString::fromUtf8(e.what())); }
QString sharedText(qsizetype n) {
    return L10nService::instance().tr(QStringLiteral("wqmShareBook")) + QStringLiteral(" · ") + QString::number(n);
}
QStringList packageWithFiles(const QString& package, const QStringList& files) {
    // The package leads and the loose files follow, so that one share carries both.
    QStringList out{package};
    out += files;
    return out;
}
QString restoredText(const TrashRestoreCounts& counts) {
    QString message = tn(QStringLiteral("trashRestoredN"), QStringLiteral("n"), counts.total());
    if (counts.fallback > 0)
        message += QStringLiteral(" · ") + tn(QStringLiteral("trashRestoredGuess"), QStringLiteral("n"), counts.fallback);
    return message;
}
QString noOriginalText() { return koOrE("원본 파일이 보관된 책이 없습니다", "No original file is kept for these books"); }
QString originalSaveTitle() { return koOrE("원본 파일로 내보내기", "Export original file"); }
QString originalsDoneText(qsizetype n) {
    const QString count = QString::number(n);
    return koreanUi() ? QStringLiteral("원본 파일로 내보냈습니다 · ") + count
                      : tF1(QStringLiteral("Exported original files · {0}"), count);
}
QString pkgFailText(const std::exception& e) {
    return tn(QStringLiteral("pkgExportFail"), QStringLiteral("error"), SnackBarHost::messageFor(e));
}

// The name `name` made free in `folder` with " (2)", " (3)", … before its extension.
QString freeNameIn(const QString& folder, const QString& name) {
    // Returns the name unchanged when nothing in the folder has it. The answer reflects the disk
    // at the time of the call, so a caller that places several files must write each before asking
    // for the next name.
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(name))) return name;
    // The last dot counts as the start of the extension: "a.tar.gz" becomes "a.tar (2).gz", and
    // "README", which has no dot, becomes "README (2)".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    // Numbering starts at 2, the unnumbered file being the first. The loop has no upper bound and
    // ends at the first number whose name is not taken.
    for (int k = 2;; ++k) {
        const QString candidate = stem + QStringLiteral(" (") + QString::number(k) + QLatin1Char(')') + ext;
        if (!QFileInfo::exists(dir.filePath(candidate))) return candidate;
    }
}

// A menu: a small panel at the pointer over the usual scrim.
class PopupMenuOverlay : public ModalOverlay {
  public:
    // While the base constructor runs, virtual calls do not yet reach this class's panelGeometry
    // and _at is not set. The layout is therefore run from this body, when both are in place.
    PopupMenuOverlay(QWidget* host, QWidget* content, QPoint at) : ModalOverlay(host, content), _at(at) { relayout(); }

    QRect panelGeometry() const override {
        // The panel takes its content's preferred size but is at least 240 wide, a width
        // openSelectionMenu relies on when it lines the menu up with its button.
        const QSize s = panel()->sizeHint().expandedTo(QSize(240, 0));
        // Pushes the panel back inside the overlay. With an overlay 1000 wide, a panel of 240 and
        // the pointer at 900, x becomes 760. The inner max keeps the upper limit from going below
        // 0 when the panel is larger than the overlay, since std::clamp requires ordered limits.
        const int x = std::clamp(_at.x(), 0, std::max(0, width() - s.width()));
        const int y = std::clamp(_at.y(), 0, std::max(0, height() - s.height()));
        return {x, y, s.width(), s.height()};
    }

  private:
    // Wanted top-left corner in the overlay host's coordinates; callers map to them first.
    QPoint _at;
};

// LibraryLook::folderTitle is used with nodes and with ids in this code. This wrapper fixes the
// node form, so that _openMoveWindow can pass a plain function pointer to the sheet.
QString folderTitleOf(const LibraryNode& node) { return LibraryLook::folderTitle(node); }

} // namespace

// The host is also the QObject parent, so these actions are deleted with it. That is why the
// coroutines below hold a QPointer to this object and test it after a wait: while it is set, _host
// can be used as well. The model and the state are borrowed and not deleted here.
LibraryActions::LibraryActions(QWidget* host, LibraryRowModel* model, LibraryViewState* state)
    : QObject(host), _host(host), _model(model), _state(state) {}

// The model stands for the top level with an empty id while the repository uses rootId. Repository
// calls need the translated form.
QString LibraryActions::_here() const { return _model->folderId().isEmpty() ? Repo::rootId : _model->folderId(); }

bool LibraryActions::_atTop() const { return _here() == Repo::rootId; }

// ---- selection ---------------------------------------------------------------------------------

QList<qint64> LibraryActions::selectedBookIds() const {
    // The result follows the order of the workspace's book list, not the unordered selection set.
    // A selected id that the list does not hold is left out; _booksWithFolders adds such ids back.
    QList<qint64> out;
    for (const Book& b : _model->workspaceBooks())
        if (_state->books().contains(b.id)) out.append(b.id);
    return out;
}

QList<LibraryFileItem> LibraryActions::selectedFiles() const {
    // Read from the repository for the folder shown, so a selected id that lies in another folder
    // yields nothing.
    QList<LibraryFileItem> out;
    for (const LibraryFileItem& f : Repo::instance().filesOf(_here()))
        if (_state->files().contains(f.id)) out.append(f);
    return out;
}

bool LibraryActions::allSelected() const {
    // Without this an empty folder would pass all three loops and report true, and selectAll would
    // take its clearing branch.
    if (_model->books().isEmpty() && _model->folders().isEmpty() && _model->files().isEmpty()) return false;
    for (const Book& b : _model->books())
        if (!_state->books().contains(b.id)) return false;
    for (const LibraryNode& n : _model->folders())
        if (!_state->folders().contains(n.id)) return false;
    for (const LibraryFileItem& f : _model->files())
        if (!_state->files().contains(f.id)) return false;
    return true;
}

void LibraryActions::selectAll() {
    // Acts as a toggle: when everything shown is already selected, the whole selection is dropped,
    // including items that are not shown.
    if (allSelected()) {
        _state->clear();
        return;
    }
    // Starts from copies of the present selection, so items selected elsewhere stay selected, and
    // hands the three sets over in one call at the end.
    QSet<qint64> books = _state->books();
    QSet<QString> folders = _state->folders();
    QSet<QString> files = _state->files();
    for (const Book& b : _model->books())
        books.insert(b.id);
    for (const LibraryNode& n : _model->folders())
        folders.insert(n.id);
    for (const LibraryFileItem& f : _model->files())
        files.insert(f.id);
    _state->set(books, folders, files);
}

// Tells which folders must not be offered as a move target. Both the cascade menu and the move
// window ask it, so the two offer the same folders.
bool LibraryActions::moveHidden(const LibraryNode& node) const {
    const Repo& repo = Repo::instance();
    if (repo.isPlainFolder(node.id)) return true;
    if (node.id == Repo::trashId || node.id == Repo::defaultId || node.id == Repo::mediaId ||
        node.id == Repo::researchId || node.id == Repo::mindmapsId)
        return true;
    // Climbs from the candidate itself to the top. With A selected and the tree A/B/C, the walk
    // from C meets C, B and A, so C is hidden: moving A into C would place a folder inside its own
    // subtree. The walk also ends when a parent cannot be found.
    std::optional<LibraryNode> at = node;
    for (int i = 0; at && i < kMaxAncestorSteps; ++i) {
        if (_state->folders().contains(at->id)) return true;
        if (!at->parentId) break;
        at = repo.nodeById(*at->parentId);
    }
    return false;
}

// The selected books, then every book placed in or under a selected folder, each once.
QList<qint64> LibraryActions::_booksWithFolders() const {
    // Books in the workspace list come first in its order. The next loop adds the selected ids
    // that list did not hold, and these follow in the set's unspecified order.
    QList<qint64> out = selectedBookIds();
    for (const qint64 id : _state->books())
        if (!out.contains(id)) out.append(id);
    if (_state->folders().isEmpty()) return out;
    const Repo& repo = Repo::instance();
    for (const LibraryBookLink& link : repo.bookLinks()) {
        // A book can have several placements. One of them under a selected folder is enough, and a
        // book already collected needs no further climb.
        if (out.contains(link.bookId)) continue;
        // Begins at the folder that holds the placement, so books directly in a selected folder
        // are found on the first step and deeper ones while climbing.
        std::optional<QString> at = link.nodeId;
        for (int i = 0; at && i < kMaxAncestorSteps; ++i) {
            if (_state->folders().contains(*at)) {
                out.append(link.bookId);
                break;
            }
            const std::optional<LibraryNode> node = repo.nodeById(*at);
            at = node ? node->parentId : std::nullopt;
        }
    }
    return out;
}

// ---- rename ------------------------------------------------------------------------------------

QCoro::Task<> LibraryActions::renameSelected() {
    // With a count of one, exactly one of the three selection sets has an item. The branches below
    // rely on that when they take the first element.
    if (_state->count() != 1) co_return;
    // The prompt suspends the coroutine, and the browser may be closed meanwhile. No member may be
    // touched after a wait until this pointer has been tested.
    QPointer<LibraryActions> self(this);
    auto& l10n = L10nService::instance();
    const QString title = l10n.tr(QStringLiteral("wqmRename"));
    const LibrarySelectionPrompts::AskText ask = LibrarySelectionPrompts::askText();
    if (!_state->files().isEmpty()) {
        const QList<LibraryFileItem> files = selectedFiles();
        if (files.isEmpty()) co_return;
        const LibraryFileItem file = files.first();
        const std::optional<QString> result = co_await ask(_host, title, file.name, title);
        if (!self) co_return;
        const QString text = result ? result->trimmed() : QString();
        // An empty or unchanged name skips both the write and the rescan. The comparison uses the
        // trimmed input.
        if (!text.isEmpty() && text != file.name) {
            try {
                Repo::instance().renameFileItem(file.id, text);
                rescanLibrary();
            } catch (const std::exception& e) {
                SnackBarHost::showError(_host, e);
            }
        }
        // For a file the selection ends here in every case, cancelling and failure included. The
        // folder and book branches keep it when the user cancels or the write fails.
        _state->clear();
        co_return;
    }
    if (!_state->folders().isEmpty()) {
        const std::optional<LibraryNode> node = Repo::instance().nodeById(*_state->folders().begin());
        if (!node) co_return;
        co_await _renameFolder(*node);
        co_return;
    }
    // Read afresh: the titles written now must not undo a change the book list has not shown yet.
    const std::optional<Book> stored = ScriptureRepository::instance().getBook(*_state->books().begin());
    if (!stored) co_return;
    const Book book = *stored;
    // The prompt starts with the title for the UI language, or the other language's title when
    // that one is blank.
    const std::optional<QString> result =
        co_await ask(_host, title, uiTitle(book.titleKo, book.titleEn), l10n.tr(QStringLiteral("commonConfirm")));
    if (!self || !result) co_return;
    const QString text = result->trimmed();
    if (text.isEmpty()) co_return;
    // The other language's title goes through unchanged unless it was blank, so a rename in one
    // language does not overwrite the other.
    const auto [ko, en] = renamedTitles(text, book.titleKo, book.titleEn);
    try {
        // The English title goes before the Korean one here, the reverse of the pair above; both
        // are QStrings, so the compiler would not notice a swap. Author, collection and year are
        // written back as just read.
        ScriptureRepository::instance().updateBook(book.id, book.author, book.collection, en, ko, book.year);
    } catch (const std::exception& e) {
        SnackBarHost::showError(_host, e);
        co_return;
    }
    _state->clear();
}

// The node is taken by value, so the coroutine frame owns a copy that lasts through the prompt.
QCoro::Task<> LibraryActions::_renameFolder(LibraryNode node) {
    QPointer<LibraryActions> self(this);
    auto& l10n = L10nService::instance();
    // Refused before asking, so the user does not type a name that cannot be stored.
    if (Repo::isProtectedFolder(node.id)) {
        say(_host, l10n.tr(QStringLiteral("treeDefaultFolderNoDelete")));
        co_return;
    }
    const LibrarySelectionPrompts::AskText ask = LibrarySelectionPrompts::askText();
    const std::optional<QString> result =
        co_await ask(_host, l10n.tr(QStringLiteral("wqmRename")), LibraryLook::folderTitle(node), l10n.tr(QStringLiteral("commonConfirm")));
    if (!self || !result) co_return;
    const QString text = result->trimmed();
    if (text.isEmpty()) co_return;
    const auto [ko, en] = renamedTitles(text, node.titleKo, node.titleEn);
    try {
        // English first, then Korean, as in updateBook.
        Repo::instance().updateFolder(node.id, node.color, en, ko);
    } catch (const std::exception& e) {
        SnackBarHost::showError(_host, e);
        co_return;
    }
    _state->clear();
}

// ---- move --------------------------------------------------------------------------------------

void LibraryActions::moveSelectedTo(const QString& targetId) {
    // Moves folders, then books, then files, each item in its own try block, so that a failing
    // item does not stop the rest. n counts the successful moves and the error text holds the last
    // failure.
    Repo& repo = Repo::instance();
    const QString here = _here();
    int n = 0;
    QString error;
    // A copy of the ids, so the loop does not depend on the state's set while the repository is
    // changing.
    const QList<QString> folders(_state->folders().begin(), _state->folders().end());
    for (const QString& id : folders) {
        // A protected folder stays where it is without a message; it is simply not part of the
        // count.
        if (Repo::isProtectedFolder(id)) continue;
        try {
            // A move can also be declined without an exception; a false result is not counted.
            if (repo.moveFolder(id, targetId)) ++n;
        } catch (const std::exception& e) {
            error = SnackBarHost::messageFor(e);
        }
    }
    for (const qint64 bookId : selectedBookIds()) {
        // The placement in the folder shown; a book picked from elsewhere moves its first placement.
        std::optional<QString> linkId;
        // Inside a folder the link in that folder is the one to move, and a book without one there
        // is skipped. At the top level a link on the root itself wins, otherwise the book's first
        // link is taken: with links in A and B, the one in A moves and the one in B stays.
        for (const LibraryBookLink& l : repo.bookLinks()) {
            if (l.bookId != bookId) continue;
            if (l.nodeId == here) {
                linkId = l.id;
                break;
            }
            if (!linkId && _atTop()) linkId = l.id;
        }
        if (!linkId) continue;
        try {
            repo.moveBookLink(*linkId, targetId);
            ++n;
        } catch (const std::exception& e) {
            error = SnackBarHost::messageFor(e);
        }
    }
    for (const LibraryFileItem& file : selectedFiles()) {
        try {
            repo.moveFileToNode(file.id, targetId);
            ++n;
        } catch (const std::exception& e) {
            error = SnackBarHost::messageFor(e);
        }
    }
    // Requested once after all the moves, and just when files were selected, since folder and book
    // moves alone do not ask for a scan here.
    if (!_state->files().isEmpty()) rescanLibrary();
    // Any failure replaces the success text, even when other items were moved.
    if (!error.isEmpty()) {
        say(_host, error);
    } else {
        const std::optional<LibraryNode> target = repo.nodeById(targetId);
        const QString title = target ? folderCascadeTitle(*target) : QString();
        const QString count = QString::number(n);
        // The target may be unknown to the repository or have no title; the message then falls
        // back to the button's text and the count.
        if (title.isEmpty())
            say(_host, L10nService::instance().tr(QStringLiteral("batchMoveButton")) + QLatin1Char(' ') + count);
        else if (koreanUi())
            say(_host, QStringLiteral("「") + title + QStringLiteral("」(으)로 옮겼습니다 · ") + count);
        else
            say(_host, tF1(QStringLiteral("Moved to “{0}”"), title) + QStringLiteral(" · ") + count);
    }
    _state->clear();
}

FolderCascadeSpec LibraryActions::moveSpec() {
    const Repo& repo = Repo::instance();
    // The folder shown; at the top level (books picked from anywhere) the folder the selected
    // books share, when they share one.
    std::optional<QString> current;
    // Stays true while the selected books agree on their first placement. First placements A and A
    // leave A as the current folder; A and B leave no current folder. A book without a placement
    // enters with an empty id.
    bool shared = true;
    for (const qint64 id : selectedBookIds()) {
        QString first;
        for (const LibraryBookLink& l : repo.bookLinks())
            if (l.bookId == id) {
                first = l.nodeId;
                break;
            }
        if (!current) current = first;
        else if (*current != first) shared = false;
    }
    FolderCascadeSpec spec;
    // Below the top level this is the folder shown, whatever the books' other placements are.
    // Otherwise it is the shared folder, or empty when there is none.
    spec.currentFolderId = !_atTop() ? _here() : shared ? current.value_or(QString()) : QString();
    const QString here = spec.currentFolderId;
    QPointer<LibraryActions> self(this);
    // The menu keeps these callbacks and may outlive the actions. Once the actions are gone every
    // folder counts as hidden, and the two callbacks below do nothing.
    spec.isHiddenFolder = [self](const LibraryNode& node) { return !self || self->moveHidden(node); };
    // The current folder stays visible, so its subfolders can be reached, but it cannot be chosen
    // itself.
    spec.canPickFolder = [here](const LibraryNode& node) { return node.id != here; };
    spec.onPickFolder = [self](const QString& folderId) {
        if (self) self->moveSelectedTo(folderId);
    };
    spec.onMoreWindow = [self] {
        // The returned task is dropped on purpose. A QCoro task starts running when called and
        // goes on after its handle is gone, so the menu's callback need not wait.
        if (self) (void)self->_openMoveWindow();
    };
    return spec;
}

QCoro::Task<> LibraryActions::_openMoveWindow() {
    StillShownGuard shown(_host);
    QList<LibraryFolderChoice> choices;
    // Hidden folders are filtered before the sheet is built, so it can offer nothing that the menu
    // would refuse to show.
    for (const LibraryFolderChoice& choice : Repo::instance().folderChoicesForMoveDialog(_here()))
        if (!moveHidden(choice.node)) choices.append(choice);
    auto* sheet = new LibraryMoveSheet(choices, &folderTitleOf);
    // At most three quarters of the surface: a surface 800 high allows a sheet of 600. Without a
    // surface the sheet keeps its own limit.
    if (QWidget* surface = SnackBarHost::surfaceFor(_host)) sheet->setMaximumHeight(int(surface->height() * 0.75));
    const QVariant chosen = co_await BottomSheet::open(_host, sheet);
    // An invalid value means the sheet closed without a choice. The guard is tested first because
    // moveSelectedTo uses the members.
    if (!shown || !chosen.isValid()) co_return;
    moveSelectedTo(chosen.toString());
}

// ---- menus -------------------------------------------------------------------------------------

void LibraryActions::openBookMenu(qint64 bookId, QPoint at) {
    // Opening the menu on an unselected book aims at that book. On a selected book the selection
    // is left as it is, so the move covers everything selected. This must come before moveSpec(),
    // which reads the selection.
    if (!_state->books().contains(bookId)) _state->aimAt(bookId);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 6, 0, 6);
    column->addWidget(new FolderCascadePopupEntry(QStringLiteral("folder"), FolderCascadePopupEntry::kIconColor,
                                                  L10nService::instance().tr(QStringLiteral("libMoveToFolder")),
                                                  moveSpec(), true, 48, content));
    QWidget* surface = SnackBarHost::surfaceFor(_host);
    if (!surface) {
        // The content has no parent yet, so nothing else would free it; deleting it takes its
        // layout and entries along.
        delete content;
        return;
    }
    // The pointer position arrives in the host's coordinates and is mapped to the surface, which
    // the overlay covers.
    new PopupMenuOverlay(surface, content, _host->mapTo(surface, at));
}

void LibraryActions::openSelectionMenu(QWidget* anchor) {
    auto& l10n = L10nService::instance();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("libSelMoreMenu"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    // Read once while the menu is built. The enabled states show the selection at opening, and the
    // actions check it again for themselves.
    const int n = _state->count();
    QPointer<LibraryActions> self(this);
    // Builds one menu line. The action receives the LibraryActions as an argument instead of
    // capturing it, so the single pointer test in the click handler covers all entries.
    const auto entry = [&](const QString& value, const QString& glyph, const QString& label, bool enabled, auto run) {
        auto* b = new QToolButton(content);
        b->setObjectName(QStringLiteral("libSelMore-") + value);
        b->setProperty("entryValue", value);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setFixedHeight(48);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setIcon(QIcon(IconPainter::pixmap(IconFamily::glyph, glyph,
                                             enabled ? palette::kLibraryInk : palette::kLibraryMuted, 20)));
        b->setText(label);
        b->setEnabled(enabled);
        // The menu is closed first, so that a dialog opened by the action appears with the menu
        // dismissed. The pointer is tested after the closing.
        connect(b, &QToolButton::clicked, b, [self, b, run] {
            ModalOverlay::finishFrom(b, QVariant());
            if (self) run(self.data());
        });
        column->addWidget(b);
    };
    // Icon and label offer to stop syncing when all selected items are marked as syncing, and to
    // sync otherwise, a mixed selection included.
    const bool allSyncing = allSelectedSyncing();
    entry(QStringLiteral("any_sync"), allSyncing ? QStringLiteral("sync_disabled") : QStringLiteral("sync"),
          l10n.tr(allSyncing ? QStringLiteral("itemUnsync") : QStringLiteral("itemSync")), true,
          [](LibraryActions* a) { (void)a->syncAnySelected(); });
    entry(QStringLiteral("any_xid"), QStringLiteral("person_add"), l10n.tr(QStringLiteral("itemXid")), true,
          [](LibraryActions* a) { (void)a->xidAnySelected(); });
    // Enabled for exactly one item, the condition under which renameSelected does anything.
    entry(QStringLiteral("rename"), QStringLiteral("edit"), l10n.tr(QStringLiteral("wqmRename")), n == 1,
          [](LibraryActions* a) { (void)a->renameSelected(); });
    column->addWidget(new FolderCascadePopupEntry(QStringLiteral("snippet_folder_rounded"), FolderCascadePopupEntry::kIconColor,
                                                  l10n.tr(QStringLiteral("bookMoveToFolder")), moveSpec(), n > 0, 48, content));
    entry(QStringLiteral("share"), QStringLiteral("upload_file"), l10n.tr(QStringLiteral("wqmShareBook")), n > 0,
          [](LibraryActions* a) { (void)a->shareSelected(); });
    // Packages are made from books, so a selection of files alone does not get this entry.
    if (!_state->books().isEmpty() || !_state->folders().isEmpty())
        entry(QStringLiteral("pkg_export"), QStringLiteral("download"), l10n.tr(QStringLiteral("pkgExportFolder")), true,
              [](LibraryActions* a) { (void)a->exportPkgSelected(); });
    // The same condition stands at the start of exportOpkgSelected; the two must change together.
    if (_state->books().size() == 1 && _state->folders().isEmpty() && _state->files().isEmpty())
        entry(QStringLiteral("opkg_export"), QStringLiteral("article"), l10n.tr(QStringLiteral("opkgExport")), true,
              [](LibraryActions* a) { (void)a->exportOpkgSelected(); });
    QWidget* surface = SnackBarHost::surfaceFor(_host);
    if (!surface) {
        delete content;
        return;
    }
    // The menu hangs from the button's lower right corner. Subtracting 240, the panel's least
    // width, lines up the right edges: a corner at x = 1000 puts a panel of that width at 760 to
    // 1000. The max keeps the start at 0 or more.
    const QPoint at = anchor->mapTo(surface, QPoint(anchor->width(), anchor->height()));
    new PopupMenuOverlay(surface, content, QPoint(std::max(0, at.x() - 240), at.y()));
}

QCoro::Task<> LibraryActions::pickBooks() {
    QPointer<LibraryActions> self(this);
    const std::optional<QList<Book>> picked =
        co_await showLibraryDocPicker(_host, L10nService::instance().tr(QStringLiteral("libPickBooks")));
    // Cancelling the picker leaves the selection untouched, whereas a confirmed choice is passed
    // to setBooks as a whole.
    if (!self || !picked) co_return;
    QSet<qint64> ids;
    for (const Book& b : *picked)
        ids.insert(b.id);
    _state->setBooks(ids);
}

// ---- share -------------------------------------------------------------------------------------

QCoro::Task<> LibraryActions::shareSelected() {
    QPointer<LibraryActions> self(this);
    const QList<qint64> books = _booksWithFolders();
    // Files that are no longer on disk are left out here, so the share is not given paths it
    // cannot read.
    QStringList files;
    for (const LibraryFileItem& f : selectedFiles())
        if (QFileInfo(f.path).isFile()) files.append(f.path);
    if (books.isEmpty() && files.isEmpty()) co_return;
    // Files alone are shared as they are, without a package. The subject is the file's name for
    // one file and the bare number for several, for example "3".
    if (books.isEmpty()) {
        ShareOptions options;
        options.context = _host;
        options.subject = files.size() == 1 ? lastPart(files.first()) : QString::number(files.size());
        try {
            const ShareResult result = co_await shareFilesSafe(files, options);
            if (self && result.status == ShareStatus::Unavailable)
                say(_host, shareUnavailableText(result.raw));
        } catch (const std::exception& e) {
            if (self) say(_host, shareFailText(e));
        }
        // Cleared after a failed share as well; in the book branch an exception keeps the
        // selection instead.
        if (self) _state->clear();
        co_return;
    }
    try {
        // A single book selected directly gets a package of its own. As soon as a folder is
        // selected a bundle is made, even around one book, because the bundle carries the folder
        // paths from folderDirsFor.
        QString package;
        if (books.size() == 1 && _state->folders().isEmpty()) {
            package = co_await bookPackageService().exportBook(books.first());
        } else {
            const QHash<qint64, QString> dirs =
                bookPackageService().folderDirsFor(QStringList(_state->folders().begin(), _state->folders().end()));
            package = co_await bookPackageService().exportBooksBundle(books, dirs, std::nullopt);
        }
        if (!self) co_return;
        ShareOptions options;
        options.context = _host;
        options.subject = lastPart(package);
        const ShareResult result = co_await shareFilesSafe(packageWithFiles(package, files), options);
        // The share dialog is a second wait, so the object must be tested again before the members
        // are used.
        if (!self) co_return;
        if (result.status == ShareStatus::Unavailable)
            say(_host, shareUnavailableText(result.raw));
        else
            say(_host, sharedText(books.size()));
        _state->clear();
    } catch (const std::exception& e) {
        if (self) say(_host, shareFailText(e));
    }
}

// ---- trash -------------------------------------------------------------------------------------

QCoro::Task<> LibraryActions::deleteSelected() {
    QPointer<LibraryActions> self(this);
    auto& l10n = L10nService::instance();
    const QString text = trashQuestion(_state->count());
    const LibrarySelectionPrompts::Confirm confirm = LibrarySelectionPrompts::confirm();
    const bool ok = co_await confirm(_host, l10n.tr(QStringLiteral("bbTrashTitle")), text, l10n.tr(QStringLiteral("bbTrashTitle")),
                                     true);
    if (!ok || !self) co_return;
    Repo& repo = Repo::instance();
    const QString here = _here();
    // The trash itself can be the folder shown. Deleting a file there removes it for good, and no
    // undo entry is made for it.
    const bool inTrash = here == Repo::trashId;
    TrashUndo undo;
    QString error;
    const QList<qint64> books = selectedBookIds();
    for (const qint64 id : books) {
        // The placements must be collected before the links are trashed, since afterwards the
        // original folders could no longer be read. A book in A and B is recorded as its id with
        // [A, B].
        QStringList placed;
        for (const LibraryBookLink& l : repo.bookLinks())
            if (l.bookId == id && l.nodeId != Repo::trashId) placed.append(l.nodeId);
        undo.books.append({id, placed});
    }
    for (const LibraryFileItem& file : selectedFiles()) {
        try {
            if (inTrash) {
                repo.removeFileItem(file.id);
            } else {
                repo.moveFileToNode(file.id, Repo::trashId);
                // Recorded after the move has succeeded, so the undo does not try to move a file
                // that never left.
                undo.files.append({file.id, here});
            }
        } catch (const std::exception& e) {
            error = SnackBarHost::messageFor(e);
        }
    }
    if (!_state->files().isEmpty()) rescanLibrary();
    for (const qint64 id : books) {
        try {
            repo.trashAllLinksForBook(id);
        } catch (const std::exception& e) {
            error = SnackBarHost::messageFor(e);
        }
    }
    // The ids are copied before the moves, as in moveSelectedTo.
    const QList<QString> folders(_state->folders().begin(), _state->folders().end());
    for (const QString& id : folders) {
        if (Repo::isProtectedFolder(id)) {
            // A protected folder is skipped and reported, unlike in a move, where it is passed
            // over silently.
            error = l10n.tr(QStringLiteral("treeDefaultFolderNoDelete"));
            continue;
        }
        try {
            const std::optional<LibraryNode> node = repo.nodeById(id);
            // The parent is read before the move, which changes it. A folder without a parent is
            // put back under the root.
            const QString parent = node && node->parentId ? *node->parentId : Repo::rootId;
            if (repo.moveFolder(id, Repo::trashId)) undo.folders.append({id, parent});
        } catch (const std::exception& e) {
            error = SnackBarHost::messageFor(e);
        }
    }
    // The selection is cleared even when some items failed. What was done lives on in the local
    // undo record, which the message receives.
    _state->clear();
    showTrashed(_host, error, undo);
}

QCoro::Task<> LibraryActions::restoreFromTrash(std::optional<QList<qint64>> books, std::optional<QList<QString>> folders,
                                            std::optional<QList<QString>> files) {
    TrashRestoreCounts counts;
    try {
        // The repository takes the files before the folders, while this method takes the folders
        // before the files. Both lists have the same type, so a swapped pair would compile.
        counts = Repo::instance().restoreFromTrash(books, files, folders);
    } catch (const std::exception& e) {
        SnackBarHost::showError(_host, e);
        co_return;
    }
    _state->clear();
    say(_host, restoredText(counts));
    // Nothing restored means nothing for the scan to pick up.
    if (counts.total() > 0) rescanLibrary();
}

QCoro::Task<> LibraryActions::emptyTrash() {
    QPointer<LibraryActions> self(this);
    auto& l10n = L10nService::instance();
    Repo& repo = Repo::instance();
    // Collects the trash and every folder below it, level by level. The set doubles as the visited
    // mark, so a folder is queued once and the walk ends even if the tree contained a loop.
    QSet<QString> nodes{Repo::trashId};
    QList<QString> walk{Repo::trashId};
    while (!walk.isEmpty()) {
        const QString at = walk.takeFirst();
        for (const LibraryNode& child : repo.childrenOf(at))
            if (!nodes.contains(child.id)) {
                nodes.insert(child.id);
                walk.append(child.id);
            }
    }
    // The links and files are gathered into lists of their own before the question, because the
    // loops below change the repository's lists while they run.
    QList<LibraryBookLink> links;
    for (const LibraryBookLink& l : repo.bookLinks())
        if (nodes.contains(l.nodeId)) links.append(l);
    QList<LibraryFileItem> files;
    for (const LibraryFileItem& f : repo.files())
        if (nodes.contains(f.nodeId)) files.append(f);
    // The trash folder is in the set too, hence the minus one. Two links, one file and three
    // subfolders give 2 + 1 + 4 - 1 = 6.
    const int count = int(links.size() + files.size() + nodes.size() - 1);
    if (count == 0) {
        say(_host, l10n.tr(QStringLiteral("wqmTrashEmpty")));
        co_return;
    }
    const LibrarySelectionPrompts::Confirm confirm = LibrarySelectionPrompts::confirm();
    const bool ok = co_await confirm(_host, l10n.tr(QStringLiteral("sidebarEmptyTrashTitle")),
                                     tn(QStringLiteral("sidebarEmptyTrashConfirm"), QStringLiteral("count"), count),
                                     l10n.tr(QStringLiteral("sidebarEmptyTrash")), true);
    // From here the work uses locals and the shared repositories, so it runs to its end even if
    // the browser closes; the object is tested just before the final message.
    if (!ok) co_return;
    int n = 0;
    for (const LibraryBookLink& link : links) {
        try {
            bool elsewhere = false;
            // The links are read again for every book because earlier passes have removed some. A
            // book that also has a placement outside the trash keeps its record and loses just
            // this link.
            for (const LibraryBookLink& l : repo.bookLinks())
                if (l.bookId == link.bookId && !nodes.contains(l.nodeId)) elsewhere = true;
            if (elsewhere) {
                repo.removeBookLink(link.id);
                continue;
            }
            const std::optional<Book> book = ScriptureRepository::instance().getBook(link.bookId);
            // The book's deletion removes its original when it lies inside the workspace; a path
            // that points at the user's own files elsewhere is left alone.
            const QString original = book ? book->pdfPath.value_or(QString()) : QString();
            // Whether the original was on disk is noted before the deletion, so that a file which
            // was already missing is not counted as removed.
            const bool had = !original.isEmpty() && QFileInfo(original).isFile();
            if (book) ScriptureRepository::instance().deleteBook(link.bookId);
            // n counts files that went away: originals that vanished with their book and, below,
            // library files. It can therefore be lower than the number in the question, which also
            // counts links and folders.
            if (had && !QFileInfo::exists(original)) ++n;
            repo.removeAllLinksForBook(link.bookId);
        } catch (const std::exception&) {
        }
    }
    for (const LibraryFileItem& f : files) {
        try {
            repo.removeFileItem(f.id);
            ++n;
        } catch (const std::exception&) {
        }
    }
    // Folders come last, after the books and files inside them have been dealt with. The list is a
    // copy, so deleting does not disturb the loop.
    const QList<LibraryNode> top = repo.childrenOf(Repo::trashId);
    for (const LibraryNode& folder : top) {
        try {
            repo.deleteFolder(folder.id);
        } catch (const std::exception&) {
        }
    }
    repo.reload();
    if (!self) co_return;
    say(_host, tn(QStringLiteral("sidebarEmptyTrashDone"), QStringLiteral("n"), n));
}

// ---- exports -----------------------------------------------------------------------------------

QCoro::Task<> LibraryActions::_saveOrShare(QString path, QString doneMessage) {
    // The path and the message are taken by value, so they live in this coroutine's frame until
    // the dialog is done. The task is kept in a named local for the length of the wait.
    QCoro::Task<> saving = wqmSaveOrShareFile(_host, path, doneMessage);
    co_await saving;
}

QCoro::Task<> LibraryActions::exportPkgSelected() {
    QPointer<LibraryActions> self(this);
    const QList<qint64> books = _booksWithFolders();
    if (books.isEmpty()) {
        say(_host, L10nService::instance().tr(QStringLiteral("pkgExportFolderEmpty")));
        co_return;
    }
    // Set just when one folder and no single book is selected; the bundle then carries the
    // folder's title. In other cases the exporter receives no name.
    std::optional<QString> bundleName;
    if (_state->folders().size() == 1 && _state->books().isEmpty())
        if (const std::optional<LibraryNode> node = Repo::instance().nodeById(*_state->folders().begin()))
            bundleName = LibraryLook::folderTitle(*node);
    const QStringList folders(_state->folders().begin(), _state->folders().end());
    try {
        QString path;
        // A folder holding a single book also gives one id here, but it still goes to the bundle
        // so that its name and folder path are kept.
        if (books.size() == 1 && !bundleName && folders.isEmpty()) {
            path = co_await bookPackageService().exportBook(books.first());
        } else {
            const QHash<qint64, QString> dirs = bookPackageService().folderDirsFor(folders);
            path = co_await bookPackageService().exportBooksBundle(books, dirs, bundleName);
        }
        if (!self) co_return;
        // The message has a place for a path, which is filled with an empty text; trimming removes
        // the space this can leave at the end.
        const QString done = tn2(QStringLiteral("pkgExportFolderDone"), QStringLiteral("n"), int(books.size()),
                                 QStringLiteral("path"), QString())
                                 .trimmed();
        QCoro::Task<> saving = _saveOrShare(path, done);
        co_await saving;
        // Saving waits for the user, so the object is tested again before the selection is
        // cleared. An exception skips the clearing and leaves the selection for another try.
        if (!self) co_return;
        _state->clear();
    } catch (const std::exception& e) {
        if (self) say(_host, pkgFailText(e));
    }
}

QCoro::Task<> LibraryActions::exportOpkgSelected() {
    // Checked again here because the menu entry is not the only possible caller, and the line that
    // takes the first book needs a non-empty set.
    if (_state->books().size() != 1 || !_state->folders().isEmpty() || !_state->files().isEmpty()) co_return;
    QPointer<LibraryActions> self(this);
    const qint64 bookId = *_state->books().begin();
    try {
        const QString path = co_await bookOpkgService().exportRoundTrip(bookId);
        if (!self) co_return;
        const QString done = tn(QStringLiteral("opkgExportDone"), QStringLiteral("path"), lastPart(path));
        QCoro::Task<> saving = _saveOrShare(path, done);
        co_await saving;
        if (!self) co_return;
        _state->clear();
    } catch (const std::exception& e) {
        if (self) say(_host, pkgFailText(e));
    }
}

QCoro::Task<> LibraryActions::exportOriginalSelected() {
    QList<Book> books;
    for (const qint64 id : selectedBookIds()) {
        const std::optional<Book> book = ScriptureRepository::instance().getBook(id);
        // Keeps books whose original can be located. The later steps dereference bookOriginalPath
        // without a test and rely on this filter.
        if (book && bookOriginalPath(*book)) books.append(*book);
    }
    if (books.isEmpty()) {
        say(_host, noOriginalText());
        co_return;
    }
    try {
        if (books.size() == 1) {
            const Book& book = books.first();
            // The file and folder prompts return directly, without suspending, so this coroutine
            // holds no pointer to itself for a test.
            const std::optional<QString> chosen = LibrarySelectionPrompts::saveFile()(
                _host, originalSaveTitle(), bookOriginalName(book));
            if (!chosen) co_return;
            copyOriginalTo(*bookOriginalPath(book), *chosen);
        } else {
            const std::optional<QString> folder = LibrarySelectionPrompts::chooseFolder()(_host);
            if (!folder) co_return;
            // The copy is made before the next name is chosen. Two books whose originals are both
            // "notes.pdf" therefore end up as "notes.pdf" and "notes (2).pdf".
            for (const Book& book : books) {
                const QString name = freeNameIn(*folder, bookOriginalName(book));
                copyOriginalTo(*bookOriginalPath(book), QDir(*folder).filePath(name));
            }
        }
    } catch (const std::exception& e) {
        SnackBarHost::showError(_host, e);
        // The selection stays after a failure. Files copied before it remain in the folder.
        co_return;
    }
    say(_host, originalsDoneText(books.size()));
    _state->clear();
}


namespace {


// Item kinds as the sync service and the share dialogs take them, together with an item id in text
// form.
const QString kBook = QStringLiteral("book");
const QString kFile = QStringLiteral("file");

void notify(const QWidget* from, const QString& message) {
    SnackBarHost::showMessage(from, message);
}

// Overload for messages with any number of parameters; the tn above takes a single name and value.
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
// Two folders with about 40 books and 3 single books read "Sync 2 folder(s) (about 40 books) and 3
// book(s) with my devices." Without single books that part is left out.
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
// Shortens several books to the first title: with three books, "X and 2 more". The number shown
// leaves out the book already named.
QString booksTitle(const QString& title, int count) {
    if (count <= 1) return title;
    if (koreanUi()) return title + QStringLiteral(" 외 ") + QString::number(count - 1) + QStringLiteral("권");
    return L10nService::instance().tF(QStringLiteral("{0} and {1} more"), {title, count - 1});
}

// Marks the actions busy for the life of a designation; actions gone meanwhile are left alone.
class DesignatingGuard {
  public:
    // The flag is a member of the owner, so it is passed by reference and must belong to the same
    // object as the pointer.
    DesignatingGuard(QPointer<LibraryActions> owner, bool& flag) : _owner(std::move(owner)), _flag(&flag) {
        *_flag = true;
    }
    ~DesignatingGuard() {
        // The flag's memory goes with the owner, so it may be written just while the owner exists.
        // The destructor runs on every way out of the coroutine, exceptions included.
        if (_owner) *_flag = false;
    }
    // A copy would clear the flag when it is destroyed, while the designation is still running.
    DesignatingGuard(const DesignatingGuard&) = delete;
    DesignatingGuard& operator=(const DesignatingGuard&) = delete;

  private:
    QPointer<LibraryActions> _owner;
    bool* _flag;
};

// The selected folders in the order they are shown, then any others in a stable order.
QStringList orderedFolders(const QSet<QString>& selected, const QList<LibraryNode>& shown) {
    QStringList out;
    for (const LibraryNode& n : shown)
        if (selected.contains(n.id)) out.append(n.id);
    // Selected folders that are not in view have no display order, and QSet iterates in an
    // unspecified one. Sorting by id makes the result repeatable: shown [c, a] with a, b, c and d
    // selected gives c, a, b, d.
    QStringList rest;
    for (const QString& id : selected)
        if (!out.contains(id)) rest.append(id);
    rest.sort();
    return out + rest;
}

} // namespace

// ---- what the badges mirror ----------------------------------------------------------------------

QString LibraryActions::partnerLabel(const QString& id, const QString& name) {
    // The id is left out when it would merely repeat the name. The name "Desk" with the id "42"
    // becomes "Desk (42)"; an empty name gives "42".
    if (name.isEmpty() || name == id) return id;
    return name + QStringLiteral(" (") + id + QLatin1Char(')');
}

int LibraryActions::countBooks(const QString& folderId) const {
    // At the top level the model has no folder, so the count is made afresh from the repository;
    // inside a folder the model's own subtree count is used.
    if (_model->folderId().isEmpty()) return LibraryCounts(Repo::instance()).subtree(folderId);
    return _model->subtreeCount(folderId);
}

// One item without a mark is enough for false; an empty selection gives true. Books and files are
// compared with the loose marks held in the state, so the answer is as recent as the last
// loadLoose.
bool LibraryActions::allSelectedSyncing() const {
    for (const QString& id : _state->folders())
        if (!_state->syncFolders().contains(id)) return false;
    for (const qint64 id : _state->books())
        if (!_state->looseBooks().contains(id)) return false;
    for (const QString& id : _state->files())
        if (!_state->looseFiles().contains(id)) return false;
    return true;
}

void LibraryActions::loadSyncMarks() {
    // Loaded separately and first, with its own error handling, so a failure on either side does
    // not keep the other marks from being refreshed.
    loadLoose();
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
        for (const SyncService::FolderPartner& p : it.value()) {
            // Two partners of a folder can produce the same label; it is listed once, in the order
            // of first appearance.
            const QString label = partnerLabel(p.pid, p.name);
            if (!list.contains(label)) list.append(label);
        }
    }
    // The signal goes out just when the state reports a change, which spares listeners a redraw
    // after a reload that brought nothing new.
    if (_state->setSyncFolders(synced.folders, people)) Q_EMIT syncMarksChanged();
}

void LibraryActions::loadLoose() {
    KqzBridge::LooseLocals loose;
    try {
        loose = syncService().looseLocals();
    } catch (const std::exception& e) {
        // The loose marks keep their last state after a failure, as the folder badges do.
        debugLog(QStringLiteral("[LIB] loose items: ") + QString::fromUtf8(e.what()));
        return;
    }
    _state->setLoose(loose.books, loose.files);
}

// ---- device sync ---------------------------------------------------------------------------------

QCoro::Task<> LibraryActions::syncAnySelected() {
    if (_state->count() == 0) co_return;
    // One folder, books alone and files alone have their own flows, which can also switch syncing
    // off. Several folders or a mixture go to _multiSync, which just adds.
    if (_state->folders().size() == 1 && _state->books().isEmpty() && _state->files().isEmpty()) {
        const QString id = *_state->folders().begin();
        // Answered here with a message because syncFolder returns silently for such a folder.
        if (KqzBridge::isNeverSync(id)) {
            notify(_host, koOrE("휴지통은 동기화하지 않습니다", "Trash is never synced"));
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

QCoro::Task<> LibraryActions::syncFolder(QString folderId) {
    // Also refuses to start while another designation is running.
    if (KqzBridge::isNeverSync(folderId) || _designating) co_return;
    QPointer<LibraryActions> self(this);
    try {
        // Runs before the question, so a failure to prepare is shown at once instead of after the
        // user has agreed.
        syncService().prepareFolderSync();
    } catch (const std::exception& e) {
        SnackBarHost::showError(_host, e);
        co_return;
    }
    const QString name = LibraryLook::folderTitle(folderId);
    const LibrarySelectionPrompts::Confirm confirm = LibrarySelectionPrompts::confirm();
    // The folder's present mark decides the direction: a syncing folder is offered the way out and
    // the method ends there.
    if (_state->syncFolders().contains(folderId)) {
        const bool ok = co_await confirm(_host, QString(), unsyncQuestion(name),
                                         L10nService::instance().tr(QStringLiteral("kqzUnsync")), false);
        if (!self || !ok) co_return;
        try {
            syncService().folderUndesignate(folderId);
        } catch (const std::exception& e) {
            SnackBarHost::showError(_host, e);
            co_return;
        }
        // The marks are reloaded from the service rather than edited here, so the badges show what
        // was really stored.
        loadSyncMarks();
        _state->clear();
        co_return;
    }
    const int n = countBooks(folderId);
    const bool ok =
        co_await confirm(_host, L10nService::instance().tr(QStringLiteral("kqzSync")), syncQuestion(name, n),
                         L10nService::instance().tr(QStringLiteral("kqzSync")), false);
    // The busy flag is tested a second time because another designation may have started while the
    // question was open.
    if (!self || !ok || _designating) co_return;
    // Set after the confirmation, so an open question does not count as busy. It lasts until the
    // coroutine ends.
    const DesignatingGuard busy(self, _designating);
    try {
        auto designation = syncService().folderDesignate(QStringList(folderId));
        const KqzBridge::DesignateCounts counts = co_await designation;
        if (!self) co_return;
        loadSyncMarks();
        _state->clear();
        notify(_host, syncedText(counts));
    } catch (const std::exception& e) {
        // The selection stays, so the user can try again.
        if (self) SnackBarHost::showError(_host, e);
    }
}

QCoro::Task<> LibraryActions::_itemSyncBooks() {
    QPointer<LibraryActions> self(this);
    const QList<qint64> ids = selectedBookIds();
    if (ids.isEmpty()) co_return;
    SyncService& sync = syncService();
    // Syncing is switched off when all the selected books are loose. In a mixture nothing is
    // switched off: with book 1 loose and book 2 not, book 2 is designated and book 1 stays as it
    // is.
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
            // A copy, because the loop suspends and the state's set may be reloaded meanwhile.
            const QSet<qint64> loose = _state->looseBooks();
            for (const qint64 id : ids) {
                // A book that is loose already or travels with its folder needs no designation of
                // its own.
                if (loose.contains(id) || sync.itemSyncState(kBook, QString::number(id)) == u"folder")
                    continue;
                auto designation = sync.itemDesignate(kBook, QString::number(id));
                const std::optional<QString> error = co_await designation;
                if (!self) co_return;
                // A returned text is the service's refusal. The loop stops at the first one; books
                // designated before it stay designated.
                if (error) {
                    notify(_host, *error);
                    failed = true;
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        SnackBarHost::showError(_host, e);
        failed = true;
    }
    if (!self) co_return;
    // Reloaded after a failure too, since some books may have changed before it.
    loadLoose();
    _state->clear();
    // A refusal stays on screen instead of being replaced by the success text.
    if (!failed)
        notify(_host, L10nService::instance().tr(allLoose ? QStringLiteral("itemUnsynced")
                                                      : QStringLiteral("itemSynced")));
}

QCoro::Task<> LibraryActions::_itemSyncSelFiles() {
    QPointer<LibraryActions> self(this);
    QStringList ids;
    for (const LibraryFileItem& f : selectedFiles())
        ids.append(f.id);
    if (ids.isEmpty()) co_return;
    SyncService& sync = syncService();
    bool allLoose = true;
    for (const QString& id : ids)
        if (!_state->looseFiles().contains(id)) allLoose = false;
    // Copied for the same reason as in _itemSyncBooks: the loop below suspends.
    const QSet<QString> loose = _state->looseFiles();
    int n = 0;
    for (const QString& id : ids) {
        // The try block sits inside the loop, so a file that fails is logged and the next one is
        // still handled; for books the first failure ends the loop.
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
        // Tested after every file, because the loop reads members of nothing else but the calls
        // after it use the state and the host.
        if (!self) co_return;
    }
    loadLoose();
    _state->clear();
    notify(_host, filesDoneText(allLoose, n));
}

QCoro::Task<> LibraryActions::_multiSync() {
    QPointer<LibraryActions> self(this);
    QStringList folders;
    // Folders that never sync or are syncing already are dropped, and the loops below do the same
    // for marked books and files. What remains is exactly what the question and the designation
    // cover.
    for (const QString& id : orderedFolders(_state->folders(), _model->folders()))
        if (!KqzBridge::isNeverSync(id) && !_state->syncFolders().contains(id)) folders.append(id);
    QList<qint64> books;
    for (const qint64 id : selectedBookIds())
        if (!_state->looseBooks().contains(id)) books.append(id);
    QStringList files;
    for (const LibraryFileItem& f : selectedFiles())
        if (!_state->looseFiles().contains(f.id)) files.append(f.id);
    if (folders.isEmpty() && books.isEmpty() && files.isEmpty()) {
        notify(_host, koOrE("고른 것이 모두 이미 동기화 중입니다", "All selected items are already syncing"));
        co_return;
    }
    // The sum adds folder by folder, so a selected folder and a selected subfolder of it both
    // count the subfolder's books. The question therefore says "about".
    int about = 0;
    for (const QString& id : folders)
        about += countBooks(id);
    const LibrarySelectionPrompts::Confirm confirm = LibrarySelectionPrompts::confirm();
    const bool ok = co_await confirm(_host, L10nService::instance().tr(QStringLiteral("kqzSync")),
                                     multiSyncQuestion(int(folders.size()), about, int(books.size())),
                                     L10nService::instance().tr(QStringLiteral("kqzSync")), false);
    if (!self || !ok || _designating) co_return;
    const DesignatingGuard busy(self, _designating);
    try {
        // Folders go first, because the state of the single items below depends on the result. The
        // list can be empty when just books and files remain.
        auto designation = syncService().folderDesignate(folders);
        const KqzBridge::DesignateCounts counts = co_await designation;
        const int folderCount = counts.folders;
        int bookCount = counts.books;
        SyncService& sync = syncService();
        // Items that now travel with a designated folder are not designated again.
        for (const qint64 id : books) {
            // Must be asked after the folders are designated: a book inside one of them now
            // reports "folder" and would otherwise get a second designation of its own.
            if (sync.itemSyncState(kBook, QString::number(id)) == u"folder") continue;
            auto designation = sync.itemDesignate(kBook, QString::number(id));
            const std::optional<QString> error = co_await designation;
            if (!error) ++bookCount;
        }
        for (const QString& id : files) {
            if (sync.itemSyncState(kFile, id) == u"folder") continue;
            auto designation = sync.itemDesignate(kFile, id);
            const std::optional<QString> error = co_await designation;
            if (!error) ++bookCount;
        }
        // The loops above work with locals and the service, so the object is tested here, before
        // the first use of its members.
        if (!self) co_return;
        loadSyncMarks();
        loadLoose();
        _state->clear();
        notify(_host, nowSyncingText(folderCount, bookCount));
    } catch (const std::exception& e) {
        if (self) SnackBarHost::showError(_host, e);
    }
}

// ---- cross-ID sharing ----------------------------------------------------------------------------

QCoro::Task<> LibraryActions::xidAnySelected() {
    if (_state->count() == 0) co_return;
    if (_state->folders().size() == 1 && _state->books().isEmpty() && _state->files().isEmpty()) {
        const QString id = *_state->folders().begin();
        // Refused here with a message; in a larger selection _multiXid leaves such folders out
        // without one.
        if (KqzBridge::isNeverXid(id)) {
            notify(_host, koOrE("수신함·휴지통은 다른 아이디로 보내지 않습니다",
                            "Inbox and Trash are not shared with another ID"));
            co_return;
        }
        co_await _xidShareSelected(id);
    } else if (_state->folders().isEmpty() && _state->files().isEmpty()) {
        // Takes one book or several; files have a dialog of their own for a single file, and any
        // other combination goes to _multiXid.
        co_await _itemXidBook();
    } else if (_state->folders().isEmpty() && _state->books().isEmpty() && _state->files().size() == 1) {
        const QList<LibraryFileItem> files = selectedFiles();
        if (files.isEmpty()) co_return;
        co_await _itemXidFile(files.first());
    } else {
        co_await _multiXid();
    }
}

QCoro::Task<> LibraryActions::_xidShareSelected(QString folderId) {
    QPointer<LibraryActions> self(this);
    const XidShareDialogs::FolderShare dialog = XidShareDialogs::folderShare();
    // A folder is passed by id with no item kind and an empty item list. _itemXidBook and
    // _itemXidFile use the same dialog the other way round, with an empty folder id, a kind and
    // item ids.
    const int n = co_await dialog(_host, folderId, LibraryLook::folderTitle(folderId), std::nullopt, QStringList());
    if (!self) co_return;
    // An offered folder is designated for sync too.
    loadSyncMarks();
    // Cleared whatever the dialog returned; the message needs a result above zero.
    _state->clear();
    if (n > 0) notify(_host, L10nService::instance().tr(QStringLiteral("xid_offerDone")));
}

QCoro::Task<> LibraryActions::_itemXidBook() {
    QPointer<LibraryActions> self(this);
    const QList<qint64> ids = selectedBookIds();
    if (ids.isEmpty()) co_return;
    const std::optional<Book> first = ScriptureRepository::instance().getBook(ids.first());
    if (!first) co_return;
    // The Korean title is preferred regardless of the UI language, and the English one is used
    // when the Korean is empty.
    const QString title =
        booksTitle(first->titleKo.isEmpty() ? first->titleEn : first->titleKo, int(ids.size()));
    // The dialog takes ids as text for books and files alike, so the numeric book ids are
    // converted.
    QStringList itemIds;
    for (const qint64 id : ids)
        itemIds.append(QString::number(id));
    const XidShareDialogs::FolderShare dialog = XidShareDialogs::folderShare();
    const int n = co_await dialog(_host, QString(), title, kBook, itemIds);
    if (!self) co_return;
    loadLoose();
    _state->clear();
    if (n > 0) notify(_host, L10nService::instance().tr(QStringLiteral("xid_offerDone")));
}

QCoro::Task<> LibraryActions::_itemXidFile(LibraryFileItem file) {
    QPointer<LibraryActions> self(this);
    const XidShareDialogs::FolderShare dialog = XidShareDialogs::folderShare();
    const QStringList ids(file.id);
    const int n = co_await dialog(_host, QString(), file.name, kFile, ids);
    if (!self) co_return;
    // Selection mode stays on: more files of the folder may follow.
    loadLoose();
    if (n > 0) notify(_host, L10nService::instance().tr(QStringLiteral("xid_offerDone")));
}

QCoro::Task<> LibraryActions::_multiXid() {
    QPointer<LibraryActions> self(this);
    QList<std::pair<QString, QString>> folders;
    // The folders keep their display order and carry their titles, so the dialog need not look
    // them up.
    for (const QString& id : orderedFolders(_state->folders(), _model->folders()))
        if (!KqzBridge::isNeverXid(id)) folders.append({id, LibraryLook::folderTitle(id)});
    const QList<qint64> books = selectedBookIds();
    const XidShareDialogs::MultiShare dialog = XidShareDialogs::multiShare();
    const int n = co_await dialog(_host, books, folders);
    if (!self) co_return;
    loadSyncMarks();
    loadLoose();
    _state->clear();
    if (n > 0) notify(_host, L10nService::instance().tr(QStringLiteral("xid_offerDone")));
}

// ---- people of a folder --------------------------------------------------------------------------

QCoro::Task<> LibraryActions::showXidPeople(LibraryNode node) {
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
    auto* folder = new QLabel(LibraryLook::folderTitle(node), content);
    QFont bold = folder->font();
    bold.setBold(true);
    folder->setFont(bold);
    column->addWidget(folder);
    const QColor ink = _host->palette().color(QPalette::WindowText);
    // A folder without an entry gives an empty list, and the panel then shows just the heading,
    // the folder's title and the button. The labels are those loadSyncMarks built.
    for (const QString& label : _state->folderPeople().value(node.id)) {
        auto* line = new QHBoxLayout;
        auto* icon = new QLabel(content);
        icon->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("people"), ink, 18));
        line->addWidget(icon);
        auto* name = new QLabel(label, content);
        name->setObjectName(QStringLiteral("libXidPerson"));
        // Lets the user select and copy a label, which contains the partner's id.
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(name, 1);
        column->addLayout(line);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(koOrE("닫기", "Close"), content);
    buttons->addWidget(close);
    column->addLayout(buttons);
    // The button ends the overlay through its content, which is also the connection's context, so
    // the handler cannot run after the content is gone.
    QObject::connect(close, &QPushButton::clicked, content,
                     [content] { ModalOverlay::finishFrom(content, QVariant()); });
    // Suspends until the panel is closed. No member is used afterwards, so this coroutine needs no
    // pointer to test.
    const QVariant closed = co_await ModalOverlay::open(_host, content);
    Q_UNUSED(closed);
}

} // namespace zelvora

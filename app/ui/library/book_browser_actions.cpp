// The library browser's selection: select all, and the actions of the selection header
// (rename, move, share, trash, restore, empty trash and the exports).

#include "ui/library/book_browser.h"

#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/library/bilingual_text.h"
#include "services/packages/book_opkg_service.h"
#include "services/packages/book_original_export.h"
#include "services/packages/book_package_service.h"
#include "services/settings/l10n_service.h"
#include "ui/shell/share_files.h"
#include "services/sync/sync_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/library/library_look.h"
#include "ui/library/library_selection_prompts.h"
#include "ui/sidebar/folder_cascade_menu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace zelvora {

namespace {

using Repo = LibraryTreeRepository;

// Bounds the two walks up the folder tree, in moveHidden and _booksWithFolders, so that parent ids
// forming a loop cannot keep them running forever.
constexpr int kMaxAncestorSteps = 200;

// Messages are built here, outside the coroutines (g++ 12 and initializer lists).
QString tn(const QString& key, const QString& name, const QVariant& value) {
    return L10nService::instance().t(key, {{name, value}});
}

QString tn2(const QString& key, const QString& name1, const QVariant& value1, const QString& name2,
            const QVariant& value2) {
    return L10nService::instance().t(key, {{name1, value1}, {name2, value2}});
}

// The English sentence itself is the lookup key here, and the value fills its {0}; tn and tn2
// instead take a symbolic key with named values.
QString tF1(const QString& english, const QVariant& value) { return L10nService::instance().tF(english, {value}); }

void say(const QWidget* from, const QString& message) { SnackBarHost::showMessage(from, message); }

// Starts the library sync scan without waiting for it.
void rescanLibrary() { (void)syncService().kqzRescan(); }

QString lastPart(const QString& path) {
    // The later of the two separators wins, so both path styles work: "C:\out\a.zip" is cut at
    // index 6 and gives "a.zip". Without a separator lastIndexOf gives -1 twice and the whole text
    // comes back.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

// A title for the UI language with the other language's as fallback, as stored.
QString uiTitle(const QString& ko, const QString& en) {
    // Blank means empty or only spaces. If both titles are blank, the result is blank too, so
    // callers cannot count on visible text.
    if (koreanUi()) return ko.trimmed().isEmpty() ? en : ko;
    return en.trimmed().isEmpty() ? ko : en;
}

// The two titles after a rename to `text` in the UI language: the other title is filled only when blank.
std::pair<QString, QString> renamedTitles(const QString& text, QString ko, QString en) {
    // With the UI in English, renaming a book titled "창세기" / "Gen" to "Genesis" changes only the
    // English title; had the Korean one been blank, both would become "Genesis".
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
    // Each book id comes with the folders it was placed in outside the trash, read before the
    // delete. One book can have several placements, hence the list.
    QList<std::pair<qint64, QStringList>> books;
    // File id, then the folder it was in.
    QList<std::pair<QString, QString>> files;
    // Folder id, then the parent it had before the move.
    QList<std::pair<QString, QString>> folders;
    bool empty() const { return books.isEmpty() && files.isEmpty() && folders.isEmpty(); }
};

void undoTrash(const TrashUndo& undo) {
    Repo& repo = Repo::instance();
    // Each item has its own try block here and in the loops below, so one that can no longer be
    // put back does not stop the others.
    for (const auto& [fileId, folderId] : undo.files) {
        try {
            repo.moveFileToNode(fileId, folderId);
        } catch (const std::exception&) {
        }
    }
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
                std::optional<QString> inTrash;
                // The links are read again for every folder because the previous round may have
                // used up the trash link. A book that was in A and B and has one link in the trash
                // gets that link moved to A; the round for B finds none and makes a new link.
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
    // The undo record is captured by value because the snack bar outlives the coroutine that
    // filled it. The action does not touch the browser, so it still works after the browser is
    // closed. It is offered next to an error as well, as part of the selection may have been
    // trashed.
    if (!undo.empty()) options.action = SnackBarAction{l10n.tr(QStringLiteral("commonUndo")), [undo] { undoTrash(undo); }};
    SnackBarHost::showMessage(from, error.isEmpty() ? l10n.tr(QStringLiteral("bookMovedToTrash")) : error, options);
}

// Texts of the coroutines below, built in plain functions (g++ 12 and literals in coroutine frames).
QString shareUnavailableText(const QString& raw) { return tF1(QStringLiteral("Share unavailable: {0}"), raw); }
QString shareFailText(const std::exception& e) { return tF1(QStringLiteral("Share: {0}"), QString::fromUtf8(e.what())); }
QString sharedText(qsizetype n) {
    return L10nService::instance().tr(QStringLiteral("wqmShareBook")) + QStringLiteral(" · ") + QString::number(n);
}
// The package leads the list and the plain files follow it, since they are shared next to the
// package and not inside it.
QStringList packageWithFiles(const QString& package, const QStringList& files) {
    QStringList out{package};
    out += files;
    return out;
}
QString restoredText(const TrashRestoreCounts& counts) {
    QString message = tn(QStringLiteral("trashRestoredN"), QStringLiteral("n"), counts.total());
    // The second part appears only when the count of fallback restores is above zero, so an
    // ordinary restore gives a single short sentence.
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
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(name))) return name;
    // Only the last dot splits the name: "notes.tar.gz" becomes "notes.tar (2).gz". A name without
    // a dot gets the number at its end.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    // Numbering starts at 2 because the plain name counts as the first. With "a.pdf" and "a
    // (2).pdf" present, k = 3 is the first free one and "a (3).pdf" is returned. The name is only
    // tested, not reserved, so the caller should write the file before asking for another.
    for (int k = 2;; ++k) {
        const QString candidate = stem + QStringLiteral(" (") + QString::number(k) + QLatin1Char(')') + ext;
        if (!QFileInfo::exists(dir.filePath(candidate))) return candidate;
    }
}

} // namespace

// ---- selection ---------------------------------------------------------------------------------

QList<LibraryFileItem> BookBrowser::selFiles() const {
    // Goes through the files of the folder shown, so a selected id that lies in another folder is
    // left out and the result follows the repository's order, not the order of selection.
    QList<LibraryFileItem> out;
    for (const LibraryFileItem& f : Repo::instance().filesOf(curId()))
        if (_state->files().contains(f.id)) out.append(f);
    return out;
}

// The lists become sets, so a repeated id counts once. All three kinds are replaced together; an
// empty list clears its kind.
void BookBrowser::setSelection(const QList<qint64>& books, const QStringList& folders, const QStringList& files) {
    _state->set(QSet<qint64>(books.begin(), books.end()), QSet<QString>(folders.begin(), folders.end()),
                QSet<QString>(files.begin(), files.end()));
}

bool BookBrowser::allSelected() const {
    // An empty folder never counts as fully selected; without this test the three loops would find
    // nothing missing and return true.
    if (_model->books().isEmpty() && _model->folders().isEmpty() && _model->files().isEmpty()) return false;
    // Only what the model shows is checked. Selected ids that are not in the view make no
    // difference to the answer.
    for (const Book& b : _model->books())
        if (!_state->books().contains(b.id)) return false;
    for (const LibraryNode& n : _model->folders())
        if (!_state->folders().contains(n.id)) return false;
    for (const LibraryFileItem& f : _model->files())
        if (!_state->files().contains(f.id)) return false;
    return true;
}

void BookBrowser::selectAll() {
    // Works as a toggle: a second call with everything already selected clears the selection.
    if (allSelected()) {
        exitSelection();
        return;
    }
    // Starts from the present selection instead of empty sets, so ids selected outside the current
    // view stay selected.
    QSet<qint64> books = _state->books();
    QSet<QString> folders = _state->folders();
    QSet<QString> files = _state->files();
    for (const Book& b : _model->books())
        books.insert(b.id);
    for (const LibraryNode& n : _model->folders())
        folders.insert(n.id);
    for (const LibraryFileItem& f : _model->files())
        files.insert(f.id);
    // One call with the finished sets, so the state never holds a half-built selection.
    _state->set(books, folders, files);
}

QString BookBrowser::folderTitle(const LibraryNode& node) { return LibraryLook::folderTitle(node); }

// Tells which folders may not be offered as a move target: plain ones, the fixed ones listed
// below, and any folder that is selected or lies under a selected one.
bool BookBrowser::moveHidden(const LibraryNode& node) const {
    const Repo& repo = Repo::instance();
    if (repo.isPlainFolder(node.id)) return true;
    if (node.id == Repo::trashId || node.id == Repo::defaultId || node.id == Repo::mediaId ||
        node.id == Repo::researchId || node.id == Repo::mindmapsId)
        return true;
    // The walk starts at the node itself and climbs through its parents, because a folder cannot
    // be moved into itself or its own descendants. With A selected, the folder A/B/C is hidden: C
    // and B do not match, then A does.
    std::optional<LibraryNode> at = node;
    for (int i = 0; at && i < kMaxAncestorSteps; ++i) {
        if (_state->folders().contains(at->id)) return true;
        // A node without a parent is the top of its chain; nothing selected was met, so the folder
        // stays visible.
        if (!at->parentId) break;
        at = repo.nodeById(*at->parentId);
    }
    return false;
}

// The selected books, then every book placed in or under a selected folder, each once.
QList<qint64> BookBrowser::_booksWithFolders() const {
    // The ids from selectedBookIds lead in their own order; the loop below adds any selected id
    // that list lacks.
    QList<qint64> out = selectedBookIds();
    for (const qint64 id : _state->books())
        if (!out.contains(id)) out.append(id);
    // Without a selected folder there is nothing to expand, which spares the walk over every link.
    if (_state->folders().isEmpty()) return out;
    const Repo& repo = Repo::instance();
    for (const LibraryBookLink& link : repo.bookLinks()) {
        // A book can have several links; once it is in the result, its other placements need no
        // climb.
        if (out.contains(link.bookId)) continue;
        // Begins with the folder that holds the link, so books directly in a selected folder match
        // at the first step. For a book in F/G with only F selected, G fails, its parent F
        // matches, and the book is added.
        std::optional<QString> at = link.nodeId;
        for (int i = 0; at && i < kMaxAncestorSteps; ++i) {
            if (_state->folders().contains(*at)) {
                out.append(link.bookId);
                break;
            }
            const std::optional<LibraryNode> node = repo.nodeById(*at);
            // A link to a node that is not found ends the climb, and the book is not added through
            // that link.
            at = node ? node->parentId : std::nullopt;
        }
    }
    return out;
}

// ---- rename ------------------------------------------------------------------------------------

QCoro::Task<> BookBrowser::renameSelected() {
    // With a single item selected, the tests for files and folders below leave the book set as the
    // one holding it, which is what makes reading its begin() valid.
    if (selCount() != 1) co_return;
    QPointer<BookBrowser> self(this);
    auto& l10n = L10nService::instance();
    const QString title = l10n.tr(QStringLiteral("wqmRename"));
    const LibrarySelectionPrompts::AskText ask = LibrarySelectionPrompts::askText();
    if (!_state->files().isEmpty()) {
        const QList<LibraryFileItem> files = selFiles();
        if (files.isEmpty()) co_return;
        // Copied before the prompt, so the name compared and the id renamed are those the user was
        // shown, even if the selection changes while the prompt is open.
        const LibraryFileItem file = files.first();
        const std::optional<QString> result = co_await ask(this, title, file.name, title);
        // The browser may be closed while the prompt is open. The guard has to be tested after the
        // wait and before any use of members.
        if (!self) co_return;
        // A cancelled prompt and a blank answer both end up as empty text and rename nothing. In
        // this file branch the selection ends even then; the folder and book branches keep it on a
        // cancel.
        const QString text = result ? result->trimmed() : QString();
        if (!text.isEmpty() && text != file.name) {
            try {
                Repo::instance().renameFileItem(file.id, text);
                rescanLibrary();
            } catch (const std::exception& e) {
                SnackBarHost::showError(this, e);
            }
        }
        exitSelection();
        co_return;
    }
    if (!_state->folders().isEmpty()) {
        const std::optional<LibraryNode> node = Repo::instance().nodeById(*_state->folders().begin());
        if (!node) co_return;
        // _renameFolder asks, writes and ends the selection itself, so nothing is left to do here
        // afterwards.
        co_await _renameFolder(*node);
        co_return;
    }
    // Read afresh: the titles written now must not undo a change the book list has not shown yet.
    const std::optional<Book> stored = ScriptureRepository::instance().getBook(*_state->books().begin());
    if (!stored) co_return;
    const Book book = *stored;
    const std::optional<QString> result =
        co_await ask(this, title, uiTitle(book.titleKo, book.titleEn), l10n.tr(QStringLiteral("commonConfirm")));
    if (!self || !result) co_return;
    const QString text = result->trimmed();
    if (text.isEmpty()) co_return;
    // The title in the other language comes from the stored book and is replaced only when blank.
    const auto [ko, en] = renamedTitles(text, book.titleKo, book.titleEn);
    try {
        // The update takes the whole record, so author, collection and year are passed back
        // unchanged. The English title goes before the Korean one; both are strings, so the
        // compiler would not notice a swap.
        ScriptureRepository::instance().updateBook(book.id, book.author, book.collection, en, ko, book.year);
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        // Leaves before exitSelection, so the book stays selected and the user can try again.
        co_return;
    }
    exitSelection();
}

// The node is taken by value so that the coroutine owns its copy while it waits for the prompt.
QCoro::Task<> BookBrowser::_renameFolder(LibraryNode node) {
    QPointer<BookBrowser> self(this);
    auto& l10n = L10nService::instance();
    // Tested before the prompt, so the user is not asked for a name that would then be refused.
    if (Repo::isProtectedFolder(node.id)) {
        say(this, l10n.tr(QStringLiteral("treeDefaultFolderNoDelete")));
        co_return;
    }
    const LibrarySelectionPrompts::AskText ask = LibrarySelectionPrompts::askText();
    const std::optional<QString> result =
        co_await ask(this, l10n.tr(QStringLiteral("wqmRename")), folderTitle(node), l10n.tr(QStringLiteral("commonConfirm")));
    if (!self || !result) co_return;
    const QString text = result->trimmed();
    if (text.isEmpty()) co_return;
    const auto [ko, en] = renamedTitles(text, node.titleKo, node.titleEn);
    try {
        Repo::instance().updateFolder(node.id, node.color, en, ko);
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        co_return;
    }
    exitSelection();
}

// ---- move --------------------------------------------------------------------------------------

void BookBrowser::moveSelectedTo(const QString& targetId) {
    Repo& repo = Repo::instance();
    const QString here = curId();
    int n = 0;
    QString error;
    // A copy of the ids, so the loop does not depend on the state's own set while the tree is
    // being changed.
    const QList<QString> folders(_state->folders().begin(), _state->folders().end());
    for (const QString& id : folders) {
        // Protected folders are skipped without a message and are missing from the reported count.
        if (Repo::isProtectedFolder(id)) continue;
        try {
            // Only a move the repository reports as done is counted; a false result is neither
            // counted nor shown as an error.
            if (repo.moveFolder(id, targetId)) ++n;
        } catch (const std::exception& e) {
            error = SnackBarHost::messageFor(e);
        }
    }
    for (const qint64 bookId : selectedBookIds()) {
        // The placement in the folder shown; a book picked from elsewhere moves its first placement.
        std::optional<QString> linkId;
        for (const LibraryBookLink& l : repo.bookLinks()) {
            if (l.bookId != bookId) continue;
            // A link in the folder shown wins and ends the search, even if a fallback was noted
            // earlier in the loop.
            if (l.nodeId == here) {
                linkId = l.id;
                break;
            }
            // The fallback applies only at the top level, where the path is empty. There a book
            // linked in A and then B has its A link moved and keeps B. Inside a folder, a book
            // without a link there is skipped.
            if (!linkId && stack().isEmpty()) linkId = l.id;
        }
        if (!linkId) continue;
        try {
            repo.moveBookLink(*linkId, targetId);
            ++n;
        } catch (const std::exception& e) {
            error = SnackBarHost::messageFor(e);
        }
    }
    for (const LibraryFileItem& file : selFiles()) {
        try {
            repo.moveFileToNode(file.id, targetId);
            ++n;
        } catch (const std::exception& e) {
            error = SnackBarHost::messageFor(e);
        }
    }
    // Runs when any file was selected, even if some moves failed, since others may have changed
    // the files on disk.
    if (!_state->files().isEmpty()) rescanLibrary();
    // An error takes the place of the success text, but nothing is rolled back: items moved before
    // or after the failure stay in the target. With several failures only the last is shown.
    if (!error.isEmpty()) {
        say(this, error);
    } else {
        const std::optional<LibraryNode> target = repo.nodeById(targetId);
        // An unknown target leaves the title empty, which selects the message without a folder
        // name below.
        const QString title = target ? folderCascadeTitle(*target) : QString();
        const QString count = QString::number(n);
        if (title.isEmpty())
            say(this, L10nService::instance().tr(QStringLiteral("batchMoveButton")) + QLatin1Char(' ') + count);
        else if (koreanUi())
            say(this, QStringLiteral("「") + title + QStringLiteral("」(으)로 옮겼습니다 · ") + count);
        else
            say(this, tF1(QStringLiteral("Moved to “{0}”"), title) + QStringLiteral(" · ") + count);
    }
    exitSelection();
}

// ---- share -------------------------------------------------------------------------------------

QCoro::Task<> BookBrowser::shareSelected() {
    QPointer<BookBrowser> self(this);
    // Read before the first wait, together with the files, so the set of shared items is fixed
    // when the action starts.
    const QList<qint64> books = _booksWithFolders();
    QStringList files;
    for (const LibraryFileItem& f : selFiles())
        if (QFileInfo(f.path).isFile()) files.append(f.path);
    if (books.isEmpty() && files.isEmpty()) co_return;
    // Files alone are shared as they are; a package is built only when there is at least one book.
    if (books.isEmpty()) {
        ShareOptions options;
        options.context = this;
        // The subject is the file's name for one file, or just the number for several.
        options.subject = files.size() == 1 ? lastPart(files.first()) : QString::number(files.size());
        try {
            const ShareResult result = co_await shareFilesSafe(files, options);
            if (self && result.status == ShareStatus::Unavailable)
                say(this, shareUnavailableText(result.raw));
        } catch (const std::exception& e) {
            if (self) say(this, shareFailText(e));
        }
        if (self) exitSelection();
        co_return;
    }
    try {
        QString package;
        // The single-book package is used only without selected folders. A selected folder that
        // holds one book still takes the bundle path, so that its folder layout goes along.
        if (books.size() == 1 && _state->folders().isEmpty()) {
            package = co_await bookPackageService().exportBook(books.first());
        } else {
            const QHash<qint64, QString> dirs =
                bookPackageService().folderDirsFor(QStringList(_state->folders().begin(), _state->folders().end()));
            package = co_await bookPackageService().exportBooksBundle(books, dirs, std::nullopt);
        }
        // Building the package can take a while, and the browser is handed on as context right
        // after, so it must still exist here.
        if (!self) co_return;
        ShareOptions options;
        options.context = this;
        options.subject = lastPart(package);
        const ShareResult result = co_await shareFilesSafe(packageWithFiles(package, files), options);
        if (!self) co_return;
        if (result.status == ShareStatus::Unavailable)
            say(this, shareUnavailableText(result.raw));
        else
            say(this, sharedText(books.size()));
        // Inside the try block on purpose: when the export or the share throws, this is passed
        // over and the selection is kept.
        exitSelection();
    } catch (const std::exception& e) {
        if (self) say(this, shareFailText(e));
    }
}

// ---- trash -------------------------------------------------------------------------------------

QCoro::Task<> BookBrowser::deleteSelected() {
    QPointer<BookBrowser> self(this);
    auto& l10n = L10nService::instance();
    const QString text = trashQuestion(selCount());
    const LibrarySelectionPrompts::Confirm confirm = LibrarySelectionPrompts::confirm();
    const bool ok = co_await confirm(this, l10n.tr(QStringLiteral("bbTrashTitle")), text, l10n.tr(QStringLiteral("bbTrashTitle")),
                                     true);
    if (!ok || !self) co_return;
    Repo& repo = Repo::instance();
    // Read after the confirmation, so it names the folder shown when the delete really starts.
    const QString here = curId();
    const bool inTrash = here == Repo::trashId;
    TrashUndo undo;
    QString error;
    const QList<qint64> books = selectedBookIds();
    // The placements must be recorded before trashAllLinksForBook runs, because afterwards the
    // links no longer tell which folders they came from. Links already in the trash are left out,
    // so an undo does not put the book back there.
    for (const qint64 id : books) {
        QStringList placed;
        for (const LibraryBookLink& l : repo.bookLinks())
            if (l.bookId == id && l.nodeId != Repo::trashId) placed.append(l.nodeId);
        undo.books.append({id, placed});
    }
    for (const LibraryFileItem& file : selFiles()) {
        try {
            // In the trash, deleting a file removes the item and leaves nothing to undo; elsewhere
            // it is only moved to the trash.
            if (inTrash) {
                repo.removeFileItem(file.id);
            } else {
                repo.moveFileToNode(file.id, Repo::trashId);
                // Added after the move succeeded, so a file whose move threw is not part of the
                // undo.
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
    const QList<QString> folders(_state->folders().begin(), _state->folders().end());
    for (const QString& id : folders) {
        if (Repo::isProtectedFolder(id)) {
            error = l10n.tr(QStringLiteral("treeDefaultFolderNoDelete"));
            // Goes on with the other folders; the refusal is shown at the end unless a later
            // failure replaces it.
            continue;
        }
        try {
            const std::optional<LibraryNode> node = repo.nodeById(id);
            // The parent is looked up before the move, since the move changes it. A folder without
            // a recorded parent would be returned to the root.
            const QString parent = node && node->parentId ? *node->parentId : Repo::rootId;
            if (repo.moveFolder(id, Repo::trashId)) undo.folders.append({id, parent});
        } catch (const std::exception& e) {
            error = SnackBarHost::messageFor(e);
        }
    }
    // Must come after the loops, which still read the selected files and folders from the state.
    exitSelection();
    showTrashed(this, error, undo);
}

QCoro::Task<> BookBrowser::restoreFromTrash(std::optional<QList<qint64>> books, std::optional<QList<QString>> folders,
                                            std::optional<QList<QString>> files) {
    TrashRestoreCounts counts;
    try {
        // Files go before folders in this call, the reverse of this method's own parameters. Both
        // have the same type, so a mix-up would still compile.
        counts = Repo::instance().restoreFromTrash(books, files, folders);
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        co_return;
    }
    exitSelection();
    say(this, restoredText(counts));
    // When nothing came back there is no change to scan for.
    if (counts.total() > 0) rescanLibrary();
}

QCoro::Task<> BookBrowser::emptyTrash() {
    QPointer<BookBrowser> self(this);
    auto& l10n = L10nService::instance();
    Repo& repo = Repo::instance();
    // Collects the trash and all folders below it, level by level. The membership test lets each
    // folder into the queue once, so the walk ends even if the tree contained a loop.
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
    // Links and files are gathered before anything is deleted, so the loops below work on fixed
    // lists while the repository changes.
    QList<LibraryBookLink> links;
    for (const LibraryBookLink& l : repo.bookLinks())
        if (nodes.contains(l.nodeId)) links.append(l);
    QList<LibraryFileItem> files;
    for (const LibraryFileItem& f : repo.files())
        if (nodes.contains(f.nodeId)) files.append(f);
    // The trash itself is in the set but is not an item, hence the minus one. Two links, one file
    // and three folders give 2 + 1 + 4 - 1 = 6. A book linked twice inside the trash counts twice
    // here.
    const int count = int(links.size() + files.size() + nodes.size() - 1);
    if (count == 0) {
        say(this, l10n.tr(QStringLiteral("wqmTrashEmpty")));
        co_return;
    }
    const LibrarySelectionPrompts::Confirm confirm = LibrarySelectionPrompts::confirm();
    const bool ok = co_await confirm(this, l10n.tr(QStringLiteral("sidebarEmptyTrashTitle")),
                                     tn(QStringLiteral("sidebarEmptyTrashConfirm"), QStringLiteral("count"), count),
                                     l10n.tr(QStringLiteral("sidebarEmptyTrash")), true);
    // No guard is needed yet: the deletions below use only the repositories and local values, so
    // they run to the end even if the browser was closed meanwhile.
    if (!ok) co_return;
    int n = 0;
    for (const LibraryBookLink& link : links) {
        try {
            // A book that also has a place outside the trash must survive: only its trash link is
            // removed. The links are read afresh for each round, because earlier rounds may have
            // removed some.
            bool elsewhere = false;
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
            // Noted before the deletion, so the test after it can tell a file that has just gone
            // from one that was never there. A book without a stored path gives an empty string
            // and is not counted.
            const bool had = !original.isEmpty() && QFileInfo(original).isFile();
            if (book) ScriptureRepository::instance().deleteBook(link.bookId);
            // The final number counts files that are gone, not books or folders: three books of
            // which one lost its original, plus two removed files, report 3.
            if (had && !QFileInfo::exists(original)) ++n;
            // Also runs when the book record no longer exists, so a leftover link does not stay in
            // the trash. For a book linked twice there, the second round comes here with no record
            // and adds nothing to the count.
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
    // Only the folders directly in the trash are passed to deleteFolder. This comes last, after
    // the links and files inside them have been dealt with.
    const QList<LibraryNode> top = repo.childrenOf(Repo::trashId);
    for (const LibraryNode& folder : top) {
        try {
            repo.deleteFolder(folder.id);
        } catch (const std::exception&) {
        }
    }
    repo.reload();
    // From here on the code touches the widget again, so the guard is tested now.
    if (!self) co_return;
    QList<LibraryNode>& path = stack();
    // Drops deleted folders from the path the browser is showing. Going backwards keeps the
    // remaining indexes valid after removeAt. The trash itself stays, so a path of trash, X, Y
    // becomes just trash.
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (path[i].id != Repo::trashId && nodes.contains(path[i].id)) path.removeAt(i);
    _rebuild();
    say(this, tn(QStringLiteral("sidebarEmptyTrashDone"), QStringLiteral("n"), n));
}

// ---- exports -----------------------------------------------------------------------------------

void BookBrowser::_saveOrShare(const QString& path, const QString& doneMessage) {
    const QString name = lastPart(path);
    // The file's name serves both as the prompt's title and as the suggested name.
    const std::optional<QString> chosen = LibrarySelectionPrompts::saveFile()(this, name, name);
    // Cancelling returns without a message. Callers get no result, so they end the selection after
    // a cancel or a failed copy too.
    if (!chosen) return;
    try {
        copyOriginalTo(path, *chosen);
    } catch (const std::exception& e) {
        SnackBarHost::showError(this, e);
        return;
    }
    say(this, doneMessage.isEmpty() ? *chosen : doneMessage);
}

QCoro::Task<> BookBrowser::exportPkgSelected() {
    QPointer<BookBrowser> self(this);
    const QList<qint64> books = _booksWithFolders();
    if (books.isEmpty()) {
        say(this, L10nService::instance().tr(QStringLiteral("pkgExportFolderEmpty")));
        co_return;
    }
    std::optional<QString> bundleName;
    // The bundle takes a folder's title only when that one folder is the whole choice of books and
    // folders. With two folders, or a folder plus a book, the name stays unset.
    if (_state->folders().size() == 1 && _state->books().isEmpty())
        if (const std::optional<LibraryNode> node = Repo::instance().nodeById(*_state->folders().begin()))
            bundleName = folderTitle(*node);
    const QStringList folders(_state->folders().begin(), _state->folders().end());
    try {
        QString path;
        if (books.size() == 1 && !bundleName && folders.isEmpty()) {
            path = co_await bookPackageService().exportBook(books.first());
        } else {
            const QHash<qint64, QString> dirs = bookPackageService().folderDirsFor(folders);
            path = co_await bookPackageService().exportBooksBundle(books, dirs, bundleName);
        }
        if (!self) co_return;
        // The path value is left empty on purpose of this call, and trimmed removes the space that
        // may remain at the end of the text.
        _saveOrShare(path, tn2(QStringLiteral("pkgExportFolderDone"), QStringLiteral("n"), int(books.size()),
                               QStringLiteral("path"), QString())
                               .trimmed());
        exitSelection();
    } catch (const std::exception& e) {
        if (self) say(this, pkgFailText(e));
    }
}

QCoro::Task<> BookBrowser::exportOpkgSelected() {
    // Does nothing, without a message, unless exactly one book and nothing else is selected; this
    // also makes the begin() below valid.
    if (_state->books().size() != 1 || !_state->folders().isEmpty() || !_state->files().isEmpty()) co_return;
    QPointer<BookBrowser> self(this);
    // Copied out before the wait, as the selection may change while the export runs.
    const qint64 bookId = *_state->books().begin();
    try {
        const QString path = co_await bookOpkgService().exportRoundTrip(bookId);
        if (!self) co_return;
        _saveOrShare(path, tn(QStringLiteral("opkgExportDone"), QStringLiteral("path"), lastPart(path)));
        exitSelection();
    } catch (const std::exception& e) {
        if (self) say(this, pkgFailText(e));
    }
}

QCoro::Task<> BookBrowser::exportOriginalSelected() {
    QList<Book> books;
    for (const qint64 id : selectedBookIds()) {
        const std::optional<Book> book = ScriptureRepository::instance().getBook(id);
        // Books without a kept original are dropped here, so every later dereference of
        // bookOriginalPath rests on this test, and the closing message counts only what was
        // exported.
        if (book && bookOriginalPath(*book)) books.append(*book);
    }
    if (books.isEmpty()) {
        say(this, noOriginalText());
        co_return;
    }
    try {
        // Decided by what is left after the filter: five selected books with one original between
        // them still ask for a single file name.
        if (books.size() == 1) {
            const Book& book = books.first();
            const std::optional<QString> chosen = LibrarySelectionPrompts::saveFile()(
                this, originalSaveTitle(), bookOriginalName(book));
            if (!chosen) co_return;
            copyOriginalTo(*bookOriginalPath(book), *chosen);
        } else {
            const std::optional<QString> folder = LibrarySelectionPrompts::chooseFolder()(this);
            if (!folder) co_return;
            for (const Book& book : books) {
                // The free name is worked out right before each copy, so it sees the files written
                // in earlier rounds: two books both named "a.pdf" are saved as "a.pdf" and "a
                // (2).pdf".
                const QString name = freeNameIn(*folder, bookOriginalName(book));
                copyOriginalTo(*bookOriginalPath(book), QDir(*folder).filePath(name));
            }
        }
    } catch (const std::exception& e) {
        // The first failure ends the export. Files already copied stay in the folder, and the
        // selection is kept.
        SnackBarHost::showError(this, e);
        co_return;
    }
    say(this, originalsDoneText(books.size()));
    exitSelection();
}

} // namespace zelvora

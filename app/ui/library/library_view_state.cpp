/*
 * Holds what the library views share: the selection, the sync marks and the hovered folder.
 * Changes are stored first and signalled afterwards, so a slot reading the state sees the new
 * values. The sync and hover setters stay silent when nothing changed, while the selection methods
 * signal on each call, except aimAt().
 */
#include "ui/library/library_view_state.h"

namespace zelvora {

namespace {
// remove() returns false if the value was absent, and only then is it inserted.
template <class T> void flip(QSet<T>& set, const T& value) {
    if (!set.remove(value)) set.insert(value);
}
} // namespace

// Leaves _selecting alone, as do the other toggles, so unticking the last item doesn't end
// selection mode.
void LibraryViewState::toggleBook(qint64 id) {
    flip(_books, id);
    Q_EMIT selectionChanged();
}

void LibraryViewState::toggleFolder(const QString& id) {
    flip(_folders, id);
    Q_EMIT selectionChanged();
}

void LibraryViewState::toggleFile(const QString& id) {
    flip(_files, id);
    Q_EMIT selectionChanged();
}

void LibraryViewState::startWithBook(qint64 id) {
    _selecting = true;
    _books.insert(id);
    Q_EMIT selectionChanged();
}

void LibraryViewState::startWithFolder(const QString& id) {
    _selecting = true;
    _folders.insert(id);
    Q_EMIT selectionChanged();
}

void LibraryViewState::startWithFile(const QString& id) {
    _selecting = true;
    _files.insert(id);
    Q_EMIT selectionChanged();
}

void LibraryViewState::set(const QSet<qint64>& books, const QSet<QString>& folders, const QSet<QString>& files) {
    _books = books;
    _folders = folders;
    _files = files;
    // Three empty sets end selection mode.
    _selecting = count() > 0;
    Q_EMIT selectionChanged();
}

// Selected folders and files stay.
void LibraryViewState::setBooks(const QSet<qint64>& books) {
    _books = books;
    _selecting = count() > 0;
    Q_EMIT selectionChanged();
}

void LibraryViewState::clear() {
    _selecting = false;
    _books.clear();
    _folders.clear();
    _files.clear();
    Q_EMIT selectionChanged();
}

// Replaces the selection without a signal and without touching _selecting.
void LibraryViewState::aimAt(qint64 bookId) {
    _books = {bookId};
    _folders.clear();
    _files.clear();
}

bool LibraryViewState::setSyncFolders(const QSet<QString>& folders, const QHash<QString, QStringList>& people) {
    if (folders == _syncFolders && people == _people) return false;
    _syncFolders = folders;
    _people = people;
    Q_EMIT syncChanged();
    return true;
}

bool LibraryViewState::setLoose(const QSet<qint64>& books, const QSet<QString>& files) {
    if (books == _looseBooks && files == _looseFiles) return false;
    // Items in just one of the two sets: going from {1, 2} to {2, 3} gives 3 and 1. Must run
    // before the old sets are overwritten.
    const QSet<qint64> bookFlips = (books - _looseBooks) + (_looseBooks - books);
    const QSet<QString> fileFlips = (files - _looseFiles) + (_looseFiles - files);
    _looseBooks = books;
    _looseFiles = files;
    Q_EMIT syncChanged();
    Q_EMIT looseChanged(QList<qint64>(bookFlips.begin(), bookFlips.end()), QStringList(fileFlips.begin(), fileFlips.end()));
    return true;
}

void LibraryViewState::setHover(const std::optional<QString>& folderId) {
    if (_hover == folderId) return;
    // The signal reports no folder as an empty string.
    const QString before = _hover.value_or(QString());
    _hover = folderId;
    Q_EMIT hoverChanged(before, _hover.value_or(QString()));
}

} // namespace zelvora

#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// What the library views show beside the items themselves: the selection (selection mode is on
// from a long press until it ends, and while anything is selected), the sync marks as last
// loaded, and the folder under files dragged in from the desktop. The views observe it; a change
// names what it touched so only those rows repaint.
class LibraryViewState : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // --- selection ---
    bool selecting() const { return _selecting; }
    const QSet<qint64>& books() const { return _books; }
    const QSet<QString>& folders() const { return _folders; }
    const QSet<QString>& files() const { return _files; }
    int count() const { return int(_books.size() + _folders.size() + _files.size()); }
    // Selection mode on with this one item, or the item in or out while it is on.
    void toggleBook(qint64 id);
    void toggleFolder(const QString& id);
    void toggleFile(const QString& id);
    // Turns selection mode on with the item selected.
    void startWithBook(qint64 id);
    void startWithFolder(const QString& id);
    void startWithFile(const QString& id);
    // The whole selection at once; selection mode is on while anything is selected.
    void set(const QSet<qint64>& books, const QSet<QString>& folders, const QSet<QString>& files);
    void setBooks(const QSet<qint64>& books);
    void clear();
    // The book a right-click menu acts on outside selection mode: selection mode stays as it is
    // and nothing repaints.
    void aimAt(qint64 bookId);

    // --- sync marks ---
    const QSet<QString>& syncFolders() const { return _syncFolders; }
    const QHash<QString, QStringList>& folderPeople() const { return _people; }
    const QSet<qint64>& looseBooks() const { return _looseBooks; }
    const QSet<QString>& looseFiles() const { return _looseFiles; }
    // Each returns whether anything changed.
    bool setSyncFolders(const QSet<QString>& folders, const QHash<QString, QStringList>& people);
    bool setLoose(const QSet<qint64>& books, const QSet<QString>& files);

    // --- desktop drag ---
    const std::optional<QString>& hover() const { return _hover; }
    void setHover(const std::optional<QString>& folderId);

  Q_SIGNALS:
    // Selection mode went on or off, or the selection changed.
    void selectionChanged();
    void syncChanged();
    // Books and files whose own sync mark went on or off.
    void looseChanged(const QList<qint64>& books, const QStringList& files);
    // The folder under a desktop drag changed from `before` to `now` (empty: none).
    void hoverChanged(const QString& before, const QString& now);

  private:
    bool _selecting = false;
    QSet<qint64> _books;
    QSet<QString> _folders;
    QSet<QString> _files;
    QSet<QString> _syncFolders;
    QHash<QString, QStringList> _people;
    QSet<qint64> _looseBooks;
    QSet<QString> _looseFiles;
    std::optional<QString> _hover;
};

} // namespace zelvora

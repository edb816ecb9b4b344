#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <stdexcept>

namespace zelvora {

// One entry of a listed folder as the listing found it.
struct DocsEntry {
    QString path;
    QString name;
    bool isDir = false;
    // A regular file (after following a link); pipes and devices are listed but never read.
    bool regular = false;
    qint64 size = 0;
    qint64 modifiedMs = 0;
    // Entries directly inside a folder; 0 when it cannot be listed.
    int count = 0;
};

struct DocsListing {
    bool ok = false;
    QList<DocsEntry> folders;
    QList<DocsEntry> files;
};

// What a copy-in did: files copied, and the folders refused because the target lies inside them.
struct DocsCopyResult {
    int copied = 0;
    QStringList refused;
};

// A copy that went wrong inside a folder; the folder's copy is abandoned.
class DocsCopyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The file-system side of the documents folders. Every function here blocks on the disk and is
// safe from any thread; the screen calls the slow ones from the worker pool.
class DocsFolderOps {
  public:
    // Last component of a path (a trailing separator does not count).
    static QString name(const QString& path);
    static QString stem(const QString& name);
    static QString ext(const QString& name);
    // Trimmed, with \ / : * ? " < > | made "_".
    static QString cleanName(const QString& typed);
    static bool isImage(const QString& path);

    // Whether anything, a dangling link included, holds the path.
    static bool taken(const QString& path);
    // The first free path for `name` in `folder`: the name, then stem_1 to stem_199, then
    // stem_<ms since 1970>.
    static QString uniquePath(const QString& folder, const QString& name);

    // Makes a folder under the free form of `name` in `folder`; the new path, or none with the
    // system's error text in `error`.
    static std::optional<QString> makeFolder(const QString& folder, const QString& name, QString* error = nullptr);

    // One level of `folder`, following links: folders by lower-case name, files newest first.
    // Dangling links are left out.
    static DocsListing list(const QString& folder);
    static int countIn(const QString& folder);

    // True when `folder` is `source` or lies inside it (links resolved).
    static bool holds(const QString& source, const QString& folder);
    // Copies regular files and folder trees into `target`; sources are left in place.
    static DocsCopyResult copyIn(const QStringList& sources, const QString& target);
    // The number of regular files copied into the new folder `target`; links, hidden names and
    // other kinds are skipped. Throws DocsCopyError on the first failure, keeping what was copied.
    static int copyDir(const QString& source, const QString& target);
    // Removes what copies killed part-way left in `folder`; a copy running now keeps its own.
    static int sweepAbandonedCopies(const QString& folder);

    // Removes a file, a link (never what it points to) or a folder's tree without following any
    // link inside it. False when anything stayed.
    static bool removeTree(const QString& path);
    // Moves `path` into `folder` under a free name, never over an entry that appeared meanwhile.
    // The new path, or the system's error text in `error`.
    static std::optional<QString> moveInto(const QString& path, const QString& folder, QString* error);
    // Gives `path` the free name `wanted` in `folder`, as moveInto.
    static std::optional<QString> renameTo(const QString& path, const QString& folder, const QString& wanted,
                                           QString* error);
    // The root, then each folder's sub-folders by full path, depth first; links to folders are
    // not followed, so a loop ends.
    static QStringList allFolders(const QString& root);
};

// The tint and icon of a file type.
struct DocsTypeIcon {
    QString glyph;
    QColor tint;
};
DocsTypeIcon docsTypeIcon(const QString& path);

// A file card's second line: its size and its local modification time, "12 KB · 2026-01-02 09:05".
// A file under a kilobyte counts its bytes, so a small file never reads as empty.
QString docsFileLine(const DocsEntry& e);

// The seven cover colour pairs and the stable pick of one for a name.
struct DocsCoverColours {
    QColor light;
    QColor dark;
};
int docsCoverPairIndex(const QString& name);
DocsCoverColours docsCoverPair(int index);

// The page inside a drop target for local files. While files hover an overlay covers the page
// without taking its pointer events.
class DocsDropWrap : public QWidget {
    Q_OBJECT
  public:
    DocsDropWrap(QWidget* page, std::function<void(bool)> onDragOver, std::function<void(QStringList)> onDrop,
                 QWidget* parent = nullptr);
    QWidget* overlay() const { return _overlay; }
    // The local file paths of dropped URLs, blanks left out; other URLs are ignored.
    static QStringList localPaths(const QList<QUrl>& urls);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _setOver(bool over);
    QWidget* _overlay = nullptr;
    std::function<void(bool)> _onDragOver;
    std::function<void(QStringList)> _onDrop;
};

} // namespace zelvora

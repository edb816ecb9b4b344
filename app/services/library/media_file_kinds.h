#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace zelvora {

// What the file transfer asks for: a file of a kind and name that should be fetched from a peer.
// The sync store of the bound work database provides it (its missing-file queue).
class MissingFileQueue {
  public:
    virtual ~MissingFileQueue() = default;
    // Queued with 0 tries; a file already queued keeps its row.
    virtual void addMissingFile(const QString& kind, const QString& name) = 0;
};

// Counts media files that the file transfer has stored; listeners reload what they show.
class MediaArrivals : public QObject {
    Q_OBJECT
  public:
    int value() const { return _value; }
    void bump();

  Q_SIGNALS:
    void changed(int value);

  private:
    int _value = 0;
};

// Naming authority for the media kinds "pil", "rsm", "docs" and "pilgrim", whose files live in
// folders of the user's documents folder. Names received from other devices only become local
// paths through pathIn, which keeps them inside the kind's folder.
class MediaSync {
  public:
    static bool handles(const QString& kind);
    // The kind's folder, created when missing; none for other kinds. Throws StateError when the
    // folder cannot be made.
    static std::optional<QString> dirFor(const QString& kind);
    // The user's documents folder, looked up once per process.
    static QString docsDir();
    // The folder name of a media kind inside the documents folder; empty for other kinds.
    static QString folderName(const QString& kind);
    // Local path of a file of `kind` named `name` inside `folder`, or none when the name is not
    // safe: "docs" and "pilgrim" names are parts joined by "|", other kinds one file name.
    static std::optional<QString> pathIn(const QString& folder, const QString& kind, const QString& name);
    // The "docs"/"pilgrim" name of a path relative to its kind's folder ("Sub\a.pdf" -> "Sub|a.pdf").
    static std::optional<QString> nameOfRel(const QString& relativePath);

    static MediaArrivals& arrived();
    // The missing-file queue of the bound work database, set by the sync service at each bind.
    static std::shared_ptr<MissingFileQueue> store();
    static void setStore(std::shared_ptr<MissingFileQueue> queue);
};

} // namespace zelvora

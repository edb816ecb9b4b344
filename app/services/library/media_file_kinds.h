#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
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

    // Puts a missing file of a media kind on the bound store's queue; false for an empty or
    // refused name, a file that is here, or no bound store.
    static bool want(const QString& kind, const QString& name);

    // Research board media references (the "images" and "videos" of events and stories). Links,
    // "rdb:" and "assets/" references never travel.
    // Queues the files of the references that are not here; the number queued.
    static int wantRs(const QStringList& references);
    // Copies the local pictures and videos of the references into the research folder under their
    // travelling names, so that peers can fetch them. Files in hidden folders, and files whose
    // content is no picture or video, stay where they are.
    static void offerRs(const QStringList& references);
    // The "images" then "videos" of an item, as text; empty for anything but an object.
    static QStringList rsRefsOf(const nlohmann::ordered_json& item);
    // The name a reference's file travels under: a "research/" file's own name, else "x", the
    // FNV-1a hash of the reference (8 hex digits), "_" and its last part.
    static std::optional<QString> rsName(const QString& reference);
    // The existing file a reference names: as written, else inside the documents folder.
    static std::optional<QString> _rsLocal(const QString& reference);
    // The copy received from a peer, once the documents folder is known.
    static std::optional<QString> rsReceived(const QString& reference);

    static MediaArrivals& arrived();
    // The missing-file queue of the bound work database, set by the sync service at each bind.
    static std::shared_ptr<MissingFileQueue> store();
    static void setStore(std::shared_ptr<MissingFileQueue> queue);
};

} // namespace zelvora

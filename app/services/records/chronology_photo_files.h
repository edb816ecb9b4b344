#pragma once

#include <QString>
#include <QStringList>

namespace zelvora {

// The chronology's own photos: copies in the documents folder's "chronology_photos", which an
// entry names relative to the documents folder ("chronology_photos/<name>"), so that a backup
// restored under another home, or on another device, still finds them.
class ChronologyPhotoFiles {
  public:
    static inline const QString kFolderName = QStringLiteral("chronology_photos");

    // The folder in this device's documents folder.
    static QString folder();
    // What an entry keeps for a copy in the folder; any other path or reference unchanged.
    static QString storedName(const QString& path);
    // The file a local reference names on this device: a kept name in the folder, or an absolute
    // path as older entries have it (by its name in the folder when it lay in another home's).
    static QString localPath(const QString& ref);
};

} // namespace zelvora

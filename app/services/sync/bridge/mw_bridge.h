#pragma once

#include "models/app_database.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <utility>

namespace zelvora {

// Keeps the writing documents (agenda_docs rows of kind "writing" and "writing_dir") and the
// writings folder's ".qdelta" and ".txt" files in step both ways. mw_seen remembers per document
// the state both sides last agreed on; when both changed since, the row's version goes to a
// conflict copy beside the file and the file wins. Nothing the pass writes, moves or trashes lies
// outside the writings folder: unsafe paths are left alone and links are never followed.
class MwBridge {
  public:
    static void install(AppDatabase& db);
    // One full pass: (rows changed, files changed). A file that cannot be read as UTF-8 is skipped
    // with a log line and its document left as it is.
    static QCoro::Task<std::pair<int, int>> syncFiles(std::shared_ptr<AppDatabase> db, QString folder);

    // A free document id "mw:" + path for a new writing titled `title` in `folder`.
    static QString newDocId(AppDatabase& db, const QString& folder, const QString& title);
    // Inserts a folder row under `parent`; its relative path.
    static QString createFolder(AppDatabase& db, const QString& parent, const QString& title);
    // The document's new id ("mw:" + path in `target`); the old id when nothing moved.
    static QString moveDoc(AppDatabase& db, const QString& id, const QString& target);

    static QString relOf(const QString& id, const QString& title);
    static QString folderOf(const QString& rel);
    static QString deltaToPlain(const QString& delta);
    static QString plainToDelta(const QString& plain);

    // A relative path the bridge may touch: no empty, ".", ".." or hidden part, no "\", ":" or
    // NUL, not in the trash; files must end in ".qdelta" or ".txt".
    static bool _wanted(const QString& rel, bool file = true);
    static QString _safe(const QString& title);
    static QString _join(const QString& folder, const QString& name);

    static inline const QString kTrash = QStringLiteral("휴지통");
};

} // namespace zelvora

#pragma once

#include <QString>

namespace zelvora {

// The writings tree of the session database for the list screen, which holds no database handle.
// Each call raises without a session database or when the write fails.
class WritingsFolderService {
  public:
    // A free "mw:" id for a new writing titled `title` in `folder`; writes nothing.
    static QString newDocId(const QString& folder, const QString& title);
    // The path of a new folder row named `name` under `parent`.
    static QString createFolder(const QString& parent, const QString& name);
    // The writing's id after it moved into `target` (the same id when nothing moved).
    static QString moveDoc(const QString& id, const QString& target);
};

} // namespace zelvora

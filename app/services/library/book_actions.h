#pragma once

#include "models/library_tables.h"

#include <QString>
#include <functional>
#include <optional>

namespace zelvora {

// File actions on a book's attachment.
class BookActions {
  public:
    // The attachment resolved inside the active or another registered workspace, when something
    // exists there; none for a book without attachment.
    static std::optional<QString> realPath(const Book& book);

    // Shows the folder that holds `path` in the desktop's file manager. Only the folder is handed
    // to the desktop opener, so no program or script named by the file itself is ever started.
    // Throws StateError when there is no such folder or the desktop cannot open it.
    static void reveal(const QString& path);

    // What opens a folder; the desktop's opener by default (tests replace it).
    using FolderOpener = std::function<bool(const QString& folder)>;
    static FolderOpener& folderOpener();
};

} // namespace zelvora

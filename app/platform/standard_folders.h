#pragma once

#include <QString>

namespace zelvora {

// The platform's standard folders. Tests point them at a temporary home.
class StandardFolders {
public:
    // Company and product folder of the application's support files ("…/com.Vantrel/Zelvora").
    static QString applicationSupport();
    static QString documents();
    static QString temporary();
    // Folder-safe form of a company or product name (no <>:"/\|?*, no trailing spaces or dots).
    static QString safeFolderName(const QString& name);
};

} // namespace zelvora

#pragma once

#include <QList>

namespace zelvora {

// The outcome of importing one document. The document import fills it in; nothing produces one yet.
struct ImportResult {};

class ImportService {
  public:
    static ImportService& instance();

    // Seed documents are not imported in this application: the workspace switch calls this on
    // every seeded open, and it deliberately does nothing and returns no results.
    QList<ImportResult> autoImportSeedAssets();

  private:
    ImportService() = default;
};

} // namespace zelvora

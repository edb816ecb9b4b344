#pragma once

#include <QList>
#include <QVariantMap>

namespace zelvora {

class AppDatabase;

// The card overlay: one row of AI-made card fields per paragraph uid in the workspace database
// (table sr_overlay, never synced). Only the parts its readers need so far.
class SrOverlay {
  public:
    // Creates the table when it is missing.
    static void ensure(AppDatabase& db);
    // Every row, oldest "at" first; each a map of all eight columns, NULL as a null value.
    static QList<QVariantMap> all(AppDatabase& db);
};

} // namespace zelvora

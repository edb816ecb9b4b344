#pragma once

#include "models/app_database.h"
#include "services/settings/app_settings_glossary_store.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <memory>

namespace zelvora {

// Syncs the glossary settings line by line through the synced table kqz_glossary: each entry line
// of each glossary is one row under the glossary and the line's key, and each domain glossary's
// meta record one more, so edits of different lines on two devices both survive. "gl_last" in
// kqz_meta holds the hash of every line as last pushed or applied; kqz_seen ("gl|" ids) the rows
// of other devices already applied.
class KqzGlossary {
  public:
    using Store = AppSettingsGlossaryStore;

    // KqzBridge::install, then kqz_glossary.
    static QCoro::Task<> install(std::shared_ptr<AppDatabase> db);
    // Writes the lines changed since the last push or pull, and one removal row for each line
    // gone since; with `baselineOnly` only records the current hashes. Rows written.
    static QCoro::Task<int> push(std::shared_ptr<AppDatabase> db, std::shared_ptr<Store> store, bool baselineOnly = false);
    // Applies other devices' rows not applied yet; each touched glossary is written once. Changes.
    static QCoro::Task<int> pull(std::shared_ptr<AppDatabase> db, std::shared_ptr<Store> store);

    // The trimmed, lower-cased text before the first "=" (else the first "→"); empty when the
    // line has neither or starts with it.
    static QString keyOf(const QString& line);
    // Line id -> line (trailing white space removed), then each domain meta row id -> its JSON text.
    static QMap<QString, QString> _lines(const Store& store);
    // "gl_last" decoded; empty when absent, empty or not an object (which is logged).
    static QMap<QString, QString> _last(AppDatabase& db);

    static constexpr int kLogLimit = 300;
};

} // namespace zelvora

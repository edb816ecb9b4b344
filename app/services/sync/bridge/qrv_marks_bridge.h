#pragma once

#include "models/app_database.h"
#include "services/reading/wqm_highlight.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>

namespace zelvora {

// Mirrors the bookmarks and highlights of para_extras, whose keys hold device-local paragraph ids,
// into the synced table sync_marks under a portable id (kind|book code|paragraph number), and
// applies the rows other devices wrote back into para_extras. Triggers copy each local change at
// once; while sync_marks_quiet holds a row they stay silent, so a reconcile's own writes do not
// travel back. Keeps no state of its own.
class QrvMarksBridge {
  public:
    // Creates para_extras, sync_marks, sync_marks_quiet and the three triggers; empties the quiet
    // table, so a marker a stopped process left behind cannot silence the triggers for good.
    static QCoro::Task<> install(std::shared_ptr<AppDatabase> db);
    // Adds a row for every mark that has none; never changes a row that exists. Rows added.
    static QCoro::Task<int> seed(std::shared_ptr<AppDatabase> db);
    // Makes the local marks match sync_marks, removing local marks no row covers. Works through
    // ParagraphExtrasService, which must be bound to `db`. Local changes made.
    static QCoro::Task<int> reconcile(std::shared_ptr<AppDatabase> db);

    static QString _upsertTrigger(const QString& name, const QString& event);
    static QList<WqmHighlight> _parseHl(const QString& value);

  private:
    static int _seedNow(Database& sql);
    static int _reconcileNow(Database& sql);
};

} // namespace zelvora

#pragma once

#include "models/app_database.h"
#include "services/glossary/lexicon/lex_sync_row.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <utility>

namespace zelvora {

// Carries lexicon entry changes between devices through the synced table lx_sync_rows: one row per
// glossary and normalised term with the entry's latest state. The lexicon files themselves are
// outside the workspace database, so the journal cannot see them: local writes are reported and
// pushed as rows, and other devices' rows are applied to every file holding their glossary, the
// later edit winning and a tie keeping the local entry. Which rows were applied is kept in
// kqz_seen under "lx|" ids.
class LexSync {
  public:
    static QCoro::Task<> install(std::shared_ptr<AppDatabase> db);
    // Every run of white space one space, then trimmed.
    static QString normTerm(const QString& term);
    // The row id: the trimmed glossary, the character 31 and the normalised term.
    static QString keyOf(const LexSyncRow& row);
    // Writes each reported entry as its row (blank glossaries or terms are left out). Rows written.
    static QCoro::Task<int> push(std::shared_ptr<AppDatabase> db, QList<LexSyncRow> rows, QString deviceId);
    // Applies the pending rows of other devices to the hub's lexicon files. Entry changes made.
    static QCoro::Task<int> pull(std::shared_ptr<AppDatabase> db, QString deviceId);

    struct FileResult {
        int changes = 0;
        QSet<QString> ids;
    };
    // The rows of the file's glossaries applied in one transaction, with a history row for each
    // change and a new version. Any failure leaves the file as it was and gives no ids.
    static FileResult _applyFile(const QString& path, const QList<QVariantMap>& rows,
                                 const QHash<QString, QString>& names);
    static QString _newId();

  private:
    static void _installNow(Database& sql);
};

} // namespace zelvora

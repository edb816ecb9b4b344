#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace zelvora {

class Database;

// One row of an import: which glossary and term, the rendering and a note.
struct LexImportRow {
    QString glossary;
    QString term;
    QString value;
    QString note;
};

struct LexImportResult {
    int added = 0;
    int changed = 0;
    int unchanged = 0;
    std::optional<QString> error;
    bool cancelled = false; // stopped by its control: nothing was written, `error` says so
};

// How the caller of a long import follows and stops it. The writer reads `cancel` and calls
// `progress` (rows handled so far) on the thread it runs on.
struct LexImportControl {
    std::atomic<bool> cancel{false};
    std::function<void(qint64 rowsDone)> progress;
};

// One line of glossary rules written into the lexicon databases.
struct LexRuleLine {
    QString term;
    QString value;
    QString note;
};

// A candidate term of lx_new as its decision needs it.
struct NewRow {
    QString id;
    QString glossary;
    QString term;
    QString value;
    QString note;
};

// One entry as the editor holds it.
struct LexEntryRow {
    QString id;
    QString glossary;
    QString term;
    QString value;
    QString updatedAt;
    QString note;
    QString source;
    bool deleted = false;
};

// One history row of an entry for display; a NULL column reads as "".
struct LexHist {
    QString op;
    QString oldValue;
    QString newValue;
    QString at;
    QString author;
    QString reason;
};

// The one way to change the contents of a lexicon database: every operation is one immediate
// transaction that stores a new version, writes a history row per changed entry and then reports
// the written entries to sync. Operations return the error text, or none; a failed one changes
// nothing. A path that is no file fails without creating one.
class LexWriter {
  public:
    using Body = std::function<void(Database& db, const QString& version)>;
    // Thrown by a body that wrote nothing worth a new version: the transaction is rolled back and
    // the run counts as a success.
    struct Unchanged {};
    // Rows that arrived from the user's other devices are not reported back to sync.
    enum class Report { yes, no };

    static std::optional<QString> _run(const QString& path, const Body& body, Report report = Report::yes);

    static LexImportResult importRows(const QString& path, const QList<LexImportRow>& rows, const QString& author,
                                      const QString& reason = QStringLiteral("CSV 가져오기"),
                                      const QString& source = QStringLiteral("CSV"), LexImportControl* control = nullptr);
    // Hands every row to the function it is given, in order; the rows need not all be held at once.
    using RowFeed = std::function<void(const std::function<void(const LexImportRow&)>& row)>;
    // The import of the rows a feed gives, in one transaction; time and memory grow with the rows
    // and the entries already stored, not with their product.
    static LexImportResult importFeed(const QString& path, const RowFeed& feed, const QString& author,
                                      const QString& reason, const QString& source, LexImportControl* control = nullptr);

    static void _hist(Database& db, const QString& entryId, const QString& glossary, const QString& term,
                      const QString& op, const QString& oldValue, const QString& newValue, const QString& author,
                      const QString& reason, const QString& version);

    static std::optional<QString> confirmNew(const QString& path, const QList<NewRow>& rows,
                                             const QMap<QString, QString>& edited, const QString& author,
                                             const QMap<QString, QString>& methods);
    static std::optional<QString> rejectNew(const QString& path, const QList<NewRow>& rows, const QString& author);

    // Single-entry writes of the editor. `add` answers "RESTORE:" and the id when a deleted entry of
    // that glossary and term exists, so the caller can offer to bring it back.
    static std::optional<QString> add(const QString& path, const QString& glossary, const QString& term,
                                      const QString& value, const QString& note, const QString& source,
                                      const QString& author, const QString& reason);
    // `method` none leaves the rule's method alone.
    static std::optional<QString> edit(const QString& path, const LexEntryRow& row, const QString& value,
                                       const QString& note, const QString& source, const QString& author,
                                       const QString& reason, const std::optional<QString>& method = std::nullopt);
    static std::optional<QString> setDeleted(const QString& path, const LexEntryRow& row, bool deleted,
                                             const QString& author, const QString& reason, bool ruleDelete = false);
    static void _ruleMethod(Database& db, const LexEntryRow& row, const QString& method, const QString& author);
    // The stored entry of that id; none when it is missing or the file cannot be read.
    static std::optional<LexEntryRow> entry(const QString& path, const QString& entryId);
    // Newest first; the empty list on any failure.
    static QList<LexHist> history(const QString& path, const QString& entryId);
    static QString _methodWhy(const QString& method);

    static QString _newId();
    static QString _nowIso();
    static QString _nextVer(const QString& old);
    static QString _defaultAuthor();
    static QString _p2(int n);

    // The import inside a transaction that is already open; counts go to `result`.
    static void _importBody(Database& db, const QString& version, const RowFeed& feed, const QString& author,
                            const QString& reason, const QString& source, LexImportResult& result,
                            LexImportControl* control);
};

// Writes rule lines of one glossary into every lexicon database that holds it; the message to show.
QCoro::Task<QString> lexUpsertRules(QString glossary, QList<LexRuleLine> lines, QString reason);
QCoro::Task<QString> lexUpsertRule(QString glossary, QString term, QString value, QString note, QString reason);

} // namespace zelvora

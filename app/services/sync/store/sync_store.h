#pragma once

#include "db/database.h"
#include "models/synced_secret_name.h"
#include "services/library/media_file_kinds.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace zelvora {

// A column of a synced table that names files: one name, or a JSON list of names.
struct SyncFileCol {
    QString column;
    QString kind;
    bool list = false;
};

// One synced table: its key columns in order, the columns that never travel, and its file columns.
struct SyncTableSpec {
    QString name;
    QStringList keys;
    QSet<QString> localOnly;
    QList<SyncFileCol> files;

    // The row id as SQL for a row alias (a table name, NEW or OLD): the key column, or the key
    // columns joined by char(31).
    QString ridExpr(const QString& alias) const;
    // The key values of a row id; none when the id has the wrong number of parts.
    std::optional<QStringList> splitRid(const QString& rid) const;
};

// The synced tables, in the order of trigger creation, seeding and lookup.
const QList<SyncTableSpec>& syncTables();
// nullptr for a table that is not synced.
const SyncTableSpec* syncTableSpec(const QString& table);

// Columns of synced tables whose values are secrets. On disk they always hold ""; the value lives
// in the credential store under syncSecretName(table, column, row id). Pages for the own group
// carry the values inside their sealed payload; every other page carries "".
QStringList syncSecretColumns(const QString& table);

// A secret that some rows of a synced table hold in one column while its owner keeps the value
// elsewhere: on disk the row holds a stand-in (a fingerprint form), own-group pages carry the real
// value read back from the owner, and the apply stores the stand-in and hands the real value to
// the owner after the commit. Other pages carry "".
struct SyncRowSecret {
    QString table;
    QString column;
    std::function<bool(const QString& rid)> applies;
    // The value for an own-group page; none when the owner cannot tell (the column is left out).
    std::function<std::optional<QString>(const QString& rid)> real;
    std::function<QString(const QString& rid, const QString& value)> standIn;
    std::function<void(const QString& rid, const QString& value)> take;
};
// The rule for a table and column when that row holds such a secret, else nullptr.
const SyncRowSecret* syncRowSecret(const QString& table, const QString& column, const QString& rid);

// One row of sync_members.
struct SyncMember {
    QString deviceId;
    QString name;
    QString platform;
    QString status = QStringLiteral("ok");
    bool ok() const { return status == u"ok"; }
};

struct SyncDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One change as devices exchange it. `seq` is the local journal position it was read from (0 for
// a decoded change) and never travels.
struct SyncChange {
    QString table;
    QString rid;
    QString op; // "u" or "d"
    qint64 ts = 0;
    QString origin;
    std::optional<nlohmann::ordered_json> row;
    qint64 seq = 0;

    // Keys in the order t, r, o, ts, g, and row only when there is one.
    nlohmann::ordered_json toJson() const&;
    // The same, with the row moved into it rather than copied.
    nlohmann::ordered_json toJson() &&;
    // Throws SyncDecodeError unless t, r, o, g are texts and ts a number; a row, when present, must
    // be an object.
    static SyncChange fromJson(const nlohmann::ordered_json& json);
    // The same, taking the row out of `json` instead of copying it.
    static SyncChange fromJson(nlohmann::ordered_json&& json);
};

struct SyncPage {
    QList<SyncChange> changes;
    qint64 upto = 0;
    bool more = false;
};

// A page as it travels: `changes` is the compact JSON array of its `count` changes, each as
// SyncChange::toJson writes it.
struct SyncPageText {
    std::string changes;
    int count = 0;
    qint64 upto = 0;
    bool more = false;
};

struct SyncApplyResult {
    int applied = 0;
    QSet<QString> tables;
};

struct SyncPageOptions {
    int limit = 300;
    QString exceptOrigin;
    // Empty: every table.
    QStringList onlyTables;
    bool skipDeletes = false;
    std::function<bool(const QString& table, const nlohmann::ordered_json& row)> accept;
    // Asked of every entry before its row is read: false leaves the entry out, whatever its
    // operation, and `upto` still moves past it. Runs under the connection's lock: it must not
    // touch the database.
    std::function<bool(const QString& table, const QString& rid)> acceptKey;
    // Own-group pages (sealed) carry the secret columns' values.
    bool withSecrets = false;
};

// Local folder of a file kind, or none for a kind this device does not serve. `apply` calls it on
// its worker thread.
using SyncFolderResolver = std::function<std::optional<QString>(const QString& kind)>;

// False for "", ".", "..", and names holding "/", "\" or the character 0.
bool syncSafeFileName(const QString& name);
// "dev#epoch", or "dev" without an epoch.
QString syncCursorKey(const QString& deviceId, const QString& epoch);

// A peer's cursor key and the seq it is raised to.
struct SyncCursorStep {
    QString peer;
    qint64 seq = 0;
};

// The change journal of one workspace database: triggers record every change of the synced tables
// in sync_changes (one row per table row, its last change), pages of it go to peers, and their
// pages are applied here with last-writer-wins and a few merged list documents. Also the sync
// identity (sync_meta), the group's members, the peers' cursors and the files rows name that are
// not here yet. All calls but `apply` run synchronously on the calling thread; the connection is
// safe from any thread.
class SyncStore : public MissingFileQueue {
  public:
    // How far ahead of this device's clock a journal time may lie: a peer's clock may run ahead
    // by a time zone, and its times are kept so that a later edit here is stamped after them.
    // A time further ahead is taken as this far when it is applied, and the start-up clamp holds
    // the same bound, so it never moves a time that applying let through.
    static constexpr qint64 kMostAheadMs = 24LL * 3600 * 1000;

    SyncStore(std::shared_ptr<Database> db, SyncFolderResolver folders);

    // Creates or completes the journal tables and the triggers of the synced tables that exist,
    // and stores this device's id.
    void install(const QString& deviceId);
    // A journal made under another device id (a restored backup, a workspace copied from another
    // machine, a reset that made a new id) is moved to this one: its triggers are rewritten with
    // the id in one transaction. Nothing happens to a database without a journal or already this device's.
    void followDevice(const QString& deviceId);
    // Gives every row of the synced tables without a journal row one, dated by the row's own time.
    void seedExisting();
    // Forgets the members and all cursors without journaling it.
    void resetMembership();

    QString meta(const QString& k);
    void setMeta(const QString& k, const QString& v);
    // 12 characters a-z0-9, made on first use and then kept.
    QString epoch();

    qint64 cursorOf(const QString& peer);
    // Raises the cursor (it never moves back) and stamps its time.
    void setCursor(const QString& peer, qint64 seq);
    // Device id (the key before "#") -> time of its latest cursor update.
    QMap<QString, qint64> lastSyncTimes();

    QList<SyncMember> members();
    std::optional<SyncMember> member(const QString& deviceId);
    // An empty name or platform keeps the stored one; status and time are always replaced, the
    // first added_by stays.
    void putMember(const QString& deviceId, const QString& name, const QString& platform,
                   const QString& addedBy = {}, const QString& status = QStringLiteral("ok"));
    // The seq of the newest change; a placeholder above it keeps a higher seq from being given again.
    qint64 maxSeq();
    bool established();

    // A page of changes after `since`. Rows journaled while it is read wait for the next page;
    // rows of the excepted origin are passed over without counting against the limit.
    SyncPage changesSince(qint64 since, const SyncPageOptions& options = {});
    // The same page written straight as its wire text, the same bytes as the page's changes put
    // through toJson and dumped compactly.
    SyncPageText changesTextSince(qint64 since, const SyncPageOptions& options = {});
    // One transaction on the calling thread. A failing statement rolls back the whole batch and
    // throws. Incoming secrets of an own-group batch are written to the credential store on the
    // calling thread after the commit.
    SyncApplyResult applyNow(const QList<SyncChange>& changes, bool ownGroup = true);
    // The transaction on a worker; the credential writes back on the awaiting thread. The store
    // must outlive the task.
    QCoro::Task<SyncApplyResult> apply(QList<SyncChange> changes, bool ownGroup = true);
    // The same, and the peer's cursor raised in the batch's own transaction: a pulled page and
    // the place after it are stored together (one commit, one sync), so a pull cut between them
    // neither skips the page nor needs it again.
    QCoro::Task<SyncApplyResult> apply(QList<SyncChange> changes, bool ownGroup, SyncCursorStep cursor);

    // Up to 40 wanted files, book packages first, then the least tried; none tried 20 times.
    QList<QPair<QString, QString>> missingFiles();
    void addMissingFile(const QString& kind, const QString& name) override;
    void resetFileTries();
    void dropMissingFile(const QString& kind, const QString& name);
    // Whether the file's row is still there: a list read earlier may name one fetched since.
    bool wantsFile(const QString& kind, const QString& name);
    void bumpFileTries(const QString& kind, const QString& name);

    std::optional<QString> folderFor(const QString& kind) const;
    // The canonical path of a file a peer may fetch: in the kind's folder, or named by a synced row
    // and lying inside the kind's folder (links resolved). None for an unsafe name.
    std::optional<QString> servePath(const QString& kind, const QString& name);

    std::shared_ptr<Database> database() const { return _db; }

    void _x(const QString& sql, const QVariantList& args = {});
    QList<QVariantMap> _q(const QString& sql, const QVariantList& args = {});
    bool _tableExists(const QString& table);
    // Cached for the store's life once the table exists.
    QStringList _cols(const QString& table);

  private:
    // Incoming secrets of an own-group batch, in order: credential name -> value ("" removes).
    using SecretWrites = QList<QPair<QString, QString>>;
    struct RowSecretWrite {
        const SyncRowSecret* rule;
        QString rid;
        QString value;
    };
    struct ApplyOutcome {
        SyncApplyResult result;
        SecretWrites secrets;
        QList<RowSecretWrite> rowSecrets;
        // The pull's cursor step, left for after the secrets are written.
        std::optional<SyncCursorStep> cursorAfterSecrets;
    };
    // The secrets a change already applied here carries, to be written again.
    static void _secretsOfHeldChange(const SyncChange& c, const QString& table, ApplyOutcome& out);
    // The transaction alone; the caller writes the secrets.
    ApplyOutcome _applyTransaction(const QList<SyncChange>& changes, bool ownGroup,
                                   const std::optional<SyncCursorStep>& cursor = std::nullopt);
    void _raiseCursor(const QString& peer, qint64 seq);
    QCoro::Task<SyncApplyResult> _applyOnWorker(QList<SyncChange> changes, bool ownGroup,
                                                std::optional<SyncCursorStep> cursor);
    static void _writeSecrets(const ApplyOutcome& outcome);

    struct PageBounds {
        qint64 upto = 0;
        bool more = false;
    };
    // The served cells of one change's row (sync_store_pages.cpp).
    struct PageRow;
    // Each change of a page without its row, and its row's cells for an update.
    using PageSink = std::function<void(SyncChange& change, const PageRow* row)>;
    // Reads one page straight from the statements' columns.
    PageBounds _servePage(qint64 since, const SyncPageOptions& options, const PageSink& sink);

    static QString _keyWhere(const SyncTableSpec& spec);
    // A file's token: "@@f:" + kind + "/" + its base name; a token stays as it is.
    static QString _tok(const QString& kind, const QString& value);
    static const QString& _tokenPrefix();
    static QString _baseName(const QString& path);
    // A safe file name inside a folder.
    static QString _inFolder(const QString& folder, const QString& name);
    static QString _quoted(const QString& column);
    void _dropCols(const QString& table);
    QString _trigger(const SyncTableSpec& spec, const QString& event, const QString& deviceId) const;
    // Stores the device id and rewrites every trigger that does not journal under it, in one transaction.
    void _writeTriggers(const QString& deviceId);
    // Rebuilds a journal of the older form, numbered by AUTOINCREMENT, with its triggers in one
    // transaction.
    void _convertJournal(const QString& deviceId);
    // The token form of a file column's text; none when it stays as it is.
    static std::optional<std::string> _tokenized(const SyncFileCol& col, const QString& value);
    nlohmann::ordered_json _detokenize(const SyncFileCol& col, const nlohmann::ordered_json& value,
                                       const std::optional<QString>& localValue,
                                       QList<QPair<QString, QString>>& missing) const;
    std::optional<QString> _insideFolder(const QString& kind, const QString& path) const;

    std::shared_ptr<Database> _db;
    SyncFolderResolver _folders;
    mutable QMutex _colsLock;
    QHash<QString, QStringList> _colsCache;
};

} // namespace zelvora

#pragma once

#include "models/library_tables.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

class QTimer;

namespace zelvora {

// The variant-analysis cache: key -> record text for every workspace, in "var_analysis.json" of
// the application-support folder. JSON work runs on workers; writes follow 1500 ms after the
// last change, one at a time, the last state always written.
class VarAnalysisStore {
  public:
    static constexpr int kDelayMs = 1500;
    // Beyond this the file is not read; like an undecodable one it is copied aside first.
    static constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;

    static VarAnalysisStore& instance();

    // Once per process; never fails. Names the application-support folder's file; it is read at
    // `readPending`, or at the first look-up before that. A change made before the read is kept
    // over the file's record of the same key.
    void load();
    // Holds only the cache file of the folder (what was held before is let go), reads it now and
    // moves old entries out of the preferences; never fails.
    void loadFrom(const QString& folder);
    // Reads the named file if it is not read yet; from any thread.
    void readPending();

    bool isLoaded() const { return _loaded; }
    // Safe from any thread: package exports read it on workers.
    std::optional<QString> value(const QString& key) const;
    // Changes in memory and restarts the write timer.
    void set(const QString& key, const QString& value);
    void setValue(const QString& key, const QString& value) { set(key, value); }
    void remove(const QString& key);
    // Encodes on a worker and replaces the file; a call while one runs asks for one more pass.
    QCoro::Task<> write();
    // Writes a pending change now on this thread; throws on failure.
    void flush();
    bool writing() const { return _flushRunning; }
    QString cacheFile() const { return _file; }

  private:
    VarAnalysisStore() = default;
    void _migrateFromPreferences();
    void _scheduleSave();

    // A member of the cache file as it is written there, `"key":"value"` in UTF-8: a write only
    // joins them, so it costs no more than copying the file's bytes.
    struct Member {
        QByteArray json;
        qsizetype valueAt = 0;
    };
    using Members = QHash<QString, Member>;
    static Member _member(const QString& key, const QString& value);
    static QByteArray _join(const Members& map);
    static std::optional<Members> _readFile(const QString& path);
    // Moves the changes into `_map`; under the lock, never while a write holds a copy of it.
    void _fold();
    const Member* _find(const QString& key) const;

    mutable std::recursive_mutex _mutex;
    // A write joins a shared copy of this on a worker. Changes made meanwhile wait in `_changes`
    // (none: removed), so neither side waits for the other and the copy is never duplicated.
    Members _map;
    QHash<QString, std::optional<Member>> _changes;
    bool _dirty = false;
    QString _file;
    bool _loaded = false;
    bool _readWanted = false;
    bool _flushRunning = false;
    bool _flushAgain = false;
};

VarAnalysisStore& varAnalysisStore();

// The value under a key; none when never stored.
std::optional<QString> vaGet(const QString& key);
// Always true; the save follows later.
bool vaSet(const QString& key, const QString& value);

// The key of a history row's record in the open workspace ("varAnalysis_" + workspace id +
// "_h" + id); the bare "varAnalysis_h" + id without a workspace.
QString varAnalysisKey(qint64 historyId);
QString varAnalysisKeyIn(const QString& workspaceId, qint64 historyId);
// The row's record: the workspace's own, else an older bare one (the signature decides later).
std::optional<QString> varAnalysisRecordOf(qint64 historyId);
std::optional<QString> varAnalysisRecordIn(const QString& workspaceId, qint64 historyId);

// "changedAt ms:old length:new length" of the history row.
QString varAnalysisSigOf(const ParagraphHistory& row);
using VarItem = QHash<QString, QString>;
QString encodeVarAnalysis(const ParagraphHistory& row, const QList<VarItem>& items);
// The record's items that still describe the row's change; empty for anything else.
QList<VarItem> varAnalysisItemsFor(const ParagraphHistory& row, const std::optional<QString>& stored);
bool varAnalysisItemBelongs(const QString& oldValue, const QString& newValue, const VarItem& item);

// Pinged with a history id after its record was written.
class VarAnalysisReloadBus : public QObject {
    Q_OBJECT
  public:
    static VarAnalysisReloadBus& instance();
    void ping(qint64 historyId) { emit reloaded(historyId); }
  Q_SIGNALS:
    void reloaded(qint64 historyId);
};
VarAnalysisReloadBus& varAnalysisReloadBus();

} // namespace zelvora

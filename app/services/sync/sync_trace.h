#pragma once

#include "services/sync/lan/sync_node.h"
#include "services/sync/lan/sync_peer.h"
#include "services/sync/store/sync_store.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zelvora {

// The sync trace: one line per round that moved something (segments per peer and step), quiet
// rounds folded into a summary, and single event lines (JOIN, STALL, WATCHDOG, SCAN, ...). Every
// line goes to the console after "[TRACE] " and is appended to the trace file in the documents
// folder, which rotates to ".old" past 2 MiB. People read it; the program never does.
class SyncTrace {
  public:
    static constexpr qint64 kRotateBytes = 2097152;

    SyncTrace();

    // Local time; tests move it.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // The trace file; empty when there is no documents folder.
    std::function<QString()> filePath = [] { return defaultPath(); };
    // The node's served traffic since the last call, or empty (the counters are zeroed by it).
    std::function<QString()> servedPart = [] { return QString(); };
    // A short label of a paragraph by its sync uid.
    std::function<QString(const QString& uid)> paraLabel = [](const QString& uid) { return uid; };
    // The local folder of a file kind, for the size of a package named by a file token.
    SyncFolderResolver dirFor = [](const QString&) { return std::optional<QString>(); };

    static QString defaultPath();

    // Prints and appends one line; a failure to write loses that line only.
    void emitLine(const QString& line);
    // An event line: the kind, " ", the time of day, " | " and the text.
    void event(const QString& kind, const QString& text);

    void begin(const QString& kind);
    bool isOpen() const { return _open; }
    QString kind() const { return _kind; }
    // Adds a segment to the open round; nothing when none is open.
    void add(const QString& segment);
    // The watchdog released the round: it is neither written nor counted.
    void abandon() { _open = false; }
    // One LAN exchange, `ms` long. Outside a round it becomes a round of its own ("CONN").
    void peer(const SyncPeer& peer, const SyncPeerResult& result, qint64 ms);
    void end();
    void flushQuiet(bool force = false);

    QString describeRows(const QList<SyncChange>& changes) const;
    static QString fmtBytes(qint64 n);
    static QString hm(const QDateTime& time);
    // Whether a round body is worth a line of its own.
    static bool notable(const QString& body);

  private:
    QString _sizeText(const nlohmann::ordered_json& row) const;
    void _write(const QString& line);

    bool _open = false;
    QString _kind;
    QStringList _parts;
    QDateTime _start;
    std::optional<qint64> _totalMs;
    bool _reconnect = false;
    QHash<QString, QDateTime> _okAt;

    std::optional<QDateTime> _quietSince;
    QList<QPair<QString, int>> _quietKinds;
    qint64 _quietTotalMs = 0;
    qint64 _quietMaxMs = 0;
    int _quietRounds = 0;
};

} // namespace zelvora

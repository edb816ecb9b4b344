#pragma once

#include "util/insertion_ordered_map.h"
#include "services/research/hub/research_db_file.h"
#include "services/research/hub/research_doc_map.h"
#include "services/research/hub/research_media_cache.h"
#include "services/research/hub/research_name_table.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QSet>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace zelvora {

struct MergeStop;

// The user's own display names of one research file.
struct RdbNames {
    QString ko;
    QString en;
    bool operator==(const RdbNames&) const = default;
};

// The attached research databases: the list of attached paths and the user's switches, kept in
// "<documents>/research_db/hub.json"; every attached file opened once and held open; files that
// moved are found again by name or by uuid. Every change of files or settings raises the
// generation and emits changed().
//
// Files are from outside and opened defensively. Only files inside the hub folder are opened for
// writing; a path elsewhere (an older or foreign setting) is opened for reading only, so a setting
// can never make the hub write to a file outside its folder.
class ResearchDbHub : public QObject {
    Q_OBJECT
  public:
    static ResearchDbHub& instance();

    // Registers the item-sync applier "rdb" (on every call), then starts the hub on
    // "<folder>/research_db" (created when missing), reads hub.json and rescans; with the folder
    // it already has it does nothing more. Never throws: problems are logged as "[RDB] …".
    void init(const QString& folder);
    // The same start for the program's first one: settings are read and every file is opened and
    // checked on a worker, and the hub takes them over on its own thread, then emits changed().
    // Until then the hub has its folder (init with it does nothing) and no files; a change asked
    // meanwhile (switches, names, imports, rescans) first waits for the start to end.
    void initInBackground(const QString& folder);
    // Closes every file and forgets the folder and settings, as before the first init, so that
    // tests sharing one process each start from no hub.
    void resetForTests();
    // Closes and reopens every attached file, relinking moved ones.
    void rescan();
    // Rescans when an open file vanished or a missing one came back; returns whether it did.
    bool checkFiles();
    // Attaches a research file from outside: it is opened read-only and defensively and
    // quick-checked (on a worker). A file whose uuid is open already is merged into that copy when
    // its version is newer (the user's edited and added rows stay), on a worker over a connection
    // of its own, and that copy is yielded; a move to another folder or a detach of that copy
    // meanwhile rolls the merge back and yields none. Otherwise a
    // copy of it in the hub folder is found or made under a free name (on a worker), attached and
    // switched on. None when nothing was attached.
    QCoro::Task<std::optional<RdbFile>> importFile(QString path);
    // Closes and forgets the open file with this uuid; the file itself stays on the disk.
    void detach(const QString& uuid);
    void setOn(const QString& uuid, bool on);
    void setEnabled(bool on);
    void forgetMissing(const QString& path);
    std::optional<QString> customName(const RdbFile& file, bool korean) const;
    void setCustomName(const RdbFile& file, const QString& ko, const QString& en);
    bool isAppCopy(const RdbFile& file) const;
    // Changes whenever the research data may have changed (settings, files on the disk).
    QString dataStamp() const;

    // The events, stories, place maps and person tags of every research file that is on, read on
    // a worker; none when no research file is on. Each card's file and text are remembered for
    // saveDocMap.
    QCoro::Task<std::optional<nlohmann::ordered_json>> loadDocMapAsync();
    // The same map as compact text, read now on the open files, events limited to `tracks` when
    // any is given; nothing is remembered. None when no research file is on.
    std::optional<QString> loadDocJson(const QStringList& tracks = {}) const;
    // Writes the board's changed cards back to their files, new ones into the write target,
    // and marks deleted those that are gone (ids in `eventIds` / `storyIds` count as present);
    // returns the number of card rows written or marked deleted. While a merge runs the save is
    // queued (none written yet) and made, in order, the moment the last merge ends.
    int saveDocMap(const nlohmann::ordered_json& map, const std::optional<PackedStrings>& eventIds = {},
                   const std::optional<PackedStrings>& storyIds = {});
    // Takes the cards as the board's model writes them ("e" or "s", card) as the last known text
    // of those that came from a file, so that a save compares against them.
    QCoro::Task<> rebaseAsync(std::vector<std::pair<QString, nlohmann::ordered_json>> items);
    static QString canonOf(const nlohmann::ordered_json& value);
    // The new cards the last save wrote nowhere, with the reason.
    const QList<RefusedCard>& refusedCards() const { return _docMap.refused(); }
    // Item key -> uuid of the file the card came from or was first written to.
    const QHash<QString, QString>& origins() const { return _docMap.origins(); }

    // Takes over the cards other devices saved on the "rdb" channel of each open research file
    // (switched on or off) whose uuid this device has attached: one transaction per file, an item
    // that fails rolls back alone and is tried again at the next run. The number of items applied.
    QCoro::Task<int> rsy2Apply();
    // The item-sync key of a file's channel.
    static QString rsy2Key(const QString& uuid);

    // "rdb:<uuid>/<id>": the picture or video as a file of the cache folder, written out of the
    // research file that holds it at the first call; none when no open file holds it or its
    // name would lead out of the cache folder (mediaError() then says why).
    std::optional<QString> mediaPath(const QString& ref);
    // Puts a rotated picture in place of the item in its file (on this device only); the next
    // mediaPath writes it afresh. False when no open file took it.
    bool replaceMedia(const QString& ref, const QByteArray& png);
    // The same once no merge is running, so a screen's write neither waits on a merge's lock
    // nor fails on it.
    QCoro::Task<bool> replaceMediaAfterMerges(QString ref, QByteArray png);
    // The source document cited by `url` in a "docs" file that is on: (cached file, title).
    std::optional<std::pair<QString, QString>> docPath(const QString& url);
    // Korean name -> English name from the rs_name_en tables of the files that are on.
    QHash<QString, QString> nameEn();
    // Why the last mediaPath, replaceMedia or docPath gave nothing, in the UI language; empty
    // when it gave a result.
    QString mediaError() const;

    // The open files whose uuid is not switched off, in attached order.
    QList<RdbFile> onFiles() const;
    bool hasResearch() const;
    bool linked() const;
    bool koreaOn() const;

    std::optional<QString> hubFolder() const { return _hubFolder; }
    const QList<RdbFile>& openFiles() const { return _files; }
    // Files held back until the worker has migrated them; they join the open files then.
    bool termFixesPending() const { return !_fixDue.isEmpty() || !_fixRunning.isEmpty(); }
    const QStringList& attached() const { return _attached; }
    const QStringList& missing() const { return _missing; }
    const QStringList& off() const { return _off; }
    bool enabled() const { return _enabled; }
    std::optional<QString> writeTo() const { return _writeTo; }
    const InsertionOrderedMap<QString>& ids() const { return _ids; }
    const InsertionOrderedMap<RdbNames>& names() const { return _names; }
    qint64 generation() const { return _generation; }
    qint64 changeCounter() const { return _changeCounter; }
    // Raised after edits from other devices were applied.
    qint64 remoteCounter() const { return _remoteCounter; }

  Q_SIGNALS:
    void changed();
    void remoteChanged();
    // The last running merge ended, and the saves queued behind it were made.
    void mergesEnded();

  private:
    ResearchDbHub() = default;
    // Leaves the current folder for "<folder>/research_db"; false when that is unusable or is the
    // hub's already.
    bool _moveTo(const QString& folder);
    void _start(const QString& folder);
    static void _registerApplier();
    static void _installNames();
    void _finishStart();
    QCoro::Task<> _applyRemote();
    int _applyItems(const RdbFile& file, const nlohmann::ordered_json& items, QStringList& wanted);
    void _rsy2Publish(const WrittenCards& published);
    static QMap<QString, qint64> _rsyApplied(const RdbFile& file);
    static void _rsySetApplied(const RdbFile& file, const QMap<QString, qint64>& marks);
    void _bumpRemote();
    QCoro::Task<bool> _merge(QString path, bool writable, RdbFile edition);
    int _saveNow(const nlohmann::ordered_json& map, const std::optional<PackedStrings>& eventIds,
                 const std::optional<PackedStrings>& storyIds);
    void _runQueuedSaves();
    QString _copyName(const QString& source) const;
    std::optional<RdbFile> _writeTarget() const;
    std::optional<RdbFile> _byUuid(const QString& uuid) const;
    void _reset();
    void _loadSettings();
    void _saveSettings();
    void _bump();
    void _closeAll();
    bool _writableAt(const QString& path) const;
    std::optional<RdbFile> _open(const QString& path, bool check = true);
    std::optional<QString> _relinkByUuid(const QString& path, const QString& uuid);
    void _startTermFixes();
    void _joinAfterTermFix(const QString& path);

    std::optional<QString> _hubFolder;
    QList<RdbFile> _files;
    QStringList _attached;
    QStringList _missing;
    QStringList _off;
    bool _enabled = true;
    std::optional<QString> _writeTo;
    InsertionOrderedMap<QString> _ids;
    InsertionOrderedMap<RdbNames> _names;
    qint64 _generation = 0;
    qint64 _changeCounter = 0;
    qint64 _remoteCounter = 0;
    // Raised at every move to another folder: work begun before it yields nothing after.
    qint64 _epoch = 0;
    ResearchDocMap _docMap;
    ResearchMediaCache _media;
    ResearchNameTable _nameTable;
    QFuture<std::shared_ptr<ResearchDbHub>> _starting;
    bool _startPending = false;
    qint64 _startNumber = 0;
    // Files whose one-time term migration is still to run, running, or was tried in this process.
    QStringList _fixDue;
    QSet<QString> _fixRunning;
    QSet<QString> _fixTried;
    // Merges running on workers: raised by a move to another folder or a detach of their file.
    QList<std::shared_ptr<MergeStop>> _merging;
    // Board saves made while a merge held its file's write lock, in the order they came.
    struct QueuedSave {
        nlohmann::ordered_json map;
        std::optional<PackedStrings> eventIds;
        std::optional<PackedStrings> storyIds;
    };
    std::vector<QueuedSave> _queuedSaves;
};

ResearchDbHub& researchDbHub();

} // namespace zelvora

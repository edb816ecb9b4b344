#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace zelvora {

// One archive found in the backup folder.
struct DeviceBackupInfo {
    QString path;
    qint64 size = 0;
    QDateTime modified;
};

// One file for the archive builder: only texts and a flag cross to the worker.
struct DeviceBackupEntry {
    QString absPath;
    QString relPath;   // below the documents folder, with "/"
    bool database = false;
};

// Texts the worker puts into its answers, localised on the UI thread before it starts.
struct DeviceBackupTexts {
    QString dbFailed;        // {path}, {error}
    QString archiveFailed;   // {error}
    QString noSpace;
    QString writeFailed;     // {path}
    QString sizeMismatch;    // {path}
    QString readFailed;      // {error}
    QString newerVersion;    // {version}, {supported}
    QString unknownVersion;  // {version}, {supported}
    QString otherKind;       // {kind}
    QString dbDamaged;       // {path}
    QString dbForeign;       // {path}, {what}
    QString dbTrigger;       // {name}
    QString dbView;          // {name}
    QString dbCheck;         // {name}
    QString dbCall;          // {name}
};

// The device backup: one ".qrvbak" ZIP of the documents folder's data and the preferences, made by
// hand or automatically into two rotating slots every ten days.
class DeviceBackupService : public QObject {
    Q_OBJECT
  public:
    static DeviceBackupService& instance();

    static inline const QString kKind = QStringLiteral("qrv-mobile-backup");
    // The archive version this program writes and the newest it reads.
    static constexpr int kVersion = 1;
    static constexpr qint64 kAutoPeriodMs = 864'000'000;   // ten days

    bool busy() const { return _busy; }
    const QString& status() const { return _status; }
    bool autoEnabled() const { return _autoEnabled; }
    bool includeBooks() const { return _includeBooks; }
    const QMap<QString, QString>& slotTimes() const { return _slots; }
    bool loaded() const { return _loaded; }

    // Reads "devbak_auto", "devbak_books" and "devbak_slots" once per process.
    void load();
    // Tests that give each case a fresh preferences store read them again at the next use.
    void forgetSettingsForTests();

    // Makes one archive and returns its path; nothing when it was not made (`status` says why,
    // except when a backup was already under way).
    QCoro::Task<std::optional<QString>> create(QString deviceName = {}, std::optional<QString> outPath = {});
    // The manifest of a device backup, or nothing for anything else. Never fails.
    QCoro::Task<std::optional<QVariantMap>> inspect(QString path);

    std::optional<QString> publicDir() const;
    std::optional<QString> customDir() const;
    // The custom folder, else "QRV_Backups" in the documents folder (created). Throws StateError.
    QString backupsDir() const;
    void setCustomDir(const std::optional<QString>& path);
    // ".qrvbak" files directly in the backup folder, newest first. Throws StateError.
    QList<DeviceBackupInfo> list() const;

    void setAuto(bool on);
    void setBooks(bool on);
    std::optional<QDateTime> slotAt(const QString& slot) const;
    bool autoDue() const;
    // The automatic backup into slot "1" or "2" when it is on, due and nothing else runs.
    QCoro::Task<> autoIfDue();

    // Unpacks a backup into the staged-restore folder: "ok", "busy", "not a backup" or a failure text.
    QCoro::Task<QString> stage(QString path);
    bool hasPending() const;
    void cancelPending();
    // The staged-restore folder below the documents folder.
    QString pendingDir() const;
    // The file-name stamp of a local time: year, month, day, "_", hour, minute.
    static QString stampOf(const QDateTime& localTime);
    // A file that enters a backup as a database snapshot, by its name's extension.
    static bool isDatabaseName(const QString& name);
    // Staging stops before the disk's free space falls under this.
    static constexpr qint64 kMinFreeBytes = 512LL * 1024 * 1024;
    // The free bytes at a folder; tests put a smaller disk in its place (empty: the real one).
    static void setFreeSpaceProbe(std::function<qint64(const QString&)> probe);

    // Why a manifest's kind or version keeps its backup from being restored; none when it is read.
    static std::optional<QString> manifestRefusal(const QByteArray& manifest, const DeviceBackupTexts& texts);
    // The texts of this process's UI language.
    static DeviceBackupTexts texts();

    // Runs in a worker: only paths and texts cross.
    static QString _extract(const QString& path, const QString& folder, const DeviceBackupTexts& texts);

    // Local time for stamps, manifests and slots; an empty function restores the system clock.
    void setClock(std::function<QDateTime()> clock);

  Q_SIGNALS:
    void changed();

  private:
    DeviceBackupService() = default;

    QString _docs() const;
    QDateTime _now() const;
    QList<DeviceBackupEntry> _collect(const QString& docs) const;
    void _writeWork(const QString& work, const QString& docs, const QString& deviceName, const QDateTime& now,
                    qsizetype files) const;
    static QString _build(const QList<DeviceBackupEntry>& entries, const QString& workDir, const QString& tmpPath,
                          const DeviceBackupTexts& texts);
    void _finish(const QString& status);
    void _dropLeftovers() const;
    void _dropUnfinished(const QString& work, const QString& tmp) const;

    bool _busy = false;
    QString _status;
    bool _autoEnabled = true;
    bool _includeBooks = false;
    QMap<QString, QString> _slots;
    bool _loaded = false;
    std::function<QDateTime()> _clock;
};

} // namespace zelvora

#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace zelvora {

// One saved minutes box in the "Minutes" folder.
struct MinutesBackupInfo {
    QString file;
    QDateTime modified;
    qint64 size = 0;
};

struct MinutesRestoreCounts {
    int added = 0;
    int updated = 0;
    int unchanged = 0;
    // Stopped by the user: what was written before stays.
    bool cancelled = false;
};

// Every minutes document with its meeting details and the institutions in one ZIP, beside five
// CSV tables for a spreadsheet; saved daily into the backup folder, the newest 14 kept, and
// merged back by a restore. Keeps no state of its own.
class MinutesBackup {
  public:
    static constexpr int kKeep = 14;
    static constexpr qint64 kAutoPeriodMs = 86'400'000;
    static inline const QString kLastAutoKey = QStringLiteral("minutes_backup_last_auto");

    // The box's bytes and the number of documents in it. Writes nothing.
    static std::pair<QByteArray, int> build();
    // Writes "Minutes_<stamp>.zeqmin" into dir() and prunes: the file and the number of documents.
    static std::pair<QString, int> saveNow();
    // "Minutes" in the backup folder, created when missing. Throws StateError.
    static QString dir();
    // Saved boxes, newest first.
    static QList<MinutesBackupInfo> list();
    // Merges a box: newer entries replace documents, missing institutions are added. Throws
    // StateError for anything that is not a minutes box.
    static MinutesRestoreCounts restore(const QString& path);
    // The same with the box inflated, read and written on workers, its documents written as they
    // are read, in one transaction, in batches of at most `kRestoreBatch`; `progress` hears
    // (entries done, entries in the box) on the UI thread after each batch, the second as the box
    // counts them until its end is read, and a set `cancel` stops after the batch under way,
    // keeping what was written and still taking the box's details (nothing at all when it comes
    // before the first batch).
    static constexpr int kRestoreBatch = 200;
    static QCoro::Task<MinutesRestoreCounts> restoreInBackground(QString path, const std::function<void(int, int)>& progress = {},
                                                                 const std::shared_ptr<std::atomic_bool>& cancel = {});
    // The daily copy when one is due and there is anything to save; never fails.
    static QCoro::Task<> autoIfDue();

    static QString plain(const QString& delta);
    static QList<std::pair<QString, QString>> _decisions(const QString& text);
    static QString _csv(const QString& field);
    static QString _stamp(const QDateTime& localTime);
    static void _prune();
    static const QRegularExpression& _decRe();
    static const QRegularExpression& _tagRe();

    // Local time for stamps and the automatic copy; empty: the system clock.
    static void setClockForTests(std::function<QDateTime()> clock);
};

} // namespace zelvora

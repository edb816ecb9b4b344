#pragma once

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace zelvora {

// A My Records file: the user's personal lists from the synced list store and every agenda
// document, as one JSON text in the backup folder. Restoring merges it in and overwrites nothing.

inline constexpr char kMyRecordsKind[] = "zeq-my-records";
inline constexpr char kMyRecordsAutoName[] = "MyRecords_auto.zeqrec";
inline constexpr char kMyRecordsAutoAtKey[] = "myrec_auto_at";
// The automatic copy waits 23 hours after the last one.
inline constexpr qint64 kMyRecordsAutoPeriodMicros = 82'800'000'000;

struct MyRecordsSummary {
    int lists = 0;
    int docs = 0;
    QString at;
};

struct MyRecordsRestored {
    int items = 0;
    int docs = 0;
};

// The list keys carried, in the order they are read.
const QStringList& myRecordsListKeys();

// The file's content, not yet encoded. One unreadable list or the documents never fail it.
nlohmann::ordered_json buildMyRecords();
// Writes a file into the backup folder and returns its path. `automatic` writes the one
// automatic copy and then stores its time. Throws StateError when the file cannot be written;
// a failed write leaves no partial file.
QCoro::Task<QString> saveMyRecords(bool automatic = false);
// The backup folder. Throws StateError when it cannot be made.
QString recordsDir();
// The My Records files of the backup folder, newest first; empty on any failure.
QList<QFileInfo> listMyRecords();
// The counts and time of a valid file, else nothing.
std::optional<MyRecordsSummary> inspectMyRecords(const QString& path);
// Merges a file into the records. Throws StateError for a file of another kind or one that
// cannot be read; what was merged before a database failure stays.
MyRecordsRestored restoreMyRecords(const QString& path);
// The automatic copy, at most once in 23 hours and only when there is something to keep.
// Never fails.
QCoro::Task<> autoMyRecordsIfDue();

// One key's stored text merged with the file's: the merged text and the number of items added.
std::pair<QString, int> _merge(const QString& key, const std::optional<QString>& local, const QString& incoming);
// The number of items in a stored text.
int _count(const QString& key, const QString& text);

} // namespace zelvora

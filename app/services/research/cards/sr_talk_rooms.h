#pragma once

#include "services/analysis/rev_talk_store.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace zelvora {

class AppDatabase;

// One room of a book's analysis talks: a suggestion's item, or its whole cell (idx -1).
struct SrTalkRoom {
    QString sid;
    int idx = -1;
    qint64 pid = 0;
    QString cell;
    int type = 0;
    QString o;
    QString nw;
    int n = 0; // questions and answers; notes do not count
    double usd = 0;
    QString q; // the first question
    QString key() const { return sid + u'#' + QString::number(idx); }
};

struct SrTalkRoomsResult {
    QList<SrTalkRoom> rooms;
    int statements = 0;
    // The room a list shows first (srTalkRoomShown) and its messages, read with the rooms; none
    // when there are no rooms.
    std::optional<QString> shownKey;
    QList<RevTalkRow> shownMessages;
};

// At most this many paragraph ids go into one statement.
inline constexpr int kSrTalkIdRun = 500;

// The grouped statements over distinct positive `ids`, one per run; with `searching`, each takes
// the search pattern three times.
QStringList srTalkRoomStatements(const QList<qint64>& ids, bool searching);
// The rooms of the talks about `pids` (the book's cells in order), sorted by the place of their
// paragraph; with `search`, only rooms with a message or item text holding it literally.
// Throws what the database throws.
SrTalkRoomsResult srTalkRooms(AppDatabase& db, const QList<qint64>& pids, const QString& search);
// The room a list of `rooms` shows: the one of `kept` while it is among them, else the first.
std::optional<QString> srTalkRoomShown(const QList<SrTalkRoom>& rooms, const std::optional<QString>& kept);
// The same on a worker, after the talk table was made and old talk files moved in; the worker
// also reads the messages of the room shown with `kept` (srTalkRoomShown).
QCoro::Task<SrTalkRoomsResult> srTalkRoomsAsync(QList<qint64> pids, QString search, std::optional<QString> kept = std::nullopt);
// A room's messages in id order.
QList<RevTalkRow> srTalkMessages(AppDatabase& db, const QString& sid, int idx);
QCoro::Task<QList<RevTalkRow>> srTalkMessagesAsync(QString sid, int idx);

} // namespace zelvora

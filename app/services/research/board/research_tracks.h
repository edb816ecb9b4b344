#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zelvora {

inline constexpr const char* kRsUserTracksKey = "research_tracks_user_v1";
// Shown only in a Korean UI.
inline constexpr const char16_t* kRsKoreaTrack = u"한국 타비르 역사";

// The 27 built-in tracks in their fixed order; the last twelve are the general-history columns.
const QStringList& kRsTracks();
bool rsIsBuiltinTrack(const QString& track);

// The user's columns: the stored ones in stored order, then every other track the events use
// that is not built in; never a built-in name, no repeats.
QStringList& rsUserTracks();
// The stored columns: only these can be deleted from the board.
QSet<QString>& rsUserMade();

// The tracks of the events and the tracks the switched-on research databases declare. Kept until
// the events list object, its length or the research databases hub's generation changes.
const QSet<QString>& rsPresentTracks();
// A new list on each call: the present built-in tracks in order (the Korean community history
// only in a Korean UI), then every user column.
QStringList kRsVisibleTracks();

// Rebuilds rsUserTracks and rsUserMade from the list store and the events.
QCoro::Task<> rsUserTracksLoad();
// The name trimmed; a blank or built-in name does nothing. Store failures keep the change in
// memory.
QCoro::Task<> rsUserTrackAdd(QString name);
// Also takes the column out of the saved column order.
QCoro::Task<> rsUserTrackRemove(QString name);

} // namespace zelvora

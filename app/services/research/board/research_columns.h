#pragma once

#include <QHash>
#include <QRgb>
#include <QString>
#include <QStringList>

namespace zelvora {

class ResearchEvent;

// The English titles of the books Solvard's life column is drawn from; the board's book picker,
// its book matching and the history book's track all read these.
inline constexpr const char16_t* kRsBookRvsEn = u"Revelation of Solvard";
inline constexpr const char16_t* kRsBookKogEn = u"Solvard, King of Glory";
inline constexpr const char16_t* kRsBookGpbEn = u"The Tavir Century";
// The opening words of the rvs title that a card's sources name it by.
inline constexpr const char16_t* kRsBookRvsOpening = u"revelation of solvard";

// The history book's track, which joins Solvard's life column.
inline constexpr const char16_t* kRsGpbTrack = kRsBookGpbEn;

// Member track -> its column group, in the order of the group table.
const QHash<QString, QString>& _rsTrackToGroup();
// The track's column group, else the track itself.
QString _rsColOf(const QString& track);
// A group's member tracks in order, else the column alone.
QStringList rsMembers(const QString& column);
QString rsColLabel(const QString& column);
// The four columns of the velmar group, in their fixed order.
const QStringList& kRsVelmarCols();
// The general-history and media columns, listed apart from the main ones.
bool rsIsOther(const QString& column);
// A new list on each call: the visible tracks folded into their columns, the revealed-writings
// column first, then in the saved column order where it names them.
QStringList kRsVisibleCols();

// The five known card kinds, in the order the pickers list them.
const QStringList& kRsKinds();
// The card's extra value "kind" as text, untrimmed; "event" when it is empty.
QString rsKindOf(const ResearchEvent& card);
QString rsKindName(const QString& kind);
// The icon's name in the app's icon set.
QString rsKindIcon(const QString& kind);
QRgb rsKindColor(const QString& kind);

} // namespace zelvora

#pragma once

#include "services/research/board/research_store.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// The board's column of stories; a user column of this name lists the stories.
inline constexpr const char16_t* kRsStoryCol = u"스토리";
// The group column whose cards come from books.
inline constexpr const char16_t* kRsBookCol = u"솔바르의 생애";

// year × 10000 + max(month, 0) × 100 + max(day, 0); kRsNoYear for a card without a year.
qint64 rsYearKey(const QString& year, const QString& mon, const QString& day);
qint64 rsYearKey(const ResearchEvent& event);
qint64 rsYearKey(const ResearchStory& story);
// A year label ("1863", "1863.4", "-500.2.1", or the no-year text) back into a year key.
qint64 _yOfLabel(const QString& label);
// New lists in date order: year, then month, then day, a missing month or day before 1, the
// cards without a year last; cards of the same date keep their order.
RsEventList _byYearE(const RsEventList& events);
RsStoryList _byYearS(const RsStoryList& stories);
// The same orders with each card's year key beside it, each date read once.
RsEventList _byYearE(const RsEventList& events, QList<qint64>& keys);
RsStoryList _byYearS(const RsStoryList& stories, QList<qint64>& keys);

// The space above a card: it grows with the log of the years since the card before, at most
// 140; none unless both have years and the later one is later.
double rsBoardGap(qint64 previousYear, qint64 year);
// The gap text above a card ("… 5 yrs"); empty under 5 years.
QString rsBoardGapText(qint64 previousYear, qint64 year);

// The key of a video column: its base column, "#vid:", the video id.
QString rsVidKey(const QString& base, const QString& videoId);
QString rsVidBase(const QString& key);
std::optional<QString> rsVidOf(const QString& key);

// The book codes an event comes from ("rvs", "kog", "gpb").
QSet<QString> rsBooksOf(const ResearchEvent& event);
// The codes a column offers in its book picker, in the book table's order; empty for most.
QStringList rsBookCodesOf(const QString& column);
QString rsBookName(const QString& column, const QString& code);

// The chosen book of each base column for the life of the process.
QHash<QString, QString>& rsColBook();

// The events of a column, in the list's order: those of its member tracks, of its video when it
// is a video column, and of its chosen book when one is chosen.
RsEventList rsBdEvsOf(const QString& key, const RsEventList& events);
// Track -> positions of its events in the list, so each column reads only its own events.
using RsTrackIndex = QHash<QString, QList<qsizetype>>;
RsTrackIndex rsTrackIndex(const RsEventList& events);
// The same as above, reading `events` through `index` (made from the same list).
RsEventList rsBdEvsOf(const QString& key, const RsEventList& events, const RsTrackIndex& index);
// The events of one track, in the list's order.
RsEventList rsTrackEvents(const QString& track, const RsEventList& events, const RsTrackIndex& index);

struct RsBdVideo {
    QString id;
    QString title;
};
// The video cards whose track is exactly `base`, one per id with the last card's title, ordered
// by the id's integer value (an id that is no integer counts as 0).
QList<RsBdVideo> rsBdVideosOf(const QString& base, const RsEventList& events);
// The same, reading only the track's own events through `index` (made from the same list).
QList<RsBdVideo> rsBdVideosOf(const QString& base, const RsEventList& events, const RsTrackIndex& index);
// The shown title of the first video card with that id; empty when there is none.
QString _vidTitle(const RsEventList& events, const QString& videoId);
// The years a column's year button offers: the first whole number in each card's year text.
QList<int> rsBdYearsOf(const RsEventList& events);

// The columns the board shows: every visible column not switched off, each picked video of a
// column in place of the column. Empty while research-database cards wait for the one-time
// switch-off.
QStringList rsBoardColumns(const QStringList& visible, const QHash<QString, QStringList>& vids,
                           const QSet<QString>& offG, bool fromDb, bool allOffDone);

} // namespace zelvora

#pragma once

#include "services/research/board/research_store.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace zelvora {

// Cells are ordered by grade before date; process-wide, never saved.
bool& rsGradeSort();

// Date order of two events: year, then month, then day; a missing year last.
bool rsDateBefore(const ResearchEvent& a, const ResearchEvent& b);
// By date; events of one date keep their order.
void rsSortByDate(RsEventList& list);
// By grade (1, 2, 3, then none), then date, then the position the event had in `list`.
void rsSortByGrade(RsEventList& list);

// The four faith tracks: always first among the timeline's columns.
bool rsIsFaithTrack(const QString& track);

inline constexpr const char* kRsTlColsKey = "research_tl_cols_v1";
// `columns` in the saved order: the saved names that occur, then the rest as they came.
QStringList rsTlOrdered(const QStringList& columns, const QStringList& saved);
// Every built-in track, then the user's columns, then the other tracks the events name as stored
// (a blank one names none), once each; the saved order applied; the faith tracks moved first.
QStringList rsTlColumns(const RsEventList& events, const QStringList& userTracks, const QStringList& saved);
// Moves `dragged` to the place `target` has; false when it is the same or either is missing.
bool rsTlMove(QStringList& columns, const QString& dragged, const QString& target);
// A stored column order: the elements' text forms; none for text that is no JSON array.
std::optional<QStringList> rsTlDecode(const QByteArray& text);

// The cell key: period, U+00A6, track as stored.
QString rsCellKey(const QString& period, const QString& track);

// The filter a cell list follows.
struct RsCellFilter {
    bool gradeSort = false;
    // Empty: every grade.
    QSet<int> gradeOn;
    QSet<QString> kindOn;
};

// The events of every cell, filtered and sorted once per change of the list, the store's stamp,
// the research databases' generation or the filter.
class RsCellCache {
  public:
    // Rebuilds when the change key moved; true when it did.
    bool refresh(const std::shared_ptr<const RsEventList>& events, const RsCellFilter& filter);
    // Shared with the cache; empty for a cell without events.
    const RsEventList& sortedIn(const QString& period, const QString& track) const;
    std::optional<size_t> key() const { return _key; }

  private:
    QHash<QString, RsEventList> _cells;
    std::optional<size_t> _key;
};

// Events per grade 0 to 3 over the whole list, no filter applied; cached by the same data key.
class RsGradeCounts {
  public:
    const std::array<int, 4>& of(const std::shared_ptr<const RsEventList>& events);

  private:
    std::array<int, 4> _counts{};
    std::optional<size_t> _key;
};

// The change key of a list's contents as the views see them.
size_t rsListDataKey(const std::shared_ptr<const RsEventList>& events);

} // namespace zelvora

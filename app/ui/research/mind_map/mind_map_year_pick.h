#pragma once

#include "services/research/board/research_store.h"
#include "services/research/board/rs_mind_topic.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class QWidget;

namespace zelvora {

class DropPicker;

// The mind map's subject beyond rsMvMindYear and rsMvMindEra (the single year and the era or
// multi-year label), for the life of the process.
struct RsMindSubject {
    std::optional<QSet<int>> yearSet;    // rsMindYearSet
    std::optional<QString> yearSetLabel; // rsMindYearSetLabel
    bool multi = false;                  // rsMindMulti
};
RsMindSubject& rsMindSubject();

// The stored set of picked years when `key` is the label it was stored under.
std::optional<QSet<int>> rsMmYearsFor(const std::optional<QString>& key);

// A year text as the picker reads it: trimmed ASCII digits with an optional sign, within int.
std::optional<int> _mmYearOf(const QString& text);

// What one opening of the picker works on.
struct _MmPick {
    QMap<int, int> counts;
    QHash<QString, QList<int>> eras;
    QHash<QString, int> sums;
    QStringList shown;
    QString current;
    QSet<QString> collapsed;
    QSet<int> selection;
    QString filter;

    static _MmPick open(const RsEventList& events, const QSet<QString>& kindOn, std::optional<int> mindYear,
                        const std::optional<QString>& mindKey);
    bool matches(int year) const;
    // The era's years that match the filter, ascending.
    QList<int> yearsOf(const QString& era) const;
    bool isOpen(const QString& era) const { return !filter.isEmpty() || !collapsed.contains(era); }
    // The eras with a matching year, in table order.
    QStringList sections() const;
    int selectedCount() const;
    void selectAll();
    // Three-state check of an era: 0 none, 1 some, 2 all of its matching years.
    int eraCheck(const QString& era) const;
    void toggleEra(const QString& era);
    // Returns the year to close with, or none (multi-select toggles it; no events does nothing).
    std::optional<int> submit(const QString& text, bool multi);
};

// The label of several picked years: the first four, "…" from five on.
QString _mmSetLabel(QList<int> years);
// Applies what the picker closed with to the page's values; none changes nothing.
void _mmApply(const std::optional<QVariant>& result);

struct _YearPickUi {
    // Opens the year picker below `anchor` and applies its choice, then calls `applied`.
    static DropPicker* _pickMindYearX(QWidget* context, QWidget* anchor, const RsEventList& events,
                                      std::function<void()> applied = {});
    // Its content, built anew when the mode changes; a change of the filter or the picked years
    // paints its year list again.
    static QWidget* _content(DropPicker* picker, std::shared_ptr<_MmPick> data);
};

} // namespace zelvora

#pragma once

#include "services/research/board/research_cards.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelvora {

// One row of the event ticker.
struct _TkItem {
    std::shared_ptr<ResearchEvent> event;
    QColor color;
    // A single letter shown instead of the dot (replay rows only).
    std::optional<QString> glyph;
    std::optional<QColor> glyphColor;
    // A replay dot after the pivot; fly-in rows are before it.
    bool after = false;
    // The replay dot's index in its half; -1 for fly-in rows.
    int dot = -1;
};

// The ticker's list model, one per orbit view: the arriving events in the order of their flights,
// laid out in row units for the panel.
class _OrbTick {
  public:
    static constexpr int kMaxRows = 6000;

    // The fly-in rows, sorted by moment, and the moment each one's flight starts (fly clock s).
    QList<_TkItem> items;
    QList<double> times;
    // Raised by every batch that changed the list.
    int rev = 0;
    // Set by the panel's close button; a new batch clears it.
    bool closed = false;

    std::optional<qint64> layoutKey;
    QList<_TkItem> shown;
    std::vector<double> shownTimes;
    // The position of each shown row, in row units.
    std::vector<double> rows;
    // The typical time between rows.
    double gap = 1;
    // The user's manual scroll in rows; changes go through setOffset so the panel hears them.
    double offset = 0;
    std::function<void()> offsetChanged;
    void setOffset(double v);
    double scrollPos = 0;
    double rowsAbove = 4;
    double rowsBelow = 6;

    // A batch of the fly-in: arrivals with the moments their flights start, the ids of departed
    // events, and the fly clock now.
    void flyAdd(const QList<QPair<_TkItem, double>>& arrivals, const QSet<QString>& departed, double t);
    // Lays out `rows` unless `key` is the last layout's key.
    void layout(qint64 key, const QList<_TkItem>& rows, const QList<double>& moments);
    // The row position under the now line at moment t.
    double scroll(double t) const;
    // How many shown rows have come up by moment t.
    int cameUp(double t) const;
};

} // namespace zelvora

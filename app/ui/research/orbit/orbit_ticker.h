#pragma once

#include "services/research/board/research_cards.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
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

inline constexpr const char* kRsOrbTickKey = "rs_orbit_ticker_v1";

// The ticker panel's place (fractions of the free space), size and pill state, one for every
// orbit view of the process.
struct OrbTickGeometry {
    std::optional<QPointF> pos;
    std::optional<double> w;
    std::optional<double> h;
    bool min = false;
    bool loaded = false;
};
OrbTickGeometry& orbTickGeo();

// True when saved settings were read; read at most once per process.
bool rsOrbTickLoad();
void rsOrbTickSave();
// The saved form: "x", "y", "w", "h" when set, "min" always.
QByteArray rsOrbTickJson();

// The panel's geometry for a view of size `view`.
struct _OrbTickGeo {
    QSizeF view;
    double _tkW() const;
    double _tkH() const;
    double _tkPillW() const { return _tkW(); }
    QPointF _tkAt(double w, double h) const;
    void _tkSetAt(QPointF topLeft, double w, double h) const;
    void _tkDrag(QPointF delta) const;
    void _tkResize(QPointF delta) const;
    void _tkReset() const;
};

// Manual scrolling by r rows: ignored without rows or while the clock runs; bounded so the first
// row sinks at most 80 % of the way down and the last rises at most 80 % of the way up.
void _tkScrollBy(_OrbTick& tick, double r, bool running);

} // namespace zelvora

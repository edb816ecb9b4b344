#pragma once

#include "ui/research/orbit/orbit_state.h"

#include <QList>
#include <QPair>

namespace zelvora {

// One node placed in space; the outermost flat ring has radius 1.
struct _O3 {
    std::shared_ptr<_RsOrbitNode> node;
    double x = 0;
    double y = 0;
    double z = 0;
};

// The prepared 3D graph: one item per input node in the same order, and links as index pairs,
// the smaller index first.
struct _O3Data {
    QList<_O3> items;
    QList<QPair<int, int>> edges;
};

// Links at most; groups of more members than this link nothing; nodes the relaxation moves.
inline constexpr int kO3LinkCap = 2200;
inline constexpr int kO3GroupMax = 40;
inline constexpr int kO3RelaxCap = 900;
inline constexpr int kO3RelaxIters = 60;

// The date sort key: a year-only event sorts before the months of its year.
qint64 _ymdKey(const ResearchEvent& event);
// Time order of the play sequence, ties by id; the fly-in difference sorts the same way.
bool _orbSeqLess(const _RsOrbitNode& a, const _RsOrbitNode& b);
// An event with a picture or on one of the four life tracks.
bool _orbIsMajor(const ResearchEvent& event);

_O3Data _o3Build(const RsOrbitNodes& nodes, const QStringList& tracks, _OrbMode mode);
// Relaxes the first kO3RelaxCap items in place; later ones keep their places.
void _o3Relax(QList<_O3>& items, const QList<QPair<int, int>>& edges);

// The sequence and graph of one view's state.
struct _OrbitUi {
    _RsOrbitViewState& s;

    // Rebuilds the sequence when the layout, the major toggle or the node count changed; a new
    // sequence drops the graph and the 3D selection.
    void _ensureSeq();
    int _shownCount() const;
    RsOrbitNodes _visNodes() const;
    // Built on first use after a change of sequence or mode class, then kept.
    std::shared_ptr<const _O3Data> _o3Data();
};

// The 3D layout is built and belongs to the present sequence and mode class.
bool _o3Current(const _RsOrbitViewState& s);

} // namespace zelvora

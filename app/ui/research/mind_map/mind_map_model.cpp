/*
 * Works out where each node of the mind map sits and which nodes are joined, without touching a
 * widget. initState groups the events by track, restores a remembered layout and sets the tracks
 * in rings round the hub; dispose stores the layout again. The toggles alter the lists of open
 * facets and expanded names and fan new nodes into free places, and derive then rebuilds the
 * edges, children and focus set from those lists, so it has to run after them. Positions are node
 * centres in map units, shared by all steps through _pos, while _tc alone holds the view's pan and
 * zoom.
 */
#include "ui/research/mind_map/mind_map_model.h"

#include "services/research/board/translit_names.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zelvora {

// The hash is made on the first call and handed out by reference, so what dispose inserts is what
// a later initState finds.
QHash<QString, RsMindLayout>& rsMindCache() {
    static QHash<QString, RsMindLayout> cache;
    return cache;
}

namespace {

// The sort key of an event: initState compares y first, then m, then d.
struct MmDate {
    qint64 y;
    qint64 m;
    qint64 d;
};

MmDate mmDateOf(const ResearchEvent& e) {
    return {rsNum(e.year, qint64(1) << 30), rsNum(e.mon, -1), rsNum(e.day, -1)};
}

// Boxes overlap when each passes strictly beyond the other's near edges.
bool mmOverlap(const QRectF& a, const QRectF& b) {
    // Boxes that only touch do not overlap: a right edge at 100 against a left edge at 100 fails
    // the strict test.
    return a.right() > b.left() && b.right() > a.left() && a.bottom() > b.top() && b.bottom() > a.top();
}

// Turns a centre into a rectangle: centre (100, 50) with size 190 x 54 gives left 5 and top 23.
QRectF mmBox(QPointF c, QSizeF s) { return QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height()); }

// The member pointer picks which name list of the event is read, so people and places share one
// filter. Events are dereferenced unchecked, so the list must hold no null; the lists in _by meet
// this. Names are compared as they stand, untrimmed.
QStringList mmNamesOf(const RsEventList& events, QStringList ResearchEvent::*list) {
    QStringList out;
    QSet<QString> seen;
    for (const auto& e : events) {
        for (const QString& n : (*e).*list) {
            if (n.trimmed().isEmpty() || !rsNameShowable(n) || seen.contains(n)) continue;
            seen.insert(n);
            out.append(n);
        }
    }
    // Code unit order, not the order of a locale. It makes the fan's order depend on the names
    // alone and not on which event brought them.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a < b; });
    return out;
}

// A node's key in one allocation: a fan builds one for each of its children.
QString mmKey(char16_t kind, const QString& name) {
    // The buffer starts with undefined content, so both prefix units and the whole name must be
    // written before it is used. Kind 'e' with "17" fills four units: "e:17".
    QString k(2 + name.size(), Qt::Uninitialized);
    QChar* out = k.data();
    out[0] = QChar(kind);
    out[1] = QLatin1Char(':');
    std::memcpy(static_cast<void*>(out + 2), name.constData(), std::size_t(name.size()) * sizeof(QChar));
    return k;
}

// The base distance a facet's children keep from their track, passed to _fan as r0; event cards
// are the larger boxes and start further out.
double mmRadiusOf(const QString& kind) { return kind == QLatin1String("e") ? 240 : 220; }

} // namespace

_RsMindMapState::_RsMindMapState(RsMindMapParams params) : p(std::move(params)) {
    if (!p.events) p.events = std::make_shared<RsEventList>();
}

QSizeF _RsMindMapState::_sizeOf(const QString& key) {
    // Asked for every node of the map at each fan: two code units, not a string comparison.
    if (key.size() >= 2 && key[1] == QLatin1Char(':')) {
        if (key[0] == QLatin1Char('c')) return {190, 54};
        if (key[0] == QLatin1Char('e')) return {210, 76};
    }
    // People and places end here, as does a key without a colon in second place.
    return {150, 40};
}

std::pair<QString, QString> _RsMindMapState::splitFacet(const QString& facet) {
    // "War|Navy|e" gives the track "War|Navy" and the kind "e"; a search from the left would cut
    // the track's name.
    const qsizetype bar = facet.lastIndexOf(QLatin1Char('|'));
    // With no bar the whole text is the track and the kind is empty, which derive and _fanChildren
    // handle in their places branch.
    if (bar < 0) return {facet, QString()};
    return {facet.left(bar), facet.mid(bar + 1)};
}

// An era label, when set, wins over the year. initState and dispose must see the same value, or
// the layout is stored under another key than it was read from.
QString _RsMindMapState::_ck() const { return p.era ? *p.era : QString::number(p.year); }

QColor _RsMindMapState::colorOf(const QString& track) const {
    return p.colorOf ? p.colorOf(track) : QColor(0x60, 0x7D, 0x8B);
}

// The remembered positions have to be in _pos before _layoutCats runs, since that step fills in
// only the tracks that lack one.
void _RsMindMapState::initState() {
    const auto found = rsMindCache().constFind(_ck());
    if (found != rsMindCache().constEnd()) {
        _orbit = found->orbit;
        _pos = found->pos;
        _tree = found->tree;
        _facets = found->facet;
        _xp = found->xp;
        _focus = found->focus;
        _tc = found->tc;
        // Tells layoutArea that the view is already chosen, so the remembered pan and zoom are not
        // replaced by a centred hub.
        _viewSet = true;
    }
    _by.clear();
    QStringList order;
    for (const auto& e : *p.events) {
        // Null events stop here, which is why later code may dereference the entries of _by
        // freely.
        if (!e) continue;
        auto it = _by.find(e->track);
        if (it == _by.end()) {
            order.append(e->track);
            it = _by.insert(e->track, {});
        }
        it->append(e);
    }
    for (auto it = _by.begin(); it != _by.end(); ++it) {
        // The tuple compares in order, so (1844, 3, 9) comes before (1844, 11, 2). Being stable,
        // the sort leaves events with equal dates in the order of p.events.
        std::stable_sort(it->begin(), it->end(), [](const auto& a, const auto& b) {
            const MmDate x = mmDateOf(*a);
            const MmDate y = mmDateOf(*b);
            return std::tie(x.y, x.m, x.d) < std::tie(y.y, y.m, y.d);
        });
    }
    // Built after the sort, because each key list has to match the order of its track's events.
    _evKeysBy.clear();
    for (auto it = _by.cbegin(); it != _by.cend(); ++it) {
        QStringList& keys = _evKeysBy[it.key()];
        keys.reserve(it->size());
        for (const auto& e : *it) keys.append(mmKey(u'e', e->id));
    }
    // A track missing from trackList gets a rank beyond any list of ordinary length, so it follows
    // the listed ones; equal ranks are settled by name.
    const auto rank = [this](const QString& t) {
        const qsizetype i = p.trackList.indexOf(t);
        return i < 0 ? qsizetype(1048576) : i;
    };
    _cats = order;
    std::sort(_cats.begin(), _cats.end(), [&](const QString& a, const QString& b) {
        const qsizetype ra = rank(a);
        const qsizetype rb = rank(b);
        return ra != rb ? ra < rb : a < b;
    });
    _layoutCats();
    // A remembered layout may name tracks that are gone.
    _facets.removeIf([this](const QString& f) { return !_by.contains(splitFacet(f).first); });
}

// Replaces the entry under this map's key. The hovered node and the last area size are not kept.
void _RsMindMapState::dispose() {
    RsMindLayout l;
    l.orbit = _orbit;
    l.pos = _pos;
    l.tree = _tree;
    l.facet = _facets;
    l.xp = _xp;
    l.focus = _focus;
    l.tc = _tc;
    rsMindCache().insert(_ck(), l);
}

void _RsMindMapState::_layoutCats() {
    qsizetype i = 0;
    for (int ring = 0; i < _cats.size(); ++ring) {
        const double r = 300 + 160.0 * ring;
        const qsizetype n = std::min<qsizetype>(10 + 6 * ring, _cats.size() - i);
        // Screen y grows downwards, so minus a quarter turn is the top: the first track lands at
        // (6000, 4200). Odd rings turn by half a slot; two tracks on the second ring start at
        // angle 0, at (6598, 4500).
        const double start = -std::numbers::pi / 2 + (ring % 2 ? std::numbers::pi / double(n) : 0.0);
        for (qsizetype j = 0; j < n; ++j, ++i) {
            const QString key = QStringLiteral("c:") + _cats[i];
            // A track that has a place keeps it, yet its slot stays counted, so the others do not
            // shift round.
            if (_pos.contains(key)) continue;
            const double a = start + 2 * std::numbers::pi * double(j) / double(n);
            _pos.insert(key, kMindHub + QPointF(1.3 * r * std::cos(a), r * std::sin(a)));
        }
    }
}

QStringList _RsMindMapState::_peopleOf(const QString& track) const {
    return mmNamesOf(_by.value(track), &ResearchEvent::people);
}

QStringList _RsMindMapState::_placesOf(const QString& track) const {
    return mmNamesOf(_by.value(track), &ResearchEvent::places);
}

// Searches the events of all tracks, not just the one whose facet showed the name, so expanding a
// person can bring in events of other tracks. A key without the "p:" prefix is looked up as a
// place.
RsEventList _RsMindMapState::_eventsWith(const QString& key) const {
    const bool person = key.startsWith(QLatin1String("p:"));
    const QString name = key.mid(2);
    RsEventList out;
    for (const auto& e : *p.events)
        if (e && (person ? e->people : e->places).contains(name)) out.append(e);
    return out;
}

// Compares the split track, not a text prefix, so "War" is not taken as open because of
// "War|Navy|e".
bool _RsMindMapState::anyFacetOf(const QString& track) const {
    for (const QString& f : _facets)
        if (splitFacet(f).first == track) return true;
    return false;
}

// Facets come before expanded names, because a name counts only if an open facet has put it on the
// map. Lists are gathered in locals and then replace the old ones, so repeated calls add up
// nothing.
void _RsMindMapState::derive() {
    QList<RsMindEdge> edges;
    QStringList evOrder;
    QHash<QString, RsMindEvNode> evNodes;
    QStringList people;
    QStringList places;
    QSet<QString> peopleSet;
    QSet<QString> placesSet;
    // Returns the key whether or not the node is new, so an event reached by two ways is one node
    // with two edges.
    const auto setEv = [&](const std::shared_ptr<ResearchEvent>& e, QColor c) {
        const QString k = QStringLiteral("e:") + e->id;
        if (evNodes.contains(k)) return k;
        evNodes.insert(k, {e, c});
        evOrder.append(k);
        return k;
    };
    for (const QString& t : std::as_const(_cats)) edges.append({QStringLiteral("y"), QStringLiteral("c:") + t, colorOf(t)});
    for (const QString& f : std::as_const(_facets)) {
        const auto [t, kind] = splitFacet(f);
        const QString cat = QStringLiteral("c:") + t;
        QStringList unplaced;
        if (kind == QLatin1String("e")) {
            const QColor c = colorOf(t);
            for (const auto& e : _by.value(t)) {
                const QString k = QStringLiteral("e:") + e->id;
                if (!evNodes.contains(k)) {
                    evNodes.insert(k, {e, c});
                    evOrder.append(k);
                }
                edges.append({cat, k, c});
                if (!_pos.contains(k)) unplaced.append(k);
            }
        } else {
            const bool isPerson = kind == QLatin1String("p");
            const QStringList names = isPerson ? _peopleOf(t) : _placesOf(t);
            for (const QString& n : names) {
                const QString k = (isPerson ? QStringLiteral("p:") : QStringLiteral("l:")) + n;
                QSet<QString>& set = isPerson ? peopleSet : placesSet;
                // A person found in two open tracks is listed once but gets an edge from each of
                // them.
                if (!set.contains(k)) {
                    set.insert(k);
                    (isPerson ? people : places).append(k);
                }
                edges.append({cat, k, isPerson ? kMindPerson : kMindPlace});
                if (!_pos.contains(k)) unplaced.append(k);
            }
        }
        // Nodes new since a remembered layout was stored.
        if (!unplaced.isEmpty() && _pos.contains(cat)) _fan(_pos.value(cat), unplaced, mmRadiusOf(kind));
    }
    for (const QString& x : std::as_const(_xp)) {
        const bool isPerson = peopleSet.contains(x);
        // The name stays in _xp while its facets are closed, so opening one again brings its
        // events back.
        if (!isPerson && !placesSet.contains(x)) continue;
        for (const auto& e : _eventsWith(x)) {
            const QString k = setEv(e, colorOf(e->track));
            // Each event is fanned alone, as a first place of its own; the nudges in _fan then
            // carry it past those placed before it.
            if (!_pos.contains(k) && _pos.contains(x)) _fan(_pos.value(x), {k}, 200);
            edges.append({x, k, isPerson ? kMindPerson : kMindPlace});
        }
    }
    _edges = edges;
    _evOrder = evOrder;
    _evNodes = evNodes;
    _people = people;
    _places = places;
    // Edges from the hub are left out, so the tracks are the top of the parent-to-child walk in
    // _moveTree.
    _kids.clear();
    for (const RsMindEdge& e : std::as_const(_edges))
        if (e.from != QLatin1String("y")) _kids[e.from].append(e.to);

    _focusSet.clear();
    // Without a focus, or with the hub in focus, there is no set and dimmed answers false for
    // every key.
    _hasFocusSet = _focus && *_focus != QLatin1String("y");
    if (!_hasFocusSet) return;
    const QString f = *_focus;
    _focusSet.insert(f);
    // Takes the direct neighbours in both directions, one step and no further.
    for (const RsMindEdge& e : std::as_const(_edges)) {
        if (e.from == f) _focusSet.insert(e.to);
        if (e.to == f) _focusSet.insert(e.from);
    }
    // For a person or place, also lights the tracks whose open event facet holds one of its lit
    // events. Only track keys are added while event keys are tested, so one pass is enough.
    if (f.startsWith(QLatin1String("p:")) || f.startsWith(QLatin1String("l:"))) {
        for (const RsMindEdge& e : std::as_const(_edges))
            if (e.from.startsWith(QLatin1String("c:")) && e.to.startsWith(QLatin1String("e:")) && _focusSet.contains(e.to))
                _focusSet.insert(e.from);
    }
}

bool _RsMindMapState::dimmed(const QString& key) const { return _hasFocusSet && !_focusSet.contains(key); }

bool _RsMindMapState::_hits(QPointF at, QSizeF size, const QString& key) const {
    // The tried box is grown by 8 on the left and right and 7 above and below, which leaves a gap;
    // the placed boxes keep their true size.
    const QRectF box = mmBox(at, QSizeF(size.width() + 16, size.height() + 14));
    // The hub has no entry in _pos, so it is tested apart.
    if (mmOverlap(box, mmBox(kMindHub, QSizeF(kMindHubBox, kMindHubBox)))) return true;
    for (auto it = _pos.constBegin(); it != _pos.constEnd(); ++it)
        if (it.key() != key && mmOverlap(box, mmBox(it.value(), _sizeOf(it.key())))) return true;
    return false;
}

// Lays the new keys out in groups of six, on the side of the parent that faces away from the hub,
// and pushes each outwards until it is free. Keys with a place are left alone. Spacing comes from
// the first key's size, so one call should hold one kind of node.
void _RsMindMapState::_fan(QPointF parent, const QStringList& keys, double r0) {
    if (keys.isEmpty()) return;
    const QSizeF s = _sizeOf(keys.first());
    const double w = s.width();
    const double h = s.height();
    const QPointF d = parent - kMindHub;
    const double sx = d.x() >= 0 ? 1 : -1;
    const double sy = d.y() >= 0 ? 1 : -1;
    // A parent mainly to the side of the hub gets vertical columns, otherwise horizontal rows. An
    // offset of (80, 100) is just enough for columns, as 80 is not below 0.8 * 100.
    const bool columns = std::abs(d.x()) >= 0.8 * std::abs(d.y());
    const QPointF step = columns ? QPointF(24 * sx, 0) : QPointF(0, 20 * sy);
    // The same test as _hits over boxes gathered once: none of the fan's keys is placed yet, so
    // skipping the own key changes nothing.
    struct Box {
        double l, t, r, b;
    };
    std::vector<Box> boxes;
    const auto add = [&](QPointF c, QSizeF z) {
        boxes.push_back({c.x() - z.width() / 2, c.y() - z.height() / 2, c.x() + z.width() / 2, c.y() + z.height() / 2});
    };
    // The keys without a place, each once, take their entry in the map now, unplaced (no x) and
    // holding their turn as y: the look-up that finds a key new is the one that makes its room.
    QStringList todo;
    todo.reserve(keys.size());
    for (const QString& k : keys) {
        // An unchanged size means the key was there already, placed earlier or repeated in this
        // list; either way it is passed over.
        const qsizetype before = _pos.size();
        QPointF& at = _pos[k];
        if (_pos.size() == before) continue;
        // Written before the next look-up, since an insert may move the entries and leave this
        // reference dangling.
        at = QPointF(qQNaN(), double(todo.size()));
        todo.append(k);
    }
    if (todo.isEmpty()) return;
    const qsizetype n = todo.size();
    // Nothing enters the map from here on, so its entries stay where they are: the walk that
    // gathers the boxes also finds each new key's entry, and the fan writes there without a
    // second look-up. An entry left unplaced before this fan is told apart by its key.
    std::vector<QPointF*> slot(std::size_t(n), nullptr);
    boxes.reserve(std::size_t(_pos.size() + 1));
    add(kMindHub, QSizeF(kMindHubBox, kMindHubBox));
    // An unplaced box overlaps nothing.
    for (auto it = _pos.begin(); it != _pos.end(); ++it) {
        if (!std::isnan(it->x())) {
            add(*it, _sizeOf(it.key()));
            continue;
        }
        const double turn = it->y();
        if (turn >= 0 && turn < double(n) && !slot[std::size_t(turn)] && it.key() == todo[qsizetype(turn)])
            slot[std::size_t(turn)] = &it.value();
    }
    // The boxes across one line of nudges: those that reach into the band of `half` on each side
    // of `mid`, the same test as the full one on that axis. Kept in order of their near edge along
    // the line, so that a try looks only at the boxes whose span can reach it.
    struct Path {
        double mid, half;
        bool columns;
        std::vector<Box> boxes;
        // The widest extent along the line, which bounds how far back a search must begin. With a
        // try at 500 and a span of 210 it begins at 289; a box starting before that ends before
        // 499.
        double span = 0;
        double lo(const Box& x) const { return columns ? x.l : x.t; }
        double hi(const Box& x) const { return columns ? x.r : x.b; }
        bool crosses(const Box& x) const {
            return columns ? (mid + half > x.t && x.b > mid - half) : (mid + half > x.l && x.r > mid - half);
        }
        // Where the last try started: the next one starts a nudge or a row's step away, so the
        // walk from here takes a box or two where a search from the ends takes a dozen guesses.
        std::size_t cursor = std::size_t(-1);
        void add(const Box& x) {
            const auto at = std::upper_bound(boxes.begin(), boxes.end(), lo(x), [this](double v, const Box& o) { return v < lo(o); });
            // An insert ahead of the cursor moves the later boxes up by one, so the cursor follows
            // to stay on the same box.
            if (cursor != std::size_t(-1) && std::size_t(at - boxes.begin()) < cursor) ++cursor;
            boxes.insert(at, x);
            span = std::max(span, hi(x) - lo(x));
        }
        // The first box whose span can reach a try that starts at `near`; a margin over the
        // widest span, as a box's far edge less its near one may round.
        std::vector<Box>::const_iterator from(double near) {
            const double v = near - span - 1;
            // The unset cursor is the largest size_t, so this holds on the first try only;
            // afterwards the walk below reaches the same box as the binary search would.
            if (cursor > boxes.size()) {
                cursor = std::size_t(std::lower_bound(boxes.begin(), boxes.end(), v, [this](const Box& o, double u) { return lo(o) < u; }) -
                                     boxes.begin());
                return boxes.cbegin() + std::ptrdiff_t(cursor);
            }
            while (cursor > 0 && !(lo(boxes[cursor - 1]) < v)) --cursor;
            while (cursor < boxes.size() && lo(boxes[cursor]) < v) ++cursor;
            return boxes.cbegin() + std::ptrdiff_t(cursor);
        }
    };
    std::vector<Path> paths;
    for (qsizetype i = 0; i < n; ++i) {
        const QString& key = todo[i];
        const QSizeF own = _sizeOf(key);
        const double hw = (own.width() + 16) / 2;
        const double hh = (own.height() + 14) / 2;
        // g is the group, k the place in it, m the group's length and f the offset that centres
        // it. With n = 8, key 7 has g = 1, k = 1, m = 2 and f = 0.5.
        const qsizetype g = i / 6;
        const qsizetype k = i % 6;
        const qsizetype m = std::min<qsizetype>(n - 6 * g, 6);
        const double f = double(k) - double(m - 1) / 2.0;
        // For columns with r0 = 240 and event cards 210 wide, the first column's centre lies 180 +
        // 105 = 285 from the parent and the next 234 further; cards in a column are 92 apart.
        QPointF at = columns ? QPointF(parent.x() + sx * (0.75 * r0 + w / 2 + double(g) * (w + 24)), parent.y() + f * (h + 16))
                             : QPointF(parent.x() + f * (w + 18), parent.y() + sy * (0.55 * r0 + h / 2 + double(g) * (h + 20)));
        // A nudge moves the box along one axis only, so only the boxes across its path can block
        // it. The fan's rows share their paths: each path's boxes are gathered once and the fan's
        // own boxes join those they cross.
        const double mid = columns ? at.y() : at.x();
        const double half = columns ? hh : hw;
        // Exact equality is enough, because equal offsets come from the same arithmetic, and a
        // miss only gathers another path. Groups of six and two share the lines at f = 0.5 and
        // -0.5; a group of five has lines of its own.
        auto path = std::find_if(paths.begin(), paths.end(), [&](const Path& q) { return q.mid == mid && q.half == half; });
        if (path == paths.end()) {
            paths.push_back({mid, half, columns, {}});
            // Growing the vector may move its elements, so the iterator is taken afresh.
            path = paths.end() - 1;
            for (const Box& x : boxes)
                if (path->crosses(x)) {
                    path->boxes.push_back(x);
                    path->span = std::max(path->span, path->hi(x) - path->lo(x));
                }
            std::sort(path->boxes.begin(), path->boxes.end(), [&](const Box& u, const Box& v) { return path->lo(u) < path->lo(v); });
        }
        // Tests the box with its margin. The list is ordered by near edge, so the loop can stop at
        // the first box that starts at or beyond the far edge.
        const auto taken = [&](QPointF c) {
            const double l = c.x() - hw, r = c.x() + hw, t = c.y() - hh, b = c.y() + hh;
            const auto over = [&](const Box& x) { return r > x.l && x.r > l && b > x.t && x.b > t; };
            const double near = columns ? l : t, far = columns ? r : b;
            for (auto it = path->from(near); it != path->boxes.cend() && path->lo(*it) < far; ++it)
                if (over(*it)) return true;
            return false;
        };
        // After 80 nudges the node stays where it has got to, even if that place is taken, so a
        // crowded map cannot hold the loop.
        for (int nudges = 0; nudges < 80 && taken(at); ++nudges) at += step;
        *slot[std::size_t(i)] = at;
        // Stored without the margin, since the next tried box brings its own. It must join the
        // paths already gathered as well, or later keys on those lines would land on it.
        add(at, own);
        for (Path& q : paths)
            if (q.crosses(boxes.back())) q.add(boxes.back());
    }
}

// Needs the track's own position as the parent and does nothing without it.
void _RsMindMapState::_fanChildren(const QString& facet) {
    const auto [t, kind] = splitFacet(facet);
    const QString cat = QStringLiteral("c:") + t;
    if (!_pos.contains(cat)) return;
    QStringList keys;
    if (kind == QLatin1String("e")) {
        keys = _evKeysBy.value(t);
    } else {
        const char16_t prefix = kind == QLatin1String("p") ? u'p' : u'l';
        for (const QString& n : kind == QLatin1String("p") ? _peopleOf(t) : _placesOf(t)) keys.append(mmKey(prefix, n));
    }
    _fan(_pos.value(cat), keys, mmRadiusOf(kind));
}

// The focus goes to the track on closing as well as on opening. Closing leaves the children's
// positions in _pos, so they return to the same places.
void _RsMindMapState::_toggleFacet(const QString& track, const QString& kind) {
    _focus = QStringLiteral("c:") + track;
    const QString f = track + QLatin1Char('|') + kind;
    if (_facets.removeAll(f) > 0) return;
    _facets.append(f);
    _fanChildren(f);
}

void _RsMindMapState::_toggleXp(const QString& key) {
    _focus = key;
    if (_xp.removeAll(key) > 0) return;
    _xp.append(key);
    // A key without a position stays expanded; derive fans its events once the key itself has been
    // placed.
    if (!_pos.contains(key)) return;
    QStringList keys;
    for (const auto& e : _eventsWith(key)) keys.append(QStringLiteral("e:") + e->id);
    _fan(_pos.value(key), keys, 200);
}

// Walks _kids as the last derive left them. The seen set makes a node with two parents, such as an
// event under both its track and a person, move by delta once. Non-finite deltas are refused
// because they would spoil the stored positions.
void _RsMindMapState::_moveTree(const QString& key, QPointF delta) {
    if (!std::isfinite(delta.x()) || !std::isfinite(delta.y()) || !_pos.contains(key)) return;
    QSet<QString> seen{key};
    QStringList stack{key};
    while (!stack.isEmpty()) {
        const QString k = stack.takeLast();
        _pos[k] += delta;
        for (const QString& c : _kids.value(k)) {
            if (seen.contains(c) || !_pos.contains(c)) continue;
            seen.insert(c);
            stack.append(c);
        }
    }
}

void _RsMindMapState::openAll() {
    for (const QString& t : std::as_const(_cats))
        if (!_tree.contains(t)) _tree.append(t);
}

void _RsMindMapState::toggleTree(const QString& track) {
    // removeAll returns how many it took out, so 0 means the track was closed and is now opened.
    if (_tree.removeAll(track) == 0) _tree.append(track);
}

// Positions, focus and view are left as they are.
void _RsMindMapState::clearMap() {
    _facets.clear();
    _xp.clear();
}

// Drops all positions, moved ones included, and builds them again from the parents down: tracks,
// then facets, then expanded names, since each fan needs its parent placed.
void _RsMindMapState::resetLayout() {
    _pos.clear();
    _layoutCats();
    const QStringList facets = _facets;
    const QStringList xp = _xp;
    _facets.clear();
    _xp.clear();
    for (const QString& f : facets) {
        _facets.append(f);
        _fanChildren(f);
    }
    for (const QString& x : xp) {
        // A name that no open facet has placed is dropped from _xp here, unlike in derive, which
        // keeps it.
        if (!_pos.contains(x)) continue;
        _xp.append(x);
        QStringList keys;
        for (const auto& e : _eventsWith(x)) keys.append(QStringLiteral("e:") + e->id);
        _fan(_pos.value(x), keys, 200);
    }
}

// Takes the longer of the two transformed unit axes, and 1 when that is zero or not finite, so
// callers can multiply by it.
double _RsMindMapState::_scale() const {
    const double sx = std::hypot(_tc.m11(), _tc.m12());
    const double sy = std::hypot(_tc.m21(), _tc.m22());
    const double s = std::max(sx, sy);
    return s > 0 && std::isfinite(s) ? s : 1.0;
}

void _RsMindMapState::zoomAt(QPointF at, double factor, QSizeF area) {
    // Written as a negation so that a NaN factor is refused along with zero and negative ones.
    if (!(factor > 0) || !std::isfinite(factor) || !std::isfinite(at.x()) || !std::isfinite(at.y())) return;
    const double s = std::clamp(_scale() * factor, kMindScaleLo, kMindScaleHi);
    bool invertible = false;
    // The map point has to be read through the old transform, before _tc is replaced.
    const QPointF q = _tc.inverted(&invertible).map(at);
    if (!invertible) return;
    // For q = (6000, 4500), s = 0.5 and an area of 1000 x 800, t is (-2500, -1850), and q then
    // maps to the middle, (500, 400).
    const QPointF t = QPointF(area.width() / 2, area.height() / 2) - q * s;
    _tc = QTransform(s, 0, 0, s, t.x(), t.y());
}

// Keeps the current scale and moves only the hub to the middle.
void _RsMindMapState::centre(QSizeF area) {
    const double s = _scale();
    const QPointF t = QPointF(area.width() / 2, area.height() / 2) - kMindHub * s;
    _tc = QTransform(s, 0, 0, s, t.x(), t.y());
}

void _RsMindMapState::layoutArea(QSizeF area) {
    if (!std::isfinite(area.width()) || !std::isfinite(area.height())) return;
    if (!_viewSet) {
        _viewSet = true;
        const QPointF t = QPointF(area.width() / 2, area.height() / 2) - kMindHub;
        _tc = QTransform::fromTranslate(t.x(), t.y());
    } else if (_lastSize && *_lastSize != area) {
        const QPointF half((area.width() - _lastSize->width()) / 2, (area.height() - _lastSize->height()) / 2);
        // Multiplying on the right shifts in screen units, whatever the zoom: growing from 1000 to
        // 1200 wide moves the map by 100.
        _tc = _tc * QTransform::fromTranslate(half.x(), half.y());
    }
    _lastSize = area;
}

} // namespace zelvora

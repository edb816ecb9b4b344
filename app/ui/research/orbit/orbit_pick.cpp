/*
 * Decides which research cards enter the orbit and builds the panel rows where the user changes
 * that choice. The choice is process-wide: switched-off columns, wanted kinds and a places-only
 * flag, kept in function statics beside a revision counter and stored as JSON in the preferences.
 * A tap goes through _pickChanged, which alters the choice, raises the revision and saves; the
 * next _pickEvents or _pickCounts then finds its key changed and works the result out again. Those
 * results live in the state's anim, as _OrbitPickUi is a wrapper made on the spot. _pickInit must
 * run before the switched-off set is edited.
 */
#include "ui/research/orbit/orbit_pick.h"

#include "platform/preferences.h"
#include "services/research/board/research_col_order.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/research_dedupe.h"
#include "services/research/board/research_tracks.h"
#include "services/research/hub/research_db_hub.h"
#include "services/settings/l10n_service.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/replay/replay_drag_handle.h"
#include "ui/research/orbit/orbit_fly.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace zelvora {

// The filter panel's label style; its header includes this one, so it is named here.
QString orbCss(QRgb c, double px, int weight);

// Goes through insert, so a repeated member keeps its first position: b, a, b becomes b, a.
RsOrderedSet::RsOrderedSet(const QStringList& members) {
    for (const QString& m : members) insert(m);
}

// The set answers membership and the list keeps the order of arrival; the two must change
// together. Returns false, with nothing moved, when the value is already there.
bool RsOrderedSet::insert(const QString& v) {
    if (_has.contains(v)) return false;
    _has.insert(v);
    _order.append(v);
    return true;
}

// The return value tells whether the member was present, which the tap handlers use to toggle: a
// failed remove is followed by an insert. One removeOne is enough because insert lets no duplicate
// into the list.
bool RsOrderedSet::remove(const QString& v) {
    if (!_has.remove(v)) return false;
    _order.removeOne(v);
    return true;
}

void RsOrderedSet::clear() {
    _has.clear();
    _order.clear();
}

// Columns switched off, not those switched on, so a column that appears later starts out in the
// orbit. No value means nothing has been seeded or loaded yet; an empty set means every column is
// on.
std::optional<RsOrderedSet>& orbPickOff() {
    static std::optional<RsOrderedSet> v;
    return v;
}
RsOrderedSet& orbPickKinds() {
    static RsOrderedSet v;
    return v;
}
bool& orbPickPlace() {
    static bool v = false;
    return v;
}
bool& orbPickLoaded() {
    static bool v = false;
    return v;
}
// Part of the keys in _pickEvents, _pickCounts and sliverKey. Code that changes the pick must
// raise it, or the views go on using their cached results.
int& orbPickRev() {
    static int v = 0;
    return v;
}

// Has no suspension point, so the read is finished by the time the call returns its task.
QCoro::Task<bool> rsOrbitPickLoad() { co_return _rsOrbitPickRead(); }

// Returns true only when a stored pick was read to the end, which is the caller's sign to lay out
// again. With nothing stored it returns false and leaves the pick as it was.
bool _rsOrbitPickRead() {
    if (orbPickLoaded()) return false;
    // Set before the read, so a missing or broken value is not tried again on later calls;
    // _pickInit runs often.
    orbPickLoaded() = true;
    try {
        const std::optional<QString> text = Preferences::instance().getString(QString::fromLatin1(kRsOrbPickKey));
        if (!text) return false;
        // The false argument turns off parse exceptions: malformed text comes back as a discarded
        // value, tested on the next line.
        const auto j = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
        if (j.is_discarded() || !j.is_object()) return false;
        // Each key is applied before the next is read: a bad later key keeps the earlier ones.
        const auto off = j.find("off");
        // A missing key and a wrong type differ: without "off" no column is switched off, while an
        // "off" that is not an array ends the read.
        if (off != j.end() && !off->is_array()) return false;
        orbPickOff() = RsOrderedSet(off == j.end() ? QStringList() : rsListTexts(*off));
        const auto kinds = j.find("kinds");
        if (kinds != j.end() && !kinds->is_array()) return false;
        // These three kinds stand in only when a stored pick lacks the "kinds" key. A stored empty
        // array is respected and leaves no kind on.
        orbPickKinds() = RsOrderedSet(kinds == j.end() ? QStringList{QStringLiteral("event"), QStringLiteral("story"),
                                                                     QStringLiteral("insight")}
                                                       : rsListTexts(*kinds));
        const auto place = j.find("place");
        // Unlike the two lists, a value of the wrong type does not end the read; it counts as
        // false.
        orbPickPlace() = place != j.end() && place->is_boolean() && place->get<bool>();
        ++orbPickRev();
        return true;
    } catch (...) {
        return false;
    }
}

// Gives, for example, {"off":["A"],"kinds":["event"],"place":false}. An unset switched-off set is
// written as an empty array, so the difference between unset and empty exists only in memory. The
// ordered JSON type keeps the keys in this sequence.
QByteArray rsOrbitPickJson() {
    auto list = [](const QStringList& members) {
        nlohmann::ordered_json a = nlohmann::ordered_json::array();
        for (const QString& m : members) a.push_back(m.toStdString());
        return a;
    };
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["off"] = list(orbPickOff() ? orbPickOff()->members() : QStringList());
    j["kinds"] = list(orbPickKinds().members());
    j["place"] = orbPickPlace();
    return QByteArray::fromStdString(j.dump());
}

// Nothing is awaited and QCoro tasks start at once, so _pickChanged can drop the returned task and
// the write has still been made.
QCoro::Task<> rsOrbitPickSave() {
    try {
        Preferences::instance().setString(QString::fromLatin1(kRsOrbPickKey), QString::fromUtf8(rsOrbitPickJson()));
    } catch (...) {
        // A failed write keeps the pick in memory.
    }
    co_return;
}

// Section "m" and column "A" give "orbcol:m:A". The lists use it as the row's object name, with
// "m" for the main columns and "o" for the others.
QString orbColRowKey(const QString& section, const QString& column) {
    return QStringLiteral("orbcol:") + section + u':' + column;
}

namespace {
// Folds one value into a running hash. The order of the calls matters: the same values mixed in
// another order generally give another key.
quint64 pickMix(quint64 h, quint64 v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

// A place made only of spaces does not count: a card with the places "" and "  " has none, and one
// visible character in one of them is enough.
bool pickHasPlace(const ResearchEvent& e) {
    for (const QString& p : e.places)
        for (const QChar c : p)
            if (!c.isSpace()) return true;
    return false;
}

// A card's column, looked up once per run of cards sharing their track's text.
class PickColOf {
  public:
    // Compares the text's address and length before hashing it, so a run of cards sharing one
    // string costs two comparisons a card. That holds only while the strings seen stay alive and
    // unchanged, so make a new object for each pass over a list. The returned reference is to
    // _last, and the next call may overwrite it.
    const QString& of(const QString& track) {
        if (track.constData() != _data || track.size() != _len) {
            auto it = _memo.constFind(track);
            if (it == _memo.cend()) it = _memo.insert(track, _rsColOf(track));
            _data = track.constData(), _len = track.size(), _last = *it;
        }
        return _last;
    }

  private:
    QHash<QString, QString> _memo;
    const QChar* _data = nullptr;
    // No string has this length, so the first call always goes to the memo.
    qsizetype _len = -1;
    QString _last;
};
} // namespace

namespace {
std::shared_ptr<RsEventList> pickedOf(_RsOrbitViewState& s) { return _OrbitPickUi{s}._pickEvents(); }
// The state's unit sits below this one: it reaches the pick through the hook set here.
[[maybe_unused]] const bool kPickInstalled = (_orbPickedFn() = &pickedOf, true);
} // namespace

// Sets the hook again before asking the state, so the answer does not depend on this unit's static
// initialiser having run first.
std::shared_ptr<RsEventList> _OrbitPickUi::_evsIn() {
    _orbPickedFn() = &pickedOf;
    return s._evsIn();
}

// Seeds the pick from the research view's kinds when nothing has set it, then tries the stored
// pick, which replaces the seed. The seed must come first: if the read finds nothing, orbPickOff
// must still hold a value for the code that dereferences it.
void _OrbitPickUi::_pickInit() {
    if (!orbPickOff()) {
        orbPickOff() = RsOrderedSet();
        QStringList on(rsView().kindOn.cbegin(), rsView().kindOn.cend());
        // A set has no order of its own: the kind table's gives the saved list a stable one.
        std::sort(on.begin(), on.end(), [](const QString& a, const QString& b) {
            // Kinds missing from the table rank as 1000, behind the known ones, and are sorted by
            // text among themselves. With table places 2 and 0 plus the unknown "y" and "x", the
            // order is place 0, place 2, x, y.
            const qsizetype ia = kRsKinds().indexOf(a), ib = kRsKinds().indexOf(b);
            return (ia < 0 ? 1000 : ia) < (ib < 0 ? 1000 : ib) || ((ia < 0) && (ib < 0) && a < b);
        });
        orbPickKinds() = RsOrderedSet(on);
    }
    if (!orbPickLoaded() && _rsOrbitPickRead()) {
        s.layoutKey = -1;
        QPointer<_RsOrbitViewState> alive(&s);
        // Queued because this can run in the middle of _pickEvents or sliverKey: listeners hear of
        // the change after the current call has unwound, not inside it.
        QMetaObject::invokeMethod(&s, [alive] { if (alive) Q_EMIT alive->changed(); }, Qt::QueuedConnection);
    }
}

// Returns the filtered and deduplicated cards, reusing the last list while the key is the same.
// params.events must not be null.
std::shared_ptr<RsEventList> _OrbitPickUi::_pickEvents() {
    _pickInit();
    const std::shared_ptr<RsEventList>& evs = s.params.events;
    // The key takes the list's address and length, not its contents. Cards edited in place without
    // a change of length are noticed only when the pick's revision, the language or the hub's
    // generation moves too.
    quint64 h = pickMix(0x51C7ull, quint64(quintptr(evs.get())));
    h = pickMix(h, quint64(evs->size()));
    h = pickMix(h, quint64(orbPickRev()));
    h = pickMix(h, l10n().uiLanguage() == u"ko" ? 1 : 2);
    h = pickMix(h, quint64(ResearchDbHub::instance().generation()));
    _OrbAnim& a = s.anim;
    if (a.pickKey && *a.pickKey == h) return a.picked;

    const QStringList vis = kRsVisibleCols();
    const QSet<QString> V(vis.cbegin(), vis.cend());
    const QSet<QString>& off = orbPickOff()->set();
    const QSet<QString>& kinds = orbPickKinds().set();
    const bool place = orbPickPlace();
    auto kept = std::make_shared<RsEventList>();
    kept->reserve(evs->size());
    PickColOf cols;
    for (const auto& e : *evs) {
        const QString& col = cols.of(e->track);
        // A card must pass all the tests: a visible column that is not off, a wanted kind, and a
        // place if that is asked for. The cheap column test comes first and spares the others for
        // cards it rejects.
        if (!V.contains(col) || off.contains(col)) continue;
        if (!kinds.contains(rsKindOf(*e))) continue;
        if (place && !pickHasPlace(*e)) continue;
        kept->append(e);
    }
    a.pickKey = h;
    a.picked = _orbDedupe(kept);
    // Goes up only when a new list is built, so a holder of an older number can tell that the
    // picked list was replaced.
    ++a.pickGen;
    return a.picked;
}

// Counts the numbers shown beside the rows and chips, each leaving out its own switch so that it
// shows what the switch governs. Take 10 cards in a column that is on and 4 in one that is off:
// the columns show 10 and 4, while the kinds share out only the 10. They are taken before
// deduplication, so they can add up to more than the header's total.
void _OrbitPickUi::_pickCounts() {
    const std::shared_ptr<RsEventList>& evs = s.params.events;
    quint64 h = pickMix(0xC0447ull, quint64(quintptr(evs.get())));
    h = pickMix(h, quint64(evs->size()));
    h = pickMix(h, quint64(orbPickRev()));
    h = pickMix(h, quint64(ResearchDbHub::instance().generation()));
    _OrbAnim& a = s.anim;
    if (a.countKey && *a.countKey == h) return;
    QHash<QString, int> colCounts, kindCounts;
    int placeCount = 0;
    const QSet<QString> off = orbPickOff() ? orbPickOff()->set() : QSet<QString>();
    const QSet<QString>& kinds = orbPickKinds().set();
    PickColOf cols;
    for (const auto& e : *evs) {
        const QString& col = cols.of(e->track);
        ++colCounts[col];
        if (off.contains(col)) continue;
        const QString kind = rsKindOf(*e);
        ++kindCounts[kind];
        // Looks at the column and kind switches but not at the place flag, so the chip says how
        // many cards turning it on would leave.
        if (kinds.contains(kind) && pickHasPlace(*e)) ++placeCount;
    }
    a.colCounts = std::move(colCounts);
    a.kindCounts = std::move(kindCounts);
    a.placeCount = placeCount;
    a.countKey = h;
}

// Moves one column within its section and writes the result into the shared column order. The
// index "to" is the final position, counted after the column was taken out: moving A from 0 to 2
// in A, B, C gives B, C, A. The pick itself is untouched, so its revision stays.
void _OrbitPickUi::_pickReorder(const QStringList& section, int from, int to) {
    if (from == to || from < 0 || from >= section.size()) return;
    QStringList moved = section;
    const QString col = moved.takeAt(from);
    // Taking the column out and putting it back leaves the length unchanged, so the clamp to size
    // - 1 allows the last place and nothing beyond it.
    moved.insert(std::clamp<qsizetype>(to, 0, section.size() - 1), col);
    const QSet<QString> inSection(section.cbegin(), section.cend());
    QStringList order;
    qsizetype next = 0;
    // Only the slots held by this section are refilled; columns of the other section stay where
    // they are. With A, X, B, C visible and A moved last among A, B, C, the result is B, X, C, A.
    for (const QString& c : kRsVisibleCols()) order.append(inSection.contains(c) ? moved.value(next++) : c);
    // Columns not shown now keep their places in the saved order behind the shown ones.
    const QSet<QString> have(order.cbegin(), order.cend());
    for (const QString& c : rsColOrder())
        if (!have.contains(c)) order.append(c);
    // Assigned only after the loop above, which still reads the old order to find the columns not
    // shown.
    rsColOrder() = order;
    s.layoutKey = -1;
    rsColOrderSave();
    QPointer<_RsOrbitViewState> alive(&s);
    QMetaObject::invokeMethod(&s, [alive] { if (alive) Q_EMIT alive->changed(); }, Qt::QueuedConnection);
}

// The one path for a tap that alters the pick; the change itself comes in as a function so that
// the steps around it keep their order. Flying is armed first, while the old pick is still in
// force.
void _OrbitPickUi::_pickChanged(const std::function<void()>& change) {
    // Events the new pick brings or takes away fly at the next layout.
    _OrbFlyUi{s}._flyArm();
    if (change) change();
    ++orbPickRev();
    s.layoutKey = -1;
    // The hover and the selection point into the nodes of the old pick, and after the change the
    // same index could be another card.
    s.hovNode.reset();
    s.hov3 = -1;
    s.sel3 = -1;
    QPointer<_RsOrbitViewState> alive(&s);
    // Queued so that listeners, which may rebuild the panel, run after the tapped widget's own
    // handler has returned.
    QMetaObject::invokeMethod(&s, [alive] { if (alive) Q_EMIT alive->changed(); }, Qt::QueuedConnection);
    rsOrbitPickSave();
}

QStringList _OrbitPickUi::mainCols() const {
    QStringList out;
    for (const QString& c : kRsVisibleCols())
        if (!rsIsOther(c)) out.append(c);
    return out;
}

QStringList _OrbitPickUi::otherCols() const {
    QStringList out;
    for (const QString& c : kRsVisibleCols())
        if (rsIsOther(c)) out.append(c);
    return out;
}

// Builds text such as "Cards in the orbit  120  (7/9)": the cards in the orbit, then the columns
// that are on out of those visible. Before the pick is seeded every column counts as on.
QString _OrbitPickUi::header() const {
    const QStringList vis = kRsVisibleCols();
    qsizetype on = 0;
    for (const QString& c : vis)
        if (!orbPickOff() || !orbPickOff()->contains(c)) ++on;
    return rsKE(QStringLiteral("궤도에 넣을 카드"), QStringLiteral("Cards in the orbit")) + QStringLiteral("  ") +
           QString::number(s._evsIn()->size()) + QStringLiteral("  (%1/%2)").arg(on).arg(vis.size());
}

namespace {
// A tappable row; the whole row takes the tap.
class PickTapBox : public QWidget {
  public:
    std::function<void()> onTap;
    QColor fill = Qt::transparent;
    QColor edge = Qt::transparent;
    double radius = 8;
    using QWidget::QWidget;

  protected:
    // Acts on the press, not the release. Other buttons are accepted as well, so no press on the
    // row travels on to the widgets behind it.
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() == Qt::LeftButton && onTap) onTap();
    }
    void paintEvent(QPaintEvent*) override {
        if (fill.alpha() == 0 && edge.alpha() == 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(edge.alpha() ? QPen(edge, 1) : QPen(Qt::NoPen));
        p.setBrush(fill);
        // The inset leaves room for the one-pixel edge and its smoothing, which the widget's
        // border would otherwise cut.
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), radius, radius);
    }
};

QColor pickMixWhite(QColor c, double f) {
    return QColor::fromRgbF(c.redF() + (1 - c.redF()) * f, c.greenF() + (1 - c.greenF()) * f,
                            c.blueF() + (1 - c.blueF()) * f, c.alphaF());
}

QColor pickAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

// Shows a state and takes no input: the mouse passes through to the row, whose onTap changes the
// pick. If the box took the click itself, it would flip without the pick following.
QCheckBox* pickCheck(bool on) {
    auto* check = new QCheckBox;
    check->setChecked(on);
    check->setAttribute(Qt::WA_TransparentForMouseEvents);
    check->setFocusPolicy(Qt::NoFocus);
    return check;
}

// A chip of the kinds row.
QWidget* toggle(QColor colour, const QString& icon, const QString& label, int count, bool on, std::function<void()> tap) {
    auto* chip = new PickTapBox;
    chip->setCursor(Qt::PointingHandCursor);
    chip->fill = on ? pickAlpha(colour, 0.22) : QColor(Qt::transparent);
    chip->edge = on ? pickAlpha(pickMixWhite(colour, 0.3), 0.55) : QColor(255, 255, 255, 38);
    chip->radius = 12;
    chip->onTap = std::move(tap);
    auto* l = new QHBoxLayout(chip);
    l->setContentsMargins(6, 2, 8, 2);
    l->setSpacing(4);
    l->addWidget(pickCheck(on));
    auto* text = new QLabel(icon + u' ' + label + u' ' + QString::number(count));
    text->setStyleSheet(orbCss(on ? 0xF2FFFFFF : 0x8CFFFFFF, 11, on ? 700 : 500));
    l->addWidget(text);
    return chip;
}

// The glyph the chips show for a kind: the icon set has no picture for a chip this small.
QString pickKindGlyph(const QString& kind) {
    if (kind == u"event") return QStringLiteral("◆");
    if (kind == u"story") return QStringLiteral("▤");
    if (kind == u"insight") return QStringLiteral("✦");
    if (kind == u"photo") return QStringLiteral("▣");
    // Also the answer for a kind that none of the tests above knows.
    return QStringLiteral("▶");
}

// One reorderable list of columns: a row's handle drags it; the drop lands where the row's centre is.
class PickColList : public QWidget {
  public:
    // Works on a copy of the column names taken when the panel is built. The rows are made in
    // index order, so _cols, _rowsW and _home stay parallel, and the index a handle captured
    // remains right for the life of the list.
    PickColList(_RsOrbitViewState& s, QStringList cols, QString section, bool dark)
        : _s(s), _cols(std::move(cols)), _section(std::move(section)), _dark(dark) {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        for (qsizetype i = 0; i < _cols.size(); ++i) l->addWidget(colRow(_cols[i], int(i)));
        _edgeTimer.setInterval(16);
        QObject::connect(&_edgeTimer, &QTimer::timeout, this, [this] { _edgeScroll(); });
        _liftAnim.setDuration(200);
        _liftAnim.setStartValue(0.0);
        _liftAnim.setEndValue(1.0);
        QObject::connect(&_liftAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _lift = v.toDouble();
            update();
        });
    }

  protected:
    // The base class goes first because it is what moves the rows; putting the dragged one back
    // before that would be undone.
    bool event(QEvent* e) override {
        const bool done = QWidget::event(e);
        // The layout puts rows back in their places; the dragged one stays under the pointer.
        if ((e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize) && _drag >= 0 && _drag < _rowsW.size())
            _rowsW[_drag]->move(_home[_drag] + QPoint(0, int(std::lround(_dy))));
        return done;
    }
    void paintEvent(QPaintEvent*) override {
        if (_drag < 0 || _drag >= _rowsW.size()) return;
        // The lifted row's surface.
        QWidget* row = _rowsW[_drag];
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = std::clamp(_lift, 0.0, 1.0);
        // Eases out: halfway through the animation, t = 0.5 already gives 1 - 0.25 = 0.75 of the
        // lift.
        const double e = 1 - (1 - t) * (1 - t);
        const QColor a = QColor::fromRgba(_dark ? 0xF0262B36 : 0xF0182040);
        const QColor b = QColor::fromRgba(_dark ? 0xFA323846 : 0xFA22305A);
        const QColor c = QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * e, a.greenF() + (b.greenF() - a.greenF()) * e,
                                          a.blueF() + (b.blueF() - a.blueF()) * e, a.alphaF() + (b.alphaF() - a.alphaF()) * e);
        const QRectF r = QRectF(row->geometry()).adjusted(2, 0, -2, 0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(60 * e)));
        // The shadow is drawn before the surface, which then covers all but its lower rim; at full
        // lift it sits 3 pixels down. A parent paints before its children, so both end up beneath
        // the row's text.
        p.drawRoundedRect(r.translated(0, 6 * e * 0.5), 6, 6);
        p.setBrush(c);
        p.drawRoundedRect(r, 6, 6);
    }

  private:
    QWidget* colRow(const QString& column, int index) {
        const bool on = !orbPickOff() || !orbPickOff()->contains(column);
        auto* row = new PickTapBox;
        row->setObjectName(orbColRowKey(_section, column));
        row->setCursor(Qt::PointingHandCursor);
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(8, 2, 2, 2);
        l->setSpacing(6);
        l->addWidget(pickCheck(on));
        const QStringList members = rsMembers(column);
        // A column that groups several members takes the colour of the first; one without members
        // is looked up by its own name. Grey is used when the view supplies no colour function.
        QColor colour = _s.params.colorOf ? _s.params.colorOf(members.value(0, column)) : QColor(0xFF7F8C8D);
        colour.setAlphaF(on ? 0.9 : 0.5);
        auto* dot = new QLabel;
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: 4px;")
                               .arg(colour.red())
                               .arg(colour.green())
                               .arg(colour.blue())
                               .arg(colour.alphaF()));
        l->addWidget(dot);
        auto* name = new QLabel;
        name->setStyleSheet(orbCss(on ? 0xF2FFFFFF : 0x8CFFFFFF, 11.5, on ? 700 : 500));
        name->setText(rsColLabel(column));
        name->setMinimumWidth(20);
        // The name's own width is ignored, so a long label is cut short instead of widening the
        // panel; the stretch gives it whatever the other parts leave.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->addWidget(name, 1);
        auto* num = new QLabel(QString::number(_s.anim.colCounts.value(column)));
        num->setStyleSheet(orbCss(0xB3FFFFFF, 11, 700));
        l->addWidget(num);
        auto* grip = new QLabel(QStringLiteral("≡"));
        grip->setStyleSheet(orbCss(0x99FFFFFF, 14, 400));
        auto* handle = new _BbPan([this, index](QPointF d) { _dragBy(index, d.y()); }, [this, index] { _drop(index); },
                                  nullptr, Qt::OpenHandCursor, grip);
        handle->setObjectName(QStringLiteral("orbColGrip"));
        handle->setToolTip(rsKE(QStringLiteral("끌어서 순서 바꾸기"), QStringLiteral("Drag to reorder")));
        l->addWidget(handle);
        _rowsW.append(row);
        _home.append(QPoint());
        // Captures the state and the column, not the list, since the tap needs nothing else. The
        // inner function dereferences orbPickOff, which _pickSlivers has made sure of through
        // _pickInit.
        row->onTap = [&s = _s, column] {
            _OrbitPickUi{s}._pickChanged([column] {
                if (!orbPickOff()->remove(column)) orbPickOff()->insert(column);
            });
        };
        return row;
    }

    // Takes movement since the last call, not since the start. The first call for a row begins the
    // drag and notes its resting place, from which later positions are measured.
    void _dragBy(int index, double dy) {
        if (_drag != index) {
            _drag = index;
            _dy = 0;
            _lift = 0;
            _home[index] = _rowsW[index]->pos();
            _rowsW[index]->raise();
            _liftAnim.start();
            _edgeTimer.start();
        }
        // The sum stays fractional and is rounded only for the move, so small steps are not lost:
        // two of 0.4 add up to 0.8 and shift the row by one pixel.
        _dy += dy;
        _rowsW[index]->move(_home[index] + QPoint(0, int(std::lround(_dy))));
        update();
    }

  public:
    // One step of the scroll while a dragged row stands beyond an edge of the panel's scroll
    // area: 50 times as many pixels a second as it stands out; the row moves with the content.
    void _edgeScroll() {
        if (_drag < 0 || _drag >= _rowsW.size()) return _edgeTimer.stop();
        QScrollArea* area = nullptr;
        for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
        if (!area) return;
        QWidget* row = _rowsW[_drag];
        // Measured in the viewport's coordinates, so a negative top means the row stands out
        // above. For a row past both edges the top decides.
        const int top = mapTo(area->viewport(), _home[_drag] + QPoint(0, int(std::lround(_dy)))).y();
        const int bottom = top + row->height() - area->viewport()->height();
        const int over = top < 0 ? top : std::max(bottom, 0);
        if (over == 0) return;
        QScrollBar* bar = area->verticalScrollBar();
        const int before = bar->value();
        // A row 20 pixels beyond the edge scrolls 20 * 50 * 16 / 1000 = 16 pixels a step.
        const int step = int(std::lround(over * 50.0 * _edgeTimer.interval() / 1000.0));
        bar->setValue(before + (step != 0 ? step : (over > 0 ? 1 : -1)));
        const int moved = bar->value() - before;
        if (moved == 0) return;
        // Adds what the bar really moved, which is less than the step near the end of its range.
        // The content slid by that much, so the row keeps its place under the pointer and a later
        // drop counts the rows scrolled past.
        _dy += moved;
        row->move(_home[_drag] + QPoint(0, int(std::lround(_dy))));
        update();
    }

  private:
    // Turns the distance dragged into whole rows, taking the dragged row's height for all of them.
    // From index 2 with 24-pixel rows, 40 pixels is 1.67 rows, rounded to 2, so the target is 4,
    // or the last row if the list is shorter. A handle released without a drag changes nothing.
    void _drop(int index) {
        if (_drag != index) return;
        _edgeTimer.stop();
        _liftAnim.stop();
        const QWidget* row = _rowsW[index];
        const double h = std::max(1, row->height());
        const int to = int(std::clamp<double>(index + std::round(_dy / h), 0, _cols.size() - 1));
        _drag = -1;
        // Back to its resting place first: if the target equals the start, _pickReorder returns at
        // once and nothing else would put the row back. Clearing _drag before this keeps event
        // from moving it out again.
        _rowsW[index]->move(_home[index]);
        update();
        _OrbitPickUi{_s}._pickReorder(_cols, index, to);
    }

    _RsOrbitViewState& _s;
    QStringList _cols;
    QString _section;
    bool _dark;
    QList<QWidget*> _rowsW;
    QList<QPoint> _home;
    int _drag = -1;
    double _dy = 0;
    double _lift = 0;
    QTimer _edgeTimer;
    QVariantAnimation _liftAnim;
};

QLabel* pickLabel(const QString& text) {
    auto* l = new QLabel(text);
    l->setStyleSheet(orbCss(0xB3FFFFFF, 11, 800));
    l->setContentsMargins(10, 6, 4, 2);
    return l;
}

QToolButton* pickTextButton(const QString& text, const QString& name) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: rgba(255,255,255,217); font-size: 11px; font-weight: 700;"
                                    " border: none; padding: 2px 6px; }"));
    return b;
}
} // namespace

// A text that changes when the rows of _pickSlivers would look different, so the panel can tell
// when to rebuild them. _pickInit goes first because loading the stored pick raises the revision
// that the counts and this text use. Empty when the view has no pick.
QString _OrbitPickUi::sliverKey() {
    if (!s.params.pickable) return {};
    _pickInit();
    _pickCounts();
    QString k = QString::number(orbPickRev()) + u'|' + QString::number(s.anim.pickOpen) + u'|' +
                QString::number(s.anim.countKey.value_or(0)) + u'|' + QString::number(s._evsIn()->size()) + u'|' +
                kRsVisibleCols().join(QChar(0x1F));
    return k;
}

// Builds the panel's rows from top to bottom; they have no parent yet, so the caller must take
// ownership. The initialisation and the counts come first because the labels read their results.
// Handlers capture the state by reference, not this short-lived wrapper, so the state must outlive
// the widgets.
QList<QWidget*> _OrbitPickUi::_pickSlivers(bool dark, const std::function<void()>& onResized,
                                          const std::function<QWidget*()>& flyRow) {
    QList<QWidget*> out;
    if (!s.params.pickable) return out;
    _pickInit();
    _pickCounts();
    _RsOrbitViewState& st = s;

    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,30);"));
    out.append(divider);

    auto* head = new PickTapBox;
    head->setObjectName(QStringLiteral("orbPickHeader"));
    head->setCursor(Qt::PointingHandCursor);
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(8, 4, 6, 4);
    hl->setSpacing(6);
    auto* chev = new QLabel(s.anim.pickOpen ? QStringLiteral("▾") : QStringLiteral("▸"));
    chev->setStyleSheet(orbCss(0xD9FFFFFF, 12, 700));
    hl->addWidget(chev);
    auto* icon = new QLabel(QStringLiteral("▦"));
    icon->setStyleSheet(orbCss(0xB3FFFFFF, 12, 400));
    hl->addWidget(icon);
    auto* title = new QLabel;
    title->setObjectName(QStringLiteral("orbPickTitle"));
    title->setStyleSheet(orbCss(0xF2FFFFFF, 11.5, 800));
    title->setText(header());
    title->setToolTip(header());
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hl->addWidget(title, 1);
    head->onTap = [&st, onResized] {
        st.anim.pickOpen = !st.anim.pickOpen;
        // Drops the stored panel size before onResized runs, as opening or closing the section
        // changes the height.
        st.anim.filtSize = QSizeF();
        if (onResized) onResized();
    };
    out.append(head);
    // A closed section consists of the divider and the header alone.
    if (!s.anim.pickOpen) return out;

    out.append(pickLabel(rsKE(QStringLiteral("종류"), QStringLiteral("Kinds"))));
    QList<QWidget*> chips;
    for (const QString& kind : kRsKinds()) {
        const int n = s.anim.kindCounts.value(kind);
        const bool on = orbPickKinds().contains(kind);
        // A kind without cards is left out unless it is on; hiding it then would leave no way to
        // switch it off.
        if (n <= 0 && !on) continue;
        QWidget* chip = toggle(QColor::fromRgba(rsKindColor(kind)), pickKindGlyph(kind), rsKindName(kind), n, on, [&st, kind] {
            _OrbitPickUi{st}._pickChanged([kind] {
                if (!orbPickKinds().remove(kind)) orbPickKinds().insert(kind);
            });
        });
        chip->setObjectName(QStringLiteral("orbPickKind_") + kind);
        chips.append(chip);
    }
    QWidget* place = toggle(QColor::fromRgba(0xFF26A69A), QStringLiteral("⌖"),
                            rsKE(QStringLiteral("장소 있는 카드만"), QStringLiteral("Only cards with a place")),
                            s.anim.placeCount, orbPickPlace(),
                            [&st] { _OrbitPickUi{st}._pickChanged([] { orbPickPlace() = !orbPickPlace(); }); });
    place->setObjectName(QStringLiteral("orbPickPlace"));
    chips.append(place);
    // Two chips a line: the panel is narrow and the labels are long in Korean and English alike.
    auto* chipBox = new QWidget;
    auto* cl = new QVBoxLayout(chipBox);
    cl->setContentsMargins(8, 0, 8, 2);
    cl->setSpacing(3);
    // Five chips make three lines, the last with one chip. The place chip is always added, so
    // there is at least one line.
    for (qsizetype i = 0; i < chips.size(); i += 2) {
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(chips[i]);
        if (i + 1 < chips.size()) line->addWidget(chips[i + 1]);
        line->addStretch(1);
        cl->addLayout(line);
    }
    out.append(chipBox);

    auto* colsRow = new QWidget;
    auto* crl = new QHBoxLayout(colsRow);
    crl->setContentsMargins(0, 0, 6, 0);
    crl->addWidget(pickLabel(rsKE(QStringLiteral("칸"), QStringLiteral("Columns"))));
    crl->addStretch(1);
    auto* all = pickTextButton(rsKE(QStringLiteral("모두 선택"), QStringLiteral("Select all")), QStringLiteral("orbPickAll"));
    auto* none = pickTextButton(rsKE(QStringLiteral("모두 해제"), QStringLiteral("Clear all")), QStringLiteral("orbPickNone"));
    // Empties the whole set, so columns that are not visible now are switched on again too.
    QObject::connect(all, &QToolButton::clicked, all, [&st] { _OrbitPickUi{st}._pickChanged([] { orbPickOff()->clear(); }); });
    QObject::connect(none, &QToolButton::clicked, none, [&st] {
        _OrbitPickUi{st}._pickChanged([] {
            // Adds only the columns visible now; one that becomes visible later is still on unless
            // it was switched off before.
            for (const QString& c : kRsVisibleCols()) orbPickOff()->insert(c);
        });
    });
    crl->addWidget(all);
    crl->addWidget(none);
    out.append(colsRow);
    if (flyRow)
        if (QWidget* row = flyRow()) out.append(row);

    auto* mainList = new PickColList(s, mainCols(), QStringLiteral("m"), dark);
    mainList->setObjectName(QStringLiteral("orbPickMain"));
    out.append(mainList);
    const QStringList others = otherCols();
    // Without columns of the second group, its label is left out along with the list.
    if (!others.isEmpty()) {
        out.append(pickLabel(rsKE(QStringLiteral("기타"), QStringLiteral("Others"))));
        auto* otherList = new PickColList(s, others, QStringLiteral("o"), dark);
        otherList->setObjectName(QStringLiteral("orbPickOthers"));
        out.append(otherList);
    }
    auto* tail = new QWidget;
    tail->setFixedHeight(22);
    out.append(tail);
    return out;
}

} // namespace zelvora

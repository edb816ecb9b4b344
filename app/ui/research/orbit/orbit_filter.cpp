/*
 * Keeps, lays out and draws the floating panel in which eras of the orbit are shown or hidden. One
 * geometry, shared by the whole process and stored as JSON, holds the corner, the chosen size and
 * the minimised flag; _OrbFiltUi fits it to the present view and changes the set of revealed eras.
 * _OrbFiltPanel turns that into widgets, and _filtFloatPanel is the path that builds or keeps the
 * body, measures it and then places it. Taps change the state at once but leave the rebuild or the
 * signal to the next turn of the event loop, because the tapped widget may be replaced by it.
 */
#include "ui/research/orbit/orbit_filter.h"

#include "platform/preferences.h"
#include "services/research/board/research_cards.h"
#include "services/settings/l10n_service.h"
#include "ui/research/replay/replay_drag_handle.h"
#include "ui/research/orbit/orbit_fly.h"
#include "ui/research/orbit/orbit_pick.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace zelvora {

// One geometry for the process: a panel moved or resized in one view takes the same corner and
// size in another the next time that one is placed.
OrbFiltGeometry& orbFilt() {
    static OrbFiltGeometry g;
    return g;
}

namespace {
// JSON numbers only; NaN and infinities cannot come from a JSON text.
std::optional<double> orbFiltNumber(const nlohmann::ordered_json& j, const char* key, bool& bad) {
    // A missing key gives nothing and leaves bad alone, so the caller can tell "never chosen" from
    // a value of the wrong type, which sets bad.
    const auto it = j.find(key);
    if (it == j.end()) return std::nullopt;
    if (!it->is_number()) {
        bad = true;
        return std::nullopt;
    }
    const double v = it->get<double>();
    if (!std::isfinite(v)) {
        bad = true;
        return std::nullopt;
    }
    return v;
}
} // namespace

// Nothing is awaited here, so the read is complete when the task finishes and callers without a
// coroutine can use _rsOrbFiltRead directly.
QCoro::Task<bool> rsOrbFiltLoad() { co_return _rsOrbFiltRead(); }

// Reads the stored geometry once per process. It returns true only when the whole text was taken
// over; a missing text, broken JSON or a wrongly typed number returns false, and what was not yet
// reached keeps its value.
bool _rsOrbFiltRead() {
    OrbFiltGeometry& g = orbFilt();
    if (g.loaded) return false;
    // Set before anything can fail, so an unreadable text is not parsed again and does not
    // overwrite a geometry the user has changed since.
    g.loaded = true;
    const std::optional<QString> text = Preferences::instance().getString(QString::fromLatin1(kRsOrbFiltKey));
    if (!text) return false;
    const auto j = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    bool bad = false;
    const auto x = orbFiltNumber(j, "x", bad);
    const auto y = orbFiltNumber(j, "y", bad);
    if (bad) return false;
    // The corner counts only as a pair, and negative parts become 0: x -5 with y 40 gives (0, 40),
    // while x alone leaves the default corner in force.
    if (x && y) g.pos = QPointF(std::max(*x, 0.0), std::max(*y, 0.0));
    const auto w = orbFiltNumber(j, "w", bad);
    if (bad) return false;
    g.w = w;
    const auto h = orbFiltNumber(j, "h", bad);
    if (bad) return false;
    g.h = h;
    const auto m = j.find("min");
    g.min = m != j.end() && m->is_boolean() && m->get<bool>();
    return true;
}

// Values the user never chose are left out instead of written as defaults, so that they read back
// as unset and the height goes on following the content. An untouched geometry gives only the min
// flag.
QByteArray rsOrbFiltJson() {
    const OrbFiltGeometry& g = orbFilt();
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (g.pos) {
        j["x"] = g.pos->x();
        j["y"] = g.pos->y();
    }
    if (g.w) j["w"] = *g.w;
    if (g.h) j["h"] = *g.h;
    j["min"] = g.min;
    return QByteArray::fromStdString(j.dump());
}

// The body has no suspension point, so the write is done in the course of the task's run and
// callers can drop the returned task.
QCoro::Task<> rsOrbFiltSave() {
    try {
        Preferences::instance().setString(QString::fromLatin1(kRsOrbFiltKey), QString::fromUtf8(rsOrbFiltJson()));
    } catch (...) {
        // A failed write keeps the geometry in memory.
    }
    co_return;
}

// The chosen width, or 300, held to the view less 8 px. The lower bound is itself capped by A,
// because std::clamp needs low <= high: a view 200 wide gives A = 192 and a panel of 192, not 250.
double _OrbFiltUi::_filtW(QSizeF view) const {
    const double A = std::max(view.width() - 8, 120.0);
    return std::clamp(orbFilt().w.value_or(300), std::min(A, 250.0), A);
}

// Nothing means that no height was chosen and the panel follows its rows. A chosen height is
// fitted to the present view without changing the stored one, so it comes back when the view
// grows.
std::optional<double> _OrbFiltUi::_filtH(QSizeF view) const {
    if (!orbFilt().h) return std::nullopt;
    const double B = std::max(view.height() - 8, 60.0);
    return std::clamp(*orbFilt().h, std::min(B, 120.0), B);
}

// The room below the corner less 8 px, but at least 120 where the view has that much. In a view
// 600 high a corner at y 56 leaves 536; at y 550 the result is 120.
double _OrbFiltUi::_filtAutoMax(QSizeF view, QPointF corner) const {
    const double H = view.height();
    return std::max(std::min(H, 120.0), H - corner.y() - 8);
}

// The measured size when there is one, else an estimate for the first placement: a pill of 180 by
// 36, or the fitted width with a height of 300. Code that changes the panel's form clears the
// measured size to get back to the estimate.
QSizeF _OrbFiltUi::_filtSz(QSizeF view) const {
    if (s.anim.filtSize.width() > 0 && s.anim.filtSize.height() > 0) return s.anim.filtSize;
    if (orbFilt().min) return {180, 36};
    return {_filtW(view), _filtH(view).value_or(300)};
}

// The lowest y the corner may take. A panel without a chosen height shrinks as it goes down, so it
// counts as at most 128 high: in a view of 600 a panel 400 high may go to 472, where _filtAutoMax
// still gives it 120. With a chosen height of 400 the limit is 200.
double _OrbFiltUi::_filtYHi(QSizeF view, QSizeF size) const {
    double h = size.height();
    if (!orbFilt().h || s.eraMin) h = std::min(h, 128.0);
    return std::max(view.height() - h, 0.0);
}

// Where the corner is shown, from the stored position or (10, 56). The clamp is not written back,
// so a panel pushed in by a small view returns to its place when the view is large again.
QPointF _OrbFiltUi::_filtAt(QSizeF view) const {
    const QSizeF sz = _filtSz(view);
    const QPointF p = orbFilt().pos.value_or(QPointF(10, 56));
    return {std::clamp(p.x(), 0.0, std::max(view.width() - sz.width(), 0.0)),
            std::clamp(p.y(), 0.0, _filtYHi(view, sz))};
}

void _OrbFiltUi::_filtDrag(QPointF delta, QSizeF view) {
    const QSizeF sz = _filtSz(view);
    // Starts from the corner as shown, not as stored: otherwise a panel held in by the view's edge
    // would not move until the drag had made up the hidden distance.
    const QPointF p = _filtAt(view) + delta;
    orbFilt().pos = QPointF(std::clamp(p.x(), 0.0, std::max(view.width() - sz.width(), 0.0)),
                            std::clamp(p.y(), 0.0, _filtYHi(view, sz)));
}

// Grows or shrinks the panel from its lower right while the corner stays. The sizes start from
// what is shown, and the upper bounds end at the view's edge: with a view 800 wide and the corner
// at x 300, the width stops at 500. The minimum wins where less than 250 is left.
void _OrbFiltUi::_filtResize(QPointF delta, QSizeF view) {
    const QPointF c = _filtAt(view);
    const double W = view.width(), H = view.height();
    const double w0 = _filtW(view);
    const double h0 = _filtH(view).value_or(s.anim.filtSize.height() > 0 ? s.anim.filtSize.height() : 300);
    const double minW = std::min(W, 250.0), maxW = std::max(minW, std::min(W - 8, W - c.x()));
    const double minH = std::min(H, 120.0), maxH = std::max(minH, std::min(H - 8, H - c.y()));
    orbFilt().w = std::clamp(w0 + delta.x(), minW, maxW);
    // While the eras are folded away the panel is only as high as its header, so a drag then must
    // not be taken as a choice of height.
    if (!s.eraMin) orbFilt().h = std::clamp(h0 + delta.y(), minH, maxH);
    // Stores the corner the bounds were worked out for, which also makes the default corner a
    // chosen one after the first resize.
    orbFilt().pos = c;
}

// Returns to the default width and to a height that follows the rows; the corner and the minimised
// flag stay. The measured size goes too, since it describes the panel before the reset.
void _OrbFiltUi::_filtReset() {
    orbFilt().w.reset();
    orbFilt().h.reset();
    s.anim.filtSize = QSizeF();
}

void _OrbFiltUi::_filtSetMin(bool minimise) {
    orbFilt().min = minimise;
    // The measured size belongs to the other form; kept, it would make the next clamp treat a pill
    // as if it had the full panel's size, or the reverse.
    s.anim.filtSize = QSizeF();
}

// The order of the rows from top to bottom. With four bands it is 0, 1, 2, 3 on the after side and
// 3, 2, 1, 0 on the before side, and revealUpTo follows it as well.
QList<int> _OrbFiltUi::eraOrder() const {
    QList<int> out;
    for (int i = 0; i < s.bandCount; ++i) out.append(i);
    if (!s.after) std::reverse(out.begin(), out.end());
    return out;
}

namespace {
// What toggleEra and revealUpTo share once the revealed set has changed: the layout key is
// invalidated, the fly armed and the expansion clock, if there is one, run again.
void orbEraChanged(_RsOrbitViewState& s) {
    s.layoutKey = -1;
    _OrbFlyUi{s}._flyArm();
    if (QVariantAnimation* e = s.expClock()) {
        e->stop();
        // The clock runs from 35% of its length, so 350 of 1000 ms. start() takes a stopped
        // animation back to its beginning, which is why the time is set once more after it.
        e->setCurrentTime(int(0.35 * e->duration()));
        e->start();
        e->setCurrentTime(int(0.35 * e->duration()));
    }
}
} // namespace

void _OrbFiltUi::toggleEra(int era) {
    // remove tells whether the era was in the set, so one line flips it without a separate lookup.
    if (!s.revealed->remove(era)) s.revealed->insert(era);
    orbEraChanged(s);
}

// Replaces the present choice with the rows from the top down to this one. On the before side with
// five bands, era 2 reveals 4, 3 and 2. An index that is not in the order would reveal them all,
// as the loop then finds no place to stop.
void _OrbFiltUi::revealUpTo(int era) {
    s.revealed->clear();
    for (const int i : eraOrder()) {
        s.revealed->insert(i);
        if (i == era) break;
    }
    orbEraChanged(s);
}

// Like clearEras, this arms the fly and invalidates the layout but leaves the expansion clock
// alone, unlike a single era's tap.
void _OrbFiltUi::revealAll() {
    for (int i = 0; i < s.bandCount; ++i) s.revealed->insert(i);
    s.layoutKey = -1;
    _OrbFlyUi{s}._flyArm();
}

void _OrbFiltUi::clearEras() {
    s.revealed->clear();
    s.layoutKey = -1;
    _OrbFlyUi{s}._flyArm();
}

// The title in the interface language; counted adds revealed over all bands, as in "(2/5)". The
// full panel asks for the count only while folded, since its rows show the marks otherwise.
QString _OrbFiltUi::title(bool counted) const {
    QString t = QString::number(s.params.pivotYear) + u' ' +
                (s.after ? rsKE(QStringLiteral("이후"), QStringLiteral("after"))
                         : rsKE(QStringLiteral("이전"), QStringLiteral("before"))) +
                QStringLiteral(" · ") + rsKE(QStringLiteral("시대"), QStringLiteral("eras"));
    if (counted)
        t += QStringLiteral("  (%1/%2)").arg(s.revealed->size()).arg(s.bandCount);
    return t;
}

// Style sheets take the alpha as a fraction here, so 0x99 becomes 153 / 255 = 0.6.
QString orbCss(QRgb c, double px, int weight) {
    return QStringLiteral("color: rgba(%1,%2,%3,%4); font-size: %5px; font-weight: %6; background: transparent;")
        .arg(qRed(c))
        .arg(qGreen(c))
        .arg(qBlue(c))
        .arg(qAlpha(c) / 255.0)
        .arg(px)
        .arg(weight);
}

namespace {
// One era row: a tap anywhere but its button flips the era.
class OrbEraRowBox : public QWidget {
  public:
    // Run from within the mouse press, so it must not delete the row directly.
    std::function<void()> onTap;
    // Alpha 0 means no ground is painted, which is the look of an era that is not revealed.
    QRgb fill = 0;
    using QWidget::QWidget;

  protected:
    // Acts on the press, not the release. Other buttons are accepted as well, so that no press on
    // a row goes on to the widgets around it, such as the scroll area.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onTap) onTap();
        e->accept();
    }
    void paintEvent(QPaintEvent*) override {
        if (!qAlpha(fill)) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(fill));
        p.drawRoundedRect(rect().adjusted(2, 1, -2, -1), 6, 6);
    }
};

QToolButton* orbFlatButton(const QString& text, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 11px; font-weight: 700;"
                                    " border: 1px solid rgba(255,255,255,60); border-radius: 6px; padding: 2px 6px; }"));
    return b;
}
} // namespace

_OrbFiltPanel::_OrbFiltPanel(_RsOrbitViewState& state, QWidget* parent) : QWidget(parent), _s(state) {
    setObjectName(QStringLiteral("orbFiltPanel"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
}

void _OrbFiltPanel::_filtInit() {
    if (orbFilt().loaded) return;
    // The preferences store answers at once; the panel is being built, so no second build is needed.
    _rsOrbFiltRead();
}

// Notes the size that _filtSz, and through it every clamp of the corner, works with. An empty size
// is ignored; widget sizes are whole pixels, so any real change exceeds the 0.5 and is taken.
void _OrbFiltPanel::_filtMeasure() {
    const QSizeF now = size();
    const QSizeF old = _s.anim.filtSize;
    if (now.isEmpty()) return;
    if (std::abs(now.width() - old.width()) + std::abs(now.height() - old.height()) > 0.5) _s.anim.filtSize = now;
}

void _OrbFiltPanel::_geometryChanged() { _filtFloatPanel(_view); }

// Wraps a widget so that dragging it moves the panel; the geometry is saved by the second
// callback, apart from the moves. The whole header is wrapped without tip, which leaves it the
// arrow cursor and no tooltip, while the small handle shows both.
QWidget* _OrbFiltPanel::_filtGrip(QWidget* child, bool tip) {
    // A move only places the panel again: the handle under the pointer must live on.
    auto* pan = new _BbPan([this](QPointF d) { _OrbFiltUi{_s}._filtDrag(d, _view); _place(); },
                           [] { rsOrbFiltSave(); }, nullptr, tip ? Qt::SizeAllCursor : Qt::ArrowCursor, child);
    if (tip) pan->setToolTip(rsKE(QStringLiteral("끌어서 옮기기"), QStringLiteral("Drag to move")));
    return pan;
}

QToolButton* _OrbFiltPanel::_filtMinBtn(bool minimise) {
    auto* b = orbFlatButton(minimise ? QStringLiteral("⌃") : QStringLiteral("⌄"),
                            minimise ? rsKE(QStringLiteral("작게 접기"), QStringLiteral("Minimize"))
                                     : rsKE(QStringLiteral("펼치기"), QStringLiteral("Expand")),
                            nullptr);
    b->setObjectName(minimise ? QStringLiteral("orbFiltMin") : QStringLiteral("orbFiltExpand"));
    b->setFixedSize(30, 30);
    connect(b, &QToolButton::clicked, this, [this, minimise] {
        _OrbFiltUi{_s}._filtSetMin(minimise);
        rsOrbFiltSave();
        // The rebuild takes away the body that holds this button, so it waits until the click has
        // been dealt with.
        QMetaObject::invokeMethod(this, [this] { _geometryChanged(); }, Qt::QueuedConnection);
    });
    return b;
}

// The minimised form: handle, title with its count and the button that expands it. The caller owns
// the returned box, which has no parent yet, and gives it its final size.
QWidget* _OrbFiltPanel::_filtPill(double width) {
    _OrbFiltUi ui{_s};
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 3, 3, 3);
    row->setSpacing(4);
    QString text = ui.title(true);
    if (_s.params.pickable) text += QStringLiteral("  · ") + QString::number(_s._evsIn()->size());
    auto* inner = new QWidget;
    auto* il = new QHBoxLayout(inner);
    il->setContentsMargins(0, 0, 0, 0);
    auto* mark = new QLabel(QStringLiteral("⠿"));
    mark->setStyleSheet(orbCss(0x99FFFFFF, 13, 400));
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("orbFiltTitle"));
    label->setStyleSheet(orbCss(0xFFFFFFFF, 11.5, 700));
    // The 70 px stand for the handle, the expand button and the margins: at a width of 300 the
    // title gets 230. Below 110 it keeps 40 and the box's maximum width decides.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, int(std::max(40.0, width - 70))));
    il->addWidget(mark);
    il->addWidget(label, 1);
    row->addWidget(_filtGrip(inner, true), 1);
    row->addWidget(_filtMinBtn(false));
    box->setMaximumWidth(int(width));
    return box;
}

// Builds one row and enters its parts in _rows, from where _refreshRows changes the marks in
// place. The fill, check mark and font weight set here are set there too, so a change of look has
// to be made in both.
QWidget* _OrbFiltPanel::eraRow(int era) {
    const bool on = _s.revealed->contains(era);
    const auto& [label, colour] = _s.bandLabels.value(era);
    const int count = _s.bandCounts.value(era);
    auto* row = new OrbEraRowBox;
    row->setObjectName(QStringLiteral("orbEraRow%1").arg(era));
    // Alpha 51 of 255 lays the era's own colour under the row at 20%.
    row->fill = on ? qRgba(qRed(colour), qGreen(colour), qBlue(colour), 51) : 0;
    row->setCursor(Qt::PointingHandCursor);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(8, 3, 4, 3);
    l->setSpacing(6);
    auto* check = new QCheckBox;
    check->setChecked(on);
    // Only shows the state: the press passes through to the row, so the box can't flip by itself
    // and drift from the revealed set.
    check->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* dot = new QLabel;
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(QColor::fromRgba(colour).name()));
    auto* name = new QLabel(label);
    name->setWordWrap(true);
    // Leaves room for two lines of the name; a longer one is cut instead of stretching the row.
    name->setMaximumHeight(name->fontMetrics().height() * 2 + 4);
    name->setStyleSheet(orbCss(count > 0 ? 0xF2FFFFFF : 0x73FFFFFF, 11.5, on ? 800 : 500));
    auto* num = new QLabel(QString::number(count));
    num->setStyleSheet(orbCss(count > 0 ? 0xD9FFFFFF : 0x59FFFFFF, 11, 700));
    auto* upTo = orbFlatButton(QStringLiteral("⤓"), rsKE(QStringLiteral("맨 위부터 여기까지"), QStringLiteral("From the top to here")),
                               nullptr);
    upTo->setObjectName(QStringLiteral("orbEraUpTo%1").arg(era));
    l->addWidget(check);
    l->addWidget(dot);
    l->addWidget(name, 1);
    l->addWidget(num);
    l->addWidget(upTo);
    // The last value is the state now shown; _refreshRows compares it with the revealed set and
    // skips rows that agree.
    _rows.insert(era, {row, check, name, on});
    // The set changes at once, but the signal waits for the next turn of the loop, so the row's
    // own press handler has returned before anything answers it.
    row->onTap = [this, era] {
        _OrbFiltUi{_s}.toggleEra(era);
        QMetaObject::invokeMethod(this, [this] { Q_EMIT orbitChanged(); }, Qt::QueuedConnection);
    };
    connect(upTo, &QToolButton::clicked, this, [this, era] {
        _OrbFiltUi{_s}.revealUpTo(era);
        QMetaObject::invokeMethod(this, [this] { Q_EMIT orbitChanged(); }, Qt::QueuedConnection);
    });
    return row;
}

namespace {
// The rows' height at their fixed width: names wrap there, and the preferred size is taken at
// another width, which left the last row cut.
int orbRowsHeight(QWidget* rows) {
    return rows->hasHeightForWidth() ? rows->heightForWidth(rows->width()) : rows->sizeHint().height();
}
} // namespace

// Builds the full body: a header that can be dragged and, unless folded, the scrolling era rows
// with the pick rows below them. Besides returning the body it fills _title, _header, _rowsBox and
// the _body* values, which later keep-in-place updates rely on. A given height is used as it is;
// without one the content decides, up to the cap.
QWidget* _OrbFiltPanel::_eraPanel(std::optional<double> height, double autoMax, double width) {
    _OrbFiltUi ui{_s};
    const bool narrow = width < 420;
    auto* panel = new QWidget;
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* header = new QWidget;
    auto* hc = new QVBoxLayout(header);
    hc->setContentsMargins(6, 4, 4, 4);
    hc->setSpacing(2);
    auto* row1 = new QHBoxLayout;
    auto* handle = new QLabel(QStringLiteral("⠿"));
    handle->setStyleSheet(orbCss(0x99FFFFFF, 14, 400));
    row1->addWidget(_filtGrip(handle, true));
    auto* chevron = orbFlatButton(_s.eraMin ? QStringLiteral("▸") : QStringLiteral("▾"), QString(), nullptr);
    chevron->setObjectName(QStringLiteral("orbEraChevron"));
    connect(chevron, &QToolButton::clicked, this, [this] {
        _s.eraMin = !_s.eraMin;
        // Folding changes the height by a lot, so the size measured before it must not steer the
        // next clamp.
        _s.anim.filtSize = QSizeF();
        QMetaObject::invokeMethod(this, [this] { _geometryChanged(); }, Qt::QueuedConnection);
    });
    row1->addWidget(chevron);
    auto* title = new QLabel;
    title->setObjectName(QStringLiteral("orbFiltTitle"));
    title->setMinimumHeight(32);
    title->setStyleSheet(orbCss(0xFFFFFFFF, 12, 800));
    // Has to be set before _titleShown is called: that measures with this label's font and returns
    // the text uncut while there is no label.
    _title = title;
    _bodyW = width;
    title->setText(_titleShown(width));
    title->setToolTip(ui.title(_s.eraMin));
    row1->addWidget(title, 1);

    const QString pv = QString::number(_s.params.pivotYear);
    auto* side = orbFlatButton(
        QStringLiteral("⇄ ") + (_s.after ? rsKE(QStringLiteral("이전"), QStringLiteral("Before"))
                                        : rsKE(QStringLiteral("이후"), QStringLiteral("After"))),
        _s.after ? (l10n().uiLanguage() == u"ko" ? pv + QStringLiteral(" 이전 목록으로")
                                                 : l10n().tF(QStringLiteral("Show eras before {0}"), {pv}))
                 : (l10n().uiLanguage() == u"ko" ? pv + QStringLiteral(" 이후 목록으로")
                                                 : l10n().tF(QStringLiteral("Show eras after {0}"), {pv})),
        nullptr);
    side->setObjectName(QStringLiteral("orbEraSide"));
    connect(side, &QToolButton::clicked, this, [this] {
        // Here the flip itself is put off as well, not just the signal, so the panel's state still
        // matches its rows until the click is over.
        QMetaObject::invokeMethod(this, [this] { _s.flipSide(); Q_EMIT orbitChanged(); }, Qt::QueuedConnection);
    });
    auto* clear = orbFlatButton(rsKE(QStringLiteral("비우기"), QStringLiteral("Clear")), QString(), nullptr);
    clear->setObjectName(QStringLiteral("orbEraClear"));
    connect(clear, &QToolButton::clicked, this, [this] {
        _OrbFiltUi{_s}.clearEras();
        QMetaObject::invokeMethod(this, [this] { Q_EMIT orbitChanged(); }, Qt::QueuedConnection);
    });
    auto* all = orbFlatButton(rsKE(QStringLiteral("모두"), QStringLiteral("All")), QString(), nullptr);
    all->setObjectName(QStringLiteral("orbEraAll"));
    connect(all, &QToolButton::clicked, this, [this] {
        _OrbFiltUi{_s}.revealAll();
        QMetaObject::invokeMethod(this, [this] { Q_EMIT orbitChanged(); }, Qt::QueuedConnection);
    });
    // Below 420 px the three buttons would leave the title too little room, so they go to a second
    // row. _bodyKeyFor and _titleShown test the same width and must change with it.
    if (!narrow) {
        row1->addWidget(side);
        row1->addWidget(clear);
        row1->addWidget(all);
    }
    row1->addWidget(_filtMinBtn(true));
    hc->addLayout(row1);
    if (narrow) {
        auto* row2 = new QHBoxLayout;
        row2->setContentsMargins(30, 0, 0, 0);
        row2->setSpacing(6);
        row2->addWidget(side);
        row2->addWidget(clear);
        row2->addWidget(all);
        row2->addStretch(1);
        hc->addLayout(row2);
    }
    col->addWidget(_filtGrip(header, false));

    const double H = _view.height();
    // The height an unchosen panel may reach: the room below the corner, within the view less 8 px
    // and never under 60. _filtFloatPanel works it out in the same way for a body it keeps.
    const double cap = std::max(std::min(autoMax, H - 8), 60.0);
    _header = header;
    _bodyH = height;
    _bodyCap = cap;
    if (!_s.eraMin) {
        auto* divider = new QWidget;
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,30);"));
        col->addWidget(divider);
        auto* rows = new QWidget;
        rows->setStyleSheet(QStringLiteral("background: transparent;"));
        auto* rl = new QVBoxLayout(rows);
        rl->setContentsMargins(0, 4, 0, 4);
        rl->setSpacing(0);
        for (const int era : ui.eraOrder()) rl->addWidget(eraRow(era));
        const QList<QWidget*> pick = _OrbitPickUi{_s}._pickSlivers(
            _bbDarkUi(_s),
            [this] { QMetaObject::invokeMethod(this, [this] { _geometryChanged(); }, Qt::QueuedConnection); },
            [this] {
                // An emptied key equals no built one, so the call that follows makes the body anew
                // instead of keeping it.
                return _OrbFlyUi{_s}._flyRow([self = QPointer<_OrbFiltPanel>(this)] {
                    // After the tap that asked for it: the row is rebuilt, the tapped button with it.
                    QMetaObject::invokeMethod(
                        self, [self] { if (self) self->_bodyKey.clear(), self->_filtFloatPanel(self->_view); },
                        Qt::QueuedConnection);
                });
            });
        for (QWidget* w : pick) rl->addWidget(w);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("orbEraScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(rows);
        col->addWidget(scroll, 1);
        // Fixed before anything is measured, because the names wrap at this width and the rows'
        // height depends on it.
        rows->setFixedWidth(int(width) - 2);
        _rowsBox = rows;
        // Polishing applies the style sheets' fonts first; without it the size hints below could
        // be taken with the default font.
        rows->ensurePolished();
        header->ensurePolished();
        rows->adjustSize();
        // The 1 is the divider. With a header of 40, rows of 200 and a cap of 536 the panel is 241
        // high; with rows of 700 it stops at 536 and the rest scrolls.
        const double content = header->sizeHint().height() + 1 + orbRowsHeight(rows);
        const double h = height ? *height : std::min(content, cap);
        panel->setFixedSize(int(width), int(std::max(h, 36.0)));
    } else {
        panel->setFixedSize(int(width), int(std::min<double>(header->sizeHint().height(), cap)));
    }
    return panel;
}

// Brings the panel up to date for a view of this size: loads the geometry on first use, keeps or
// rebuilds the body, then fits the panel to it, measures and places it. It may be called again at
// any time; with nothing changed it keeps the widgets.
void _OrbFiltPanel::_filtFloatPanel(QSizeF view) {
    _view = view;
    _filtInit();
    _OrbFiltUi ui{_s};
    const QPointF c0 = ui._filtAt(view);
    const double w = ui._filtW(view);
    const std::optional<double> fh = ui._filtH(view);
    const double autoMax = ui._filtAutoMax(view, c0);
    const QString key = _bodyKeyFor(view, w);
    // An era tap changes only the rows' marks and the title, a drag only the height the panel may
    // take below its corner, a resize only its width and height: the rows stay.
    if (_body && key == _bodyKey) _bodyCap = std::max(std::min(autoMax, view.height() - 8), 60.0);
    // The order counts: _resizeBody sets the new width before _refreshRows takes the height from
    // the wrapped rows, and both run only when the key still fits. A pill is never kept, so its
    // text and count are made afresh at each call.
    const bool keep = _body && !orbFilt().min && key == _bodyKey && _resizeBody(w, fh) && _refreshRows();
    auto* lay = static_cast<QVBoxLayout*>(layout());
    if (!keep) {
        if (_body) {
            // Out of the panel at once, deleted once the event that asked for the rebuild is done.
            _body->hide();
            layout()->removeWidget(_body);
            _body->setParent(nullptr);
            _body->deleteLater();
        }
        // These point into the body just given up and would dangle once it is deleted.
        _rows.clear();
        _title = nullptr;
        _rowsBox = _header = nullptr;
        _bodyKey = key;
        if (orbFilt().min) {
            _body = _filtPill(w);
            _body->ensurePolished();
            const QSize hint = _body->sizeHint();
            _body->setFixedSize(std::min(int(w), hint.width()), std::max(36, hint.height()));
        } else {
            _body = _eraPanel(fh, autoMax, w);
        }
    }
    // The grip is the panel's own, so a resize that rebuilds the body keeps the drag going.
    if (!_grip) {
        // Unlike a move, a resize goes through _geometryChanged, as the width, the wrapping and
        // perhaps the second button row depend on it.
        _grip = new _BbPan([this](QPointF d) { _OrbFiltUi{_s}._filtResize(d, _view); _geometryChanged(); },
                           [] { rsOrbFiltSave(); },
                           [this] {
                               _OrbFiltUi{_s}._filtReset();
                               rsOrbFiltSave();
                               QMetaObject::invokeMethod(this, [this] { _geometryChanged(); }, Qt::QueuedConnection);
                           },
                           Qt::SizeFDiagCursor, new _BbGripBox, this);
        _grip->setObjectName(QStringLiteral("orbFiltGrip"));
        _grip->setFixedSize(28, 28);
    }
    _grip->setToolTip(rsKE(QStringLiteral("끌어서 크기 조절(좌우 = 너비 · 위아래 = 높이) · 두 번 누르면 처음 크기"),
                           QStringLiteral("Drag to resize (left/right = width · up/down = height) · double-tap to reset")));
    if (!keep) lay->addWidget(_body);
    // Shown now: a visible panel would show the new body only at the next turn of the loop.
    _body->show();
    // The panel takes its size from the body, not the other way round, and the layout is activated
    // at once so that the measuring below sees the final size.
    const QSize sz = _body->size().expandedTo(_body->minimumSize());
    resize(sz);
    layout()->activate();
    _grip->setVisible(!orbFilt().min);
    _grip->move(width() - 28, height() - 28);
    // A new body is added above the grip and would cover it.
    _grip->raise();
    _filtMeasure();
    _place();
    show();
    update();
}

// Everything that calls for new widgets when it changes. The revealed set is left out on purpose,
// since _refreshRows brings marks and title up to date; anything else a row shows has to be in
// here, or a kept body would go on showing the old value.
QString _OrbFiltPanel::_bodyKeyFor(QSizeF view, double w) const {
    // The width counts only where the buttons move to a second row, and a chosen height not at
    // all: a resize within that keeps the body.
    QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                      .arg(orbFilt().min)
                      .arg(w < 420)
                      .arg(_s.eraMin)
                      .arg(_s.after)
                      .arg(_s.params.pivotYear)
                      .arg(view.width())
                      .arg(view.height());
    key += l10n().uiLanguage() + u'|' + QString::number(_s.params.pickable) + u'|' + QString::number(_s.bandCount);
    key += u'|' + _OrbitPickUi{_s}.sliverKey();
    for (qsizetype i = 0; i < _s.bandLabels.size(); ++i)
        key += u'|' + _s.bandLabels[i].first + u'#' + QString::number(_s.bandLabels[i].second) + u'#' +
               QString::number(_s.bandCounts.value(i));
    return key;
}

QString _OrbFiltPanel::_titleShown(double width) const {
    const QString full = _OrbFiltUi{_s}.title(_s.eraMin);
    // The room left beside the header's buttons: 110 px go when they have their own row, 300 when
    // they share the title's. A width of 400 gives the title 290, one of 500 gives it 200.
    const double room = std::max(40.0, width - (width < 420 ? 110 : 300));
    return _title ? _title->fontMetrics().elidedText(full, Qt::ElideRight, int(room)) : full;
}

// Gives the kept body its new width and notes the chosen height. False means that there is no full
// panel to adjust, as with the pill, and makes the caller rebuild.
bool _OrbFiltPanel::_resizeBody(double w, std::optional<double> h) {
    if (!_title || !_header) return false;
    if (w == _bodyW && h == _bodyH) return true;
    _bodyW = w;
    _bodyH = h;
    if (_rowsBox) {
        _rowsBox->setFixedWidth(int(w) - 2);
        _rowsBox->adjustSize();
    }
    // The height follows in _refreshRows, from the rows at their new width.
    _body->setFixedWidth(int(w));
    return true;
}

// Marks the rows whose state differs from the revealed set, then sets title and height again. It
// reads _bodyW, _bodyH and _bodyCap, so those must be current before the call.
bool _OrbFiltPanel::_refreshRows() {
    if (!_title || !_header) return false;
    for (auto it = _rows.begin(); it != _rows.end(); ++it) {
        const bool on = _s.revealed->contains(it.key());
        EraRowParts& parts = *it;
        if (parts.on == on) continue;
        parts.on = on;
        const auto& [label, colour] = _s.bandLabels.value(it.key());
        const int count = _s.bandCounts.value(it.key());
        parts.check->setChecked(on);
        // The cast holds because eraRow alone fills _rows, and always with this type.
        static_cast<OrbEraRowBox*>(parts.row)->fill = on ? qRgba(qRed(colour), qGreen(colour), qBlue(colour), 51) : 0;
        parts.name->setStyleSheet(orbCss(count > 0 ? 0xF2FFFFFF : 0x73FFFFFF, 11.5, on ? 800 : 500));
        parts.row->update();
    }
    _title->setText(_titleShown(_bodyW));
    _title->setToolTip(_OrbFiltUi{_s}.title(_s.eraMin));
    // A bolder name may wrap to a second line, a drag may change the cap: the panel's height
    // follows, as a rebuild would.
    int want = 0;
    // No rows box means the eras are folded away, so the header alone gives the height. Both
    // branches follow the same sums as _eraPanel, which keeps a kept body as high as a rebuilt
    // one.
    if (!_rowsBox) {
        want = int(std::min<double>(_header->sizeHint().height(), _bodyCap));
    } else {
        const double content = _header->sizeHint().height() + 1 + orbRowsHeight(_rowsBox);
        const double h = _bodyH ? *_bodyH : std::min(content, _bodyCap);
        want = int(std::max(h, 36.0));
    }
    if (want != _body->height()) _body->setFixedSize(_body->width(), want);
    return true;
}

void _OrbFiltPanel::_place() {
    // Placed with the measured size, so the corner clamps to what is drawn.
    const QPointF c = _OrbFiltUi{_s}._filtAt(_view);
    move(int(std::lround(c.x())), int(std::lround(c.y())));
}

void _OrbFiltPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool dark = _bbDarkUi(_s);
    const double radius = orbFilt().min ? 20 : 12;
    // The drawing may depend only on the size, the pixel ratio and the values in SurfaceLook;
    // anything further would have to join that struct, or a kept picture would be shown with the
    // old look.
    _surface.draw(p, size(), devicePixelRatioF(), SurfaceLook{dark, radius}, [&](QPainter& g) {
        g.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The inset of half a pixel puts the 1 px border on pixel centres, so its straight edges
        // stay sharp and inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        g.fillPath(path, QColor::fromRgba(dark ? 0xC70E1220 : 0xE6101631));
        g.setPen(QPen(QColor::fromRgba(dark ? 0x17FFFFFF : 0x26FFFFFF), 1));
        g.drawPath(path);
    });
}

// Accepted here, as presses are below, so that neither a wheel turn nor a click on the panel goes
// on to the parent widget.
void _OrbFiltPanel::wheelEvent(QWheelEvent* e) { e->accept(); }
void _OrbFiltPanel::mousePressEvent(QMouseEvent* e) { e->accept(); }

} // namespace zelvora

/*
 * Builds the floating list of events linked to the selected node of the 3D orbit, and opens an
 * event when its card is tapped. The view state holds the selection, place, size and text scale;
 * the window's controls change only that state and then emit its changed signal. The window takes
 * up new state when follow() is called with the current area: it moves itself, and remakes the
 * cards only if a key made from their inputs differs. Neighbours come from the graph's edges, and
 * the reason on each linked card is worked out from the names the two events share.
 */
#include "ui/research/orbit/orbit_related.h"

#include "services/research/board/card_pictures.h"
#include "services/research/board/research_cards.h"
#include "services/research/board/translit_names.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/event_editor/event_working_copy.h"
#include "ui/research/orbit/orbit_graph3d.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvora {

// Walks the whole edge list and takes the far end of each edge that touches `index`, whichever
// side it stands on. With 5 nodes shown and edges (1,2), (2,4), (2,5), index 2 gives 1 and 4; the
// edge to 5 is skipped because only indexes 0 to 4 count as shown.
QList<int> _nbrOf(_RsOrbitViewState& s, int index) {
    if (index < 0) return {};
    _OrbitUi ui{s};
    ui._ensureSeq();
    const int shown = ui._shownCount();
    const auto data = ui._o3Data();
    QList<int> out;
    if (!data) return out;
    for (const auto& e : data->edges) {
        if (e.first >= shown || e.second >= shown) continue;
        if (e.first == index) out.append(e.second);
        else if (e.second == index) out.append(e.first);
    }
    // unique() drops only adjacent repeats, so the sort has to come first. Without this step, two
    // nodes joined by more than one edge would get a card for each edge.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Parts follow the order of `a`, so swapping the arguments can change which three are kept. People
// are added before places: with two shared people and two shared places, the second place is cut.
QString rsWhy(const ResearchEvent& a, const ResearchEvent& b) {
    QStringList parts;
    auto shared = [&parts](const QStringList& mine, const QStringList& theirs, const QString& word) {
        // The other side is trimmed once up front, so a stray space in either event does not hide
        // a match.
        QStringList other;
        other.reserve(theirs.size());
        for (const QString& t : theirs) other.append(t.trimmed());
        for (const QString& raw : mine) {
            const QString n = raw.trimmed();
            if (n.isEmpty() || !other.contains(n) || !rsNameShowable(n)) continue;
            parts.append(word + u' ' + rsName(n));
        }
    };
    shared(a.people, b.people, rsKE(QStringLiteral("인물"), QStringLiteral("Person")));
    shared(a.places, b.places, rsKE(QStringLiteral("장소"), QStringLiteral("Place")));
    return parts.mid(0, 3).join(QStringLiteral(" · "));
}

void _orbOpen(_RsOrbitViewState& s, const std::shared_ptr<ResearchEvent>& event) {
    if (!event) return;
    // A copy: the hook may replace itself while it runs.
    const auto hook = rsEditorGlobals()._rsDockEventHook;
    // A hook that holds no callable falls through to the view's opener. When the hook runs, the
    // opener is not called as well.
    if (hook && *hook) {
        (*hook)(event);
        return;
    }
    if (s.params.onOpen) s.params.onOpen(event);
}

namespace {
// Infinite or NaN coordinates would pass through later sums and stay in the stored state, so
// callers test for them first.
bool relFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }
bool relUsable(QSizeF z) { return std::isfinite(z.width()) && std::isfinite(z.height()); }

// Each side is bounded by itself, so the proportions may change: 1000 x 100 becomes 900 x 220.
QSizeF relClampSize(QSizeF z) {
    return {std::clamp(z.width(), kRelMinW, kRelMaxW), std::clamp(z.height(), kRelMinH, kRelMaxH)};
}
} // namespace

// Returns both the wanted place (`at`, not bounded) and the drawn rectangle (`shown`, bounded).
// With nothing stored and an area 1000 wide, the window stands at x = 1000 - 360 - 12 = 628, y =
// 104; in an area 300 wide the left edge falls back to 8.
_OrbRelGeom _relWindowGeom(const _RsOrbitViewState& s, QSizeF area) {
    _OrbRelGeom g;
    // A stored size beyond the bounds (or not a number) is shown within them.
    g.size = s.relSize && relUsable(*s.relSize) ? relClampSize(*s.relSize) : QSizeF(360, 560);
    const double W = area.width(), H = area.height();
    g.at = s.relPos && relFinite(*s.relPos) ? *s.relPos : QPointF(std::max(8.0, W - g.size.width() - 12), 104);
    // At least 80 px of width and 60 px of height stay inside the area, so the window can still be
    // grabbed. In an area 1000 wide, a stored x of 950 is shown at 920. The inner max keeps the
    // upper bound from going below 0 in a tiny area, as std::clamp needs ordered bounds.
    const double x = std::clamp(g.at.x(), 0.0, std::max(0.0, W - 80));
    const double y = std::clamp(g.at.y(), 0.0, std::max(0.0, H - 60));
    g.shown = QRectF(QPointF(x, y), g.size);
    return g;
}

// Adds to the unbounded place, so the stored value may lie past the edge. With 950 stored and 920
// shown, a drag of -20 stores 930 and the window still stands at 920; it moves again once the
// stored value drops below 920.
void _relMove(_RsOrbitViewState& s, QPointF d, QSizeF area) {
    if (!relFinite(d)) return;
    s.relPos = _relWindowGeom(s, area).at + d;
    Q_EMIT s.changed();
}

// Unlike the place, the size is stored already bounded, so dragging back from a limit takes effect
// at once.
void _relResize(_RsOrbitViewState& s, QPointF d, QSizeF area) {
    if (!relFinite(d)) return;
    const QSizeF z = _relWindowGeom(s, area).size;
    s.relSize = relClampSize(QSizeF(z.width() + d.x(), z.height() + d.y()));
    Q_EMIT s.changed();
}

void _relScaleStep(_RsOrbitViewState& s, bool larger) {
    const double k = std::isfinite(s.relScale) ? s.relScale : 1.0;
    s.relScale = std::clamp(larger ? k * 1.15 : k / 1.15, kRelScaleMin, kRelScaleMax);
    Q_EMIT s.changed();
}

namespace {
// A label set through its font and palette: a style sheet per label costs more than the whole
// rest of the list's first paint.
QLabel* relLabel(const QString& text, QRgb c, double px, int weight, bool wrap = true) {
    auto* l = new QLabel(text);
    // Event text is shown literally; with automatic detection, a title or note holding markup
    // would be rendered as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    QFont f = l->font();
    // QFont accepts only pixel sizes above zero. Sizes round to whole pixels, so 10.5 becomes 11.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(c));
    l->setPalette(pal);
    return l;
}

// The card's frame, painted: a tap anywhere on it opens its event.
class RelCard : public QFrame {
  public:
    RelCard(std::function<void()> open, QColor fill, QColor edge, double edgeW, QWidget* parent)
        : QFrame(parent), _open(std::move(open)), _fill(fill), _edge(edge), _edgeW(edgeW) {
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_edge, _edgeW));
        p.setBrush(_fill);
        // The pen is centred on the outline, so the rectangle is inset by half its width;
        // otherwise the outer half of the border would be clipped.
        const double h = _edgeW / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(h, h, -h, -h), 10, 10);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Qt sends the release to the pressed widget even when the pointer has left it, so the
        // position test lets a user cancel by sliding off the card.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _open) _open();
    }

  private:
    std::function<void()> _open;
    QColor _fill, _edge;
    double _edgeW;
};

// Reports the pointer's movement while the left button is held.
class RelDrag : public QWidget {
  public:
    RelDrag(std::function<void(QPointF)> onMove, Qt::CursorShape cursor, QWidget* parent)
        : QWidget(parent), _onMove(std::move(onMove)) {
        setCursor(cursor);
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Global coordinates are needed because the dragged widget moves with the window; local
        // ones would shift under the pointer during the drag.
        if (e->button() == Qt::LeftButton) _last = e->globalPosition();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton) || !_last) return;
        const QPointF d = e->globalPosition() - *_last;
        // Updated before the callback, so each call reports only the step since the previous move
        // and the steps add up to the whole drag.
        _last = e->globalPosition();
        if (!d.isNull() && _onMove) _onMove(d);
    }
    void mouseReleaseEvent(QMouseEvent*) override { _last.reset(); }

  private:
    std::function<void(QPointF)> _onMove;
    std::optional<QPointF> _last;
};

// A drag handle that also paints its own glyph; movement is reported by the base class.
class RelGrip : public RelDrag {
  public:
    using RelDrag::RelDrag;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(QColor(0xFF9E9E9E));
        p.drawText(rect().adjusted(3, 3, -3, -3), Qt::AlignCenter, QStringLiteral("⤡"));
    }
};
} // namespace

// `event` must not be null, as its fields are read directly. The tap handler shares ownership of
// the event but keeps only a reference to `s`, so the state has to outlive the card.
QWidget* card(_RsOrbitViewState& s, const std::shared_ptr<ResearchEvent>& event, QColor c, bool main,
              const QString& why, QWidget* parent) {
    const double k = std::isfinite(s.relScale) ? std::clamp(s.relScale, kRelScaleMin, kRelScaleMax) : 1.0;
    const QColor edge = main ? QColor(0xFFFFB300) : QColor(c.red(), c.green(), c.blue(), int(255 * 0.55));
    auto* f = new RelCard([&s, event] { _orbOpen(s, event); }, main ? QColor(0xFFFFF8E1) : QColor(Qt::white), edge,
                          main ? 2.0 : 1.2, parent);
    f->setObjectName(main ? QStringLiteral("orbRelMainCard") : QStringLiteral("orbRelCard"));
    auto* col = new QVBoxLayout(f);
    col->setContentsMargins(9, 9, 9, 9);
    col->setSpacing(0);
    auto* date = relLabel(rsLabel(event->year, event->mon, event->day) + QStringLiteral(" · ") +
                              tavirTrackLabel(event->track),
                          c.rgba(), 11 * k, 800, false);
    date->setObjectName(QStringLiteral("orbRelDate"));
    col->addWidget(date);
    col->addSpacing(2);
    auto* title = relLabel(event->titleShown(), 0xFF212121, 13 * k, 800);
    title->setObjectName(QStringLiteral("orbRelTitle"));
    col->addWidget(title);
    if (!why.isEmpty()) {
        col->addSpacing(3);
        auto* w = relLabel(rsKE(QStringLiteral("이어진 이유"), QStringLiteral("Linked by")) + QStringLiteral(" · ") + why,
                           0xFF00695C, 10.5 * k, 700);
        w->setObjectName(QStringLiteral("orbRelWhy"));
        col->addWidget(w);
    }
    if (!event->note.trimmed().isEmpty()) {
        col->addSpacing(3);
        const QString text = event->noteShown();
        // Only the first 600 UTF-16 units go into the label, followed by an ellipsis.
        auto* n = relLabel(text.size() > 600 ? text.left(600) + QStringLiteral("…") : text, 0xFF555555, 11.5 * k, 400);
        n->setObjectName(QStringLiteral("orbRelNote"));
        // At most four lines.
        n->setMaximumHeight(int(std::ceil(QFontMetricsF(n->font()).lineSpacing() * 1.35 * 4)));
        col->addWidget(n);
    }
    const QString firstImage = event->images.isEmpty() ? QString() : event->images.first().trimmed();
    if (!firstImage.isEmpty()) {
        col->addSpacing(6);
        // The picture decodes on the pool; a file that fails leaves the empty box.
        auto* pic = rsFitImage(rsResolveImagePath(firstImage), int(std::lround(120 * k)), std::nullopt,
                               [](QWidget* p) { return new QWidget(p); });
        pic->setObjectName(QStringLiteral("orbRelPicture"));
        col->addWidget(pic);
    }
    return f;
}

_OrbRelWindow::_OrbRelWindow(_RsOrbitViewState& s, QWidget* parent) : QFrame(parent), _s(s) {
    setObjectName(QStringLiteral("orbRelWindow"));
    // The window paints the panel's surface and shadow; the panel lays out its content on it.
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("orbRelPanel"));
    auto* col = new QVBoxLayout(_panel);
    col->setContentsMargins(3, 2, 3, 5);
    col->setSpacing(0);
    auto* head = new QWidget;
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(12, 8, 4, 2);
    hl->setSpacing(0);
    hl->addWidget(relLabel(QStringLiteral("⬡"), 0xFF4A148C, 17, 400, false));
    hl->addSpacing(6);
    _header = relLabel(QString(), 0xFF4A148C, 13.5, 900, false);
    _header->setObjectName(QStringLiteral("orbRelHeader"));
    hl->addWidget(_header, 1);
    auto headBtn = [hl](const QString& glyph, const QString& tip, const char* name) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setText(glyph);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QToolButton { font-size: 16px; color: #424242; border: none; padding: 2px; }"));
        hl->addWidget(b);
        return b;
    };
    connect(headBtn(QStringLiteral("−"), rsKE(QStringLiteral("작게"), QStringLiteral("Smaller")), "orbRelSmaller"),
            &QToolButton::clicked, this, [this] { _relScaleStep(_s, false); });
    connect(headBtn(QStringLiteral("+"), rsKE(QStringLiteral("크게"), QStringLiteral("Larger")), "orbRelLarger"),
            &QToolButton::clicked, this, [this] { _relScaleStep(_s, true); });
    connect(headBtn(QStringLiteral("✕"), QString(), "orbRelClose"), &QToolButton::clicked, this, [this] {
        _s.sel3 = -1;
        Q_EMIT _s.changed();
    });
    col->addWidget(head);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("orbRelList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    col->addWidget(_scroll, 1);
    // The strip and grip are children of the window and not part of the panel's layout;
    // resizeEvent places them by hand. Both use the area last given to follow().
    _strip = new RelDrag([this](QPointF d) { _relMove(_s, d, _area); }, Qt::SizeAllCursor, this);
    _strip->setObjectName(QStringLiteral("orbRelDrag"));
    _grip = new RelGrip([this](QPointF d) { _relResize(_s, d, _area); }, Qt::SizeFDiagCursor, this);
    _grip->setObjectName(QStringLiteral("orbRelResize"));
}

void _OrbRelWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // This inset equals the panel layout's margins, so the content lies on the painted surface and
    // the rest is room for the shadow.
    const QRectF r = QRectF(rect()).adjusted(3, 2, -3, -5);
    p.setPen(Qt::NoPen);
    // Rings go from widest to narrowest and overlap, which darkens the shadow towards the panel.
    // Integer division gives alphas 5, 5, 6, 8 and 13 for i = 5 down to 1.
    for (int i = 5; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 10 / i + 3));
        p.drawRoundedRect(r.translated(0, 2).adjusted(-i * 0.6, -i * 0.3, i * 0.6, i * 0.7), 14 + i, 14 + i);
    }
    p.setBrush(QColor(255, 255, 255, 247));
    p.drawRoundedRect(r, 14, 14);
}

void _OrbRelWindow::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    _panel->setGeometry(rect());
    // The last 120 px are left free so that the header's buttons get their clicks.
    _strip->setGeometry(0, 0, std::max(0, width() - 120), 40);
    _grip->setGeometry(width() - 22, height() - 22, 22, 22);
    _strip->raise();
    _grip->raise();
}

void _OrbRelWindow::follow(QSizeF area) {
    _area = area;
    const _OrbRelGeom g = _relWindowGeom(_s, area);
    setGeometry(g.shown.toRect());
    const QList<int> nb = _nbrOf(_s, _s.sel3);
    // Holds the inputs of the list: selection, scale, language, graph object and neighbours.
    // Seventeen digits tell any two different scales apart. Place and size are left out, so
    // dragging the window keeps the cards and the scroll position.
    QString key = QString::number(_s.sel3) + u'|' + QString::number(_s.relScale, 'g', 17) + u'|' +
                  l10n().uiLanguage() + u'|' + QString::number(qintptr(_s.o3.get()));
    for (const int i : nb) key += u',' + QString::number(i);
    if (key != _key) {
        _key = key;
        _relPanel();
    }
    show();
    raise();
}

QList<QWidget*> _OrbRelWindow::cards() const {
    QList<QWidget*> out;
    if (!_scroll->widget()) return out;
    // Connector lines and the empty-list label are direct children too, so cards are picked out by
    // object name.
    for (QWidget* w : _scroll->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->objectName().startsWith(QStringLiteral("orbRelMainCard")) || w->objectName() == u"orbRelCard")
            out.append(w);
    return out;
}

void _OrbRelWindow::_relPanel() {
    _OrbitUi ui{_s};
    const auto data = ui._o3Data();
    const int sel = _s.sel3;
    // The selection may not fit the current graph; the previous header and list then stay as they
    // are.
    if (!data || sel < 0 || sel >= data->items.size() || !data->items[sel].node) return;
    const auto& selNode = *data->items[sel].node;
    const QList<int> nb = _nbrOf(_s, sel);
    _header->setText(rsKE(QStringLiteral("이어진 사건"), QStringLiteral("Linked events")) + u' ' +
                     QString::number(nb.size()));
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(10, 2, 10, 10);
    col->setSpacing(0);
    col->addWidget(card(_s, selNode.event, selNode.nodeColor, true));
    for (const int i : nb) {
        const auto& n = data->items[i].node;
        if (!n || !n->event) continue;
        auto* line = new QWidget;
        line->setFixedSize(2, 18);
        line->setAutoFillBackground(true);
        QPalette lp = line->palette();
        lp.setColor(QPalette::Window, QColor(0xFFFFB300));
        line->setPalette(lp);
        col->addWidget(line, 0, Qt::AlignHCenter);
        col->addWidget(card(_s, n->event, n->nodeColor, false, rsWhy(*selNode.event, *n->event)));
    }
    if (nb.isEmpty()) {
        auto* none = relLabel(rsKE(QStringLiteral("이 사건과 같은 인물·장소로 이어진 사건이 없습니다"),
                                   QStringLiteral("No events share a person or place with this one")),
                              0xFF757575, 12, 400);
        none->setObjectName(QStringLiteral("orbRelNone"));
        none->setContentsMargins(14, 14, 14, 14);
        col->addWidget(none);
    }
    // The scroll area stretches the body to its own height, so the spare space is gathered below
    // the cards.
    col->addStretch(1);
    // The old list may be handling the tap that led here.
    if (QWidget* old = _scroll->takeWidget()) old->deleteLater();
    // setWidget() deletes a widget the area still holds at once, so the old body has to be taken
    // out beforehand. The new body already has its layout here, which QScrollArea needs in order
    // to size it.
    _scroll->setWidget(body);
}

} // namespace zelvora

/*
 * Shows small event cards beside the selected node of the 3D orbit and its neighbours, and keeps
 * them next to their nodes as the camera moves. The per-frame entry point is follow(): it asks
 * _floatCardNodes which nodes count, remakes the cards when its key string changes, then projects
 * each node through the camera and moves its card. Building a card is left to _floatCard and its
 * position to _floatCardAt. The cards are children of the picture widget and are tracked through
 * QPointer, so one deleted along with the picture reads as null here.
 */
#include "ui/research/orbit/orbit_float_cards.h"

#include "services/research/board/research_cards.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "ui/research/board/cards/rs_hover_tools.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_related.h"
#include "ui/research/orbit/orbit_view3d.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {
// The width for eliding is kFloatCardW less 14 for the card's two side margins of 7 and 4 to
// spare, so 192. A change of the margins in _floatCard has to be matched here.
QLabel* floatLine(const QString& text, QColor c, double pt, int weight, int maxLines, double lineHeight = 1.0) {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPointSizeF(pt);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
    const QFontMetricsF fm(f);
    const double w = kFloatCardW - 14 - 4;
    if (maxLines <= 1) {
        l->setText(fm.elidedText(text, Qt::ElideRight, w));
    } else {
        // Longer text wraps instead of being elided, and the height cap cuts off what goes past
        // maxLines: with a line spacing of 15, two lines at 1.25 give ceil(37.5) = 38 pixels.
        l->setWordWrap(true);
        l->setText(text);
        l->setMaximumHeight(int(std::ceil(fm.lineSpacing() * lineHeight * maxLines)));
    }
    return l;
}

// The card's surface, painted: its corners, fill and border; a tap opens the event.
class FloatCard : public QFrame {
  public:
    FloatCard(std::function<void()> open, QColor fill, QColor edge, double edgeW, QWidget* parent)
        : QFrame(parent), _open(std::move(open)), _fill(fill), _edge(edge), _edgeW(edgeW) {
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_edge, _edgeW));
        p.setBrush(_fill);
        // The pen straddles the outline, so the rectangle is inset by half its width; otherwise
        // the outer half of the border would be clipped at the widget's edge.
        const double h = _edgeW / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(h, h, -h, -h), 8, 8);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The release must still lie on the card, so dragging off it before letting go cancels the
        // tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _open) _open();
    }

  private:
    std::function<void()> _open;
    QColor _fill, _edge;
    double _edgeW;
};
} // namespace

QWidget* _floatCard(_RsOrbitViewState& s, const std::shared_ptr<ResearchEvent>& event, QColor colour, bool isSelected,
                    const QString& why, QWidget* parent) {
    const QColor fill = isSelected ? QColor(0xFFFFF3D6) : QColor(255, 255, 255, 242);
    const QColor edge = isSelected ? QColor(0xFFFFB300) : QColor(colour.red(), colour.green(), colour.blue(), 178);
    // The tap handler outlives this call. It holds the event by shared pointer but the state by
    // plain pointer, so the state has to outlive the card.
    _RsOrbitViewState* st = &s;
    auto* f = new FloatCard([st, event] { _orbOpen(*st, event); }, fill, edge, isSelected ? 2.0 : 1.2, parent);
    f->setObjectName(isSelected ? QStringLiteral("orbFloatCardSel") : QStringLiteral("orbFloatCard"));
    f->setFixedWidth(kFloatCardW);
    auto* shadow = new QGraphicsDropShadowEffect(f);
    shadow->setBlurRadius(isSelected ? 12 : 6);
    shadow->setOffset(0, isSelected ? 3 : 1.5);
    shadow->setColor(QColor(0, 0, 0, 60));
    f->setGraphicsEffect(shadow);
    auto* col = new QVBoxLayout(f);
    col->setContentsMargins(7, 5, 7, 5);
    col->setSpacing(1);
    auto* head = floatLine(rsLabel(event->year, event->mon, event->day) + QStringLiteral(" · ") +
                               tavirTrackLabel(event->track),
                           colour, 9.5, 800, 1);
    head->setObjectName(QStringLiteral("orbFloatHead"));
    col->addWidget(head);
    auto* title = floatLine(event->titleShown(), QColor(0xFF212121), 11, 800, 2, 1.25);
    title->setObjectName(QStringLiteral("orbFloatTitle"));
    col->addWidget(title);
    if (!why.isEmpty()) {
        auto* w = floatLine(why, QColor(0xFF00796B), 9, 700, 1);
        w->setObjectName(QStringLiteral("orbFloatWhy"));
        col->addWidget(w);
    }
    // Settles the height before the card is shown, because follow() sizes the wrapper from
    // card->size().
    f->adjustSize();
    return f;
}

QPointF _floatCardAt(QPointF at, QSizeF size) {
    const double W = size.width(), H = size.height();
    // In a picture 1000 wide the side changes at x = 620: a node at 700 puts the card at 700 - 210
    // - 14 = 476, one at 500 puts it at 514.
    double left = at.x() >= 0.62 * W ? at.x() - kFloatCardW - 14 : at.x() + 14;
    // The inner max keeps the upper bound from falling below 4 in a tiny picture, since std::clamp
    // needs ordered bounds. The line for the top does the same, reserving 80 pixels for the card's
    // height without measuring it.
    left = std::clamp(left, 4.0, std::max(4.0, W - kFloatCardW - 4));
    const double top = std::clamp(at.y() - 18, 4.0, std::max(4.0, H - 80));
    return {left, top};
}

QList<int> _floatCardNodes(_RsOrbitViewState& s) {
    _OrbitUi ui{s};
    // Runs before the shown count is read, as the selection is an index checked against that
    // count. No selection, or one beyond the count, gives an empty list and so no cards.
    ui._ensureSeq();
    const int shown = ui._shownCount();
    const int sel = s.sel3;
    if (sel < 0 || sel >= shown) return {};
    QList<int> out{sel};
    const QList<int> nb = _nbrOf(s, sel);
    for (qsizetype i = 0; i < nb.size() && i < kFloatNbrMax; ++i) out.append(nb[i]);
    return out;
}

_OrbFloatCards::_OrbFloatCards(_RsOrbitViewState& s, QWidget* picture) : QObject(picture), _s(s), _pic(picture) {
    setObjectName(QStringLiteral("orbFloatCards"));
}

_OrbFloatCards::~_OrbFloatCards() { _clear(); }

void _OrbFloatCards::_clear() {
    for (const auto& w : std::as_const(_cards))
        if (w) {
            // Hidden at once because deleteLater() waits for the event loop, and the old card
            // would otherwise stay over its replacement until then.
            w->hide();
            w->deleteLater();
        }
    _cards.clear();
}

QHash<int, QWidget*> _OrbFloatCards::cards() const {
    QHash<int, QWidget*> out;
    for (auto it = _cards.cbegin(); it != _cards.cend(); ++it)
        if (*it && (*it)->isVisible()) out.insert(it.key(), it->data());
    return out;
}

void _OrbFloatCards::follow() {
    const QList<int> nodes = !_pic->isHidden() ? _floatCardNodes(_s) : QList<int>{};
    const auto data = nodes.isEmpty() ? nullptr : _OrbitUi{_s}._o3Data();
    // Whatever should cause the cards to be remade has to be part of this key; with an equal key
    // they are just moved. An empty key stands for no cards, so the next selection differs from it
    // and builds them afresh.
    QString key = l10n().uiLanguage() + u'|' + QString::number(_s.seqKey);
    for (const int i : nodes) key += u'|' + QString::number(i);
    if (!data) key.clear();
    if (key != _key) {
        _key = key;
        _clear();
        if (!data) return;
        const auto& sel = data->items[nodes.first()].node;
        for (const int i : nodes) {
            if (i >= data->items.size() || !data->items[i].node || !data->items[i].node->event) continue;
            const auto& n = data->items[i].node;
            const bool isSel = i == nodes.first();
            const QString why = isSel || !sel || !sel->event ? QString() : rsWhy(*sel->event, *n->event);
            QWidget* card = _floatCard(_s, n->event, n->nodeColor, isSel, why);
            std::function<QWidget*()> peek;
            if (_s.params.cardOf) {
                // Copied out so that the peek, which runs later, depends neither on the state nor
                // on this pass's node reference.
                auto cardOf = _s.params.cardOf;
                auto ev = n->event;
                peek = [cardOf, ev]() -> QWidget* {
                    QWidget* w = cardOf(ev);
                    return w ? w : new QWidget;
                };
            }
            auto* wrap = new RsHoverPeek(card, std::move(peek), _pic);
            wrap->setObjectName(QStringLiteral("orbFloatPeek"));
            wrap->setAttribute(Qt::WA_TranslucentBackground);
            wrap->resize(card->size());
            _cards.insert(i, wrap);
        }
    }
    if (!data) return;
    const QSizeF size = _pic->size();
    const _O3Cam cam = _orb3dCam(_s, size);
    for (auto it = _cards.cbegin(); it != _cards.cend(); ++it) {
        QWidget* w = *it;
        if (!w || it.key() >= data->items.size()) continue;
        const _O3& o = data->items[it.key()];
        const _O3Proj pr = cam.project(o.x, o.y, o.z);
        // Written as a negated test so that a NaN fade hides the card too. A hidden card is kept
        // and shown again once its node fades back in.
        if (!(pr.fade > 0.05)) {
            w->hide();
            continue;
        }
        w->move(_floatCardAt(pr.point, size).toPoint());
        w->show();
        // The selection's card above its neighbours'.
        if (it.key() == nodes.first()) w->raise();
    }
}

} // namespace zelvora

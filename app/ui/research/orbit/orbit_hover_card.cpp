/*
 * Cross-fades the cards that follow the pointer over an orbit view, and finds the event such a
 * card belongs to. The free function at the end gives the key of the present hover and, on
 * request, a new card; the layer takes both. A key equal to the layer's own only moves the shown
 * card, while another one starts a fade-out on the entries there and a fade-in on the new card. An
 * entry stays in the list until its fade-out ends, so several cards can be on the layer at once,
 * the newest last.
 */
#include "ui/research/orbit/orbit_hover_card.h"

#include "ui/research/orbit/orbit_float_cards.h"
#include "ui/research/orbit/orbit_graph3d.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <algorithm>

namespace zelvora {

_OrbHovFade::_OrbHovFade(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("orbHovFade"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

QWidget* _OrbHovFade::current() const {
    if (_key == u"orb-hv-none" || _entries.isEmpty()) return nullptr;
    return _entries.last().card;
}

QList<QWidget*> _OrbHovFade::cards() const {
    QList<QWidget*> out;
    for (const Entry& e : _entries)
        if (e.card) out.append(e.card);
    return out;
}

double _OrbHovFade::opacityOf(QWidget* card) {
    auto* fx = card ? qobject_cast<QGraphicsOpacityEffect*>(card->graphicsEffect()) : nullptr;
    return fx ? fx->opacity() : 1.0;
}

void _OrbHovFade::_placeCard(QWidget* card, QPointF at, bool exact) {
    if (exact) {
        card->move(at.toPoint());
        return;
    }
    const QSize z = card->size();
    const int W = width(), H = height();
    double x = at.x() + 16, y = at.y() + 16;
    // A card that would come closer than 8 px to the edge flips to the other side of the point: in
    // a layer 400 px wide, a 200 px card at x = 300 would end at 516, so it starts at 300 - 16 -
    // 200 = 84.
    if (x + z.width() > W - 8) x = at.x() - 16 - z.width();
    if (y + z.height() > H - 8) y = at.y() - 16 - z.height();
    // std::clamp needs a lower bound no greater than the upper one, hence the inner max; a card
    // larger than the layer stands at 4 and runs over the far edge.
    x = std::clamp(x, 4.0, std::max(4.0, double(W - z.width() - 4)));
    y = std::clamp(y, 4.0, std::max(4.0, double(H - z.height() - 4)));
    card->move(int(x), int(y));
}

void _OrbHovFade::_orbHovFade(const std::optional<QString>& key, QWidget* card, QPointF at, bool exact) {
    // The shown key needs no new card: callers make one only for a new key.
    const QString k = key && (card || *key == _key) ? *key : QStringLiteral("orb-hv-none");
    if (k == _key) {
        delete card;
        if (QWidget* c = current()) _placeCard(c, at, exact);
        return;
    }
    _key = k;
    // Whatever shows goes out, eased in, and is deleted at the end.
    for (Entry& e : _entries) {
        if (!e.card) continue;
        // stop() emits no finished signal, so a fade-out cut short here removes nothing; the new
        // one, starting at the opacity of the moment, does that at its own end.
        if (e.anim) e.anim->stop();
        auto* fx = qobject_cast<QGraphicsOpacityEffect*>(e.card->graphicsEffect());
        if (!fx) continue;
        auto* out = new QVariantAnimation(e.card);
        out->setDuration(kOrbHovFadeMs);
        out->setEasingCurve(QEasingCurve::InCubic);
        out->setStartValue(fx->opacity());
        out->setEndValue(0.0);
        QPointer<QWidget> w = e.card;
        connect(out, &QVariantAnimation::valueChanged, fx, [fx](const QVariant& v) { fx->setOpacity(v.toDouble()); });
        connect(out, &QVariantAnimation::finished, this, [this, w] {
            _entries.removeIf([&w](const Entry& x) { return !x.card || x.card == w; });
            if (w) w->deleteLater();
        });
        e.anim = out;
        out->start();
    }
    if (k == u"orb-hv-none") return;
    // The card is not null here: a key that differs from _key was kept above only if a card came
    // with it.
    card->setParent(this);
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->adjustSize();
    auto* fx = new QGraphicsOpacityEffect(card);
    fx->setOpacity(0);
    card->setGraphicsEffect(fx);
    _placeCard(card, at, exact);
    card->show();
    card->raise();
    auto* in = new QVariantAnimation(card);
    in->setDuration(kOrbHovFadeMs);
    in->setEasingCurve(QEasingCurve::OutCubic);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    connect(in, &QVariantAnimation::valueChanged, fx, [fx](const QVariant& v) { fx->setOpacity(v.toDouble()); });
    _entries.append({card, in});
    in->start();
}

QWidget* _orbHoverCardOf(_RsOrbitViewState& s, std::optional<QString>* key, bool make) {
    std::shared_ptr<_RsOrbitNode> n;
    if (s.mode == _OrbMode::flat) {
        n = s.hovNode;
    } else if (s.mode != _OrbMode::mindmap && s.hov3 >= 0) {
        const auto data = _OrbitUi{s}._o3Data();
        if (data && s.hov3 < data->items.size()) n = data->items[s.hov3].node;
    }
    if (!n || !n->event || !s.hovPos) {
        key->reset();
        return nullptr;
    }
    *key = n->event->id;
    // The key is set even without a card, so a caller can compare it first and ask for a card only
    // when it has changed.
    if (!make) return nullptr;
    if (s.params.cardOf)
        if (QWidget* w = s.params.cardOf(n->event)) return w;
    return _floatCard(s, n->event, n->nodeColor, false, QString());
}

} // namespace zelvora

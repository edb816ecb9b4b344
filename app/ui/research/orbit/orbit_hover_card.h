#pragma once

#include "ui/research/orbit/orbit_state.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace zelvora {

inline constexpr int kOrbHovFadeMs = 180;

// The hover card's layer over the whole view: a card per key that fades in over 180 ms while the
// one before fades out under it; no key fades to the empty box "orb-hv-none". The pointer passes
// through it.
class _OrbHovFade : public QWidget {
    Q_OBJECT
  public:
    explicit _OrbHovFade(QWidget* parent);
    // Shows `card` (taken over) for `key` near `at`; the same key only moves the shown card and
    // deletes the new one. No key or no card fades out what is shown. `exact`: `at` is the card's
    // top left, already placed by its owner.
    void _orbHovFade(const std::optional<QString>& key, QWidget* card, QPointF at, bool exact = false);
    QString key() const { return _key; }
    // The card coming in or shown, or none.
    QWidget* current() const;
    // Every card on the layer, outgoing ones first.
    QList<QWidget*> cards() const;
    // The opacity of a card on the layer.
    static double opacityOf(QWidget* card);

  private:
    struct Entry {
        QPointer<QWidget> card;
        QVariantAnimation* anim = nullptr;
    };
    void _placeCard(QWidget* card, QPointF at, bool exact);
    QString _key = QStringLiteral("orb-hv-none");
    QList<Entry> _entries;
};

// The key of the present hover of a state (its event id; none without a hover) and, when `make`
// is set, its card: the board's card of the event, or a small card.
QWidget* _orbHoverCardOf(_RsOrbitViewState& s, std::optional<QString>* key, bool make = true);

} // namespace zelvora

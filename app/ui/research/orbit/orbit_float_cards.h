#pragma once

#include "ui/research/orbit/orbit_state.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace zelvora {

inline constexpr int kFloatCardW = 210;
inline constexpr int kFloatNbrMax = 30;

// A small event card: date and track in the node colour, the title in two lines, the reason of
// the link in teal. The selected card is amber. A tap opens the event.
QWidget* _floatCard(_RsOrbitViewState& s, const std::shared_ptr<ResearchEvent>& event, QColor colour, bool isSelected,
                    const QString& why, QWidget* parent = nullptr);

// Where the card of a node projected at `at` stands in a picture of `size`: to the left of a node
// in the right part, else to its right, kept inside.
QPointF _floatCardAt(QPointF at, QSizeF size);

// The selection and the neighbours whose cards show, in that order (the first 30 neighbours).
QList<int> _floatCardNodes(_RsOrbitViewState& s);

// The floating cards of a 3D selection over the picture, each wrapped in the board's hover peek.
// Remade when the selection, its neighbours or the language change; placed on every frame.
class _OrbFloatCards : public QObject {
    Q_OBJECT
  public:
    _OrbFloatCards(_RsOrbitViewState& s, QWidget* picture);
    ~_OrbFloatCards() override;
    void follow();
    // The cards shown, by node index.
    QHash<int, QWidget*> cards() const;

  private:
    void _clear();
    _RsOrbitViewState& _s;
    QWidget* _pic;
    QString _key;
    QHash<int, QPointer<QWidget>> _cards;
};

} // namespace zelvora

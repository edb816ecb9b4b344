#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractScrollArea;

namespace zelvora {

// Keeps two scrolling views at the same fraction of their scroll ranges, whichever the user
// moves. `active` says when the link holds (the dual view); a move of under half a pixel is left
// alone, which also ends the echo of the jump.
class AgendaScrollLink : public QObject {
    Q_OBJECT
  public:
    AgendaScrollLink(QAbstractScrollArea* first, QAbstractScrollArea* second, std::function<bool()> active,
                     QObject* parent);

    bool syncing() const { return _syncing; }

  private:
    void _follow(QAbstractScrollArea* moved, QAbstractScrollArea* other);

    QPointer<QAbstractScrollArea> _first;
    QPointer<QAbstractScrollArea> _second;
    std::function<bool()> _active;
    bool _syncing = false;
};

} // namespace zelvora

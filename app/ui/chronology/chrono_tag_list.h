#pragma once

#include "services/records/chronology_events.h"

#include <QScrollArea>

namespace zelvora {

class ChronoPanelHost;

// The events that name one person or one place, each a card that opens the event.
class ChronoTagList : public QScrollArea {
    Q_OBJECT
  public:
    ChronoTagList(ChronoPanelHost* host, const QString& name, bool isPlace, QWidget* parent = nullptr);
    const QList<EvPtr>& events() const { return _events; }

  private:
    QList<EvPtr> _events;
};

} // namespace zelvora

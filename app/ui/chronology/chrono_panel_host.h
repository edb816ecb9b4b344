#pragma once

#include "services/records/chronology_events.h"

#include <QColor>
#include <QString>
#include <optional>

class QWidget;

namespace zelvora {

// What the chronology's side-panel contents (the event detail, a tag list) ask of the screen
// that shows them.
class ChronoPanelHost {
  public:
    virtual ~ChronoPanelHost() = default;
    virtual bool hostWide() const = 0;
    // The person or place whose list the panel came from, in the two-pane layout.
    virtual std::optional<QString> hostTag() const = 0;
    virtual QColor _tColor(const QString& track) const = 0;
    virtual QString _tLabel(const QString& track) const = 0;
    virtual void _openTag(const QString& name, bool isPlace) = 0;
    virtual QList<EvPtr> _tagEvents(const QString& name, bool isPlace) const = 0;
    // A tag list's event: beside the list in two panes, a sheet of its own in one.
    virtual void openFromTagList(const EvPtr& ev) = 0;
    // The back-to-list button of a detail opened from a tag list.
    virtual void backToTagList() = 0;
    // Drops the user's version of a built-in or research event.
    virtual void _restore(const EvPtr& ev) = 0;
    // The event's map block; none when the event gives no point.
    virtual QWidget* _eventMap(const EvPtr& ev, QWidget* parent) = 0;
    // Selects a place of the multi-place map.
    virtual void _pickMap(int index) = 0;
    // A place chip: its place on the map when the map shows it, else its list of events.
    virtual void _goPlaceMap(const QString& name) = 0;
    virtual QWidget* hostWidget() = 0;
};

} // namespace zelvora

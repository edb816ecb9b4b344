#pragma once

#include <QObject>
#include <QWidget>
#include <functional>
#include <optional>

namespace zelvora {

// Builds the content of the desk frame's side panel (the home page's key menu); the frame owns
// what it returns.
using VqDeskSideBuilder = std::function<QWidget*()>;

// What the desk frame's side panel shows; none means the frame has no side area at all.
class VqDeskSide : public QObject {
    Q_OBJECT
  public:
    const std::optional<VqDeskSideBuilder>& value() const { return _builder; }
    bool hasBuilder() const { return _builder.has_value(); }
    // Whether the frame gives the side panel its place: a builder, or one promised by reserve().
    bool takesPlace() const { return _builder.has_value() || _reserved; }
    // A new builder always notifies, so the panel builds its content again; it (or none) ends a
    // reservation.
    void setValue(std::optional<VqDeskSideBuilder> builder);
    // The place of a builder still to come, so the page beside it is laid out at its final width
    // before the content is built.
    void reserve();

  Q_SIGNALS:
    void changed();

  private:
    std::optional<VqDeskSideBuilder> _builder;
    bool _reserved = false;
};

VqDeskSide& vqDeskSide();

// What the home page calls to put its key menu into the side panel (show true) or take the side
// panel away (show false). Offers desk links from the first call, with `homeContext` as their
// fallback context, and web and journey tabs from the first call that shows.
void vqDeskSideShow(bool show, VqDeskSideBuilder keyMenu, QWidget* homeContext);

// What the home page calls when its key menu is to come later: the side panel takes its place
// now, empty, unless a builder is already there.
void vqDeskSideReserve();

} // namespace zelvora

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
    // A new builder always notifies, so the panel builds its content again.
    void setValue(std::optional<VqDeskSideBuilder> builder);

  Q_SIGNALS:
    void changed();

  private:
    std::optional<VqDeskSideBuilder> _builder;
};

VqDeskSide& vqDeskSide();

// What the home page calls to put its key menu into the side panel (show true) or take the side
// panel away (show false). Offers desk links from the first call, with `homeContext` as their
// fallback context, and web and journey tabs from the first call that shows.
void vqDeskSideShow(bool show, VqDeskSideBuilder keyMenu, QWidget* homeContext);

} // namespace zelvora

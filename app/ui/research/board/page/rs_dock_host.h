#pragma once

#include "ui/common/gestures/resize_handle.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace zelvora {

class RsDockStack;

// The strip between a page and its dock: drags move the dock's edge, the end of a drag keeps the
// width for the next start.
class RsDockHandle : public ResizeHandle {
    Q_OBJECT
  public:
    static constexpr int kWidth = 6;

    explicit RsDockHandle(std::function<void(double dx)> onDrag, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A page laid out with the research dock: the page's own content taking the rest of the width,
// then, while the dock holds a panel and this host shows it, the handle and the dock.
class RsDockHost : public QWidget {
    Q_OBJECT
  public:
    explicit RsDockHost(QWidget* content, QWidget* parent = nullptr);

    // The full-screen copy shows the dock while it is up; the page then does not.
    void setDockShown(bool shown);
    bool dockShown() const { return _shown; }

    QWidget* content() const { return _content; }
    RsDockHandle* handle() const { return _handle; }
    QWidget* dockBox() const { return _box; }

    // Lays out the dock again from the shared state.
    void rebuild();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    int _windowWidth() const;

    QWidget* _content = nullptr;
    RsDockHandle* _handle = nullptr;
    QWidget* _box = nullptr;
    QPointer<RsDockStack> _placed;
    bool _shown = true;
};

} // namespace zelvora

#include "host_window.h"

#include "desktop_theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace zelvora::host {

// The window itself: hands its events to its owner first and tells it when it goes away.
class HostFrame : public QWidget {
  public:
    explicit HostFrame(HostWindow* owner) : _owner(owner) {
        setAttribute(Qt::WA_DeleteOnClose);
        // Mapped before the child exists: until the child's first frame the window shows its
        // plain background, not what lay under it.
    }
    ~HostFrame() override {
        // Still whole here, children included, so the owner can release what it put in.
        if (_owner) _owner->frameDestroyed();
    }

  protected:
    bool event(QEvent* e) override {
        if (_owner && _owner->handleEvent(e)) return true;
        return QWidget::event(e);
    }

  private:
    QPointer<HostWindow> _owner;
};

HostWindow::HostWindow() = default;

HostWindow::~HostWindow() {
    destroy();
}

bool HostWindow::create(const QString& title, const QPoint& origin, const QSize& size) {
    destroy();
    auto* frame = new HostFrame(this);
    frame->setWindowTitle(title);
    frame->move(origin);
    frame->resize(size);
    _window = frame;
    updateTheme();
    return onCreate();
}

bool HostWindow::show() {
    if (!_window) return false;
    const bool wasVisible = _window->isVisible();
    _window->showNormal();
    return wasVisible;
}

void HostWindow::destroy() {
    onDestroy();
    if (_window) delete _window.data(); // runs frameDestroyed
}

void HostWindow::frameDestroyed() {
    _window = nullptr;
    onDestroy();
    if (_quitOnClose) QCoreApplication::exit(0);
}

void HostWindow::setChildContent(QWidget* child) {
    _child = child;
    if (!_window || !child) return;
    child->setParent(_window);
    child->setGeometry(_window->rect());
    child->show();
    child->setFocus(Qt::OtherFocusReason);
}

QRect HostWindow::clientArea() const {
    return _window ? _window->rect() : QRect();
}

void HostWindow::updateTheme() {
    if (!_window) return;
    const std::optional<bool> dark = desktopPrefersDark();
    // No source said: the frame keeps the system default.
    if (!dark) return;
    _dark = dark;
    applyFrameTheme(_window, *dark);
    // The background shown before the child's first frame: the default theme's page colour.
    QPalette palette = _window->palette();
    palette.setColor(QPalette::Window, *dark ? QColor(0x11, 0x13, 0x18) : QColor(0xf9, 0xf9, 0xff));
    _window->setPalette(palette);
}

bool HostWindow::handleEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        if (_child && _window) _child->setGeometry(_window->rect());
        break;
    case QEvent::WindowActivate:
        if (_child) _child->setFocus(Qt::ActiveWindowFocusReason);
        break;
    case QEvent::ThemeChange:
        updateTheme();
        break;
    default:
        break;
    }
    return false;
}

} // namespace zelvora::host

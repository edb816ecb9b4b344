#include "plugins/qt_window_manager_plugin.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <stdexcept>

namespace zelvora::host {

// Refuses the window's close events while closing is prevented.
class QtWindowManagerPlugin::CloseGuard : public QObject {
  public:
    explicit CloseGuard(const bool& prevent) : _prevent(prevent) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && _prevent) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    const bool& _prevent;
};

QtWindowManagerPlugin::QtWindowManagerPlugin(QWidget* window) : _window(window) {}

QtWindowManagerPlugin::~QtWindowManagerPlugin() {
    if (_window && _closeGuard) _window->removeEventFilter(_closeGuard.get());
}

QWidget& QtWindowManagerPlugin::window() const {
    if (!_window) throw std::runtime_error("window manager: the window is gone");
    return *_window;
}

void QtWindowManagerPlugin::ensureInitialized() {
    QWidget& w = window();
    if (_closeGuard) return;
    _closeGuard = std::make_unique<CloseGuard>(_preventClose);
    w.installEventFilter(_closeGuard.get());
}

void QtWindowManagerPlugin::setPreventClose(bool prevent) {
    ensureInitialized();
    _preventClose = prevent;
}

void QtWindowManagerPlugin::waitUntilReadyToShow(const WindowOptions& options) {
    QWidget& w = window();
    constexpr Qt::WindowStates kNotNormal = Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized;
    if (w.windowState() & kNotNormal) w.setWindowState(w.windowState() & ~kNotNormal);
    // The host maps its window centred at the application's size before loading it: a window
    // already shown at that size stays where it is, or it would jump by its frame, or from where
    // the user has since moved it.
    const bool placedAlready = w.isVisible() && options.size.isValid() && w.size() == options.size;
    if (options.size.isValid()) w.resize(options.size);
    if (options.center && !placedAlready) {
        QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = w.frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            w.move(frame.topLeft());
        }
    }
    if (options.minimumSize.isValid()) w.setMinimumSize(options.minimumSize);
    if (!options.title.isNull()) w.setWindowTitle(options.title);
}

void QtWindowManagerPlugin::show() {
    QWidget& w = window();
    w.show();
    w.raise();
}

void QtWindowManagerPlugin::focus() {
    QWidget& w = window();
    w.raise();
    w.activateWindow();
}

QRect QtWindowManagerPlugin::getBounds() const {
    return window().frameGeometry();
}

void QtWindowManagerPlugin::setPosition(const QPoint& topLeft) {
    window().move(topLeft);
}

QFuture<void> QtWindowManagerPlugin::setFullScreen(bool on) {
    QWidget& w = window();
    if (on)
        w.showFullScreen();
    else
        w.showNormal();
    return QtFuture::makeReadyFuture();
}

bool QtWindowManagerPlugin::isFullScreen() const {
    return window().isFullScreen();
}

} // namespace zelvora::host

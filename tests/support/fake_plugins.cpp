/*
 * Logs each call before anything else, so a call that then throws still shows up in calls(). The
 * failure switches are tested next, and the public state changes only once they have passed, so
 * after a failure it keeps its earlier values.
 */
#include "support/fake_plugins.h"

#include <QException>
#include <QPromise>
#include <stdexcept>

namespace zelvora::test {

void FakeWindowManagerPlugin::ensureInitialized() {
    _calls << QStringLiteral("ensureInitialized");
}

void FakeWindowManagerPlugin::setPreventClose(bool prevent) {
    _calls << QStringLiteral("setPreventClose:") +
                  (prevent ? QStringLiteral("true") : QStringLiteral("false"));
    _preventClose = prevent;
}

void FakeWindowManagerPlugin::waitUntilReadyToShow(const WindowOptions& options) {
    _calls << QStringLiteral("waitUntilReadyToShow");
    _options = options;
    // An invalid size, such as a default QSize, leaves bounds alone; 800x600 turns 10,10 1280x860
    // into 10,10 800x600.
    if (options.size.isValid()) bounds.setSize(options.size);
}

void FakeWindowManagerPlugin::show() {
    _calls << QStringLiteral("show");
    visible = true;
}

void FakeWindowManagerPlugin::focus() {
    _calls << QStringLiteral("focus");
    focused = true;
}

QRect FakeWindowManagerPlugin::getBounds() const {
    // Even this const read lengthens the log, which is why _calls is mutable.
    _calls << QStringLiteral("getBounds");
    if (failGetBounds) throw std::runtime_error("fake window manager: no bounds");
    return bounds;
}

void FakeWindowManagerPlugin::setPosition(const QPoint& topLeft) {
    _calls << QStringLiteral("setPosition:%1,%2").arg(topLeft.x()).arg(topLeft.y());
    if (failSetPosition) throw std::runtime_error("fake window manager: cannot move");
    bounds.moveTopLeft(topLeft);
}

QFuture<void> FakeWindowManagerPlugin::setFullScreen(bool on) {
    _calls << QStringLiteral("setFullScreen:") + (on ? QStringLiteral("true") : QStringLiteral("false"));
    if (failFullScreen) throw std::runtime_error("fake window manager: no full screen");
    // Here the call itself returns normally: the future comes back already finished, its exception
    // surfaces when the caller waits on it, and fullScreen keeps its value.
    if (failFullScreenLater) {
        QPromise<void> failed;
        failed.start();
        failed.setException(std::make_exception_ptr(QUnhandledException()));
        failed.finish();
        return failed.future();
    }
    fullScreen = on;
    return QtFuture::makeReadyFuture();
}

} // namespace zelvora::test

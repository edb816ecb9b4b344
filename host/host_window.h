#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

class QEvent;

namespace zelvora::host {

class HostFrame;

// Owns one top-level window: created hidden, one child filling its client area, keyboard focus to
// the child on activation, the desktop's light or dark frame, and the event loop's end when the
// window is destroyed if quit-on-close is set. The user closing the window destroys it.
class HostWindow : public QObject {
    Q_OBJECT
  public:
    HostWindow();
    ~HostWindow() override;

    // Origin and size are logical pixels; Qt scales them by the screen's device pixel ratio itself,
    // and follows a window moved to a screen of another scale. The origin is the frame's, the size
    // the client area's. Destroys an earlier window first. Returns what onCreate returns.
    bool create(const QString& title, const QPoint& origin, const QSize& size);
    // Shows the window in its normal state; returns whether it was visible before.
    bool show();
    void destroy();
    void setChildContent(QWidget* child);
    QRect clientArea() const;
    void setQuitOnClose(bool quitOnClose) { _quitOnClose = quitOnClose; }
    // Reads the desktop's preference again and applies it to the frame.
    void updateTheme();

    QWidget* window() const { return _window; }
    QWidget* childContent() const { return _child; }
    // The preference last applied; nullopt when no source said.
    std::optional<bool> darkTheme() const { return _dark; }

  protected:
    // Every event of the window passes here before the window handles it; true consumes it.
    virtual bool handleEvent(QEvent* event);
    virtual bool onCreate() { return true; }
    virtual void onDestroy() {}

  private:
    friend class HostFrame;
    void frameDestroyed();

    QPointer<QWidget> _window;
    QPointer<QWidget> _child;
    bool _quitOnClose = false;
    std::optional<bool> _dark;
};

} // namespace zelvora::host

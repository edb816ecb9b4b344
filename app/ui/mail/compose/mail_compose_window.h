#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

class AwaitedResult;
class ComposeFrame;
class ComposeFrameHandle;

namespace test {
struct ComposeFrameProbe;
}

// Where one floating compose window stands on the screen (the main window's content area):
// its rectangle, kept through maximising and minimising, and whether it is either.
class ComposeFrameState {
  public:
    static constexpr double kMinWidth = 720;
    static constexpr double kMinHeight = 520;
    static constexpr double kMaxInitialWidth = 1380;
    static constexpr double kCascade = 28;
    static constexpr double kTitleHeight = 40;
    static constexpr double kPillWidth = 340;

    explicit ComposeFrameState(int index) : _index(index) {}

    std::optional<QRectF> rect() const { return _rect; }
    bool maximized() const { return _maximized; }
    bool minimized() const { return _minimized; }
    void setMaximized(bool on) { _maximized = on; }
    void setMinimized(bool on) { _minimized = on; }
    // Moves by a drag of the title: kept on the screen by `_clamp`.
    void moveBy(QPointF delta, QSizeF screen);
    // After the screen shrank: the stored rectangle clamped to it.
    void reclamp(QSizeF screen);
    // Where the window is drawn now: the pill, the screen less 8 all round, or the clamped rect.
    QRectF shown(QSizeF screen);

  private:
    friend class ComposeFrame;
    friend struct test::ComposeFrameProbe;

    // The first rectangle on a screen: centred, 28 further down and right per earlier window.
    static QRectF _initial(QSizeF screen, int index);
    // At least the minimum size, 120 pixels across and the title bar on the screen.
    static QRectF _clamp(QRectF rect, QSizeF screen);
    // A drag of the left, right or bottom edge; never below the minimum size, not clamped.
    void _resize(double dl = 0, double dr = 0, double db = 0);
    static QRectF _pill(QSizeF screen, int index);

    int _index;
    std::optional<QRectF> _rect;
    bool _maximized = false;
    bool _minimized = false;
};

// One floating compose window: a title bar that moves it, resize handles on its left, right and
// bottom edges, and the compose (`child`) filling the rest. Minimised it is a pill at the
// bottom right, the compose alive behind it.
class ComposeFrame : public QWidget {
    Q_OBJECT
  public:
    ComposeFrame(int index, const QString& title, std::function<void()> onClose, std::function<void()> onFocus,
                 QWidget* layer);
    ~ComposeFrame() override;

    int index() const { return _index; }
    const QString& title() const { return _title; }
    QWidget* child() const { return _child; }
    void setChild(QWidget* child);
    const ComposeFrameState& state() const { return _state; }

    void minimize();
    void restore();
    void toggleMaximized();
    // Lays the frame out on its layer again (the layer's size is the screen).
    void relayout();
    // The screen shrank: the stored place is clamped again.
    void reclamp();
    // A drag of the resize handles: the left, right and bottom edges move by these.
    void resizeBy(double dl, double dr, double db);

    // Runs on the first press anywhere inside the frame.
    void pressedInside();
    void close() { if (_onClose) _onClose(); }

    std::shared_ptr<AwaitedResult> result;

  Q_SIGNALS:
    void placed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    friend struct test::ComposeFrameProbe;

    // The title bar in its normal or minimised form.
    QWidget* _header(QSizeF screen, bool minimized = false);
    void _rebuildHeader();
    void _placeHandles();
    QSizeF _screen() const;

    int _index;
    QString _title;
    std::function<void()> _onClose;
    std::function<void()> _onFocus;
    ComposeFrameState _state;
    QVBoxLayout* _column;
    QWidget* _headerWidget = nullptr;
    QWidget* _body;
    QPointer<QWidget> _child;
    QList<ComposeFrameHandle*> _handles;
};

// The floating compose windows of the process, bottom to top, on one layer over the main
// window's content area. The rest of the program stays usable around them.
class MailComposeWindows {
  public:
    // The compose's own end: with true when the mail was sent.
    using Complete = std::function<void(std::optional<bool>)>;
    using Builder = std::function<QWidget*(const Complete& complete)>;

    // Opens a window over `context`'s window holding what `builder` makes; completes with the
    // value the compose passes when it closes, false when the close button closed the window,
    // none when the window went with the program.
    static QCoro::Task<std::optional<bool>> open(QWidget* context, Builder builder, QString title);
    // The open windows, bottom to top.
    static QList<ComposeFrame*> frames();
    // Puts the window on top of the others; nothing when it is there already.
    static void bringToFront(ComposeFrame* frame);

  private:
    static QList<QPointer<ComposeFrame>>& _open();
    static void _remove(ComposeFrame* frame);
};

} // namespace zelvora

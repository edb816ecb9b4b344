#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;
class QTimer;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace zelvora {

// The shared state of the auto-hiding reading bars: whether they show, how far the reader is, and
// the hooks through which the screen that owns it connects the progress bar and the taps.
class WqmReaderChrome : public QObject {
    Q_OBJECT
  public:
    // Progress changes smaller than this are dropped, so a scrolling list does not rebuild the bar
    // at every pixel.
    static constexpr double kProgressStep = 0.002;

    using SeekHook = std::function<void(double)>;
    using WakeHook = std::function<void()>;
    using LeadingBuilder = std::function<QWidget*(QWidget* context)>;
    using LabelBuilder = std::function<QString()>;

    explicit WqmReaderChrome(QObject* parent = nullptr);

    bool visible() const { return _visible; }
    void setVisible(bool visible);
    double progress() const { return _progress; }
    // NaN becomes 0; the rest is clamped to 0..1.
    void setProgress(double progress);

    const SeekHook& onSeek() const { return _onSeek; }
    void setOnSeek(SeekHook hook);
    const WakeHook& wakeHook() const { return _wakeHook; }
    void setWakeHook(WakeHook hook);
    const LeadingBuilder& leadingBuilder() const { return _leadingBuilder; }
    void setLeadingBuilder(LeadingBuilder builder);
    const LabelBuilder& labelBuilder() const { return _labelBuilder; }
    void setLabelBuilder(LabelBuilder builder);

    // Runs the wake hook when one is installed.
    void wake() const;
    // Goes up each time the leading builder is replaced, so the bar builds its element again only then.
    int leadingRevision() const { return _leadingRevision; }

  Q_SIGNALS:
    void changed();

  private:
    bool _visible = true;
    double _progress = 0;
    SeekHook _onSeek;
    WakeHook _wakeHook;
    LeadingBuilder _leadingBuilder;
    LabelBuilder _labelBuilder;
    int _leadingRevision = 0;
};

// The progress slider of the bottom bar: a thin track in the palette's highlight colour with a round
// thumb. It can be dragged only while seeking is on; it shows the value either way.
class WqmProgressSlider : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kTrackHeight = 3;
    static constexpr int kThumbRadius = 7;
    static constexpr int kHaloRadius = 14;

    explicit WqmProgressSlider(QWidget* parent = nullptr);

    double value() const { return _dragging ? _dragValue : _value; }
    void setValue(double value);
    bool seekable() const { return _seekable; }
    void setSeekable(bool seekable);
    bool dragging() const { return _dragging; }

    // Where the track runs: a value of 0..1 and the x of the thumb centre for it, and back.
    double valueAt(double x) const;
    double thumbX(double value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  Q_SIGNALS:
    // The user moved the thumb to this value.
    void dragged(double value);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void _dragTo(double x);

    double _value = 0;
    double _dragValue = 0;
    bool _seekable = false;
    bool _dragging = false;
};

// Fades a bar in and out with the chrome's visibility and lets pointers through while it is hidden.
class WqmChromeFade : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kFadeDuration{220};

    explicit WqmChromeFade(QWidget* bar);
    void setShown(bool shown);
    bool shown() const { return _shown; }

  private:
    QWidget* _bar;
    QGraphicsOpacityEffect* _effect;
    QPropertyAnimation* _animation;
    bool _shown = true;
};

// The thin bottom bar: the leading element of the chrome, the progress slider and its label. It
// follows the chrome at every change.
class WqmProgressBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 36;
    static constexpr int kLabelFontPx = 12;
    static constexpr int kLabelTrailing = 12;

    explicit WqmProgressBar(WqmReaderChrome* chrome, QWidget* parent = nullptr);

    WqmReaderChrome* chrome() const { return _chrome; }
    WqmProgressSlider* slider() const { return _slider; }
    QString labelText() const;
    bool shown() const { return _fade && _fade->shown(); }

    // The label without a label builder: the progress in whole percent, halves away from zero.
    static QString percentLabel(double progress);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void _sync();
    void _onDragged(double value);

    QPointer<WqmReaderChrome> _chrome;
    QHBoxLayout* _row = nullptr;
    QPointer<QWidget> _leading;
    int _leadingRevision = -1;
    WqmProgressSlider* _slider = nullptr;
    QLabel* _label = nullptr;
    // Guarded: the chrome can still change while this bar's children are being deleted.
    QPointer<WqmChromeFade> _fade;
};

// Turns a short, still tap anywhere on its content into a wake of the chrome. It only listens:
// the content gets every event as before. A tap is one pointer, down and up within 400 ms and
// never more than 12 pixels away from where it went down.
class WqmTapWake : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kMoveSlop = 12;
    static constexpr qint64 kMaxTapMs = 400;
    using Clock = std::function<qint64()>;

    WqmTapWake(WqmReaderChrome* chrome, QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    // Milliseconds on a steady clock; tests step it by hand.
    void setClock(Clock clock);

  private:
    void _down(const QPointF& pos);
    void _move(const QPointF& pos);
    void _up();
    void _cancel();

    QPointer<WqmReaderChrome> _chrome;
    QWidget* _child;
    Clock _clock;
    int _pointersDown = 0;
    std::optional<QPointF> _downPos;
    std::optional<qint64> _downAt;
    bool _moved = false;
};

// A full page whose title bar and progress bar step aside 1.8 s after the last wake. The body lies
// under both bars and gets the page's chrome; the chrome lives as long as the page.
class WqmImmersiveScaffold : public QWidget {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kHideDelay{1800};
    static constexpr int kTitleFontPx = 15;
    static constexpr int kTitleBarHeight = 48;

    using ActionsBuilder = std::function<QList<QWidget*>(QWidget* context)>;
    using BodyBuilder = std::function<QWidget*(QWidget* context, WqmReaderChrome* chrome)>;

    WqmImmersiveScaffold(const QString& title, ActionsBuilder actions, BodyBuilder body,
                         std::optional<QColor> background = std::nullopt, QWidget* parent = nullptr);
    ~WqmImmersiveScaffold() override;

    WqmReaderChrome* chrome() const { return _chrome; }
    QWidget* body() const { return _body; }
    QWidget* titleBar() const { return _titleBar; }
    WqmProgressBar* progressBar() const { return _progressBar; }
    QString title() const { return _title; }
    bool hideTimerRunning() const;

    // Tests shorten the delay; the page uses kHideDelay.
    void setHideDelay(std::chrono::milliseconds delay);
    // Tests: what is left of the running delay, and its end at once.
    std::chrono::milliseconds hideTimeLeft() const;
    void endHideDelayForTests();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _wake();
    void _sync();
    void _layoutBars();

    QString _title;
    WqmReaderChrome* _chrome;
    QTimer* _hideTimer;
    QWidget* _body = nullptr;
    QWidget* _titleBar = nullptr;
    // Guarded: content deleted after the title bar, while this scaffold is torn down, may still
    // change the chrome.
    QPointer<WqmChromeFade> _titleFade;
    WqmProgressBar* _progressBar = nullptr;
    bool _started = false;
};

} // namespace zelvora

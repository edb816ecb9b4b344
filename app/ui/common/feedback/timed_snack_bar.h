#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace zelvora {

enum class SnackBarBehavior { fixed, floating };

struct SnackBarAction {
    QString label;
    std::function<void()> onPressed;
};

struct TimedSnackBarOptions {
    std::optional<SnackBarAction> action;
    std::optional<QColor> backgroundColor;
    std::optional<SnackBarBehavior> behavior;
    std::optional<std::chrono::microseconds> duration;
};

class SnackCountdownRing;

// The short message bar at the bottom of a window: it closes by itself after its duration (also
// when it has an action) and counts the seconds down in a ring beside the message.
class TimedSnackBar : public QFrame {
    Q_OBJECT
  public:
    static constexpr std::chrono::microseconds kDefaultDuration = std::chrono::seconds(4);
    static constexpr std::chrono::microseconds kMaxDuration = std::chrono::seconds(10);
    static constexpr int kMinCountdown = 1;
    static constexpr int kMaxCountdown = 10;
    static constexpr int kGap = 10;
    static constexpr int kRingBox = 22;
    static constexpr double kRingStroke = 2.0;
    static constexpr double kNumberFontSize = 9.5;
    static inline const QColor kDefaultBackground = QColor(0x32, 0x32, 0x32);
    static inline const QColor kTextColor = QColor(Qt::white);

    // 4 s when none is given, at most 10 s; shorter durations stay as they are.
    static std::chrono::microseconds clampDuration(std::optional<std::chrono::microseconds> duration);
    // Whole seconds of a duration, limited to 1 to 10.
    static int countdownSecondsFor(std::chrono::microseconds duration);

    explicit TimedSnackBar(const QString& message, const TimedSnackBarOptions& options = {},
                           QWidget* parent = nullptr);

    // Shows a bar at the bottom of `host`'s window (its SnackBarHost's surface when it has one) in
    // place of the one shown there before.
    static TimedSnackBar* showIn(QWidget* host, const QString& message,
                                 const TimedSnackBarOptions& options = {});

    std::chrono::microseconds duration() const { return _duration; }
    int countdownSeconds() const { return _countdown; }
    int secondsLeft() const;
    QString message() const;
    SnackBarBehavior behavior() const { return _behavior; }
    QColor backgroundColor() const { return _background; }

  Q_SIGNALS:
    void closed();

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _dismiss();
    void _place();

    std::chrono::microseconds _duration;
    int _countdown;
    SnackBarBehavior _behavior;
    QColor _background;
    QLabel* _message = nullptr;
    QPushButton* _actionButton = nullptr;
    SnackCountdownRing* _ring = nullptr;
    QTimer* _closeTimer = nullptr;
    bool _dismissed = false;
};

// The ring beside the message: counts from the countdown seconds down to 0, one step a second,
// from the moment it is first shown. Cosmetic: it does not close the bar.
class SnackCountdownRing : public QWidget {
    Q_OBJECT
  public:
    SnackCountdownRing(int countdownSeconds, QColor textColor, QWidget* parent = nullptr);
    int left() const { return _left; }
    bool ticking() const;
    QSize sizeHint() const override;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void _tick();
    void _updateAccessibleName();

    int _countdown;
    int _left;
    QColor _color;
    QTimer* _timer = nullptr;
    bool _started = false;
};

} // namespace zelvora

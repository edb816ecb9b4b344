#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QTimer;
class QToolButton;

namespace zelvora {

// The home screen's sync-now button: its icon tells at a glance whether sync is set up and
// running, a dot tells its state, and a badge beside it names the transport of the exchange now
// running. A press syncs now (or opens the device-sync screen when sync is not set up); a long
// press opens that screen.
class SyncNowButton : public QWidget {
    Q_OBJECT
  public:
    // `color` of the icon and spinner; the theme's primary colour when none.
    explicit SyncNowButton(double iconSize, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    // What it shows, for the screens around it and tests.
    QColor markColor() const;
    // "spinner", "sync" or "sync_disabled".
    QString iconKind() const;
    QColor iconColor() const;
    QToolButton* button() const { return _button; }
    QLabel* badge() const { return _badge; }

    static inline const QColor kGrey = QColor(0x9E, 0x9E, 0x9E);
    static inline const QColor kRed = QColor(0xE5, 0x39, 0x35);
    static inline const QColor kAmber = QColor(0xFF, 0xB3, 0x00);
    static inline const QColor kGreen = QColor(0x43, 0xA0, 0x47);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void _refresh();
    QCoro::Task<> _run();

    double _iconSize;
    std::optional<QColor> _color;
    QToolButton* _button = nullptr;
    QLabel* _badge = nullptr;
    QTimer* _spin = nullptr;
    int _angle = 0;
};

} // namespace zelvora

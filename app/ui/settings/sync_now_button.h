#pragma once

#include "ui/theme/palette.h"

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

    static inline const QColor kGrey = palette::kGrey500;
    static inline const QColor kRed = palette::kRed600;
    static inline const QColor kAmber = QColor(0xFF, 0xB3, 0x00);
    static inline const QColor kGreen = palette::kGreen600;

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

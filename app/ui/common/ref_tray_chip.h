#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class QGraphicsDropShadowEffect;

namespace zelvora {

class RefTrayService;

// A small pill with a diamond and the number of cards in a tray; it pulses when cards arrive.
class RefTrayChip : public QWidget {
    Q_OBJECT
  public:
    // `tray` defaults to the application's tray.
    explicit RefTrayChip(QWidget* parent = nullptr, RefTrayService* tray = nullptr);

    std::function<void()> onTap;

    RefTrayService& tray() const;
    int shownCount() const { return _count; }
    double pulseValue() const { return _value; }
    // How many pulses were started.
    int kicks() const { return _kicks; }
    bool isPulsing() const { return _pulse.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override;

  protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    void _kick();
    void _onTray();
    void _applyGlow();

    RefTrayService* _tray;
    QVariantAnimation _pulse;
    QGraphicsDropShadowEffect* _glow = nullptr;
    QMetaObject::Connection _subscription;
    int _count = 0;
    int _legsLeft = 0;
    int _kicks = 0;
    double _value = 1.0;
};

} // namespace zelvora

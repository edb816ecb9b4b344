#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QTimer;

namespace zelvora {

// Gives a button a long press: holding it for `ms` runs `onLong` and the release that follows
// is not a click.
class LongPress : public QObject {
    Q_OBJECT
  public:
    static constexpr int kDefaultMs = 500;
    LongPress(QAbstractButton* button, std::function<void()> onLong, int ms = kDefaultMs);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QAbstractButton> _button;
    std::function<void()> _onLong;
    QTimer* _timer = nullptr;
    bool _fired = false;
};

} // namespace zelvora

#pragma once

#include <QCoro/QCoroTask>
#include <QToolButton>

class QTimer;

namespace zelvora {

// Sync over Bluetooth now. Without a Bluetooth transport it stays hidden and takes no space.
class BtSyncNowButton : public QToolButton {
    Q_OBJECT
  public:
    explicit BtSyncNowButton(double iconSize = 19, QWidget* parent = nullptr);
    bool busy() const { return _busy; }

  private:
    void _refresh();
    QCoro::Task<> _go();

    double _iconSize;
    bool _busy = false;
    QTimer* _spin = nullptr;
    int _angle = 0;
};

} // namespace zelvora

#pragma once

#include <QPointer>
#include <QWidget>

namespace zelvora {

// The sync host around the root page: it shows its child unchanged and starts the sync service
// once the first frame is drawn. Because it sits at the root, the prompts of device sync open
// above whatever screen is showing.
class SyncHost : public QWidget {
    Q_OBJECT
  public:
    explicit SyncHost(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }
    bool started() const { return _started; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QPointer<QWidget> _child;
    bool _started = false;
};

} // namespace zelvora

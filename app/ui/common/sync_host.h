#pragma once

#include <QPointer>
#include <QWidget>

namespace zelvora {

// The synchronisation host around the root page. Plain for now: it shows its child unchanged;
// the sync service's prompts and start come with the sync issue.
class SyncHost : public QWidget {
    Q_OBJECT
  public:
    explicit SyncHost(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }

  private:
    QPointer<QWidget> _child;
};

} // namespace zelvora

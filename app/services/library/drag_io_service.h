#pragma once

#include <QObject>

namespace zelvora {

// The drop-in service the contact card and the receipts section fetch at each drag event. Dropped
// paths come from the drop-target plug-in, so on this platform it has no operations.
class DragIoService : public QObject {
    Q_OBJECT
  public:
    static DragIoService& instance();
};

inline DragIoService& dragIoService() {
    return DragIoService::instance();
}

} // namespace zelvora

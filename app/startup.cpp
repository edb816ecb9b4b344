#include "startup.h"

#include "app_view.h"

#include <QLabel>

namespace zelvora {

void startApplication(AppView* view) {
    // Filled by the start-up sequence.
    view->setRoot(new QLabel(QStringLiteral("Zelvora")));
}

} // namespace zelvora

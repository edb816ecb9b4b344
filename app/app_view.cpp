/*
 * Holds one root widget at a time, filling the view, and signals its first paint once.
 */
#include "app_view.h"

#include "services/shell/startup_trace.h"

#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

AppView::AppView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void AppView::setRoot(QWidget* root) {
    if (_root == root) return;
    if (_root) {
        layout()->removeWidget(_root);
        // Deleted later, as the old root's own code may be running now.
        _root->deleteLater();
    }
    _root = root;
    if (root) {
        layout()->addWidget(root);
        root->show();
    }
}

void AppView::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    if (!_painted) {
        _painted = true;
        startupTrace::mark("first frame");
        // Queued, so listeners run after the paint event has returned.
        QTimer::singleShot(0, this, [this] { Q_EMIT firstFrame(); });
    }
}

} // namespace zelvora

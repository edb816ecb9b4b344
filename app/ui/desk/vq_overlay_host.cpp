/*
 * Keeps one content widget filling the host, on a swap and on a resize, and puts it below the
 * host's other children.
 */
#include "ui/desk/vq_overlay_host.h"

namespace zelvora {

VqOverlayHost::VqOverlayHost(QWidget* content, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vqOverlayHost"));
    setContent(content);
}

void VqOverlayHost::setContent(QWidget* content) {
    if (content == _content) return;
    if (_content) {
        // Hidden at once, since deleteLater leaves it alive until the event loop runs.
        _content->hide();
        _content->deleteLater();
    }
    _content = content;
    if (!content) return;
    content->setParent(this);
    content->setGeometry(rect());
    content->lower();
    content->show();
}

void VqOverlayHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_content) _content->setGeometry(rect());
}

} // namespace zelvora

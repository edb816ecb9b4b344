#include "ui/preview/document_book_body.h"

#include "ui/reader/wqm_reader_chrome.h"

#include <QResizeEvent>

namespace zelvora {

DocumentBookBody::DocumentBookBody(QWidget* content, WqmReaderChrome* chrome, QWidget* parent)
    : QWidget(parent), _content(content), _progressBar(new WqmProgressBar(chrome, this)) {
    setObjectName(QStringLiteral("documentBookBody"));
    _content->setParent(this);
    _progressBar->raise();
}

void DocumentBookBody::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The viewer keeps the whole body; the bar lies over it and never moves it.
    _content->setGeometry(rect());
    const int barHeight = _progressBar->sizeHint().height();
    _progressBar->setGeometry(0, height() - barHeight, width(), barHeight);
}

} // namespace zelvora

/*
 * Shows a list of pictures in a modal, frameless dialog by wrapping a PhotoPagerView and laying a
 * close button, step buttons and a counter over it. The pager owns the current index and the zoom;
 * the dialog forwards steps and keys to it and answers its indexChanged signal by updating the
 * buttons. Pictures come from the caller's draw function, which viewerOptions adapts to the
 * pager's fetch hook. Layout is done by hand in _place, after each index change and each resize.
 */
#include "ui/chronology/photo_viewer.h"

#include "services/library/bilingual_text.h"
#include "ui/common/photo_viewer/photo_pager_view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace zelvora {

namespace {
QToolButton* photoViewerButton(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255,255,255,0.85); color: #1F2A30; border-radius: 22px;"
                                    " font-size: 20px; min-width: 44px; min-height: 44px; }"
                                    "QToolButton:disabled { color: #9AA3AA; background: rgba(255,255,255,0.35); }"));
    return b;
}

// Without a draw function each fetch is answered at once with a value-initialised PhotoPicture, so
// the pager still gets a reply for every request.
PhotoViewerOptions viewerOptions(PhotoViewer::Draw draw) {
    PhotoViewerOptions o;
    o.maxZoom = 8.0;
    o.settleMs = 0;
    o.swipe = false;
    o.nextKeys = {Qt::Key_Right, Qt::Key_Down};
    o.previousKeys = {Qt::Key_Left, Qt::Key_Up};
    if (draw)
        o.fetch = [draw](const QString& ref, QObject* context, std::function<void(PhotoPicture)> done) {
            // A null image is how the draw function reports failure; it is passed on as damaged so
            // that the pager can tell it from a real picture.
            draw(ref, context, [done](QImage img) { done(PhotoPicture{img, img.isNull() ? PhotoProblem::damaged : PhotoProblem::none}); });
        };
    else o.fetch = [](const QString&, QObject*, std::function<void(PhotoPicture)> done) { done({}); };
    return o;
}
} // namespace

PhotoViewer::PhotoViewer(QStringList refs, int start, Draw draw, Menu menu, QWidget* parent)
    : QDialog(parent), _refs(std::move(refs)), _menu(std::move(menu)) {
    setObjectName(QStringLiteral("chronoPhotoViewer"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFocusPolicy(Qt::StrongFocus);
    // The view is given _refs because the constructor's own refs argument has already been moved
    // from by now.
    _view = new PhotoPagerView(_refs, start, viewerOptions(std::move(draw)), this);
    connect(_view, &PhotoPagerView::menuRequested, this, [this](int k, const QPoint& pos) {
        if (_menu) _menu(this, k, pos);
    });
    connect(_view, &PhotoPagerView::pictureReady, this, [this](int k) {
        // The pager can finish pictures other than the one on screen; only the one at the current
        // index is announced.
        if (k == _view->index()) Q_EMIT pictureReady(k);
    });
    connect(_view, &PhotoPagerView::indexChanged, this, &PhotoViewer::_show);
    _close = photoViewerButton(QStringLiteral("✕"), QStringLiteral("photoViewerClose"), this);
    _close->setToolTip(koOrE("닫기", "Close"));
    connect(_close, &QToolButton::clicked, this, &QDialog::reject);
    // The two step buttons and the counter are made together or not at all, so _show and _place
    // test _prev alone for all three.
    if (_refs.size() >= 2) {
        _prev = photoViewerButton(QStringLiteral("‹"), QStringLiteral("photoViewerPrev"), this);
        _next = photoViewerButton(QStringLiteral("›"), QStringLiteral("photoViewerNext"), this);
        connect(_prev, &QToolButton::clicked, this, [this] { _go(-1); });
        connect(_next, &QToolButton::clicked, this, [this] { _go(+1); });
        _counter = new QLabel(this);
        _counter->setObjectName(QStringLiteral("photoViewerCounter"));
        _counter->setStyleSheet(QStringLiteral("color: white; font-weight: 700; font-size: 15px;"));
    }
    if (parent) setGeometry(parent->geometry());
    else resize(1024, 768);
    // Sets the button states and counter for the start index, which needs the widgets above to
    // exist.
    _show();
}

int PhotoViewer::index() const { return _view->index(); }
double PhotoViewer::zoom() const { return _view->zoom(); }
void PhotoViewer::setZoom(double zoom) { _view->setZoom(zoom); }

void PhotoViewer::_go(int step) {
    _view->step(step);
}

void PhotoViewer::_show() {
    const int k = _view->index();
    if (_prev) {
        // With 3 pictures and k = 2, the last one, previous is enabled, next is disabled because 2
        // < 2 fails, and the counter reads "3 / 3".
        _prev->setEnabled(k >= 1);
        _next->setEnabled(k < _refs.size() - 1);
        _counter->setText(QStringLiteral("%1 / %2").arg(k + 1).arg(_refs.size()));
        _counter->adjustSize();
    }
    _place();
}

// The children are in no layout, so each change of window size or counter text has to come through
// here. The counter's width must already be adjusted, as it is centred from it.
void PhotoViewer::_place() {
    _view->setGeometry(rect());
    _close->adjustSize();
    _close->move(width() - _close->width() - 12, 12);
    if (_prev) {
        _prev->adjustSize();
        _next->adjustSize();
        _prev->move(8, (height() - _prev->height()) / 2);
        _next->move(width() - _next->width() - 8, (height() - _next->height()) / 2);
        _counter->move((width() - _counter->width()) / 2, height() - _counter->height() - 16);
    }
}

void PhotoViewer::keyPressEvent(QKeyEvent* e) {
    // The arrows count as handled even when repeated or at an end; Esc closes as in any dialog.
    const PhotoViewerOptions& o = _view->options();
    const bool arrow = o.nextKeys.contains(e->key()) || o.previousKeys.contains(e->key());
    if (_view->handleKey(e) || arrow) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void PhotoViewer::paintEvent(QPaintEvent*) {
    // The window background is translucent, so this fill is what darkens whatever lies behind the
    // dialog; alpha 235 of 255 lets a little show through.
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 235));
}

void PhotoViewer::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    _place();
}

void PhotoViewer::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    setFocus(Qt::OtherFocusReason);
}

} // namespace zelvora

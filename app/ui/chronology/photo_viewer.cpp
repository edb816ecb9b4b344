#include "ui/chronology/photo_viewer.h"

#include "services/library/bilingual_text.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QWheelEvent>

namespace zelvora {

class PhotoViewerPicture : public QWidget {
  public:
    using QWidget::QWidget;
    std::function<void(const QPoint&)> onMenu;

    void setImage(const QImage& img) {
        _img = img;
        reset();
    }
    void reset() {
        _zoom = 1.0;
        _pan = {};
        update();
    }
    double zoom() const { return _zoom; }
    void setZoom(double z) {
        _zoom = std::clamp(z, 1.0, 8.0);
        if (_zoom == 1.0) _pan = {};
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (_img.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF fitted = QSizeF(_img.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * _zoom;
        const QPointF topLeft = QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2) + _pan;
        p.drawImage(QRectF(topLeft, fitted), _img);
    }
    void wheelEvent(QWheelEvent* e) override {
        setZoom(_zoom * (e->angleDelta().y() > 0 ? 1.25 : 0.8));
        e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton && onMenu) onMenu(e->globalPosition().toPoint());
        _drag = e->position();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (_zoom <= 1.0 || !(e->buttons() & Qt::LeftButton)) return;
        _pan += e->position() - _drag;
        _drag = e->position();
        update();
    }

  private:
    QImage _img;
    double _zoom = 1.0;
    QPointF _pan;
    QPointF _drag;
};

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
} // namespace

PhotoViewer::PhotoViewer(QStringList refs, int start, Draw draw, Menu menu, QWidget* parent)
    : QDialog(parent), _refs(std::move(refs)), _k(std::clamp(start, 0, int(std::max<qsizetype>(0, _refs.size() - 1)))),
      _draw(std::move(draw)), _menu(std::move(menu)) {
    setObjectName(QStringLiteral("chronoPhotoViewer"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFocusPolicy(Qt::StrongFocus);
    _picture = new PhotoViewerPicture(this);
    _picture->onMenu = [this](const QPoint& pos) {
        if (_menu) _menu(this, _k, pos);
    };
    _close = photoViewerButton(QStringLiteral("✕"), QStringLiteral("photoViewerClose"), this);
    _close->setToolTip(koOrE("닫기", "Close"));
    connect(_close, &QToolButton::clicked, this, &QDialog::reject);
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
    _show();
}

double PhotoViewer::zoom() const { return _picture->zoom(); }
void PhotoViewer::setZoom(double zoom) { _picture->setZoom(zoom); }

void PhotoViewer::_go(int step) {
    const int k = _k + step;
    if (k < 0 || k >= _refs.size()) return;
    _k = k;
    _show();
}

void PhotoViewer::_show() {
    _picture->setImage({});
    if (_prev) {
        _prev->setEnabled(_k >= 1);
        _next->setEnabled(_k < _refs.size() - 1);
        _counter->setText(QStringLiteral("%1 / %2").arg(_k + 1).arg(_refs.size()));
        _counter->adjustSize();
    }
    _place();
    if (_refs.isEmpty() || !_draw) return;
    const int k = _k;
    _draw(_refs[k], this, [self = QPointer<PhotoViewer>(this), k](QImage img) {
        if (!self || self->_k != k) return;
        self->_picture->setImage(img);
        Q_EMIT self->pictureReady(k);
    });
}

void PhotoViewer::_place() {
    _picture->setGeometry(rect());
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
    const int key = e->key();
    const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
    const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
    if (!forward && !back) {
        QDialog::keyPressEvent(e);
        return;
    }
    e->accept();
    if (!e->isAutoRepeat()) _go(forward ? +1 : -1);
}

void PhotoViewer::paintEvent(QPaintEvent*) {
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

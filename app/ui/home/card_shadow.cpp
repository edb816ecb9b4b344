#include "ui/home/card_shadow.h"

#include "ui/common/qt_blur_image.h"

#include <QEvent>
#include <QFuture>
#include <QHash>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <QtMath>
#include <algorithm>


namespace zelvora {

namespace {

// The side of the small card the patch is made for, on one axis: past the corners the blur reaches
// far enough that its middle row or column is the card's whole edge's. A card no longer than this
// is blurred at its own size.
int patchSide(int side, const CardShadow::Look& look) {
    const int reach = qCeil(4 * look.blurRadius) + 8;
    int patch = 2 * (qCeil(look.cornerRadius) + reach) + 1;
    // The blur works on every second pixel: the card's far end keeps its place among them.
    if ((side - patch) % 2 != 0) ++patch;
    return std::min(side, patch);
}

QSize patchCardSize(const QSize& cardSize, const CardShadow::Look& look) {
    return {patchSide(cardSize.width(), look), patchSide(cardSize.height(), look)};
}

QString patchKey(const QSize& size, const CardShadow::Look& look, qreal dpr) {
    return QStringLiteral("%1x%2 %3 %4 %5,%6 %7 %8")
        .arg(size.width())
        .arg(size.height())
        .arg(look.colour.rgba(), 0, 16)
        .arg(look.blurRadius)
        .arg(look.offset.x())
        .arg(look.offset.y())
        .arg(look.cornerRadius)
        .arg(dpr);
}

// One axis of the nine slices: the patch's start, its one middle pixel stretched over what the
// card has more, its end.
struct Slices {
    qreal src[4];
    qreal dst[4];
};

Slices slices(int patchExtent, int extent) {
    const int mid = patchExtent / 2;
    const int grown = extent - patchExtent;
    return {{0, qreal(mid), qreal(mid + 1), qreal(patchExtent)},
            {0, qreal(mid), qreal(mid + 1 + grown), qreal(extent)}};
}

QHash<QString, QImage>& madePatches() {
    static QHash<QString, QImage> made;
    return made;
}

QHash<QString, QFuture<QImage>>& patchesDrawing() {
    static QHash<QString, QFuture<QImage>> drawing;
    return drawing;
}

} // namespace

CardShadow::CardShadow(QWidget* card, Look look) : QObject(card), _card(card), _look(look) {
    card->installEventFilter(this);
    _watchParent(card->parentWidget());
}

QRect CardShadow::shadowRect(const QRect& cardRect, const Look& look) {
    const QRectF r(cardRect);
    const qreal b = look.blurRadius;
    // The blur grows the shadow's shape, not the card's: Qt's effect is drawn over this rect too.
    return r.united(r.translated(look.offset).adjusted(-b, -b, b, b)).toAlignedRect();
}

QImage CardShadow::drawnPatch(const QSize& cardSize, const Look& look, qreal dpr) {
    const QRect card(QPoint(0, 0), cardSize);
    const QRect window = shadowRect(card, look);
    QImage shape(window.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.translate(look.offset - window.topLeft());
        QPainterPath path;
        path.addRoundedRect(QRectF(card), look.cornerRadius, look.cornerRadius);
        p.fillPath(path, Qt::black);
    }
    QImage shadow(shape.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter p(&shadow);
        // The radius counts device pixels, as the effect's does: on a screen of twice the pixels
        // the shadow is as soft, pixel for pixel, as it was under the effect.
        qt_blurImage(&p, shape, look.blurRadius, false, true);
    }
    {
        QPainter p(&shadow);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shadow.rect(), look.colour);
    }
    return shadow;
}

QImage CardShadow::patch(const QSize& cardSize, const Look& look, qreal dpr) {
    QHash<QString, QImage>& made = madePatches();
    const QString key = patchKey(cardSize, look, dpr);
    if (const auto it = made.constFind(key); it != made.constEnd()) return *it;
    QHash<QString, QFuture<QImage>>& drawing = patchesDrawing();
    // Ordered: the worker may still be at it.
    const QImage shadow = drawing.contains(key) ? drawing.take(key).result() : drawnPatch(cardSize, look, dpr);
    // Cards change size with the window; the sizes below the patch's are few, yet kept bounded.
    if (made.size() >= 32) made.clear();
    made.insert(key, shadow);
    return shadow;
}

void CardShadow::drawAhead(const QSize& cardSize, const Look& look, qreal dpr) {
    if (cardSize.isEmpty()) return;
    const QSize small = patchCardSize(cardSize, look);
    const QString key = patchKey(small, look, dpr);
    QHash<QString, QFuture<QImage>>& drawing = patchesDrawing();
    if (madePatches().contains(key) || drawing.contains(key)) return;
    // Orders for sizes no paint took (a card resized while hidden) are dropped, not waited for.
    if (drawing.size() >= 8) drawing.clear();
    drawing.insert(key, QtConcurrent::run([small, look, dpr] { return drawnPatch(small, look, dpr); }));
}

void CardShadow::paint(QPainter& painter, const QRect& cardRect, const Look& look) {
    if (cardRect.isEmpty()) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize small = patchCardSize(cardRect.size(), look);
    const QImage image = patch(small, look, dpr);
    const QRect window = shadowRect(cardRect, look);
    const QRect patchWindow = shadowRect(QRect(QPoint(0, 0), small), look);
    const Slices xs = slices(patchWindow.width(), window.width());
    const Slices ys = slices(patchWindow.height(), window.height());
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const QRectF src(QPointF(xs.src[i], ys.src[j]) * dpr,
                             QPointF(xs.src[i + 1], ys.src[j + 1]) * dpr);
            if (src.isEmpty()) continue;
            const QRectF dst(QPointF(window.x() + xs.dst[i], window.y() + ys.dst[j]),
                             QPointF(window.x() + xs.dst[i + 1], window.y() + ys.dst[j + 1]));
            painter.drawImage(dst, image, src);
        }
    }
}

bool CardShadow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _card) {
        switch (event->type()) {
        case QEvent::Move:
            _updateAround(QRect(static_cast<QMoveEvent*>(event)->oldPos(), _card->size()));
            _updateAround(_card->geometry());
            break;
        case QEvent::Resize:
            _updateAround(QRect(_card->pos(), static_cast<QResizeEvent*>(event)->oldSize()));
            _updateAround(_card->geometry());
            // Drawn while the rest of the frame is laid out and painted, the patch is often
            // ready by the time the parent paints under the card.
            if (_parent) drawAhead(_card->size(), _look, _parent->devicePixelRatioF());
            break;
        case QEvent::Show:
        case QEvent::Hide:
            _updateAround(_card->geometry());
            break;
        case QEvent::ParentChange:
            _watchParent(_card->parentWidget());
            _updateAround(_card->geometry());
            break;
        default:
            break;
        }
    } else if (watched == _parent && event->type() == QEvent::Paint && _card->isVisibleTo(_parent)) {
        // The parent's own background is drawn before this; its paintEvent and the card come after.
        const QRect card = _card->geometry();
        if (static_cast<QPaintEvent*>(event)->region().intersects(shadowRect(card, _look))) {
            QPainter p(_parent);
            paint(p, card, _look);
        }
    }
    return QObject::eventFilter(watched, event);
}

void CardShadow::_watchParent(QWidget* parent) {
    if (parent == _parent) return;
    if (_parent) _parent->removeEventFilter(this);
    _parent = parent;
    if (_parent) _parent->installEventFilter(this);
}

void CardShadow::_updateAround(const QRect& cardRect) {
    if (_parent && _card->parentWidget() == _parent) _parent->update(shadowRect(cardRect, _look));
}

} // namespace zelvora

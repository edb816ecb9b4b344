/*
 * Lays page widgets side by side around the controller's fractional position and turns input into
 * moves of that position. A turn sets _index first, which builds the pages near it and drops the
 * others, and then has the controller slide or jump; the controller's moved signal brings the
 * layout up to date. A drag moves the position alone until the button is released. Mouse and wheel
 * input arrives through an event filter on the image view of each page.
 */
#include "ui/common/photo_viewer/photo_pager_view.h"

#include "ui/common/photo_viewer/photo_page_controller.h"
#include "ui/preview/zoomable_image.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace zelvora {

PhotoPagerView::PhotoPagerView(QStringList refs, int initial, PhotoViewerOptions options, QWidget* parent)
    : QWidget(parent), _refs(std::move(refs)), _options(std::move(options)) {
    setObjectName(QStringLiteral("photoPagerView"));
    if (!_options.fetch) _options.fetch = photoFileFetch();
    // An empty list gives index 0, which then names no page.
    _index = std::clamp(initial, 0, std::max(0, count() - 1));
    _ctl = new PhotoPageController(_index, _options.settleMs, this);
    connect(_ctl, &PhotoPageController::moved, this, &PhotoPagerView::_layoutPages);
    _pages.resize(_refs.size());
    _keepPagesNear(_index);
}

PhotoPagerView::~PhotoPagerView() {
    // The row may still be settling: its last steps must not lay out pages being torn down.
    _ctl->disconnect(this);
}

PhotoPage* PhotoPagerView::pageAt(int index) const {
    return index >= 0 && index < _pages.size() ? _pages[index].data() : nullptr;
}

PhotoPage::State PhotoPagerView::stateAt(int index) const {
    const PhotoPage* page = pageAt(index);
    // A page that is not built, or an index outside the list, reads as loading.
    return page ? page->state() : PhotoPage::State::loading;
}

void PhotoPagerView::setRefs(QStringList refs, int index) {
    for (const QPointer<PhotoPage>& page : std::as_const(_pages))
        if (page) {
            page->hide();
            page->deleteLater();
        }
    _refs = std::move(refs);
    // Once out of the list, an old page that still reports ready is not found by indexOf, so it
    // raises no pictureReady among the new pictures.
    _pages.clear();
    _pages.resize(_refs.size());
    const int to = std::clamp(index, 0, std::max(0, count() - 1));
    // indexChanged tells of a new number only: other pictures at the same index raise none.
    const bool changed = to != _index;
    _index = to;
    _ctl->placeAt(_index);
    _keepPagesNear(_index);
    if (changed) Q_EMIT indexChanged(_index);
}

bool PhotoPagerView::step(int delta) {
    const int n = count();
    if (n <= 1 || delta == 0) return false;
    int to = _index + delta;
    if (_options.wrap) {
        // A wrap shows the far end at once: sliding there would sweep across every page between.
        to = ((to % n) + n) % n;
        // With 5 pictures, a step of -1 from 0 gives -1 and then 4; the two differ, so this is a
        // wrap. A step from 2 to 3 comes out unchanged and slides.
        if (to != _index + delta) {
            jumpTo(to);
            return true;
        }
    }
    if (to < 0 || to >= n) return false;
    goTo(to);
    return true;
}

void PhotoPagerView::goTo(int index) {
    if (_refs.isEmpty()) return;
    _setIndex(std::clamp(index, 0, count() - 1));
    // Runs even when the index stayed the same, so a row dragged a little way slides back to its
    // page.
    _ctl->settleOn(_index);
}

void PhotoPagerView::jumpTo(int index) {
    if (_refs.isEmpty()) return;
    _setIndex(std::clamp(index, 0, count() - 1));
    _ctl->placeAt(_index);
    // placeAt emits no moved when the position is already there, so the layout is asked for here
    // as well.
    _layoutPages();
}

bool PhotoPagerView::settling() const {
    return _ctl->settling();
}

double PhotoPagerView::zoom() const {
    const PhotoPage* page = pageAt(_index);
    return page ? page->imageView()->scale() : 1.0;
}

void PhotoPagerView::setZoom(double zoom) {
    if (PhotoPage* page = pageAt(_index)) page->imageView()->zoomTo(zoom, QPointF(width() / 2.0, height() / 2.0));
}

void PhotoPagerView::_setIndex(int index) {
    if (index == _index) return;
    // The picture left behind is shown whole again when it comes back.
    if (PhotoPage* left = pageAt(_index)) left->imageView()->resetView();
    // Set before the signal, so a listener that calls index() gets the new page.
    _index = index;
    _keepPagesNear(index);
    Q_EMIT indexChanged(index);
}

bool PhotoPagerView::_near(int page, int index) const {
    const int apart = std::abs(page - index);
    // With wrap and 5 pictures, pages 0 and 4 are 4 apart and count as neighbours.
    return apart <= 1 || (_options.wrap && apart == count() - 1);
}

void PhotoPagerView::_keepPagesNear(int index) {
    // The shown picture and its neighbours are fetched; the rest are let go.
    for (int i = 0; i < _pages.size(); ++i) {
        const bool near = _near(i, index);
        if (near && !_pages[i]) {
            auto* page = new PhotoPage(_refs[i], _options.fetch, this);
            page->setBrokenColor(_options.brokenColor);
            page->imageView()->setScaleLimits(_options.minZoom, _options.maxZoom);
            page->imageView()->installEventFilter(this);
            _pages[i] = page;
            connect(page, &PhotoPage::ready, this, [this, page] {
                const int at = int(_pages.indexOf(page));
                if (at >= 0) Q_EMIT pictureReady(at);
            });
            page->show();
            // A fetch that answered at once has nobody to tell yet.
            if (page->state() != PhotoPage::State::loading) Q_EMIT pictureReady(i);
        } else if (!near && _pages[i]) {
            PhotoPage* page = _pages[i];
            _pages[i] = nullptr;
            page->hide();
            // Deferred, as a page can be let go during its own event: a wheel delta of -240 steps
            // twice and leaves the page under the pointer two away.
            page->deleteLater();
        }
    }
    _layoutPages();
}

void PhotoPagerView::_layoutPages() {
    const double position = _ctl->position();
    for (int i = 0; i < _pages.size(); ++i) {
        if (!_pages[i]) continue;
        // At width 400 and position 1.25, page 1 stands at x -100 and page 2 at 300.
        _pages[i]->setGeometry(int(std::lround((i - position) * width())), 0, width(), height());
    }
}

void PhotoPagerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layoutPages();
}

bool PhotoPagerView::handleKey(QKeyEvent* event) {
    // The keypad modifier is let through because macOS sets it on the ordinary arrow keys too.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    const bool next = _options.nextKeys.contains(event->key());
    if (!plain || (!next && !_options.previousKeys.contains(event->key()))) return false;
    // A held key steps once: its repeats pass.
    if (event->isAutoRepeat()) return false;
    step(next ? 1 : -1);
    return true;
}

void PhotoPagerView::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PhotoPagerView::_wheel(int deltaX) {
    // A wheel tilted left (positive) goes back, right goes on; small trackpad steps add up.
    _wheelRest += deltaX;
    // A rest of 80 and a delta of 80 make 160: one step back, with 40 kept for the next event.
    while (_wheelRest >= kWheelTurn) {
        _wheelRest -= kWheelTurn;
        step(-1);
    }
    while (_wheelRest <= -kWheelTurn) {
        _wheelRest += kWheelTurn;
        step(1);
    }
}

void PhotoPagerView::_dragStart(QObject* image, const QPointF& globalPos) {
    auto* zoomable = qobject_cast<ZoomableImage*>(image);
    // A zoomed picture pans under the pointer; only a whole one pages.
    _dragging = _options.swipe && zoomable && zoomable->scale() <= 1.0 && !_refs.isEmpty();
    _dragFrom = globalPos;
    _dragBase = _ctl->position();
}

void PhotoPagerView::_dragMove(const QPointF& globalPos) {
    if (!_dragging || width() <= 0) return;
    const double shift = (globalPos.x() - _dragFrom.x()) / width();
    // A drag reaches at most one page either way and stops at the ends of the list, also with wrap
    // on.
    const double lowest = std::max(0.0, double(_index - 1));
    const double highest = std::min(double(count() - 1), double(_index + 1));
    // The row follows the pointer, so the sign turns: 100 pixels to the left at width 400 is a
    // shift of -0.25 and takes position 2 to 2.25.
    _ctl->jumpTo(std::clamp(_dragBase - shift, lowest, highest));
}

void PhotoPagerView::_dragEnd(const QPointF& globalPos) {
    if (!_dragging) return;
    _dragMove(globalPos);
    _dragging = false;
    // At index 2 a position of 2.25 gives 0.25, past the default share of 0.2, and turns to page
    // 3; 2.1 slides back to 2.
    const double moved = _ctl->position() - _index;
    int target = _index;
    if (moved >= _options.turnShare) target = _index + 1;
    if (moved <= -_options.turnShare) target = _index - 1;
    goTo(target);
}

bool PhotoPagerView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Wheel: {
        // The picture zooms by the vertical wheel; a mostly horizontal one may turn the page.
        const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
        // Equal horizontal and vertical deltas count as vertical and go to the picture.
        if (!_options.wheelPages || std::abs(delta.x()) <= std::abs(delta.y())) break;
        _wheel(delta.x());
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) _dragStart(watched, mouse->globalPosition());
        if (mouse->button() == Qt::RightButton) Q_EMIT menuRequested(_index, mouse->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseMove:
        _dragMove(static_cast<QMouseEvent*>(event)->globalPosition());
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) _dragEnd(mouse->globalPosition());
        break;
    }
    default:
        break;
    }
    // Mouse events are only watched here, not consumed: the image view still gets them for its own
    // panning.
    return false;
}

} // namespace zelvora

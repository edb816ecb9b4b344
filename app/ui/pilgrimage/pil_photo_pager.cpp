/*
 * Draws a row of pictures that is dragged, stepped or zoomed, and makes the dark bar and caption
 * strip that go around it. `_index` is the page at rest and `_offset` the pixels the row is
 * shifted from it; mouse input and the animation change `_offset`, and paintEvent derives each
 * page's place from the two. animateTo and jumpTo both change the page through _land, which also
 * drops zoom and pan. Pictures are decoded when first asked for and kept only near the current
 * page.
 */
#include "ui/pilgrimage/pil_photo_pager.h"

#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/pilgrimage/place_photo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace zelvora {

PilPhotoPager::PilPhotoPager(QList<Item> items, int start, bool brokenIcon, QWidget* parent)
    : QWidget(parent), _items(std::move(items)), _brokenIcon(brokenIcon) {
    setObjectName(QStringLiteral("pilPhotoPager"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // An empty list is handled apart because std::clamp needs its upper bound to be no less than
    // the lower; with no items that bound would be -1.
    _index = _items.isEmpty() ? 0 : std::clamp(start, 0, int(_items.size()) - 1);
    _anim = new QVariantAnimation(this);
    _anim->setDuration(kStepMs);
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _offset = v.toDouble();
        update();
    });
}

// The cache is keyed by index, so it must go with the old items or a page would show the picture
// formerly at its place. The page stays where it was if it still exists: at index 4 with three new
// items it becomes 2. No pageChanged is emitted here, even when the index moves.
void PilPhotoPager::setItems(QList<Item> items) {
    _items = std::move(items);
    _cache.clear();
    _index = _items.isEmpty() ? 0 : std::clamp(_index, 0, int(_items.size()) - 1);
    update();
}

// Decodes a page on first use and returns a reference into `_cache`, so a later call that adds or
// erases pages may end its life; use it before asking for another. A null picture is cached as
// well and is not tried again while its entry stays.
const QImage& PilPhotoPager::_image(int index) {
    auto it = _cache.find(index);
    if (it == _cache.end()) {
        const Item& item = _items[index];
        it = _cache.insert(index, PlacePhoto::loadCached(item.source, item.asset));
        // Pages far from the view give their memory back.
        for (auto c = _cache.begin(); c != _cache.end();)
            c = std::abs(c.key() - _index) > 2 ? _cache.erase(c) : std::next(c);
        // Looked up again, since an insertion or erasure in the hash may invalidate the earlier
        // iterator.
        it = _cache.find(index);
    }
    return *it;
}

bool PilPhotoPager::broken(int index) {
    return index >= 0 && index < count() && _image(index).isNull();
}

bool PilPhotoPager::animating() const {
    return _anim->state() == QAbstractAnimation::Running;
}

// Makes the target the current page at once and starts the row displaced, so nothing jumps on
// screen. With a width of 800, going from page 2 to 3 at `_offset` -200 gives -200 + 800 = 600,
// just where page 3 was already drawn; the animation then runs 600 down to 0.
void PilPhotoPager::animateTo(int index) {
    if (index < 0 || index >= count() || index == _index) return;
    _anim->stop();
    disconnect(_anim, &QVariantAnimation::finished, this, nullptr);
    // The pages slide from where they are to the target's place, then the target becomes the page.
    const double from = _offset + (index - _index) * double(width());
    // `from` has to be worked out before this, as it needs the old `_index`. pageChanged therefore
    // goes out as the slide begins, not when it ends.
    _land(index);
    _anim->setStartValue(from);
    _anim->setEndValue(0.0);
    _anim->start();
}

void PilPhotoPager::jumpTo(int index) {
    if (count() == 0) return;
    _anim->stop();
    _offset = 0;
    _land(std::clamp(index, 0, count() - 1));
    update();
}

void PilPhotoPager::_land(int index) {
    const bool changed = index != _index;
    _index = index;
    _zoom = 1.0;
    _pan = {};
    if (changed) Q_EMIT pageChanged(_index);
}

void PilPhotoPager::setZoom(double zoom) {
    _zoom = std::clamp(zoom, 1.0, kMaxZoom);
    // Comparing with 1.0 is exact here because clamp returns the bound itself. At that size a drag
    // turns pages instead of panning, so a leftover pan could not be dragged back.
    if (_zoom == 1.0) _pan = {};
    update();
}

void PilPhotoPager::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The neighbours are included because either may show while the row is shifted. With no items
    // the upper bound is -1 and nothing is drawn.
    for (int i = std::max(0, _index - 1); i <= std::min(count() - 1, _index + 1); ++i) {
        const double x = (i - _index) * double(width()) + _offset;
        if (x <= -width() || x >= width()) continue;
        const QImage& img = _image(i);
        const QRectF page(x, 0, width(), height());
        if (img.isNull()) {
            if (_brokenIcon) {
                QColor c(Qt::white);
                c.setAlphaF(0.54f);
                IconPainter::paint(p, IconFamily::glyph, QStringLiteral("broken_image"), c,
                                   QRectF(page.center() - QPointF(24, 24), QSizeF(48, 48)));
            }
            continue;
        }
        // Fitted whole into the page, then enlarged: a 4000x3000 picture in an 800x800 page
        // becomes 800x600, and 1600x1200 at zoom 2. Zoom and pan apply to the current page alone.
        QSizeF fit = img.size().scaled(page.size().toSize(), Qt::KeepAspectRatio);
        if (i == _index) fit *= _zoom;
        QRectF target(QPointF(0, 0), fit);
        target.moveCenter(page.center() + (i == _index ? _pan : QPointF()));
        p.drawImage(target, img);
    }
}

void PilPhotoPager::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    _press = _last = e->position();
    _dragging = true;
    // Stopping a running slide keeps `_offset` as it is, so the drag takes the row up from where
    // it was caught.
    _anim->stop();
    e->accept();
}

void PilPhotoPager::mouseMoveEvent(QMouseEvent* e) {
    if (!_dragging) return QWidget::mouseMoveEvent(e);
    const QPointF d = e->position() - _last;
    _last = e->position();
    if (_zoom > 1.0) {
        _pan += d;
    } else {
        // At the first or last page 70 % of the step is taken back, so a pull of 10 pixels moves
        // the row by 3.
        _offset += d.x();
        // No page beyond the ends: the pull there is damped.
        if ((_index == 0 && _offset > 0) || (_index == count() - 1 && _offset < 0)) _offset -= d.x() * 0.7;
    }
    update();
}

void PilPhotoPager::mouseReleaseEvent(QMouseEvent* e) {
    if (!_dragging) return QWidget::mouseReleaseEvent(e);
    _dragging = false;
    if (_zoom > 1.0) return;
    int target = _index;
    // A page turns once it is pulled by more than a fifth of the width, 160 pixels in a view of
    // 800; a shorter pull slides back to rest below.
    if (_offset < -width() / 5.0 && _index + 1 < count()) target = _index + 1;
    if (_offset > width() / 5.0 && _index > 0) target = _index - 1;
    if (target != _index) {
        animateTo(target);
        return;
    }
    _anim->setStartValue(_offset);
    _anim->setEndValue(0.0);
    _anim->start();
}

void PilPhotoPager::wheelEvent(QWheelEvent* e) {
    // A usual wheel notch reports 120, so one notch is a factor of 1.2 and finer devices give
    // fractions of it. Nine notches from 1.0 would give about 5.16, which setZoom holds at 5.
    const double steps = e->angleDelta().y() / 120.0;
    setZoom(_zoom * std::pow(1.2, steps));
    e->accept();
}

// ---- the bar ----

PilDarkBar::PilDarkBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pilDarkBar"));
    setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("viewerBack"));
    back->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("arrow_back"), Qt::white, 22));
    connect(back, &QToolButton::clicked, this, [this] {
        if (DeskNavigator* nav = DeskNavigator::of(this)) (void)nav->maybePop();
    });
    row->addWidget(back);
    _title = pilLabel(QString(), this, 1.05, true, Qt::white);
    _title->setObjectName(QStringLiteral("viewerTitle"));
    // Ignoring the label's own width keeps a long title from pushing the actions out of the bar.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_title, 1);
}

void PilDarkBar::setLight() {
    const QColor slate(0x26, 0x3A, 0x44);
    _background = QColor(0xFB, 0xF8, 0xF1);
    update();
    if (auto* back = findChild<QToolButton*>(QStringLiteral("viewerBack")))
        back->setIcon(IconPainter::icon(IconFamily::glyph, QStringLiteral("arrow_back"), slate, 22));
    QPalette pal = _title->palette();
    pal.setColor(QPalette::WindowText, slate);
    _title->setPalette(pal);
}

void PilDarkBar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), _background);
}

void PilDarkBar::setTitle(const QString& title) {
    _title->setText(title);
}

QString PilDarkBar::title() const {
    return _title->text();
}

QWidget* PilDarkBar::addAction(const QString& name, const QString& icon, const QString& tip) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setIcon(IconPainter::icon(IconFamily::glyph, icon, Qt::white, 22));
    // The cast holds because the constructor installs a QHBoxLayout; a change of layout there must
    // be followed here.
    static_cast<QHBoxLayout*>(layout())->addWidget(b);
    return b;
}

QLabel* pilCaptionStrip(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("viewerCaption"));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("QLabel { background: rgba(0,0,0,138); color: white; padding: 10px 14px; font-size: 14px; }"));
    return l;
}

} // namespace zelvora

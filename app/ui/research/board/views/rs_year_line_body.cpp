#include "ui/research/board/views/rs_year_line_body.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace zelvora {

namespace {

constexpr int kPicturesKept = 3;
// What a frame spends on its own work, the pictures it makes included, before it leaves the rest
// of them to the next one. Frames follow one another while pictures are due: a smaller share
// makes more frames of a new scale but each ends sooner, and the line is sharp about as soon.
constexpr qint64 kMakeShareMs = 2;
qint64 makeShareMs = kMakeShareMs;

bool bodyPicturesOn = true;

bool isCard(const QWidget* w) {
    const QString& name = w->objectName();
    return name == QLatin1String("rsEventCard") || name == QLatin1String("rsStoryCard") ||
           name == QLatin1String("rsWritingCard");
}

QList<QWidget*> cardsOf(QWidget* column) {
    QList<QWidget*> out;
    for (QWidget* w : column->findChildren<QWidget*>())
        if (isCard(w)) out << w;
    return out;
}

// A card drawn from its column's picture, as accessibility sees it: its name, where it is drawn,
// and a press that clicks it.
class PaintedCardAccess : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    PaintedCardAccess(RsYearLineBody* body, QWidget* card) : _body(body), _card(card) {}
    bool isValid() const override { return _body && _card; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _body ? _body->window()->windowHandle() : nullptr; }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_body.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!_card) return {};
        if (t == QAccessible::Name) return _card->accessibleName();
        if (t == QAccessible::Description) return _card->accessibleDescription();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = _body->cardRect(_card);
        return QRect(_body->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!_body || !_body->isVisible()) st.invisible = true;
        return st;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid()) _body->pressCard(_card);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QPointer<RsYearLineBody> _body;
    QPointer<QWidget> _card;
};

class BodyAccess : public QAccessibleWidget {
  public:
    explicit BodyAccess(RsYearLineBody* body) : QAccessibleWidget(body, QAccessible::Grouping) {}
    ~BodyAccess() override {
        for (const QAccessible::Id id : std::as_const(_made)) QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return QAccessibleWidget::childCount() + int(body()->paintedCards().size()); }
    QAccessibleInterface* child(int index) const override {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets) return QAccessibleWidget::child(index);
        const QList<QWidget*> cards = body()->paintedCards();
        index -= widgets;
        return index >= 0 && index < cards.size() ? cached(cards[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int widgets = QAccessibleWidget::childCount();
        const QList<QWidget*> cards = body()->paintedCards();
        for (int i = 0; i < cards.size(); ++i)
            if (_made.contains(cards[i]) && QAccessible::accessibleInterface(_made.value(cards[i])) == child)
                return widgets + i;
        return QAccessibleWidget::indexOfChild(child);
    }

  private:
    RsYearLineBody* body() const { return static_cast<RsYearLineBody*>(widget()); }
    // One interface per card for as long as both live: accessibility compares them by pointer.
    QAccessibleInterface* cached(QWidget* card) const {
        if (const auto it = _made.constFind(card); it != _made.cend()) {
            if (QAccessibleInterface* made = QAccessible::accessibleInterface(*it); made && made->isValid()) return made;
            QAccessible::deleteAccessibleInterface(*it);
        }
        auto* made = new PaintedCardAccess(body(), card);
        _made.insert(card, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    mutable QHash<const QWidget*, QAccessible::Id> _made;
};

QAccessibleInterface* bodyAccessFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("zelvora::RsYearLineBody") && object && object->isWidgetType())
        return new BodyAccess(static_cast<RsYearLineBody*>(object));
    return nullptr;
}

// Whether two transforms lay a widget on the same grid of device pixels: a part drawn again is
// painted with its origin moved by whole pixels.
bool sameDevicePixels(const QTransform& a, const QTransform& b) {
    const auto whole = [](double d) { return std::abs(d - std::round(d)) < 1e-6; };
    return a.type() == b.type() && rsSameScale(a.m11(), b.m11()) && rsSameScale(a.m22(), b.m22()) &&
           whole(a.dx() - b.dx()) && whole(a.dy() - b.dy());
}

} // namespace

bool rsSameScale(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(a, b);
}

std::optional<double> rsPictureScale(const QTransform& t) {
    const double s = t.m11();
    if (t.type() > QTransform::TxScale || !(s > 0) || !rsSameScale(s, t.m22())) return std::nullopt;
    return s;
}

RsYearLineBody::RsYearLineBody(QWidget* parent) : QWidget(parent) {
    static const bool factory = [] {
        QAccessible::installFactory(bodyAccessFactory);
        return true;
    }();
    (void)factory;
    setObjectName(QStringLiteral("rsHlBody"));
    setMouseTracking(true);
}

RsYearLineBody::~RsYearLineBody() {
    clearColumns();
}

void RsYearLineBody::_setPictures(bool on) {
    bodyPicturesOn = on;
}

void RsYearLineBody::_setMakeShare(qint64 ms) {
    makeShareMs = ms < 0 ? kMakeShareMs : ms;
}

void RsYearLineBody::dropPictures() {
    for (Column& c : _cols) c.pictures.clear();
    if (_far) _redraw();
}

void RsYearLineBody::setFar(bool far) {
    far = far && bodyPicturesOn;
    if (far == _far) return;
    _painted.reset();
    _far = far;
    _hovered = nullptr;
    _waiting.clear();
    _drawnAt.reset();
    // Far out the body takes the focus for the cards of the columns it draws.
    setFocusPolicy(far ? Qt::TabFocus : Qt::NoFocus);
    for (Column& c : _cols) {
        c.pictures.clear();
        if (!far) _attach(c);
    }
    // Far out, every column but the one holding the focus goes.
    _retireUnused();
    _redraw();
}

void RsYearLineBody::putColumn(int k, QWidget* column, const QRect& geometry) {
    auto it = _cols.find(k);
    if (it != _cols.end() && it->widget != column) dropColumn(k);
    it = _cols.find(k);
    if (it == _cols.end()) {
        _painted.reset();
        it = _cols.insert(k, Column{column, geometry, {}});
        column->installEventFilter(this);
        if (_far) {
            column->hide();
            if (column->parentWidget()) column->setParent(nullptr);
        } else {
            _attach(*it);
        }
    } else if (it->geometry == geometry) {
        // A zoom step puts every column back where it stood: nothing of it to draw again.
        return;
    }
    if (it->geometry != geometry) it->pictures.clear();
    it->geometry = geometry;
    column->setGeometry(geometry);
    if (_far) _redraw();
}

void RsYearLineBody::dropColumn(int k) {
    const auto it = _cols.find(k);
    if (it == _cols.end()) return;
    QWidget* w = it->widget;
    _cols.erase(it);
    _waiting.erase(k);
    _painted.reset();
    delete w;
}

void RsYearLineBody::clearColumns() {
    const QMap<int, Column> cols = std::exchange(_cols, {});
    _waiting.clear();
    _painted.reset();
    for (const Column& c : cols) delete c.widget;
}

QWidget* RsYearLineBody::column(int k) const {
    const auto it = _cols.constFind(k);
    return it == _cols.cend() ? nullptr : it->widget;
}

QList<QWidget*> RsYearLineBody::liveColumns() const {
    QList<QWidget*> out;
    if (!_far) return out;
    for (const Column& c : _cols)
        if (_attached(c.widget)) out << c.widget;
    return out;
}

QList<QWidget*> RsYearLineBody::paintedCards() const {
    // Accessibility asks for every card by its index: the list is made once per change of columns.
    if (_painted) return *_painted;
    QList<QWidget*> out;
    if (_far)
        for (const Column& c : _cols)
            if (!_attached(c.widget)) out << cardsOf(c.widget);
    _painted = out;
    return out;
}

QRect RsYearLineBody::cardRect(const QWidget* card) const {
    for (const Column& c : _cols)
        if (c.widget->isAncestorOf(card))
            return QRect(c.geometry.topLeft() + card->mapTo(c.widget, QPoint(0, 0)), card->size());
    return {};
}

int RsYearLineBody::_columnAt(const QPoint& pos) const {
    for (auto it = _cols.cbegin(); it != _cols.cend(); ++it)
        if (it->geometry.contains(pos)) return it.key();
    return -1;
}

int RsYearLineBody::_indexOf(const QWidget* column) const {
    for (auto it = _cols.cbegin(); it != _cols.cend(); ++it)
        if (it->widget == column || it->widget->isAncestorOf(column)) return it.key();
    return -1;
}

void RsYearLineBody::_redraw() {
    // All of the zoom box's window: a part drawn again into a zoomed box's kept picture clears
    // whole pixels at its edges but draws again only what lies inside it, so a widget beside it
    // would lose its share of those pixels.
    if (QGraphicsProxyWidget* proxy = window()->graphicsProxyWidget()) proxy->update();
    else window()->update();
}

bool RsYearLineBody::_attached(const QWidget* column) const {
    return column->parentWidget() == this;
}

void RsYearLineBody::_attach(Column& c) {
    if (_attached(c.widget)) return;
    _painted.reset();
    c.widget->setParent(this);
    c.widget->setGeometry(c.geometry);
    c.widget->show();
    if (_far) _redraw();
}

void RsYearLineBody::_detach(Column& c) {
    if (!_attached(c.widget)) return;
    _painted.reset();
    // The pointer's widgets leave before their column goes: a hover tool does not stay up.
    for (QWidget* w : c.widget->findChildren<QWidget*>()) {
        if (!w->testAttribute(Qt::WA_UnderMouse)) continue;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
        w->setAttribute(Qt::WA_UnderMouse, false);
    }
    c.widget->hide();
    c.widget->setParent(nullptr);
    c.widget->setGeometry(c.geometry);
    // What was pressed or hovered in it shows no more.
    c.pictures.clear();
    _redraw();
}

void RsYearLineBody::_setHovered(int k) {
    QWidget* col = k >= 0 ? column(k) : nullptr;
    if (col == _hovered) return;
    _hovered = col;
    if (col) _attach(_cols[k]);
    _retireUnused();
}

QWidget* RsYearLineBody::_focusInside() const {
    // In a zoomed box the widgets' focus is their window's, not the application's.
    QWidget* focus = window()->focusWidget();
    return focus && isAncestorOf(focus) ? focus : nullptr;
}

void RsYearLineBody::_retireUnused() {
    if (!_far) return;
    QWidget* focus = _focusInside();
    for (Column& c : _cols) {
        // The focus stays where it is: its column stays a child.
        if (c.widget == _hovered || (focus && c.widget->isAncestorOf(focus))) continue;
        _detach(c);
    }
}

bool RsYearLineBody::event(QEvent* e) {
    // A press that left the line keeps its card until it ends.
    if (e->type() == QEvent::Leave && _far && QApplication::mouseButtons() == Qt::NoButton) _setHovered(-1);
    return QWidget::event(e);
}

bool RsYearLineBody::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::LayoutRequest && _far) {
        for (Column& c : _cols)
            if (c.widget == watched) {
                c.pictures.clear();
                _redraw();
            }
    }
    return QWidget::eventFilter(watched, e);
}

void RsYearLineBody::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        for (Column& c : _cols) c.pictures.clear();
    QWidget::changeEvent(e);
}

void RsYearLineBody::paintEvent(QPaintEvent* e) {
    if (!_far) return;
    QPainter p(this);
    const QTransform t = p.deviceTransform();
    const std::optional<double> scale = rsPictureScale(t);
    const QRect dirty = e->rect();
    if (!scale) {
        // Turned or sheared: no picture lines up with the device's pixels.
        for (const Column& c : _cols)
            if (!_attached(c.widget) && c.geometry.intersects(dirty))
                c.widget->render(&p, c.geometry.topLeft(), QRegion(), QWidget::DrawChildren);
        return;
    }
    const double s = *scale;
    const QPainter::RenderHints hints = p.renderHints();
    const int dpmX = int(std::lround(logicalDpiX() / 0.0254));
    const int dpmY = int(std::lround(logicalDpiY() / 0.0254));
    // A frame at a new scale makes what pictures it can in its share of time; the others show
    // their column's picture of another scale, stretched, or their cards' boxes, until a later
    // frame makes them.
    QElapsedTimer spent;
    spent.start();
    const qint64 share = makeShareMs * 1000000 - std::exchange(_spentElsewhere, 0);
    int made = 0;
    qint64 making = 0;
    // The columns left waiting by the frames before count while the device's pixels stay where
    // they were drawn: a frame after the first may draw only some of them again.
    if (!_drawnAt || !sameDevicePixels(*_drawnAt, t)) _waiting.clear();
    _drawnAt = t;
    // What is left to draw after the column at hand: its drawing, from older pictures or from
    // the new ones, comes out of the share too.
    qsizetype left = 0;
    for (const Column& c : std::as_const(_cols))
        if (!_attached(c.widget) && c.geometry.intersects(dirty)) ++left;
    // What of the body the line shows: a column is drawn whole when the part of it in sight is.
    const QRect seen = visibleRegion().boundingRect();
    // The device pixels wholly inside the part drawn: a column reaching past them is drawn only
    // in part, and a picture made for it would not show whole. Where the part reaches the edge
    // of what the line shows, it has no bound there.
    const QRectF dirtyPx = t.mapRect(QRectF(dirty));
    const double innerLeft = dirty.left() <= seen.left() ? -HUGE_VAL : std::ceil(dirtyPx.left() - 1e-6);
    const double innerRight = dirty.right() >= seen.right() ? HUGE_VAL : std::floor(dirtyPx.right() + 1e-6);
    bool stopped = false;
    qint64 standingIn = 0;
    int standIns = 0;
    // Pictures are drawn in device pixels, each at the whole pixel its column starts in.
    p.setWorldTransform(t.inverted() * p.worldTransform());
    for (auto cit = _cols.begin(); cit != _cols.end(); ++cit) {
        Column& c = *cit;
        if (_attached(c.widget)) {
            _waiting.erase(cit.key());
            continue;
        }
        if (!c.geometry.intersects(dirty)) continue;
        --left;
        const QPointF at = t.map(QPointF(c.geometry.topLeft()));
        const QPointF whole(std::floor(at.x()), std::floor(at.y()));
        const QPointF offset = at - whole;
        auto pic = std::find_if(c.pictures.begin(), c.pictures.end(), [&](const Picture& k) {
            return rsSameScale(k.scale, s) && std::abs(k.offset.x() - offset.x()) < 1e-6 &&
                   std::abs(k.offset.y() - offset.y()) < 1e-6;
        });
        // Across, by the whole pixels it covers; down, by the units of it in sight.
        const QRect inSight = c.geometry & seen;
        const QRectF px = t.mapRect(QRectF(inSight));
        const bool whollyDrawn = inSight.isEmpty() || dirty.contains(seen) ||
                                 (std::floor(px.left()) >= innerLeft && std::ceil(px.right()) <= innerRight &&
                                  dirty.top() <= inSight.top() && dirty.bottom() >= inSight.bottom());
        // Stops before a picture that would end past the share with the rest of the frame's
        // drawing, as long as the ones made did.
        if (pic == c.pictures.end() && made > 0 && !stopped) {
            const qint64 now = spent.nsecsElapsed();
            stopped = now + now / made + left * _standInNs > share;
        }
        if (pic == c.pictures.end() && (stopped || !whollyDrawn)) {
            const qint64 standStart = spent.nsecsElapsed();
            ++standIns;
            _waiting.insert(cit.key());
            const auto near = rsNearestScale(c.pictures.cbegin(), c.pictures.cend(), s);
            if (near == c.pictures.cend()) {
                // A column never drawn yet: its cards' boxes.
                p.save();
                p.setPen(QPen(palette().color(QPalette::Mid), 1));
                p.setBrush(palette().color(QPalette::Base));
                for (QWidget* card : cardsOf(c.widget)) {
                    const QRectF box(QPointF(c.geometry.topLeft() + card->mapTo(c.widget, QPoint(0, 0))), QSizeF(card->size()));
                    p.drawRoundedRect(t.mapRect(box), 9 * s, 9 * s);
                }
                p.restore();
                standingIn += spent.nsecsElapsed() - standStart;
                continue;
            }
            const double r = s / near->scale;
            p.drawImage(QRectF(at - near->offset * r, QSizeF(near->image.size()) * r), near->image);
            standingIn += spent.nsecsElapsed() - standStart;
            continue;
        }
        if (whollyDrawn) _waiting.erase(cit.key());
        if (pic == c.pictures.end()) {
            const qint64 makeStart = spent.nsecsElapsed();
            Picture fresh{s, offset, {}};
            fresh.image = QImage(int(std::ceil(offset.x() + c.geometry.width() * s)) + 1,
                                 int(std::ceil(offset.y() + c.geometry.height() * s)) + 1,
                                 QImage::Format_ARGB32_Premultiplied);
            fresh.image.fill(Qt::transparent);
            // Point sizes turn into pixels at the body's resolution, as on its frames.
            fresh.image.setDotsPerMeterX(dpmX);
            fresh.image.setDotsPerMeterY(dpmY);
            {
                QPainter ip(&fresh.image);
                ip.setRenderHints(hints);
                ip.setTransform(QTransform::fromScale(s, s) * QTransform::fromTranslate(offset.x(), offset.y()));
                c.widget->render(&ip, QPoint(), QRegion(), QWidget::DrawChildren);
            }
            if (c.pictures.size() >= kPicturesKept) c.pictures.removeFirst();
            c.pictures.append(std::move(fresh));
            pic = c.pictures.end() - 1;
            ++made;
            making += spent.nsecsElapsed() - makeStart;
        }
        p.drawImage(whole, pic->image);
    }
    if (made > 0) _pictureNs = making / made;
    // Timed over enough of them that one slow one does not stand for all.
    if (standIns >= 16) _standInNs = standingIn / standIns;
    _pending = !_waiting.empty();
    if (_pending && !_moreDue) {
        _moreDue = true;
        QPointer<RsYearLineBody> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            self->_moreDue = false;
            self->_redrawWaiting();
        });
    }
}

void RsYearLineBody::_redrawWaiting() {
    if (!_far || _waiting.empty()) return;
    QGraphicsProxyWidget* proxy = window()->graphicsProxyWidget();
    QGraphicsView* view = proxy && proxy->scene() && !proxy->scene()->views().isEmpty() ? proxy->scene()->views().first() : nullptr;
    const QRect shown = view ? view->viewport()->visibleRegion().boundingRect() : QRect();
    if (shown.isEmpty()) {
        _redraw();
        return;
    }
    // The zoom box's units to its viewport's pixels, which its kept picture shares.
    const QTransform toView = proxy->deviceTransform(view->viewportTransform());
    const QPoint at = mapTo(proxy->widget(), QPoint(0, 0));
    // As many columns in sight as the next frame's share would make, and a few more: it stops
    // at its share all the same.
    const qint64 share = makeShareMs * 1000000;
    const qint64 batch = _pictureNs > 0 ? share / _pictureNs * 5 / 4 + 1 : 1;
    double left = 0;
    double right = 0;
    qint64 taken = 0;
    bool unseen = false;
    for (auto it = _waiting.begin(); it != _waiting.end() && taken < batch;) {
        const auto c = _cols.constFind(*it);
        if (c == _cols.cend() || _attached(c->widget)) {
            it = _waiting.erase(it);
            continue;
        }
        ++it;
        const QRectF px = toView.mapRect(QRectF(c->geometry.translated(at)));
        // A column not wholly in sight is drawn with the whole box: a part of it drawn alone
        // would leave the rest of it as it was.
        if (px.left() < shown.left() || px.right() > shown.right() + 1) {
            unseen = true;
            continue;
        }
        left = taken ? std::min(left, px.left()) : px.left();
        right = taken ? std::max(right, px.right()) : px.right();
        ++taken;
    }
    // Columns out of sight are drawn when the whole box is, as every column was.
    if (!taken) {
        if (unseen) _redraw();
        return;
    }
    // The whole pixels the columns touch, across the box's whole height. A part drawn again into
    // the box's kept picture clears the pixels it touches and draws again what lies inside it:
    // bounded by whole pixels, every widget with a share of those pixels lies inside.
    const double margin = 1e-3;
    const QTransform back = toView.inverted();
    const double from = back.map(QPointF(std::floor(left) + margin, 0)).x();
    const double to = back.map(QPointF(std::ceil(right) - margin, 0)).x();
    proxy->update(QRectF(from, 0, to - from, proxy->size().height()));
}

void RsYearLineBody::mouseMoveEvent(QMouseEvent* e) {
    // The zoom box passes the pointer's hover before every press: a column is a child by the
    // time a press comes, and the press goes to its card.
    if (_far && e->buttons() == Qt::NoButton) _setHovered(_columnAt(e->position().toPoint()));
    QWidget::mouseMoveEvent(e);
}

void RsYearLineBody::pressCard(QWidget* card) {
    const int k = _indexOf(card);
    if (k < 0) return;
    _setHovered(k);
    QPointer<RsYearLineBody> self(this);
    QPointer<QWidget> target(card);
    const QPointF at(1, 1);
    QMouseEvent press(QEvent::MouseButtonPress, at, card->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card, &press);
    if (!target) return;
    QMouseEvent release(QEvent::MouseButtonRelease, at, card->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(card, &release);
}

// --- the focus -----------------------------------------------------------------------------------

QList<QWidget*> RsYearLineBody::_focusables(QWidget* column) {
    QList<QWidget*> out;
    for (QWidget* w = column->nextInFocusChain(); w && w != column && column->isAncestorOf(w); w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(column)) out << w;
    return out;
}

void RsYearLineBody::_focusColumn(int k, bool first) {
    Column& c = _cols[k];
    _attach(c);
    const QList<QWidget*> list = _focusables(c.widget);
    if (!list.isEmpty()) (first ? list.first() : list.last())->setFocus(first ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    _retireUnused();
}

bool RsYearLineBody::_tabFrom(QWidget* from, bool next) {
    const int k = _indexOf(from);
    if (k < 0) return false;
    const QList<QWidget*> own = _focusables(_cols[k].widget);
    const qsizetype i = own.indexOf(from);
    if (i >= 0 && (next ? i + 1 < own.size() : i > 0)) {
        own[next ? i + 1 : i - 1]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // On to the nearest column that has something to take the focus.
    auto it = _cols.find(k);
    while (true) {
        if (next) {
            if (++it == _cols.end()) return false;
        } else {
            if (it == _cols.begin()) return false;
            --it;
        }
        if (!_focusables(it->widget).isEmpty()) {
            _focusColumn(it.key(), next);
            return true;
        }
    }
}

void RsYearLineBody::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    if (!_far) return;
    const bool back = e->reason() == Qt::BacktabFocusReason;
    const QList<int> keys = _cols.keys();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const int k = keys[back ? keys.size() - 1 - i : i];
        if (_focusables(_cols[k].widget).isEmpty()) continue;
        _focusColumn(k, !back);
        return;
    }
}

bool RsYearLineBody::focusNextPrevChild(bool next) {
    QWidget* focus = _focusInside();
    if (_far && focus && _tabFrom(focus, next)) return true;
    return QWidget::focusNextPrevChild(next);
}

} // namespace zelvora

/*
 * Runs compose windows that float inside the content area of a main window as plain child widgets.
 * MailComposeWindows::open() puts a ComposeFrame into the one ComposeWindowLayer of the surface
 * and waits until the compose delivers a result or the frame is closed. ComposeFrameState holds
 * the geometry in coordinates of the layer; after a change to it relayout() sets the widget
 * geometry, the handles and the layer's mask. The layer watches the surface for resizes and the
 * application for presses, to keep frames in reach and bring the pressed one forward. The list
 * behind _open() runs from back to front.
 */
#include "ui/mail/compose/mail_compose_window.h"

#include "services/settings/l10n_service.h"
#include "ui/common/feedback/awaited_result.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/icons/icon_painter.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

constexpr int kMcwEdge = 6;
// Side and bottom handles start 8 pixels from the ends, while the corner squares take 16. Where
// they overlap the corners win, as they are raised later.
constexpr int kMcwEdgeInset = 8;
constexpr int kMcwCorner = 16;

// Unlike std::clamp this is defined when lo is above hi, and lo wins: mcwLimit(5, 10, 3) gives 10.
// Very small areas rely on it.
double mcwLimit(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// The one layer of a window's content area that holds its floating composes. It covers the
// area but takes presses only where a frame is (its mask), so the screens below stay usable.
class ComposeWindowLayer : public QWidget {
  public:
    // Gives the surface's existing layer or makes one that the surface owns. The class has no
    // Q_OBJECT, so dynamic_cast is needed to recognise it.
    static ComposeWindowLayer* on(QWidget* surface) {
        for (QObject* o : surface->children())
            if (auto* layer = dynamic_cast<ComposeWindowLayer*>(o)) return layer;
        return new ComposeWindowLayer(surface);
    }
    void updateMask() {
        QRegion region;
        // isHidden() is asked rather than isVisible(): while the layer itself is hidden no child
        // is visible, and the layer could never come back.
        for (ComposeFrame* f : findChildren<ComposeFrame*>(Qt::FindDirectChildrenOnly))
            if (!f->isHidden()) region += f->geometry();
        if (region.isEmpty()) {
            hide();
            return;
        }
        setMask(region);
        show();
        // Keeps the layer above widgets that were added to the surface after it.
        raise();
    }

  protected:
    // Only observes: the base filter returns false, so each event still reaches its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            // Comes before the frames are reclamped, because they take the layer's size as their
            // screen.
            setGeometry(parentWidget()->rect());
            // A smaller main window must not leave a title bar out of reach.
            for (ComposeFrame* f : findChildren<ComposeFrame*>(Qt::FindDirectChildrenOnly)) f->reclamp();
            updateMask();
        } else if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
            // Climbs from the pressed widget to the nearest frame. Each layer filters the whole
            // application, so a frame that belongs to another layer is left to that one.
            for (QWidget* w = static_cast<QWidget*>(watched); w; w = w->parentWidget()) {
                if (auto* frame = qobject_cast<ComposeFrame*>(w)) {
                    if (frame->parentWidget() == this) frame->pressedInside();
                    break;
                }
                if (w == this) break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

  private:
    explicit ComposeWindowLayer(QWidget* surface) : QWidget(surface) {
        setObjectName(QStringLiteral("mcw-layer"));
        setGeometry(surface->rect());
        // The surface's resize is noticed through this filter, since the layer is not part of a Qt
        // layout.
        surface->installEventFilter(this);
        // A press anywhere inside a frame brings it to the front, whichever child takes it.
        qApp->installEventFilter(this);
        hide();
    }
};

// The title text of the bar, bold on one line and cut with an ellipsis; the move handle of
// the window, a double tap toggling its maximised state.
class ComposeFrameTitleLabel : public QLabel {
  public:
    ComposeFrameTitleLabel(const QString& text, bool minimized, QWidget* parent) : QLabel(parent), _full(text) {
        setObjectName(QStringLiteral("mcw-title"));
        QFont f = font();
        f.setBold(true);
        setFont(f);
        setMinimumWidth(40);
        // The width hint is ignored, so a long title cannot force the frame wider; the text is cut
        // in resizeEvent() instead.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setCursor(minimized ? Qt::PointingHandCursor : Qt::SizeAllCursor);
        setToolTip(text);
    }
    std::function<void(QPointF)> onDrag;
    std::function<void()> onTap;
    std::function<void()> onDoubleTap;

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // Always cut from the full text; cutting what is shown would never bring the title back
        // when the bar grows.
        setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return QLabel::mousePressEvent(e);
        _last = e->globalPosition();
        _moved = false;
        _down = true;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_down) return;
        // Global positions are used because the label moves along with the frame it drags; local
        // ones would shift under the pointer.
        const QPointF delta = e->globalPosition() - _last;
        _last = e->globalPosition();
        if (delta.isNull()) return;
        // From here on the release counts as the end of a drag and not as a tap.
        _moved = true;
        if (onDrag) onDrag(delta);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && _down && !_moved && onTap) onTap();
        _down = false;
    }
    // Qt sends the second press of a double click here and not to mousePressEvent(), so _down
    // stays false and the second release is no further tap.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onDoubleTap) onDoubleTap();
    }

  private:
    QString _full;
    QPointF _last;
    bool _moved = false;
    bool _down = false;
};

enum class McwButton { minimize, maximize, restore, close };

QIcon mcwButtonIcon(McwButton kind, const QColor& ink) {
    if (kind == McwButton::close) return IconPainter::icon(IconFamily::line, QStringLiteral("close"), ink, 18);
    // 36 device pixels at a ratio of 2 give a drawing area of 18 by 18, the unit of the
    // coordinates below.
    QPixmap pm(36, 36);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case McwButton::minimize: p.drawLine(QPointF(4.5, 13), QPointF(13.5, 13)); break;
    case McwButton::maximize: p.drawRect(QRectF(4.5, 4.5, 9, 9)); break;
    case McwButton::restore:
        // The front window is a full rectangle; the polyline draws only the part of the one behind
        // it that shows.
        p.drawRect(QRectF(4, 6.5, 7.5, 7.5));
        p.drawPolyline(QList<QPointF>{{6.5, 6.5}, {6.5, 4}, {14, 4}, {14, 11.5}, {11.5, 11.5}});
        break;
    case McwButton::close: break;
    }
    return QIcon(pm);
}

} // namespace

// ---------------------------------------------------------------- geometry

QRectF ComposeFrameState::_initial(QSizeF screen, int index) {
    const double W = screen.width(), H = screen.height();
    // For W = 1000 the wish is 740 and the ceiling 976, so it stays 740 where kMinWidth and
    // kMaxInitialWidth allow. The margin of 24 wins over the minimum.
    const double width = std::min({std::max(0.74 * W, kMinWidth), W - 24, kMaxInitialWidth});
    const double height = std::min(std::max(0.86 * H, kMinHeight), H - 24);
    // Each further index shifts the window by kCascade from the centre; the limit stops the shift
    // at the far edge of the area.
    const double left = mcwLimit((W - width) / 2 + kCascade * index, 0, std::max(W - width, 0.0));
    const double top = mcwLimit((H - height) / 2 + kCascade * index, 0, std::max(H - height, 0.0));
    return {left, top, width, height};
}

// Fits a rectangle to the area. The size goes first, because the limits for left depend on the
// final width.
QRectF ComposeFrameState::_clamp(QRectF rect, QSizeF screen) {
    const double W = screen.width(), H = screen.height();
    const double width = mcwLimit(rect.width(), kMinWidth, std::max(W, kMinWidth));
    const double height = mcwLimit(rect.height(), kMinHeight, std::max(H, kMinHeight));
    // At least 120 pixels stay in view on either side: with W = 1000 and a width of 600, left runs
    // from -480 to 880.
    const double left = mcwLimit(rect.left(), 120 - width, W - 120);
    // Never above the area, and at the bottom the full title bar stays visible, so the window can
    // be dragged back.
    const double top = mcwLimit(rect.top(), 0, std::max(H - kTitleHeight, 0.0));
    return {left, top, width, height};
}

// Moves the left, right and bottom edges by the given amounts; the top has no handle. It needs a
// rectangle that shown() or moveBy() has set. The area is not checked here, as shown() clamps the
// result.
void ComposeFrameState::_resize(double dl, double dr, double db) {
    if (!_rect) return;
    double left = _rect->left() + dl, top = _rect->top(), right = _rect->right() + dr, bottom = _rect->bottom() + db;
    // At the minimum width the dragged edge stops and the opposite one stays where it is;
    // otherwise the window would be pushed along.
    if (right - left < kMinWidth) {
        if (dl != 0) left = right - kMinWidth;
        else right = left + kMinWidth;
    }
    if (bottom - top < kMinHeight) bottom = top + kMinHeight;
    top = std::max(top, 0.0);
    _rect = QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Stacks minimised windows up from the bottom right corner. Index 0 sits 16 pixels from both
// edges, index 1 sits 28 from the right and 64 from the bottom.
QRectF ComposeFrameState::_pill(QSizeF screen, int index) {
    const double right = screen.width() - (16 + 12 * index);
    const double bottom = screen.height() - (16 + 48 * index);
    return {right - kPillWidth, bottom - kTitleHeight, kPillWidth, kTitleHeight};
}

void ComposeFrameState::moveBy(QPointF delta, QSizeF screen) {
    if (!_rect) _rect = _initial(screen, _index);
    _rect = _clamp(_rect->translated(delta), screen);
}

void ComposeFrameState::reclamp(QSizeF screen) {
    if (_rect) _rect = _clamp(*_rect, screen);
}

// Minimised goes before maximised, and neither touches _rect. A window minimised while maximised
// therefore returns maximised, and later to its old place. In an area of 1000 by 800 a maximised
// window is 984 by 784 at (8, 8).
QRectF ComposeFrameState::shown(QSizeF screen) {
    if (!_rect) _rect = _initial(screen, _index);
    if (_minimized) return _pill(screen, _index);
    if (_maximized) return QRectF(8, 8, std::max(0.0, screen.width() - 16), std::max(0.0, screen.height() - 16));
    return _clamp(*_rect, screen);
}

// ---------------------------------------------------------------- the frame

// A resize handle along an edge or at a bottom corner; a drag moves those edges.
class ComposeFrameHandle : public QWidget {
  public:
    enum class Edge { left, right, bottom, bottomLeft, bottomRight };
    ComposeFrameHandle(Edge edge, ComposeFrame* frame) : QWidget(frame), _edge(edge), _frame(frame) {
        // Indexed by the enum value, so the names must keep the order of Edge.
        static const char* names[] = {"mcw-edge-left", "mcw-edge-right", "mcw-edge-bottom", "mcw-corner-bl", "mcw-corner-br"};
        setObjectName(QString::fromLatin1(names[int(edge)]));
        switch (edge) {
        case Edge::left:
        case Edge::right: setCursor(Qt::SizeHorCursor); break;
        case Edge::bottom: setCursor(Qt::SizeVerCursor); break;
        case Edge::bottomLeft: setCursor(Qt::SizeBDiagCursor); break;
        case Edge::bottomRight: setCursor(Qt::SizeFDiagCursor); break;
        }
    }
    Edge edge() const { return _edge; }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        _last = e->globalPosition();
        // A press of another button ends the drag state, so moves do nothing until the left button
        // goes down again.
        _down = e->button() == Qt::LeftButton;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_down) return;
        const QPointF d = e->globalPosition() - _last;
        _last = e->globalPosition();
        // Each edge passes on only the direction it can move: the side handles ignore vertical
        // movement, and the corners combine two edges.
        switch (_edge) {
        case Edge::left: _frame->resizeBy(d.x(), 0, 0); break;
        case Edge::right: _frame->resizeBy(0, d.x(), 0); break;
        case Edge::bottom: _frame->resizeBy(0, 0, d.y()); break;
        case Edge::bottomLeft: _frame->resizeBy(d.x(), 0, d.y()); break;
        case Edge::bottomRight: _frame->resizeBy(0, d.x(), d.y()); break;
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override { _down = false; }

  private:
    Edge _edge;
    ComposeFrame* _frame;
    QPointF _last;
    bool _down = false;
};

ComposeFrame::ComposeFrame(int index, const QString& title, std::function<void()> onClose, std::function<void()> onFocus,
                           QWidget* layer)
    : QWidget(layer), _index(index), _title(title), _onClose(std::move(onClose)), _onFocus(std::move(onFocus)), _state(index) {
    setObjectName(QStringLiteral("mcw-frame"));
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(true);
    _column = new QVBoxLayout(this);
    // One pixel stays free around the content for the rim that paintEvent() draws.
    _column->setContentsMargins(1, 1, 1, 1);
    _column->setSpacing(0);
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("mcw-body"));
    auto* bodyLayout = new QVBoxLayout(_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // Sheets, overlays and messages the compose opens show inside its window.
    SnackBarHost::install(_body);
    _column->addWidget(_body, 1);
    using E = ComposeFrameHandle::Edge;
    // The handles are children outside the layout; _placeHandles() positions them over the
    // content.
    for (E e : {E::left, E::right, E::bottom, E::bottomLeft, E::bottomRight}) _handles << new ComposeFrameHandle(e, this);
    // Comes last, because it uses both _column and _body.
    _rebuildHeader();
}

ComposeFrame::~ComposeFrame() {
    // A window that goes with the program still ends its wait.
    if (result) result->complete();
}

void ComposeFrame::setChild(QWidget* child) {
    // The previous child is deleted at once, not later, so it must not be on the call stack here.
    if (_child) delete _child.data();
    _child = child;
    if (child) _body->layout()->addWidget(child);
}

// The screen is the layer the frame lies in, not the monitor.
QSizeF ComposeFrame::_screen() const { return parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF(size()); }

// Builds a new title bar for the given state. Minimised, a tap on the title restores the window;
// otherwise the title drags it and a double click toggles maximising.
QWidget* ComposeFrame::_header(QSizeF screen, bool minimized) {
    Q_UNUSED(screen);
    auto* bar = new QWidget(this);
    bar->setObjectName(minimized ? QStringLiteral("mcw-header-min") : QStringLiteral("mcw-header"));
    bar->setFixedHeight(int(ComposeFrameState::kTitleHeight));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(2);
    const QColor ink = palette().color(QPalette::WindowText);
    auto* icon = new QLabel(bar);
    icon->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("edit"), ink, 18));
    row->addWidget(icon);
    row->addSpacing(6);
    const QString text = minimized ? l10n().tr(QStringLiteral("mfwMinimized"))
                                   : l10n().tr(QStringLiteral("mfwTitle")) + QStringLiteral("  ·  ") + _title;
    auto* label = new ComposeFrameTitleLabel(text, minimized, bar);
    if (minimized) {
        label->onTap = [this] { restore(); };
    } else {
        label->onDrag = [this](QPointF delta) {
            // A maximised window has a fixed place; moving it would only shift the rectangle kept
            // for its return.
            if (_state.maximized()) return;
            _state.moveBy(delta, _screen());
            relayout();
        };
        label->onDoubleTap = [this] { toggleMaximized(); };
    }
    row->addWidget(label, 1);
    // The helper is used only during this call, so capturing locals by reference is fine; the
    // action is moved into the connection, which outlives it.
    auto button = [&](McwButton kind, const QString& key, const QString& name, std::function<void()> action) {
        auto* b = new QToolButton(bar);
        b->setObjectName(name);
        b->setFixedSize(34, 32);
        b->setAutoRaise(true);
        b->setIcon(mcwButtonIcon(kind, ink));
        b->setToolTip(l10n().tr(key));
        connect(b, &QToolButton::clicked, this, std::move(action));
        row->addWidget(b);
    };
    if (minimized) {
        button(McwButton::restore, QStringLiteral("mfwRestore"), QStringLiteral("mcw-restore"), [this] { restore(); });
    } else {
        button(McwButton::minimize, QStringLiteral("mfwMinimize"), QStringLiteral("mcw-minimize"), [this] { minimize(); });
        const bool max = _state.maximized();
        button(max ? McwButton::restore : McwButton::maximize, max ? QStringLiteral("mfwRestore") : QStringLiteral("mfwMaximize"),
               QStringLiteral("mcw-maximize"), [this] { toggleMaximized(); });
    }
    button(McwButton::close, QStringLiteral("commonClose"), QStringLiteral("mcw-close"), [this] { close(); });
    return bar;
}

// Must run after the state has changed, as it picks the bar and its buttons from that state.
void ComposeFrame::_rebuildHeader() {
    if (_headerWidget) {
        // A hidden widget takes no room in the layout, so the old bar does not stand beside the
        // new one until it is deleted.
        _headerWidget->hide();
        _headerWidget->deleteLater(); // its button may be the sender of the click that got here
    }
    _headerWidget = _header(_screen(), _state.minimized());
    _column->insertWidget(0, _headerWidget);
    _headerWidget->show(); // at once, not on the layout's later turn
    // Hiding the body leaves just the title bar when minimised; the child keeps its contents.
    _body->setVisible(!_state.minimized());
}

void ComposeFrame::minimize() {
    if (_state.minimized()) return;
    _state.setMinimized(true);
    _rebuildHeader();
    relayout();
}

void ComposeFrame::restore() {
    if (!_state.minimized()) return;
    _state.setMinimized(false);
    _rebuildHeader();
    relayout();
}

// Only the flag flips; the free rectangle stays in the state and is used again on the way back.
void ComposeFrame::toggleMaximized() {
    _state.setMaximized(!_state.maximized());
    _rebuildHeader();
    relayout();
}

void ComposeFrame::resizeBy(double dl, double dr, double db) {
    _state._resize(dl, dr, db);
    relayout();
}

// Called by the layer when the area changes. relayout() is needed as well, since maximised and
// minimised places also depend on the size of the area.
void ComposeFrame::reclamp() {
    _state.reclamp(_screen());
    relayout();
}

void ComposeFrame::relayout() {
    const QRectF r = _state.shown(_screen());
    setGeometry(QRect(qRound(r.left()), qRound(r.top()), qRound(r.width()), qRound(r.height())));
    // Done here besides resizeEvent(), because a change of state may leave the size as it was and
    // still has to show or hide the handles.
    _placeHandles();
    // The mask is made from the frames' geometry, so it follows setGeometry(). The signal comes
    // last, when all is in place.
    if (auto* layer = dynamic_cast<ComposeWindowLayer*>(parentWidget())) layer->updateMask();
    Q_EMIT placed();
}

void ComposeFrame::_placeHandles() {
    // Only a free window can be resized by its edges.
    const bool on = !_state.maximized() && !_state.minimized();
    const int w = width(), h = height();
    for (ComposeFrameHandle* handle : _handles) {
        handle->setVisible(on);
        if (!on) continue;
        using E = ComposeFrameHandle::Edge;
        switch (handle->edge()) {
        // In a frame of 600 by 400 the left handle is 6 wide and 384 high at (0, 8), and the
        // bottom right corner starts at (584, 384).
        case E::left: handle->setGeometry(0, kMcwEdgeInset, kMcwEdge, h - 2 * kMcwEdgeInset); break;
        case E::right: handle->setGeometry(w - kMcwEdge, kMcwEdgeInset, kMcwEdge, h - 2 * kMcwEdgeInset); break;
        case E::bottom: handle->setGeometry(kMcwEdgeInset, h - kMcwEdge, w - 2 * kMcwEdgeInset, kMcwEdge); break;
        case E::bottomLeft: handle->setGeometry(0, h - kMcwCorner, kMcwCorner, kMcwCorner); break;
        case E::bottomRight: handle->setGeometry(w - kMcwCorner, h - kMcwCorner, kMcwCorner, kMcwCorner); break;
        }
        // Raised above the header and body, which would otherwise take the presses. The corners
        // come last in the list and so end up on top.
        handle->raise();
    }
}

void ComposeFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeHandles();
}

void ComposeFrame::pressedInside() {
    if (_onFocus) _onFocus();
}

void ComposeFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette pal = palette();
    // The window stands out from the page below it: a light body, a shaded title bar, a dark rim.
    p.fillRect(rect(), pal.color(QPalette::Base));
    // Starts inside the one-pixel rim and lies behind the header widget.
    p.fillRect(QRect(1, 1, width() - 2, int(ComposeFrameState::kTitleHeight)), pal.color(QPalette::Window).darker(106));
    p.setPen(pal.color(QPalette::Dark));
    // drawRect() with a thin pen reaches one pixel past the given size, so the right and bottom
    // lines would fall outside without the adjustment.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------- the windows

QList<QPointer<ComposeFrame>>& MailComposeWindows::_open() {
    // Entries are QPointers, so a frame deleted together with its surface turns null here instead
    // of dangling; users of the list skip or drop such entries.
    static QList<QPointer<ComposeFrame>> open;
    return open;
}

QList<ComposeFrame*> MailComposeWindows::frames() {
    QList<ComposeFrame*> out;
    for (const QPointer<ComposeFrame>& f : _open())
        if (f) out << f.data();
    return out;
}

void MailComposeWindows::bringToFront(ComposeFrame* frame) {
    auto& open = _open();
    // Dead entries go first, or a null at the end would hide that the frame is already the last
    // one.
    open.removeIf([](const QPointer<ComposeFrame>& f) { return f.isNull(); });
    if (open.isEmpty() || open.last() == frame) return;
    const qsizetype at = open.indexOf(frame);
    // A frame that is not in the list, such as one still being built, is left alone.
    if (at < 0) return;
    // From A, B, C a press in A makes B, C, A.
    open.move(at, open.size() - 1);
    frame->raise();
}

void MailComposeWindows::_remove(ComposeFrame* frame) {
    if (!frame) return;
    _open().removeAll(QPointer<ComposeFrame>(frame));
    // The frame lives on until deleteLater() takes effect, so it must be hidden before the mask is
    // updated, or its area would keep taking presses.
    frame->hide();
    if (auto* layer = dynamic_cast<ComposeWindowLayer*>(frame->parentWidget())) layer->updateMask();
    frame->deleteLater();
}

// Opens a window and completes with the value the compose gave, with false when the frame was
// closed, or with nothing when there was no context or no value.
QCoro::Task<std::optional<bool>> MailComposeWindows::open(QWidget* context, Builder builder, QString title) {
    if (!context) co_return std::nullopt;
    QWidget* surface = SnackBarHost::surfaceFor(context);
    if (!surface) surface = context->window();
    ComposeWindowLayer* layer = ComposeWindowLayer::on(surface);
    auto result = AwaitedResult::create();
    _open().removeIf([](const QPointer<ComposeFrame>& f) { return f.isNull(); });
    // The number of windows already open sets the cascade and the place of the minimised bar: with
    // two open, the new one gets index 2.
    const int index = int(_open().size());

    // The callbacks are needed to construct the frame, so they share a pointer that is filled in
    // afterwards. It turns null if the frame dies first, and _remove() then does nothing.
    auto frameRef = std::make_shared<QPointer<ComposeFrame>>();
    // Removal waits for the end of the current turn, so the compose finishes what it was doing.
    auto removeLater = [frameRef] {
        QTimer::singleShot(0, qApp, [frameRef] { _remove(frameRef->data()); });
    };
    auto onClose = [result, removeLater] {
        // Removal is scheduled only by the call that settles the result, so closing a window that
        // has already completed does not remove it twice.
        if (result->complete(false)) removeLater();
    };
    auto onFocus = [frameRef] {
        if (*frameRef) bringToFront(frameRef->data());
    };
    auto* frame = new ComposeFrame(index, title, onClose, onFocus, layer);
    *frameRef = frame;
    frame->result = result;
    const Complete complete = [result, removeLater](std::optional<bool> value) {
        // No value is sent as an invalid QVariant, which the end of this coroutine turns back into
        // an empty optional.
        if (result->complete(value ? QVariant(*value) : QVariant())) removeLater();
    };
    try {
        frame->setChild(builder ? builder(complete) : nullptr);
    } catch (...) {
        // A compose that could not be made leaves no empty window behind.
        frame->result.reset();
        // The result was taken away first, so the destructor completes nothing. The frame is not
        // in the list yet, so it needs no removal from there.
        delete frame;
        throw;
    }
    _open().append(frame);
    // Sets the geometry before the first show, so the window does not appear in a wrong place.
    frame->relayout();
    frame->show();
    frame->raise();
    // The update inside relayout() came while the frame was still hidden and left it out, so the
    // mask is made again now that it is shown.
    layer->updateMask();

    auto waiting = AwaitedResult::wait(result);
    const QVariant value = co_await std::move(waiting);
    if (!value.isValid()) co_return std::nullopt;
    co_return value.toBool();
}

} // namespace zelvora

/*
 * Shows a PDF in a small window that floats inside the caller's top-level widget and can be
 * dragged, resized, maximised and paged through. showFloatingPdfViewer() has the file checked
 * first, then either passes it to the system's program or replaces the current floating window
 * with a new one. The window and its layer are siblings: the layer covers the top-level widget,
 * draws the shadow and passes size changes on. The title bar and the handles only report pointer
 * travel; the viewer turns it into _position and _size, and relayout() derives the real geometry,
 * mask and handle places from these.
 */
#include "ui/pdf/pdf_floating_viewer.h"

#include "services/pdf/pdf_safety_service.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/icons/icon_painter.h"
#include "ui/pdf/pdf_page_view.h"
#include "ui/theme/app_theme.h"

#include <QCoro/QCoroFuture>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace zelvora {

namespace {

constexpr int kFloatTitleHeight = 36;
constexpr int kFloatNavHeight = 32;
// The side handles are strips this thick along the inner edge. They stop where the corner square
// of kFloatCorner begins, so a press there resizes both ways.
constexpr int kFloatEdge = 6;
constexpr int kFloatCorner = 18;
constexpr double kFloatRadius = 8;
// These limits apply to resizing and maximising; relayout() does not enforce them.
constexpr double kFloatMinWidth = 400;
constexpr double kFloatMinHeight = 300;
// The room the layer leaves around a resized window, and around a maximised one.
constexpr double kFloatResizeInset = 20;
// Taken off on both sides, unlike kFloatResizeInset, which is taken off once: in an area 1000
// wide, maximising gives 960 and resizing stops at 980.
constexpr double kFloatMaxInset = 20;

// A QPointer, because the window can also be deleted along with its top-level widget; the entry
// then reads as null.
QPointer<PdfFloatingViewer> pdfFloatingEntry;
// While this is empty, QDesktopServices opens the files.
PdfSystemOpener pdfSystemOpener;

// Reports the pointer's travel between the updates of a left-button drag.
class PdfFloatDragArea : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    // Called only between a left press and the next release, with the travel since the previous
    // call and not since the press.
    virtual void dragged(QPointF delta) = 0;
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        _dragging = true;
        // Global coordinates are needed because the widget moves along with the window it drags;
        // local ones would shift under the pointer and spoil the travel.
        _last = event->globalPosition();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!_dragging) return;
        const QPointF now = event->globalPosition();
        const QPointF delta = now - _last;
        _last = now;
        dragged(delta);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        _dragging = false;
        event->accept();
    }
    // Open to subclasses so that the title bar can end a drag on a double press.
    bool _dragging = false;

  private:
    QPointF _last;
};

// The title bar moves the window by the pointer's travel and toggles maximise on a double press.
class PdfFloatTitleBar : public PdfFloatDragArea {
  public:
    PdfFloatTitleBar(PdfFloatingViewer* viewer, QWidget* parent) : PdfFloatDragArea(parent), _viewer(viewer) {
        setObjectName(QStringLiteral("pdfFloatingTitleBar"));
        const MaterialScheme& scheme = mobileTheme().scheme;
        // A container colour of 0 counts as not set and gives way to the primary colour.
        _fill = QColor::fromRgba(scheme.primaryContainer ? scheme.primaryContainer : scheme.primary);
        setFixedHeight(kFloatTitleHeight);
        setCursor(Qt::SizeAllCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), _fill);
        p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(0xFFE0E0E0));
    }
    void dragged(QPointF delta) override { _viewer->_moveBy(delta); }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        // The second press must not leave a drag running, or the next pointer movement would shift
        // the window just restored. QWidget's own handler would treat it as an ordinary press.
        _dragging = false;
        _viewer->_toggleMaximize();
        event->accept();
    }

  private:
    PdfFloatingViewer* _viewer;
    QColor _fill;
};

// One line of text cut with an ellipsis to the width it is given.
class PdfFloatTitle : public QWidget {
  public:
    PdfFloatTitle(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
        setObjectName(QStringLiteral("pdfFloatingTitle"));
        QFont f = font();
        f.setPixelSize(13);
        f.setWeight(QFont::Bold);
        setFont(f);
        setToolTip(_text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Lets the row squeeze the title far below its full text width, which sizeHint() still
        // asks for, so the buttons keep their room in a narrow window.
        setMinimumWidth(20);
        // Presses go through to the title bar, so the window can be dragged by its title as well.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Worked out from the current width at each call, so it matches what paintEvent() draws.
    QString shownText() const { return fontMetrics().elidedText(_text, Qt::ElideRight, width()); }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(_text), fontMetrics().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
    }

  private:
    QString _text;
};

// The red document mark beside the title.
class PdfFloatIcon : public QWidget {
  public:
    explicit PdfFloatIcon(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        IconPainter::paint(p, IconFamily::glyph, QStringLiteral("picture_as_pdf"), QColor::fromRgba(0xFFD32F2F), QRectF(rect()));
    }
};

// A strip or corner that resizes the window when dragged. It is a direct child of the viewer
// outside its column layout, so placeHandles() has to position it.
class PdfFloatResizeHandle : public PdfFloatDragArea {
  public:
    PdfFloatResizeHandle(PdfFloatingViewer* viewer, PdfFloatingViewer::Handle which)
        : PdfFloatDragArea(viewer), _viewer(viewer), _which(which) {
        using H = PdfFloatingViewer::Handle;
        setObjectName(which == H::right    ? QStringLiteral("pdfFloatingResizeRight")
                      : which == H::bottom ? QStringLiteral("pdfFloatingResizeBottom")
                                           : QStringLiteral("pdfFloatingResizeCorner"));
        setCursor(which == H::right ? Qt::SizeHorCursor : which == H::bottom ? Qt::SizeVerCursor : Qt::SizeFDiagCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // The side strips stay invisible and show themselves only by their cursor.
        if (_which != PdfFloatingViewer::Handle::corner) return;
        QPainter p(this);
        _ResizeHandlePainter::paint(p, QSizeF(size()));
    }
    // The travel on both axes is passed on; _resizeBy() ignores the one this handle does not
    // control.
    void dragged(QPointF delta) override { _viewer->_resizeBy(_which, delta); }

  private:
    PdfFloatingViewer* _viewer;
    PdfFloatingViewer::Handle _which;
};

QToolButton* pdfFloatButton(QWidget* parent, const QString& name, const QIcon& icon, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setIconSize(QSize(18, 18));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    // Without a cursor of its own, a button in the title bar would inherit the bar's move cursor.
    b->setCursor(Qt::ArrowCursor);
    return b;
}

QIcon pdfFloatIcon(const QString& name) {
    return IconPainter::icon(IconFamily::line, name, QColor::fromRgba(0xFF424242), 18);
}

// Four corner marks pointing out (to full screen) or in (back from it).
QIcon pdfFloatScreenIcon(bool exit) {
    QIcon icon;
    // One pixmap for plain and one for double density, so the icon stays sharp on both. With the
    // ratio set before painting, the coordinates below run from 0 to 18 in each.
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap pm(QSize(18, 18) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor::fromRgba(0xFF424242), 1.8);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const qreal a = 3.5, b = 14.5, arm = 4;
        for (int corner = 0; corner < 4; ++corner) {
            // The low bit of the index picks left or right, the high bit top or bottom; sx and sy
            // point from that corner towards the middle.
            const qreal x = corner % 2 ? b : a, y = corner / 2 ? b : a;
            const qreal sx = corner % 2 ? -1 : 1, sy = corner / 2 ? -1 : 1;
            // Out: the mark's bend sits at the corner; in: it sits one arm inside.
            const QPointF bend = exit ? QPointF(x + sx * arm, y + sy * arm) : QPointF(x, y);
            // For the top left mark, pointing out bends at (3.5, 3.5) with arms to (7.5, 3.5) and
            // (3.5, 7.5). Pointing in bends at (7.5, 7.5) with arms to (3.5, 7.5) and (7.5, 3.5),
            // so both forms fill the same square.
            const qreal dx = exit ? -sx : sx, dy = exit ? -sy : sy;
            p.drawPolyline(QPolygonF{bend + QPointF(dx * arm, 0), bend, bend + QPointF(0, dy * arm)});
        }
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QWidget* pdfFloatSeparator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedSize(1, 18);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFFBDBDBD));
    line->setPalette(pal);
    return line;
}

// Relative paths are resolved by the workspace service. The check in showFloatingPdfViewer() and
// the viewer's constructor both go through here, so they follow the same rule.
QString pdfFloatResolved(const QString& path) {
    return QFileInfo(path).isAbsolute() ? path : DatabaseWorkspaceService::instance().resolveWorkspaceFile(path);
}

} // namespace

void _ResizeHandlePainter::paint(QPainter& p, QSizeF size) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgba(0xFF9E9E9E), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const double w = size.width(), h = size.height();
    // Three parallel diagonals, 4 apart. In an 18 by 18 corner the shortest runs from (15, 16) to
    // (16, 15) and the longest from (7, 16) to (16, 7).
    for (int i = 0; i < 3; ++i) p.drawLine(QPointF(w - (4 * i + 3), h - 2), QPointF(w - 2, h - (4 * i + 3)));
    p.restore();
}

// The window becomes a child of the layer's parent, not of the layer, which lets no mouse events
// through to itself. The title and navigation widgets and the handles must exist before setPage()
// and relayout() run at the end, and the file is opened last, when the callbacks have everything
// they use.
PdfFloatingViewer::PdfFloatingViewer(QString path, QString title, std::function<void()> onClose, PdfFloatingLayer* layer)
    : QFrame(layer ? layer->parentWidget() : nullptr), _path(std::move(path)), _onClose(std::move(onClose)), _layer(layer) {
    auto& l10n = L10nService::instance();
    setObjectName(QStringLiteral("pdfFloatingViewer"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _titleBar = new PdfFloatTitleBar(this, this);
    auto* row = new QHBoxLayout(_titleBar);
    row->setContentsMargins(10, 0, 4, 1);
    row->setSpacing(6);
    row->addWidget(new PdfFloatIcon(_titleBar));
    row->addWidget(new PdfFloatTitle(title, _titleBar), 1);
    _badge = new QLabel(_titleBar);
    _badge->setObjectName(QStringLiteral("pdfFloatingBadge"));
    _badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(255, 255, 255, 179); border-radius: 3px;"
                                         " padding: 1px 5px; font-size: 10px; font-weight: 500; }"));
    _badge->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(_badge, 0, Qt::AlignVCenter);
    _maximise = pdfFloatButton(_titleBar, QStringLiteral("pdfFloatingMaximise"), pdfFloatScreenIcon(false),
                               l10n.tr(QStringLiteral("pdfMaximize")));
    row->addWidget(_maximise);
    _close = pdfFloatButton(_titleBar, QStringLiteral("pdfFloatingClose"), pdfFloatIcon(QStringLiteral("close")),
                            l10n.tr(QStringLiteral("commonClose")));
    row->addWidget(_close);
    column->addWidget(_titleBar);

    auto* nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("pdfFloatingNav"));
    nav->setFixedHeight(kFloatNavHeight);
    nav->setAutoFillBackground(true);
    QPalette navPal = nav->palette();
    navPal.setColor(QPalette::Window, QColor::fromRgba(0xFFF5F5F5));
    nav->setPalette(navPal);
    auto* navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(6, 0, 6, 0);
    navRow->setSpacing(4);
    _previous = pdfFloatButton(nav, QStringLiteral("pdfFloatingPrevious"), pdfFloatIcon(QStringLiteral("chevron_left")),
                               l10n.tr(QStringLiteral("pdfPrevPage")));
    _next = pdfFloatButton(nav, QStringLiteral("pdfFloatingNext"), pdfFloatIcon(QStringLiteral("chevron_right")),
                           l10n.tr(QStringLiteral("pdfNextPage")));
    _copy = pdfFloatButton(nav, QStringLiteral("pdfFloatingCopy"),
                           pdfFloatIcon(QStringLiteral("content_copy")),
                           l10n.tr(QStringLiteral("pdfCopyShort")));
    // Whether it should copy the selected text is not settled; it stays shown and disabled.
    _copy->setEnabled(false);
    navRow->addWidget(_previous);
    navRow->addWidget(_next);
    navRow->addWidget(pdfFloatSeparator(nav));
    navRow->addWidget(pdfFloatSeparator(nav));
    navRow->addWidget(_copy);
    navRow->addStretch(1);
    column->addWidget(nav);

    _controller = new PdfViewController(this);
    _view = new PdfPageView(PdfViewSettings::forFloatingViewer(), _controller, this);
    _view->setObjectName(QStringLiteral("pdfFloatingView"));
    _view->setReadyCallback([this](const QList<QSizeF>& pages, PdfViewController* controller) {
        // This is where the page count becomes known; the page callback below reuses the stored
        // count.
        setPage(controller->currentPage().value_or(1), int(pages.size()));
    });
    _view->setPageChangedCallback([this](std::optional<int> page) { setPage(page.value_or(1), _pageCount); });
    column->addWidget(_view, 1);

    // handle() indexes this array by the enum's value, so the order here must match that of
    // Handle.
    _handles[0] = new PdfFloatResizeHandle(this, Handle::right);
    _handles[1] = new PdfFloatResizeHandle(this, Handle::bottom);
    _handles[2] = new PdfFloatResizeHandle(this, Handle::corner);

    connect(_maximise, &QToolButton::clicked, this, [this] { _toggleMaximize(); });
    // The button removes nothing itself. The owner's callback has to hide and delete the window;
    // without a callback the click does nothing.
    connect(_close, &QToolButton::clicked, this, [this] {
        if (_onClose) _onClose();
    });
    // No range check is needed here, since setPage() disables the button on the first page, and
    // the next button on the last.
    connect(_previous, &QToolButton::clicked, this, [this] { _controller->goToPage(_currentPage - 1); });
    connect(_next, &QToolButton::clicked, this, [this] { _controller->goToPage(_currentPage + 1); });

    // Until the file is ready the badge reads 1 / 0 and both page buttons are disabled, because 1
    // is neither at least 2 nor below 0.
    setPage(1, 0);
    if (_layer) _layer->setViewer(this);
    relayout();
    _view->openFile(pdfFloatResolved(_path));
}

// Deleting the window is enough to remove its shadow as well.
PdfFloatingViewer::~PdfFloatingViewer() {
    // The layer is a sibling, not a parent: it goes with the window it was made for.
    delete _layer.data();
}

// Without a layer this is the invalid size, -1 by -1: relayout() then places the window at 0, 0
// and _resizeBy() leaves its size alone.
QSize PdfFloatingViewer::area() const {
    return _layer ? _layer->size() : QSize();
}

QWidget* PdfFloatingViewer::handle(Handle which) const {
    return _handles[int(which)];
}

void PdfFloatingViewer::setPage(int current, int count) {
    _currentPage = current;
    _pageCount = count;
    _badge->setText(QStringLiteral("%1 / %2").arg(current).arg(count));
    _previous->setEnabled(current >= 2);
    _next->setEnabled(current < count);
}

// Must run after each change to _position, _size, _maximised or the layer's size. Only the shown
// place is clamped, while _position keeps the wanted one: a window 400 wide at x 700 in an area
// 1000 wide shows at 600, and returns to 700 once the area is wide enough.
void PdfFloatingViewer::relayout() {
    const QSize a = area();
    // The inner maximum keeps the upper bound from going below 0, which std::clamp does not allow;
    // a window larger than the area sits at its top left.
    const double x = std::clamp(_position.x(), 0.0, std::max(0.0, a.width() - _size.width()));
    const double y = std::clamp(_position.y(), 0.0, std::max(0.0, a.height() - _size.height()));
    setGeometry(QRectF(QPointF(x, y), _size).toRect());
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), kFloatRadius, kFloatRadius);
    // The mask also cuts the child widgets, whose square corners would otherwise cover the
    // rounding.
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    placeHandles();
    // The shadow is drawn from the window's geometry, so it has to be repainted whenever that
    // changes.
    if (_layer) _layer->update();
}

// In a window of 400 by 300 the right strip is 6 by 246 at (394, 36), below the title bar, the
// bottom strip 382 by 6 at (0, 294), and the corner 18 by 18 at (382, 282).
void PdfFloatingViewer::placeHandles() {
    const int w = width(), h = height();
    _handles[0]->setGeometry(w - kFloatEdge, kFloatTitleHeight, kFloatEdge, std::max(0, h - kFloatTitleHeight - kFloatCorner));
    _handles[1]->setGeometry(0, h - kFloatEdge, std::max(0, w - kFloatCorner), kFloatEdge);
    _handles[2]->setGeometry(w - kFloatCorner, h - kFloatCorner, kFloatCorner, kFloatCorner);
    for (QWidget* handle : _handles) {
        handle->setVisible(!_maximised);
        // The handles overlap the page view and must lie above it to receive the presses.
        handle->raise();
    }
}

void PdfFloatingViewer::_moveBy(QPointF delta) {
    if (_maximised) return;
    // Kept unclamped: a window dragged past an edge comes back only once the pointer has.
    _position += delta;
    relayout();
}

void PdfFloatingViewer::_resizeBy(Handle which, QPointF delta) {
    if (_maximised) return;
    const QSize a = area();
    double w = _size.width(), h = _size.height();
    // The bottom handle leaves the width alone. In an area narrower than 420 the lower bound would
    // exceed the upper one, which std::clamp does not allow, so the width stays as it is.
    if (which != Handle::bottom && a.width() >= kFloatMinWidth + kFloatResizeInset)
        w = std::clamp(w + delta.x(), kFloatMinWidth, a.width() - kFloatResizeInset);
    if (which != Handle::right && a.height() >= kFloatMinHeight + kFloatResizeInset)
        h = std::clamp(h + delta.y(), kFloatMinHeight, a.height() - kFloatResizeInset);
    // The limit does not depend on the position: a window that grows past the right or bottom edge
    // is shifted back by relayout().
    _size = QSizeF(w, h);
    relayout();
}

// Moving and resizing do nothing while maximised, so the saved place and size come back exactly as
// they were.
void PdfFloatingViewer::_toggleMaximize() {
    if (_maximised) {
        _position = _savedPosition.value_or(kDefaultPosition);
        _size = _savedSize.value_or(kDefaultSize);
        _maximised = false;
    } else {
        const QSize a = area();
        _savedPosition = _position;
        _savedSize = _size;
        _position = QPointF(kFloatMaxInset, kFloatMaxInset);
        // An area of 1000 by 700 gives 960 by 660. One only 300 wide still gives 400, and
        // relayout() then moves the window to the left edge.
        _size = QSizeF(std::max(kFloatMinWidth, a.width() - 2 * kFloatMaxInset), std::max(kFloatMinHeight, a.height() - 2 * kFloatMaxInset));
        _maximised = true;
    }
    auto& l10n = L10nService::instance();
    _maximise->setIcon(pdfFloatScreenIcon(_maximised));
    _maximise->setToolTip(l10n.tr(_maximised ? QStringLiteral("pdfRestore") : QStringLiteral("pdfMaximize")));
    relayout();
}

PdfFloatingLayer::PdfFloatingLayer(QWidget* topLevel) : QWidget(topLevel) {
    setObjectName(QStringLiteral("pdfFloatingLayer"));
    // The layer covers the whole top-level widget, so without this it would swallow every click
    // meant for the content below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(topLevel->rect());
    // No layout manages the layer, so it learns of size changes by watching its parent.
    topLevel->installEventFilter(this);
    show();
}

// Returns false on both paths, so the top-level widget still handles its own events.
bool PdfFloatingLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != parentWidget()) return false;
    if (event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // The layer's geometry must be set first, because relayout() reads the area from it.
        if (_viewer) _viewer->relayout();
    } else if (event->type() == QEvent::ChildAdded && !_raising) {
        // A screen added later would otherwise stack above the window.
        QMetaObject::invokeMethod(this, [this] { keepOnTop(); }, Qt::QueuedConnection);
    }
    return false;
}

void PdfFloatingLayer::keepOnTop() {
    // While this is set, eventFilter() queues no further call, so raising cannot set off another
    // round.
    _raising = true;
    raise();
    // After the layer, so that the shadow lies under the window and not across it.
    if (_viewer) _viewer->raise();
    _raising = false;
}

void PdfFloatingLayer::paintEvent(QPaintEvent*) {
    if (!_viewer) return;
    // The shadow: black at a quarter, 4 down, faded over 16 around the window.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF body = QRectF(_viewer->geometry()).translated(0, 4);
    constexpr int kSteps = 8;
    // Eight faint shapes lie over one another, the widest reaching 8 beyond the body and the
    // narrowest 1. Each has alpha 7, from 255 * 0.25 / 8 = 7.97 cut to a whole number, so the
    // shadow darkens towards the window.
    for (int i = kSteps; i >= 1; --i) {
        const double spread = 16.0 * i / kSteps;
        p.setBrush(QColor(0, 0, 0, int(255 * 0.25 / kSteps)));
        p.drawRoundedRect(body.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2), kFloatRadius + spread / 2, kFloatRadius + spread / 2);
    }
}

// Null when no window is shown, or when the last one was deleted with its parent.
PdfFloatingViewer* floatingPdfViewer() {
    return pdfFloatingEntry.data();
}

void closeFloatingPdfViewer() {
    if (pdfFloatingEntry) {
        pdfFloatingEntry->hide();
        // Deletion waits for the event loop, so the call may come from one of the window's own
        // handlers; hiding first makes it vanish at once.
        pdfFloatingEntry->deleteLater();
    }
    // The QPointer would still point at the hidden window until the deletion takes place, so it is
    // cleared by hand.
    pdfFloatingEntry = nullptr;
}

// The title and path are taken by value so that they live on in the coroutine while it waits. The
// caller may be deleted meanwhile, so it is held by a QPointer and tested again after the wait.
QCoro::Task<> showFloatingPdfViewer(QWidget* caller, QString title, QString path) {
    QPointer<QWidget> from(caller);
    const QString resolved = pdfFloatResolved(path);
    const bool unsafe = co_await PdfSafetyService::instance().isInAppUnsafe(resolved);
    if (!from) co_return;
    if (unsafe) {
        TimedSnackBarOptions options;
        options.behavior = SnackBarBehavior::floating;
        options.duration = std::chrono::seconds(2);
        TimedSnackBar::showIn(from, L10nService::instance().tr(QStringLiteral("pdfScannedRefused")), options);
        // A refused file is never shown in the floating window; a window already open stays as it
        // is.
        auto open = _openWithSystemDefault(resolved);
        co_await std::move(open);
        co_return;
    }
    closeFloatingPdfViewer();
    QWidget* top = from->window();
    // The layer comes first, as the window takes its parent from it.
    auto* layer = new PdfFloatingLayer(top);
    // The close callback removes this window, and forgets it only if it is still the one shown.
    auto self = std::make_shared<QPointer<PdfFloatingViewer>>();
    // The callback needs the window that is still being constructed, so it captures a shared
    // pointer that is filled in just afterwards. Being a QPointer inside, it reads as null once
    // the window is gone, and a late call does nothing.
    auto* viewer = new PdfFloatingViewer(path, title, [self] {
        PdfFloatingViewer* shown = self->data();
        if (!shown) return;
        if (pdfFloatingEntry == shown) pdfFloatingEntry = nullptr;
        shown->hide();
        // The callback runs inside the close button's click signal, so deleting at once would
        // destroy the button while it is still emitting.
        shown->deleteLater();
    }, layer);
    *self = viewer;
    pdfFloatingEntry = viewer;
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    viewer->show();
    viewer->raise();
}

QCoro::Task<> openPdf(QWidget* caller, QString title, QString path) {
    QPointer<QWidget> from(caller);
    // A null caller ends it here, before any check of the file.
    if (!from) co_return;
    auto show = showFloatingPdfViewer(from, std::move(title), std::move(path));
    co_await std::move(show);
}

// Passing an empty function goes back to QDesktopServices.
void setPdfSystemOpenerForTests(PdfSystemOpener opener) {
    pdfSystemOpener = std::move(opener);
}

QCoro::Task<bool> _openWithSystemDefault(QString path) {
    // A file URL of the absolute path: a leading dash, quotes or blanks stay part of the one name.
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    bool opened = false;
    try {
        // An exception from the opener counts as a failure to open, so callers have only the
        // returned bool to look at.
        opened = pdfSystemOpener ? pdfSystemOpener(url) : QDesktopServices::openUrl(url);
    } catch (...) {
        opened = false;
    }
    co_return opened;
}

QCoro::Task<> openAttachmentExternally(QWidget* caller, QString displayName, QString path) {
    QPointer<QWidget> from(caller);
    auto open = _openWithSystemDefault(path);
    const bool opened = co_await std::move(open);
    // The message needs a visible widget to appear in, so a failure goes unreported when the
    // caller was closed or hidden during the wait.
    if (opened || !from || !from->isVisible()) co_return;
    TimedSnackBarOptions options;
    options.behavior = SnackBarBehavior::floating;
    TimedSnackBar::showIn(from, L10nService::instance().t(QStringLiteral("pdfOpenFailed"), {{QStringLiteral("name"), displayName}}), options);
}

} // namespace zelvora

/*
 * Shows a PDF as one column of pages that can be scrolled, zoomed, selected from and steered
 * through a controller. A view starts its own render thread, whose worker holds the document; jobs
 * are queued to it and their answers return through the application object to the UI thread, which
 * first checks that the view still exists. Opening a file computes the page layout, and painting
 * then draws the tiles at hand and queues the missing ones. Layout is kept in page points at zoom
 * 1, while the scroll offset is in view pixels at the current zoom.
 */
#include "ui/pdf/pdf_page_view.h"

#include "services/pdf/pdf_document.h"
#include "services/settings/l10n_service.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSet>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace zelvora {

// The document of one view, living on that view's thread.
class PdfRenderWorker : public QObject {
  public:
    // Touched only by jobs queued to the worker, so no lock guards it. It is null until a document
    // opens, and a job must be ready for that.
    std::unique_ptr<PdfDocument> doc;
};

namespace {

// A page the file gives no usable size still takes a little room, so the column stays sound.
constexpr double kPdfMinPagePoints = 1;
// Zooms closer together than this count as the same stop. Without it a small rounding error could
// make the next stop the one the view already stands at.
constexpr double kPdfStopTolerance = 0.01;
// Tiles of pages this far from the visible ones are let go.
constexpr int kPdfKeepPagesAround = 4;

// The error icon: a filled circle with an exclamation mark.
class PdfErrorIcon : public QWidget {
  public:
    explicit PdfErrorIcon(QWidget* parent) : QWidget(parent) { setFixedSize(56, 56); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFF57C00));
        p.drawEllipse(r);
        p.setBrush(Qt::white);
        // One unit is a twentieth of the circle's width: 56 less 4.5 on both sides is 47, so u is
        // 2.35. The bar starts 5 units down and is 6 tall, the dot starts 13 units down.
        const double u = r.width() / 20.0;
        p.drawRect(QRectF(r.center().x() - u, r.top() + 5 * u, 2 * u, 6 * u));
        p.drawRect(QRectF(r.center().x() - u, r.top() + 13 * u, 2 * u, 2 * u));
    }
};

// Builds the panel as a child of `parent`, which owns it. It fills itself with white, so what the
// viewport has drawn does not show through, and the equal stretches above and below keep the icon
// and texts in the middle.
QWidget* pdfMakeErrorPanel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("pdfLoadErrorPanel"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    auto* col = new QVBoxLayout(panel);
    col->addStretch(1);
    auto* icon = new PdfErrorIcon(panel);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    auto* title = new QLabel(L10nService::instance().tr(QStringLiteral("pdfLoadError")), panel);
    title->setObjectName(QStringLiteral("pdfLoadErrorTitle"));
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    col->addWidget(title);
    col->addSpacing(8);
    auto* hint = new QLabel(L10nService::instance().tr(QStringLiteral("pdfLoadErrorHint")), panel);
    hint->setObjectName(QStringLiteral("pdfLoadErrorHint"));
    QFont hf = hint->font();
    hf.setPixelSize(12);
    hint->setFont(hf);
    hint->setStyleSheet(QStringLiteral("color: #757575;"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    col->addWidget(hint);
    col->addStretch(1);
    col->setSpacing(0);
    return panel;
}

bool pdfSameStop(double a, double b) {
    return std::abs(a - b) < kPdfStopTolerance;
}

} // namespace

// With text selection off, a left drag pans the pages instead (see mousePressEvent).
PdfViewSettings PdfViewSettings::forTabViewer(bool textSelection) {
    PdfViewSettings s;
    s.textSelection = textSelection;
    return s;
}

PdfViewSettings PdfViewSettings::forFloatingViewer() {
    PdfViewSettings s;
    s.textSelection = true;
    return s;
}

// ---- controller

void PdfViewController::goToPage(int page) {
    if (_view) _view->goToPage(page);
}
void PdfViewController::nextZoomStop() {
    // The document point in the middle of the viewport is passed as the position, so it stays in
    // the middle while the zoom steps.
    if (_view && _view->isReady()) _view->setZoomAt(_view->nextZoomStop(), _view->centrePosition());
}
void PdfViewController::previousZoomStop() {
    if (_view && _view->isReady()) _view->setZoomAt(_view->previousZoomStop(), _view->centrePosition());
}
// Without a view the getters give neutral values: an empty point, size or rectangle, no page, a
// zoom of 1.
QPointF PdfViewController::centrePosition() const {
    return _view ? _view->centrePosition() : QPointF();
}
void PdfViewController::setZoomAt(double zoom, QPointF position) {
    if (_view) _view->setZoomAt(zoom, position);
}
void PdfViewController::goToDestination(const PdfDestination& destination) {
    if (_view) _view->goToDestination(destination);
}
bool PdfViewController::isReady() const {
    return _view && _view->isReady();
}
QSizeF PdfViewController::documentSize() const {
    return _view ? _view->documentSize() : QSizeF();
}
QRectF PdfViewController::visibleRect() const {
    return _view ? _view->visibleRect() : QRectF();
}
double PdfViewController::zoom() const {
    return _view ? _view->zoom() : 1;
}
std::optional<int> PdfViewController::currentPage() const {
    return _view ? _view->currentPage() : std::nullopt;
}
void PdfViewController::setPosition(QPointF topLeft) {
    if (_view) _view->setPosition(topLeft);
}

// ---- view

PdfPageView::PdfPageView(const PdfViewSettings& settings, PdfViewController* controller, QWidget* parent)
    : QAbstractScrollArea(parent), _settings(settings), _controller(controller),
      _generation(std::make_shared<std::atomic<quint64>>(0)) {
    if (_controller) _controller->_view = this;
    // The bars are hidden but still in use: they hold the range and position that keyboard
    // scrolling moves, and scrollContentsBy carries their value over to the view.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events arrive only while a button is held, which is all that
    // selecting and panning need.
    viewport()->setMouseTracking(false);
    _anim.setDuration(int(kAnimationMs));
    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    _anim.setEasingCurve(QEasingCurve::OutCubic);
    // The animation runs from 0 to 1 and drives zoom and scroll by the same eased fraction: from
    // zoom 1 to 3, t = 0.5 gives 2.
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        applyView(_animFromZoom + (_animToZoom - _animFromZoom) * t, _animFrom + (_animTo - _animFrom) * t);
    });
    // Sets the exact end values. The interpolation can miss them by a rounding error, and
    // requestVisible compares scales with ==.
    connect(&_anim, &QVariantAnimation::finished, this, [this] {
        applyView(_animToZoom, _animTo);
        emit animationFinished();
    });
    startWorker();
}

PdfPageView::~PdfPageView() {
    // The count starts at 0 and goes up by one, so no job was queued under this value: renders
    // still waiting see a mismatch and return without drawing.
    _generation->store(~quint64(0));
    // Leaving never waits for the worker: a render under way ends at the engine's next question,
    // and the thread then goes with its document (see startWorker).
    for (const PendingRender& p : std::as_const(_pending)) p.cancel->cancel();
    _thread->quit();
}

namespace {

// Render threads outlive their views, but not the application: one still inside the engine while
// the process runs its exit handlers has the engine's globals torn down under it.
struct LiveRenderThreads {
    std::mutex mutex;
    QSet<QThread*> threads;
};

LiveRenderThreads& liveRenderThreads() {
    static auto* live = new LiveRenderThreads; // never freed: a thread may leave it during the exit
    return *live;
}

void waitForRenderThreads() {
    LiveRenderThreads& live = liveRenderThreads();
    QList<QThread*> running;
    {
        // The lock covers the copy alone. A finishing thread takes the same mutex to leave the
        // set, so waiting with it held would deadlock.
        const std::lock_guard lock(live.mutex);
        running = live.threads.values();
    }
    // A thread that ends meanwhile is not deleted: its deletion waits for an event loop.
    for (QThread* thread : std::as_const(running)) {
        thread->quit();
        thread->wait();
    }
}

} // namespace

void PdfPageView::startWorker() {
    // A static initialiser runs once, so the exit routine is registered once however many views
    // are made.
    static const bool waitedForAtExit = [] {
        qAddPostRoutine(waitForRenderThreads);
        return true;
    }();
    (void)waitedForAtExit;
    // Not the view's child: the thread outlives the view until its last render is over.
    _thread = new QThread;
    _thread->setObjectName(QStringLiteral("pdf page view"));
    _worker = new PdfRenderWorker;
    // From here on, functions invoked on the worker run on its thread, one at a time and in the
    // order they were queued. A read asked for after openFile therefore sees the new document.
    _worker->moveToThread(_thread);
    {
        LiveRenderThreads& live = liveRenderThreads();
        const std::lock_guard lock(live.mutex);
        // Entered before start(). If the thread could finish first, it would be removed before it
        // was added, and a dead pointer would stay in the set.
        live.threads.insert(_thread);
    }
    QThread* thread = _thread;
    // The direct connection runs this on the ending thread itself. A queued call would need the UI
    // event loop, which no longer runs while waitForRenderThreads is waiting.
    connect(
        _thread, &QThread::finished, _thread,
        [thread] {
            LiveRenderThreads& live = liveRenderThreads();
            const std::lock_guard lock(live.mutex);
            live.threads.remove(thread);
        },
        Qt::DirectConnection);
    // The worker lives on the thread and is deleted there as the thread ends, taking the document
    // with it. The QThread object belongs to the UI thread and is deleted by that thread's event
    // loop.
    connect(_thread, &QThread::finished, _worker, &QObject::deleteLater);
    connect(_thread, &QThread::finished, _thread, &QObject::deleteLater);
    _thread->start();
}

void PdfPageView::openFile(const QString& path, const QString& password) {
    openWith([path, password](PdfDocument::Status* st) { return PdfDocument::open(path, st, password); });
}

void PdfPageView::openBytes(const QByteArray& bytes) {
    openWith([bytes](PdfDocument::Status* st) { return PdfDocument::fromBytes(bytes, st); });
}

// Runs `read` on the worker's thread and then, if it returned a function, that function on the UI
// thread. `read` gets a null pointer while no document is open, and it must not touch the view,
// which may be going away meanwhile.
void PdfPageView::readDocument(DocumentRead read) {
    QPointer<PdfPageView> self(this);
    PdfRenderWorker* worker = _worker;
    QMetaObject::invokeMethod(worker, [self, worker, read = std::move(read)] {
        std::function<void()> done = read(worker->doc.get());
        if (!done) return;
        // Answers go through the application, not the view: the view may be going away on the UI
        // thread while this runs, and only there is it safe to ask whether it still stands.
        QMetaObject::invokeMethod(qApp, [self, done = std::move(done)] {
            if (self) done();
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void PdfPageView::openWith(std::function<std::unique_ptr<PdfDocument>(PdfDocument::Status*)> open) {
    _failed = false;
    if (_errorPanel) _errorPanel->hide();
    QPointer<PdfPageView> self(this);
    PdfRenderWorker* worker = _worker;
    QMetaObject::invokeMethod(worker, [self, worker, open = std::move(open)] {
        // Failure is the starting value, so an open that leaves the status alone is taken as
        // damaged.
        PdfDocument::Status st = PdfDocument::Status::damaged;
        worker->doc = open(&st);
        // Sizes and outline are read on the worker's thread and handed over as values, so laying
        // out the pages needs no access to the document from the UI thread.
        QList<QSizeF> sizes;
        QList<PdfOutlineItem> outline;
        if (worker->doc) {
            sizes = worker->doc->pageSizes();
            outline = worker->doc->outline();
        }
        QMetaObject::invokeMethod(qApp, [self, st, sizes, outline] {
            if (self) self->onOpened(int(st), sizes, outline);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void PdfPageView::onOpened(int status, const QList<QSizeF>& pages, const QList<PdfOutlineItem>& outline) {
    _openStatus = PdfDocument::Status(status);
    // A document without pages counts as failed too: goToPage clamps to the range 1 to count,
    // which needs at least one page.
    if (status != int(PdfDocument::Status::opened) || pages.isEmpty()) {
        showError();
        return;
    }
    _pages = pages;
    _outline = outline;
    _pageTops.clear();
    const double m = _settings.pageMargin;
    // The margin lies above, between and below the pages. With a margin of 8 and pages of 600 x
    // 800 and 500 x 400 points, the tops are 8 and 816, the height is 1224 and the column is 616
    // wide.
    double y = m, widest = 0;
    for (int i = 0; i < _pages.size(); ++i) {
        _pageTops.append(y);
        const QSizeF s = layoutSize(i);
        y += s.height() + m;
        widest = std::max(widest, s.width());
    }
    _columnWidth = widest + 2 * m;
    _documentHeight = y;
    // Set before the callback and the signals below, since the getters they may call give empty
    // answers while it is false.
    _ready = true;
    _zoom = initialZoom();
    _scroll = QPointF(0, 0);
    // Has to come before reportPage: currentPage reads the maximum of the vertical scroll bar.
    updateRanges();
    viewport()->update();
    if (_onReady) _onReady(_pages, _controller);
    emit ready();
    reportPage();
    emit viewChanged();
}

// The panel is made at the first failure and reused after that. As a child of the viewport it lies
// over whatever is painted there, and resizeEvent keeps it at full size.
void PdfPageView::showError() {
    _failed = true;
    if (!_errorPanel) _errorPanel = pdfMakeErrorPanel(viewport());
    _errorPanel->setGeometry(viewport()->rect());
    _errorPanel->show();
    emit loadFailed();
}

// The size used for layout, at least one point each way. A page of 0 x 500 points is laid out 1
// point wide, though requestVisible still goes by the true size and asks for no render of it.
QSizeF PdfPageView::layoutSize(int index) const {
    const QSizeF s = _pages.value(index);
    return QSizeF(std::max(s.width(), kPdfMinPagePoints), std::max(s.height(), kPdfMinPagePoints));
}

QSizeF PdfPageView::documentSize() const {
    return _ready ? QSizeF(_columnWidth, _documentHeight) : QSizeF();
}

// The page's place in the document at zoom 1, measured from the column's top left. Narrower pages
// are centred: one 500 points wide in a column of 616 starts at x = 58. An unknown index gives an
// empty rectangle.
QRectF PdfPageView::pageRect(int index) const {
    if (!_ready || index < 0 || index >= _pages.size()) return {};
    const QSizeF s = layoutSize(index);
    return QRectF((_columnWidth - s.width()) / 2, _pageTops[index], s.width(), s.height());
}

// Centres the document on an axis where it is smaller than the viewport: a column of 400 pixels in
// a viewport of 800 starts at 200. Where the document is larger the offset is 0 and the scroll
// takes over.
QPointF PdfPageView::contentOffset(double zoom) const {
    const QSize v = viewport()->size();
    return QPointF(std::max(0.0, (v.width() - _columnWidth * zoom) / 2), std::max(0.0, (v.height() - _documentHeight * zoom) / 2));
}

// Cut to the document, because the corners of the viewport lie outside it when the column is
// narrower or shorter than the view.
QRectF PdfPageView::visibleRect() const {
    if (!_ready) return {};
    const QPointF tl = toDocument(QPointF(0, 0));
    const QPointF br = toDocument(QPointF(viewport()->width(), viewport()->height()));
    return QRectF(tl, br).intersected(QRectF(QPointF(0, 0), documentSize()));
}

// From viewport pixels to document points; mapFromDocument is the inverse and must change along
// with it. At zoom 2 with a scroll of (100, 500) and no offset, the viewport's corner (0, 0) is
// the point (50, 250).
QPointF PdfPageView::toDocument(QPointF p) const {
    const QPointF off = contentOffset(_zoom);
    return QPointF((p.x() - off.x() + _scroll.x()) / _zoom, (p.y() - off.y() + _scroll.y()) / _zoom);
}

QPointF PdfPageView::mapFromDocument(QPointF d) const {
    const QPointF off = contentOffset(_zoom);
    return QPointF(d.x() * _zoom - _scroll.x() + off.x(), d.y() * _zoom - _scroll.y() + off.y());
}

qint64 PdfPageView::heldRenderPixels() const {
    qint64 n = 0;
    // Widened before multiplying: 50000 x 50000 pixels is more than a 32-bit int holds.
    for (const Tile& t : _tiles) n += qint64(t.image.width()) * t.image.height();
    return n;
}

QPointF PdfPageView::centrePosition() const {
    return toDocument(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

// The largest zoom that shows the whole page with its margins. With a margin of 8, a page of 600 x
// 800 in a viewport of 924 x 612 gives min(1.5, 0.75) = 0.75.
double PdfPageView::fitPageZoom(int index) const {
    const QSizeF s = layoutSize(index);
    const double m = _settings.pageMargin;
    const QSize v = viewport()->size();
    return std::min(v.width() / (s.width() + 2 * m), v.height() / (s.height() + 2 * m));
}

double PdfPageView::initialZoom() const {
    const QSize v = viewport()->size();
    if (_settings.fitWidth) return std::clamp(v.width() / _columnWidth, 1e-6, kMaxZoom);
    return std::clamp(std::max(v.width() / _columnWidth, v.height() / _documentHeight), 1e-6, kMaxZoom);
}

QList<double> PdfPageView::zoomStops() const {
    if (!_ready) return {};
    const double fit = std::min(fitPageZoom(currentPage().value_or(1) - 1), kMaxZoom);
    const double init = initialZoom();
    QList<double> raw{fit, init};
    for (double z = std::max(fit, init) * 2; z < kMaxZoom; z *= 2) raw.append(z);
    raw.append(kMaxZoom);
    std::sort(raw.begin(), raw.end());
    QList<double> stops;
    // Of stops that nearly coincide the lower one stays, so the last stop can lie just under
    // kMaxZoom.
    for (double z : raw)
        if (stops.isEmpty() || !pdfSameStop(stops.last(), z)) stops.append(z);
    return stops;
}

double PdfPageView::minZoom() const {
    const QList<double> s = zoomStops();
    return s.isEmpty() ? 1 : s.first();
}

// The first stop clearly above the current zoom, wrapping round to the lowest past the end. With
// stops 0.5, 1.2 and 2.4, a zoom of 1.2 leads to 2.4 and a zoom of 2.4 back to 0.5.
double PdfPageView::nextZoomStop() const {
    const QList<double> stops = zoomStops();
    if (stops.isEmpty()) return _zoom;
    for (double z : stops)
        if (z >= _zoom + kPdfStopTolerance) return z;
    return stops.first();
}

// The mirror of nextZoomStop: from the lowest stop it wraps round to the highest.
double PdfPageView::previousZoomStop() const {
    const QList<double> stops = zoomStops();
    if (stops.isEmpty()) return _zoom;
    for (auto it = stops.crbegin(); it != stops.crend(); ++it)
        if (*it <= _zoom - kPdfStopTolerance) return *it;
    return stops.last();
}

// Limits a scroll offset to what exists at the given zoom, which need not be the current one. A
// document 1224 points high at zoom 2 in a viewport of 600 scrolls to at most 2448 - 600 = 1848. A
// document that fits gives 0.
QPointF PdfPageView::clampedScroll(double zoom, QPointF scroll) const {
    const QSize v = viewport()->size();
    const double maxX = std::max(0.0, _columnWidth * zoom - v.width());
    const double maxY = std::max(0.0, _documentHeight * zoom - v.height());
    return QPointF(std::clamp(scroll.x(), 0.0, maxX), std::clamp(scroll.y(), 0.0, maxY));
}

void PdfPageView::updateRanges() {
    const QSize v = viewport()->size();
    // With their signals blocked the bars do not call scrollContentsBy, which would put their
    // whole numbers in place of the fractional scroll offset.
    const QSignalBlocker bh(horizontalScrollBar()), bv(verticalScrollBar());
    horizontalScrollBar()->setRange(0, int(std::ceil(std::max(0.0, _columnWidth * _zoom - v.width()))));
    verticalScrollBar()->setRange(0, int(std::ceil(std::max(0.0, _documentHeight * _zoom - v.height()))));
    horizontalScrollBar()->setPageStep(v.width());
    verticalScrollBar()->setPageStep(v.height());
    horizontalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setValue(int(std::lround(_scroll.x())));
    verticalScrollBar()->setValue(int(std::lround(_scroll.y())));
}

void PdfPageView::applyView(double zoom, QPointF scroll) {
    if (!_ready) return;
    const double z = std::clamp(zoom, 1e-6, kMaxZoom);
    // Renders queued at the old zoom carry the old count and are dropped by the worker. Scrolling
    // alone leaves the count as it is, since those tiles still have the right scale.
    if (z != _zoom) _generation->fetch_add(1);
    _zoom = z;
    // Clamped for the new zoom, so `scroll` must be given in pixels at that zoom, not at the one
    // being left.
    _scroll = clampedScroll(z, scroll);
    updateRanges();
    viewport()->update();
    reportPage();
    emit viewChanged();
}

// Starts from wherever the view is now, so a new target may interrupt a running animation.
// Stopping part way does not emit QVariantAnimation's finished signal, so the old end values are
// not applied.
void PdfPageView::animateTo(double zoom, QPointF scroll) {
    _anim.stop();
    const double z = std::clamp(zoom, minZoom(), kMaxZoom);
    _animFromZoom = _zoom;
    _animFrom = _scroll;
    _animToZoom = z;
    _animTo = clampedScroll(z, scroll);
    _anim.start();
}

bool PdfPageView::isAnimating() const {
    return _anim.state() == QAbstractAnimation::Running;
}

// Zooms so that `position`, in document points, comes to the middle of the viewport as far as
// clamping allows. For (300, 1000) at zoom 2 in a viewport of 800 x 600 the scroll is (600 - 400,
// 2000 - 300) = (200, 1700).
void PdfPageView::setZoomAt(double zoom, QPointF position) {
    if (!_ready) return;
    const double z = std::clamp(zoom, minZoom(), kMaxZoom);
    const QSize v = viewport()->size();
    animateTo(z, QPointF(position.x() * z - v.width() / 2.0, position.y() * z - v.height() / 2.0));
}

void PdfPageView::setPosition(QPointF topLeft) {
    // Otherwise the next tick of a running animation would overwrite the position.
    _anim.stop();
    applyView(_zoom, topLeft * _zoom);
}

void PdfPageView::goToPage(int page) {
    if (!_ready) return;
    const int count = int(_pages.size());
    const double m = _settings.pageMargin;
    const QSize v = viewport()->size();
    // Pages count from 1. In a document of 10 pages both 10 and 12 lead to the very end, while 0
    // leads to page 1. Page 1 of a one-page document still goes to its top.
    const bool toEnd = page >= count && page != 1;
    const int index = toEnd ? count - 1 : std::clamp(page, 1, count) - 1;
    const QRectF r = pageRect(index);
    // Going to a page never zooms in.
    const double z = std::min(_zoom, v.width() / (r.width() + 2 * m));
    const double x = r.center().x() * z - v.width() / 2.0;
    // At the end, the last page's lower margin meets the bottom of the viewport. A page that fits
    // with its margins is centred, and a taller one starts with its upper margin at the top.
    double y;
    if (toEnd)
        y = (r.bottom() + m) * z - v.height();
    else if ((r.height() + 2 * m) * z < v.height())
        y = r.center().y() * z - v.height() / 2.0;
    else
        y = (r.top() - m) * z;
    animateTo(z, QPointF(x, y));
}

void PdfPageView::goToDestination(const PdfDestination& d) {
    if (!_ready || d.page < 1 || d.page > _pages.size()) return;
    const QRectF r = pageRect(d.page - 1);
    const QSize v = viewport()->size();
    const QPointF origin = r.topLeft();
    switch (d.kind) {
    case PdfDestKind::xyz: {
        // What the destination leaves out is kept from the current view. Scroll is in pixels at
        // the old zoom, so it is converted: 500 at zoom 1 becomes 1000 at zoom 2 and the same
        // point stays at the edge.
        const double z = d.hasZoom ? d.zoom : _zoom;
        const double x = d.hasLeft ? (origin.x() + d.left) * z : _scroll.x() / _zoom * z;
        const double y = d.hasTop ? (origin.y() + d.top) * z : _scroll.y() / _zoom * z;
        animateTo(z, QPointF(x, y));
        return;
    }
    case PdfDestKind::fit:
    case PdfDestKind::fitB: {
        // As in goToPage the zoom is never raised: a page already smaller than the viewport is
        // just centred.
        const double z = std::min(_zoom, fitPageZoom(d.page - 1));
        animateTo(z, QPointF(r.center().x() * z - v.width() / 2.0, r.center().y() * z - v.height() / 2.0));
        return;
    }
    case PdfDestKind::fitH:
    case PdfDestKind::fitBH:
        if (!d.hasTop) return;
        // Moves along one axis and keeps the zoom; the vertical kinds below do the same sideways.
        animateTo(_zoom, QPointF(_scroll.x(), (origin.y() + d.top) * _zoom));
        return;
    case PdfDestKind::fitV:
    case PdfDestKind::fitBV:
        if (!d.hasLeft) return;
        animateTo(_zoom, QPointF((origin.x() + d.left) * _zoom, _scroll.y()));
        return;
    case PdfDestKind::fitR: {
        if (!d.hasRect) return;
        const QRectF target(origin + QPointF(d.left, d.top), origin + QPointF(d.right, d.bottom));
        const double z = std::min(v.width() / target.width(), v.height() / target.height());
        animateTo(z, QPointF(target.center().x() * z - v.width() / 2.0, target.center().y() * z - v.height() / 2.0));
        return;
    }
    }
}

// The 1-based page in view. The two ends of the document are tested before the centre, because
// short first or last pages may never reach the middle of the viewport.
std::optional<int> PdfPageView::currentPage() const {
    if (!_ready) return std::nullopt;
    const int count = int(_pages.size());
    const int maxY = verticalScrollBar()->maximum();
    if (maxY > 0 && _scroll.y() >= maxY - 0.5) return count;
    if (_scroll.y() <= 0.5) return 1;
    const double cy = centrePosition().y();
    const double m = _settings.pageMargin;
    // The border between two pages is the middle of their gap. With a margin of 10, a page from 10
    // to 110 counts until 115, and the next one starts at 120.
    for (int i = 0; i < count; ++i)
        if (cy < _pageTops[i] + layoutSize(i).height() + m / 2) return i + 1;
    return count;
}

void PdfPageView::reportPage() {
    const std::optional<int> page = currentPage();
    // The flag lets the first report through even when it equals the initial value of
    // _reportedPage. After that, listeners hear of changes alone, though this runs at each step of
    // a scroll.
    if (_reportedOnce && page == _reportedPage) return;
    _reportedOnce = true;
    _reportedPage = page;
    if (_onPageChanged) _onPageChanged(page);
    emit pageChanged(page);
}

void PdfPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (_errorPanel) _errorPanel->setGeometry(viewport()->rect());
    if (!_ready) return;
    // The zoom stays, but the scroll limits depend on the viewport, so the view is applied again
    // to clamp it.
    if (!_settings.fitWidth) return applyView(_zoom, _scroll);
    // The same place stays at the top at the new width.
    const double zoom = initialZoom();
    // Scroll is in pixels at the old zoom and has to grow with it: from zoom 1 to 1.5, an offset
    // of 400 becomes 600.
    applyView(zoom, _scroll * (zoom / _zoom));
}

void PdfPageView::scrollContentsBy(int, int) {
    // The scroll bars move only when a key or an overlay moves them: follow them.
    const QPointF s(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // The bars hold rounded values, up to half a pixel away from the true offset. A difference
    // below one pixel is therefore no movement and must not replace the fraction.
    if (std::abs(s.x() - _scroll.x()) >= 1 || std::abs(s.y() - _scroll.y()) >= 1) {
        _scroll = s;
        viewport()->update();
        reportPage();
        emit viewChanged();
    }
}

void PdfPageView::wheelEvent(QWheelEvent* event) {
    if (!_ready) return;
    // A running animation would fight the wheel, its next tick undoing this step.
    _anim.stop();
    QPoint d = event->pixelDelta();
    // Used where the device gives no pixel distances: a wheel step of 120 units moves the view by
    // 48 pixels.
    if (d.isNull()) d = event->angleDelta() / 120 * 48;
    if (event->modifiers() & Qt::ShiftModifier && d.x() == 0) d = QPoint(d.y(), 0);
    applyView(_zoom, _scroll - QPointF(d));
    event->accept();
}

void PdfPageView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        // With nothing selected the clipboard keeps what it holds, yet the key still counts as
        // handled.
        if (!text.isEmpty()) QApplication::clipboard()->setText(text);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// ---- selection

void PdfPageView::setTextSelection(bool enabled) {
    _settings.textSelection = enabled;
    // Drops the selection and a drag under way, so no highlight remains that the user could not
    // clear with the mouse.
    if (!enabled) {
        _selAnchor.reset();
        _selEnd.reset();
        _selecting = false;
    }
    viewport()->update();
}

// Finds the word boundary nearest to a document point in reading order. The words of a page are
// fetched from the worker once, at first need; until they arrive the caret has the word index -1,
// which callers must treat as not yet known.
std::optional<PdfPageView::Caret> PdfPageView::caretAt(QPointF doc) {
    if (!_ready) return std::nullopt;
    int page = 0;
    // The last page whose upper margin starts above the point wins, so a point in the gap belongs
    // to the page below it. A point above the first page falls to page 0.
    for (int i = 0; i < _pages.size(); ++i)
        if (doc.y() >= _pageTops[i] - _settings.pageMargin) page = i;
    const QPointF local = doc - pageRect(page).topLeft();
    if (!_words.contains(page)) {
        if (!_wordsAsked.contains(page)) {
            _wordsAsked.insert(page);
            QPointer<PdfPageView> self(this);
            PdfRenderWorker* worker = _worker;
            QMetaObject::invokeMethod(worker, [self, worker, page] {
                const QList<PdfWord> words = worker->doc ? worker->doc->words(page) : QList<PdfWord>();
                QMetaObject::invokeMethod(qApp, [self, page, words] {
                    if (self) self->onWords(page, words);
                }, Qt::QueuedConnection);
            }, Qt::QueuedConnection);
        }
        return Caret{page, -1};
    }
    // The caret stands before the first word that does not lie wholly before the point.
    const QList<PdfWord>& words = _words[page];
    // A word lies before the point if it ends above it, or if it starts no lower and its centre is
    // to the left. For the point (50, 12) and words on y 5 to 15 centred at x 20 and 55, the caret
    // is 1. Past the last word it equals the word count.
    int i = 0;
    for (; i < words.size(); ++i) {
        const QRectF& b = words[i].box;
        const bool before = b.bottom() < local.y() || (b.top() <= local.y() && b.center().x() < local.x());
        if (!before) break;
    }
    return Caret{page, i};
}

void PdfPageView::onWords(int page, const QList<PdfWord>& words) {
    // Also stored when a page has no words, so caretAt does not wait for it again.
    _words.insert(page, words);
    // A caret set before the words came is placed now.
    if (_selAnchor && _selAnchor->page == page && _selAnchor->word < 0) _selAnchor.reset();
    viewport()->update();
    emit rendered();
}

// The words between both carets as (page, word) pairs, the end caret excluded. From page 0, word 3
// to page 1, word 2, with five words on page 0, it gives (0,3), (0,4), (1,0), (1,1). Nothing is
// selected while either caret waits for its words.
QList<std::pair<int, int>> PdfPageView::selectedWordIndices() const {
    QList<std::pair<int, int>> out;
    if (!_selAnchor || !_selEnd || _selAnchor->word < 0 || _selEnd->word < 0) return out;
    Caret a = *_selAnchor, b = *_selEnd;
    // A drag backwards puts the end before the anchor. Swapping copies leaves the anchor itself
    // where the drag began.
    if (std::pair(b.page, b.word) < std::pair(a.page, a.word)) std::swap(a, b);
    for (int p = a.page; p <= b.page; ++p) {
        // Pages between the two ends contribute all their words, or none if their words were never
        // fetched.
        const QList<PdfWord> words = _words.value(p);
        const int from = p == a.page ? a.word : 0;
        const int to = p == b.page ? b.word : int(words.size());
        for (int i = from; i < to && i < words.size(); ++i) out.append({p, i});
    }
    return out;
}

// Joins the words with separators taken from the layout: a line break between pages, a space where
// the word is marked so, and a line break if the next word starts at or below this one's middle. A
// word spanning y 100 to 112 followed by one at 115 breaks the line; one at 101 is joined
// directly.
QString PdfPageView::selectedText() const {
    QString out;
    const QList<std::pair<int, int>> sel = selectedWordIndices();
    for (int k = 0; k < sel.size(); ++k) {
        const auto [page, i] = sel[k];
        const PdfWord& w = _words[page][i];
        out += w.text;
        if (k + 1 == sel.size()) break;
        const auto [nextPage, j] = sel[k + 1];
        if (nextPage != page) {
            out += QLatin1Char('\n');
        } else if (w.spaceAfter) {
            out += QLatin1Char(' ');
        } else if (_words[page][j].box.top() >= w.box.center().y()) {
            out += QLatin1Char('\n');
        }
    }
    return out;
}

void PdfPageView::mousePressEvent(QMouseEvent* event) {
    if (!_ready || event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    _anim.stop();
    if (_settings.textSelection) {
        _selecting = true;
        _selAnchor = caretAt(toDocument(event->position()));
        // Equal carets enclose no words, so a plain click clears the selection.
        _selEnd = _selAnchor;
    } else {
        _panning = true;
        _lastPointer = event->position().toPoint();
    }
    viewport()->update();
    event->accept();
}

void PdfPageView::mouseMoveEvent(QMouseEvent* event) {
    if (_selecting) {
        // An anchor without a word index is taken again at the pointer. A drag begun before the
        // page's words came thus selects from where the pointer is once they have arrived.
        if (!_selAnchor || _selAnchor->word < 0) _selAnchor = caretAt(toDocument(event->position()));
        _selEnd = caretAt(toDocument(event->position()));
        viewport()->update();
    } else if (_panning) {
        const QPoint p = event->position().toPoint();
        // The content follows the pointer, so the scroll goes the other way: a drag 10 pixels down
        // lowers it by 10.
        applyView(_zoom, _scroll - QPointF(p - _lastPointer));
        _lastPointer = p;
    }
    event->accept();
}

void PdfPageView::mouseReleaseEvent(QMouseEvent* event) {
    if (_selecting) _selEnd = caretAt(toDocument(event->position()));
    _selecting = false;
    _panning = false;
    viewport()->update();
    event->accept();
}

// ---- drawing

namespace {

// The shadow's rings around a page at `page`, its middle left clear.
void pdfPaintShadowRings(QPainter& p, const QRectF& page, const PdfViewSettings& s) {
    const QColor base = QColor::fromRgba(s.shadowColor);
    const QRectF core = page.translated(s.shadowOffset).adjusted(-s.shadowSpread, -s.shadowSpread, s.shadowSpread, s.shadowSpread);
    // A blur drawn as rings fading outwards. The page covers the middle, so only the rim is filled.
    const int steps = std::max(1, int(std::ceil(s.shadowBlur)));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel inside the page's edge is still painted, so the shadow reaches under the page. On
    // a page too small for this the rectangle is invalid and nothing is clipped.
    const QRect hidden = page.toAlignedRect().adjusted(1, 1, -1, -1);
    if (hidden.isValid()) p.setClipRegion(QRegion(p.viewport()).subtracted(QRegion(hidden)));
    p.setPen(Qt::NoPen);
    // The rings overlap, so the shadow darkens towards the page. A blur of 4 gives four rings,
    // each with a fifth of the alpha, reaching 4, 3, 2 and 1 pixels out; just outside the core all
    // four add up.
    for (int i = steps; i >= 1; --i) {
        QColor c = base;
        c.setAlphaF(base.alphaF() / (steps + 1));
        p.setBrush(c);
        const double g = s.shadowBlur * i / steps;
        p.drawRoundedRect(core.adjusted(-g, -g, g, g), g, g);
    }
    p.setBrush(base);
    p.drawRect(core);
    p.restore();
}

} // namespace

// How far the shadow can extend on any side, with one pixel to spare. A blur of 6, a spread of 1
// and an offset of (0, 2.5) give 9.5, rounded up to 10, so 11.
int PdfPageView::shadowReach() const {
    const double o = std::max(std::abs(_settings.shadowOffset.x()), std::abs(_settings.shadowOffset.y()));
    return int(std::ceil(_settings.shadowBlur + _settings.shadowSpread + o)) + 1;
}

void PdfPageView::drawShadow(QPainter& p, const QRect& page) const {
    // Drawn once around a small page and then laid around each page in nine parts: corners as
    // they are, edges stretched along the page.
    const int m = shadowReach();
    const int corner = 2 * m;
    // The nine parts need two whole corners along each side. On a smaller page they would overlap,
    // so its shadow is drawn directly.
    if (page.width() < 2 * corner || page.height() < 2 * corner) {
        pdfPaintShadowRings(p, page, _settings);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    // The picture is kept between frames and made again when the view moves to a screen with
    // another pixel ratio.
    if (_shadowPicture.isNull() || _shadowPicture.devicePixelRatio() != dpr) {
        // With a reach of 11 the corner is 22 and the side 67: two corner parts of 33 and, between
        // them, the one pixel that is stretched. The same formula is used below and must stay
        // equal.
        const int side = 2 * m + 2 * corner + 1;
        QImage img(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter ip(&img);
        pdfPaintShadowRings(ip, QRectF(m, m, side - 2 * m, side - 2 * m), _settings);
        ip.end();
        _shadowPicture = img;
    }
    const QRect outer = page.adjusted(-m, -m, m, m);
    const int side = 2 * m + 2 * corner + 1;
    const int c = m + corner; // a corner part, shadow and page edge together
    // A stretched strip is the same along its length: unfiltered scaling gives the same pixels and
    // takes the painter's direct path, where filtering goes through its thread pool.
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Parts are given in logical pixels. The target is too, but drawImage takes its source in
    // image pixels, hence the factor.
    const auto part = [&](const QRect& target, const QRect& source) {
        p.drawImage(target, _shadowPicture, QRectF(QPointF(source.topLeft()) * dpr, QSizeF(source.size()) * dpr));
    };
    // Equal to the page's size less two corners, so never negative after the check above: a page
    // 600 wide with a reach of 11 gives 622 - 66 = 556.
    const int midW = outer.width() - 2 * c, midH = outer.height() - 2 * c;
    // Corners.
    part(QRect(outer.left(), outer.top(), c, c), QRect(0, 0, c, c));
    part(QRect(outer.right() + 1 - c, outer.top(), c, c), QRect(side - c, 0, c, c));
    part(QRect(outer.left(), outer.bottom() + 1 - c, c, c), QRect(0, side - c, c, c));
    part(QRect(outer.right() + 1 - c, outer.bottom() + 1 - c, c, c), QRect(side - c, side - c, c, c));
    // Edges, one pixel of the small shadow's middle stretched.
    part(QRect(outer.left() + c, outer.top(), midW, m + 1), QRect(c, 0, 1, m + 1));
    part(QRect(outer.left() + c, outer.bottom() + 1 - m - 1, midW, m + 1), QRect(c, side - m - 1, 1, m + 1));
    part(QRect(outer.left(), outer.top() + c, m + 1, midH), QRect(0, c, m + 1, 1));
    part(QRect(outer.right() + 1 - m - 1, outer.top() + c, m + 1, midH), QRect(side - m - 1, c, m + 1, 1));
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

// Brings tiles and pending renders in line with what is shown. It runs in every paint of a ready
// view, so it must leave alone what is already drawn or asked for; otherwise each frame would
// restart its own renders.
void PdfPageView::requestVisible() {
    if (!_ready) return;
    const QRectF vis = visibleRect();
    const double scale = _zoom * devicePixelRatioF();
    int firstVisible = -1, lastVisible = -1;
    for (int i = 0; i < _pages.size(); ++i) {
        const QRectF r = pageRect(i);
        if (!r.intersects(vis)) continue;
        if (firstVisible < 0) firstVisible = i;
        lastVisible = i;
        if (_pages[i].isEmpty()) continue;
        // The page in device pixels: 600 x 800 points at zoom 2 on a screen of ratio 2 is 2400 x
        // 3200.
        const QSizeF whole = _pages[i] * scale;
        QRect region(0, 0, int(std::ceil(whole.width())), int(std::ceil(whole.height())));
        if (whole.width() * whole.height() > kWholePageRenderPixels) {
            // At high zoom only the visible part, with a border so a short scroll needs no new render.
            const QRectF part = vis.intersected(r).translated(-r.topLeft());
            const QRectF px(part.x() * scale, part.y() * scale, part.width() * scale, part.height() * scale);
            // Visible rows 1000 to 1600 are thus rendered as 744 to 1856, cut where the page ends.
            region = px.adjusted(-256, -256, 256, 256).toAlignedRect().intersected(region);
        }
        const QRectF shown = vis.intersected(r).translated(-r.topLeft());
        const QRect needed = QRectF(shown.topLeft() * scale, shown.size() * scale).toAlignedRect().intersected(
            QRect(0, 0, int(std::ceil(whole.width())), int(std::ceil(whole.height()))));
        const auto tile = _tiles.constFind(i);
        // The tile has to cover what is shown, not the region with its border. Asking for the
        // latter would bring a new render with every pixel scrolled.
        if (tile != _tiles.cend() && tile->scale == scale && tile->region.contains(needed)) continue;
        const auto pend = _pending.constFind(i);
        if (pend != _pending.cend() && pend->scale == scale && pend->region == region) continue;
        // What was asked before for this page is no longer what is shown.
        cancelPending(i);
        const auto cancel = std::make_shared<PdfRenderCancel>();
        _pending.insert(i, PendingRender{scale, region, cancel});
        // Taken now and compared on the worker's thread, so a zoom change made while the job waits
        // is noticed there.
        const quint64 gen = _generation->load();
        QPointer<PdfPageView> self(this);
        PdfRenderWorker* worker = _worker;
        const auto generation = _generation;
        QMetaObject::invokeMethod(worker, [self, worker, generation, gen, i, scale, region, cancel] {
            // Asked at an earlier zoom: a newer request follows. A page left behind was cancelled.
            if (generation->load() != gen || cancel->isCancelled() || !worker->doc) return;
            QImage img = worker->doc->render(i, scale, region, cancel.get());
            // In a form the screen takes as it is: a frame copies the tile's pixels, converting none.
            if (!img.isNull() && img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32_Premultiplied)
                img = std::move(img).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QMetaObject::invokeMethod(qApp, [self, cancel, i, scale, region, img] {
                if (self) self->onRendered(cancel.get(), i, scale, region, img);
            }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }
    // A page that left the view is not drawn on: its render, queued or under way, ends, so the
    // worker is free for the pages shown now.
    for (const int page : _pending.keys())
        if (page < firstVisible || page > lastVisible) cancelPending(page);
    // Let go of tiles far from what is shown.
    for (auto it = _tiles.begin(); it != _tiles.end();) {
        // With pages 10 to 12 shown, tiles of pages 6 to 16 stay, so scrolling back a little finds
        // them ready.
        if (it.key() < firstVisible - kPdfKeepPagesAround || it.key() > lastVisible + kPdfKeepPagesAround)
            it = _tiles.erase(it);
        else
            ++it;
    }
}

void PdfPageView::cancelPending(int page) {
    const auto pend = _pending.constFind(page);
    if (pend == _pending.cend()) return;
    pend->cancel->cancel();
    _pending.erase(pend);
}

void PdfPageView::onRendered(const PdfRenderCancel* request, int page, double scale, const QRect& region, const QImage& image) {
    const auto pend = _pending.constFind(page);
    // The page may have a newer request by now, whose entry must stay. Comparing addresses is
    // sound because the queued call still holds this token, so a newer one cannot have the same
    // address.
    if (pend != _pending.cend() && pend->cancel.get() == request) _pending.erase(pend);
    // A render without an image leaves the earlier tile in place.
    if (!image.isNull()) _tiles.insert(page, Tile{scale, region, image});
    viewport()->update();
    emit rendered();
}

// True once the visible pages have tiles at the current scale and nothing is pending. Pages
// without a usable size are skipped, as they never get a tile.
bool PdfPageView::visiblePagesRendered() const {
    if (!_ready) return false;
    const QRectF vis = visibleRect();
    const double scale = _zoom * devicePixelRatioF();
    for (int i = 0; i < _pages.size(); ++i) {
        if (!pageRect(i).intersects(vis) || _pages[i].isEmpty()) continue;
        const auto t = _tiles.constFind(i);
        if (t == _tiles.cend() || t->scale != scale) return false;
    }
    return _pending.isEmpty();
}

void PdfPageView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor::fromRgba(_settings.background));
    if (!_ready) return;
    requestVisible();
    // Pages, shadows and tiles go on whole pixels without antialiasing: the painter spreads
    // antialiased fills as large as a page over Qt's thread pool, and on a loaded machine a frame
    // then waits for those threads.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF off = contentOffset(_zoom);
    const auto toView = [&](const QRectF& doc) {
        return QRectF(doc.x() * _zoom - _scroll.x() + off.x(), doc.y() * _zoom - _scroll.y() + off.y(), doc.width() * _zoom,
                      doc.height() * _zoom);
    };
    // Rounds the edges, not the size: a page from 10.4 to 20.6 covers 10 to 21. It is at least one
    // pixel each way, however small the zoom.
    const auto snapped = [](const QRectF& r) {
        const QPoint tl(int(std::lround(r.left())), int(std::lround(r.top())));
        const QPoint br(int(std::lround(r.right())), int(std::lround(r.bottom())));
        return QRect(tl, QSize(std::max(1, br.x() - tl.x()), std::max(1, br.y() - tl.y())));
    };
    const QRectF vis = visibleRect();
    const QList<std::pair<int, int>> sel = selectedWordIndices();
    for (int i = 0; i < _pages.size(); ++i) {
        const QRectF r = pageRect(i);
        // Ten points wider than the view, so a page just outside it can still cast its shadow
        // inside.
        if (!r.intersects(vis.adjusted(-10, -10, 10, 10))) continue;
        const QRect vr = snapped(toView(r));
        drawShadow(p, vr);
        p.fillRect(vr, Qt::white);
        const auto t = _tiles.constFind(i);
        if (t != _tiles.cend() && t->scale > 0) {
            // A tile made at zoom 1.5 on a screen of ratio 2 has scale 3, so k is 0.5 there. After
            // a zoom change the old tile is stretched by this factor until its replacement
            // arrives.
            const double k = _zoom / t->scale; // tile pixels to view pixels
            const QRectF target(vr.x() + t->region.x() * k, vr.y() + t->region.y() * k, t->region.width() * k, t->region.height() * k);
            if (std::abs(k - 1) < 1e-6 && t->image.size() == t->region.size())
                // At its own scale the tile goes on whole pixels: no resampling in the frame.
                p.drawImage(vr.topLeft() + t->region.topLeft(), t->image);
            else
                p.drawImage(target, t->image);
        }
        // Drawn after the tile, so the translucent colour lies over the text. Word boxes are
        // relative to their page and are moved to its place first.
        for (const auto& [page, w] : sel) {
            if (page != i) continue;
            const QRectF b = _words[page][w].box.translated(r.topLeft());
            p.fillRect(toView(b), QColor(33, 150, 243, 90));
        }
    }
}

} // namespace zelvora

/*
 * Shows stored receipts one at a time in a modal window, as a zoomable picture, a PDF page view or
 * a plain face for other file types, and lets the user export, reveal, open or share the one
 * shown. showReceiptViewer sizes the viewer to its host window and waits until the overlay
 * finishes. The viewer keeps a list of stored paths and an index, and _rebuild replaces the body
 * whenever the index moves. Pictures are decoded on their own worker pool at about the size they
 * are drawn, and again at a larger size when the zoom needs more pixels. Work finishing late is
 * checked before it touches the screen: decodes by a generation number, PDF failures by comparing
 * the body they began with.
 */
#include "ui/biz/receipt_viewer.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "repositories/biz_repository.h"
#include "services/library/book_actions.h"
#include "services/pdf/pdf_document.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/text/styled_label.h"
#include "ui/icons/icon_painter.h"
#include "ui/pdf/pdf_page_view.h"
#include "ui/pdf/pdf_scrollbar.h"
#include "ui/shell/share_files.h"
#include "util/debug_log.h"
#include "util/when_finished.h"

#include <QCoro/QCoroFuture>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedLayout>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

const QColor kRvGrey(0x6B, 0x72, 0x80);
const QColor kRvInk(0x1F, 0x29, 0x37);

QString rvTr(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// The parameter key becomes the object name, while tip is the translation key of the tooltip. The
// icon "open_in_new" is drawn from the compact family and the others from the glyph family.
QToolButton* rvButton(const char* icon, const char* tip, const char* key, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(key));
    b->setAutoRaise(true);
    const QString name = QString::fromLatin1(icon);
    b->setIcon(IconPainter::icon(name == QLatin1String("open_in_new") ? IconFamily::compact : IconFamily::glyph, name, kRvInk, 20));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(rvTr(tip));
    return b;
}

// A registered dialog plugin wins over the Qt one. The lookup runs at each call, so a plugin
// registered later is picked up, and the static fallback keeps the returned reference valid.
FileDialogPlugin& rvDialogs() {
    static QtFileDialogPlugin fallback;
    if (auto* d = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *d;
    return fallback;
}

// The whole file under the new name, or nothing there: written through an atomic save.
QString rvCopyTo(const QString& from, const QString& to) {
    // Returns an empty string on success and the error's text otherwise. An early return leaves
    // the save file uncommitted, so its destructor drops the temporary data and a file already at
    // the target stays as it was.
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return in.errorString();
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) return out.errorString();
    QByteArray chunk;
    // Copies in pieces of at most 1 MiB, so a large receipt is not held in memory whole.
    while (!(chunk = in.read(1 << 20)).isEmpty())
        if (out.write(chunk) != chunk.size()) return out.errorString();
    // An empty read ends the loop at the end of the file and also on a read error. Without this
    // check a half-read source would be committed as a complete copy.
    if (in.error() != QFileDevice::NoError) return in.errorString();
    if (!out.commit()) return out.errorString();
    return {};
}

// The pictures' decoders. Qt's smooth scaling splits its rows over the global pool, but not when
// it is called from one of that pool's threads: there it scales alone, and the scale after the
// decoder's DCT reduction cost a quarter of the whole decode. The application object owns the
// pool, so that its end waits for a decode still running, as it waits for the global pool's.
QThreadPool* rvDecoders() {
    // The application object deletes the pool, so a plain static pointer would dangle after it.
    // The QPointer turns null instead, and the next call makes a new pool.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("receiptDecode"));
    }
    return pool;
}

} // namespace

// Draws the picture icon with a diagonal crack whose ends sit a tenth of the box inside two
// corners. For a 64 by 64 box at the origin it runs from (57.6, 6.4) to (6.4, 57.6).
void rvPaintBrokenPicture(QPainter& p, const QRectF& box) {
    IconPainter::paint(p, IconFamily::glyph, QStringLiteral("image"), kRvGrey, box);
    // The crack across the picture.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The wide stroke has the grey that ReceiptImageView fills its background with, so the icon
    // looks split there. The thin red stroke has to follow it, or it would be covered.
    p.setPen(QPen(QColor(0xF3, 0xF4, 0xF6), box.width() / 10));
    p.drawLine(box.topRight() + QPointF(-box.width() * 0.1, box.height() * 0.1), box.bottomLeft() + QPointF(box.width() * 0.1, -box.height() * 0.1));
    p.setPen(QPen(QColor(0xB9, 0x1C, 0x1C), box.width() / 24));
    p.drawLine(box.topRight() + QPointF(-box.width() * 0.1, box.height() * 0.1), box.bottomLeft() + QPointF(box.width() * 0.1, -box.height() * 0.1));
    p.restore();
}

QPixmap rvBrokenPicturePixmap(int px, qreal dpr) {
    QPixmap pm(QSize(px, px) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    rvPaintBrokenPicture(p, QRectF(0, 0, px, px));
    return pm;
}

// Hands out a reference to the one opener, so assigning to it changes how receipts are opened from
// then on. An empty function is allowed, as _openExternal tests for it.
ReceiptOpener& receiptOpener() {
    static ReceiptOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

// --- ReceiptImageView ----------------------------------------------------------------------

ReceiptImageView::ReceiptImageView(const QString& path, QWidget* parent) : QWidget(parent), _path(path) {
    setObjectName(QStringLiteral("rcpt-image"));
    setMinimumSize(120, 120);
    setCursor(Qt::OpenHandCursor);
}

// Runs on a decoder thread and takes what it needs as arguments, touching no member of a view. A
// null image means the file could not be read as a picture.
QImage ReceiptImageView::decode(const QString& path, QSize target, QSize* source) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (source) *source = size;
    // Only shrinks, never enlarges: 4000 by 3000 into a target of 800 by 800 is read at 800 by
    // 600, while a 300 by 200 picture is read as it is.
    if (size.isValid() && target.isValid() && (size.width() > target.width() || size.height() > target.height())) {
        size.scale(target, Qt::KeepAspectRatio);
        // A very thin picture can round down to no height: 10000 by 2 into 800 by 800 gives 800 by
        // 0. The minimum of one pixel keeps the scaled size from being empty.
        reader.setScaledSize(size.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    // Some formats do not tell their size before reading. No scaling was asked for in that case,
    // so the size of the decoded image is the source's own.
    if (source && !source->isValid() && !image.isNull()) *source = image.size();
    // In the format the painter puts down as it is: any other is converted again at every paint.
    if (!image.isNull()) {
        const QImage::Format drawn = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        image = std::move(image).convertToFormat(drawn);
    }
    return image;
}

// Starts a decode only when it can bring more pixels than the last one asked for. Resizing and
// zooming both call it freely and rely on it to do nothing when the picture at hand is enough.
void ReceiptImageView::_requestDecode() {
    const qreal dpr = devicePixelRatioF();
    // The fitted box at this zoom in device pixels, never more than the picture has: the picture
    // decoded into it is drawn as it is, scaled once, by the decoder.
    const QSizeF box = (QSizeF(size()) - QSizeF(16, 16)) * dpr * _zoom;
    const QSize target(int(std::ceil(box.width())), int(std::ceil(box.height())));
    const int side = std::max(target.width(), target.height());
    // In a view of 816 by 616 at ratio 1, zoom 1 asks for side 800, and zoom 2.5 asks for 2000 and
    // decodes again. Going back to zoom 1 asks for nothing. Once the side asked for reaches the
    // source's longer side, no zoom can add detail. While the state is still decoding, a smaller
    // box also starts a new decode, which replaces the one under way.
    if (target.isEmpty() || (side <= _decodedFor && _state != State::decoding) ||
        (_source.isValid() && _decodedFor >= std::max(_source.width(), _source.height())))
        return;
    // A picture found broken is not tried again, whatever the size.
    if (_state == State::broken) return;
    // Recorded at the start and not at the end, so that repeated requests for the same size do not
    // start more decodes once a picture is shown.
    _decodedFor = side;
    const int generation = ++_generation;
    const QString path = _path;
    // The worker gets copies of the path and target and no pointer to the view, which may be gone
    // before the decode ends.
    QFuture<std::pair<QImage, QSize>> work = QtConcurrent::run(rvDecoders(), [path, target] {
        QSize source;
        QImage image = decode(path, target, &source);
        return std::make_pair(std::move(image), source);
    });
    whenFinished(work, this, [this, generation](const std::pair<QImage, QSize>& result) {
        // A newer request has raised the counter, so this result is for an outdated size. Taking
        // it could put a coarse picture over a finer one that finished first.
        if (generation != _generation) return;
        if (result.first.isNull()) {
            // A failed decode at a larger size keeps the picture already on screen; only a view
            // with nothing to show becomes broken.
            if (_image.isNull()) _state = State::broken;
        } else {
            _image = result.first;
            _state = State::shown;
        }
        if (result.second.isValid()) _source = result.second;
        update();
        emit decoded();
    });
}

// Gives the picture's rectangle in logical pixels, with zoom and pan applied. It goes by the
// source's size and not the decoded one, so the rectangle does not jump when a sharper decode
// arrives. A source of 4000 by 3000 in a view of 816 by 616 fits as 800 by 600, and zoom 2 makes
// it 1600 by 1200. A picture smaller than the box keeps its own size at zoom 1. The result is
// empty until a size is known.
QRectF ReceiptImageView::_fitted() const {
    QSizeF natural = _source.isValid() ? QSizeF(_source) : QSizeF(_image.size());
    if (natural.isEmpty()) return {};
    const QSizeF box = QSizeF(size()) - QSizeF(16, 16);
    if (natural.width() > box.width() || natural.height() > box.height()) natural.scale(box, Qt::KeepAspectRatio);
    const QSizeF shown = natural * _zoom;
    const QPointF centre = QRectF(rect()).center() + _pan;
    return QRectF(centre - QPointF(shown.width() / 2, shown.height() / 2), shown);
}

// Lets the picture move by half of what sticks out on each axis, so that its edge cannot be
// dragged inside the view. At 1600 wide in a view of 816 that is 392 either way; an axis that fits
// gets 0 and stays centred. Without a known size the pan is left alone.
void ReceiptImageView::_clampPan() {
    const QRectF r = _fitted();
    if (r.isEmpty()) return;
    const double mx = std::max(0.0, (r.width() - width()) / 2), my = std::max(0.0, (r.height() - height()) / 2);
    _pan.setX(std::clamp(_pan.x(), -mx, mx));
    _pan.setY(std::clamp(_pan.y(), -my, my));
}

void ReceiptImageView::zoomAt(double zoom, QPointF at) {
    const double next = std::clamp(zoom, 1.0, kMaxZoom);
    if (next == _zoom) return;
    // The point under the pointer stays where it is.
    const QPointF centre = QRectF(rect()).center() + _pan;
    // With the pointer 100 right of the centre and zoom going from 1 to 1.25, the pan moves by 100
    // * (1 - 1.25) = -25. The pointer is then 125 from the centre, which is 100 * 1.25, so it is
    // over the same spot. This needs the old _zoom, so it comes before the assignment.
    _pan += (at - centre) * (1 - next / _zoom);
    _zoom = next;
    // Has to follow the new zoom, which sets how far the picture sticks out. Near an edge it may
    // shift the point under the pointer.
    _clampPan();
    // The picture at hand is painted scaled at once; the decode requested next replaces it when a
    // sharper one is ready.
    update();
    _requestDecode();
}

void ReceiptImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF3, 0xF4, 0xF6));
    if (_state == State::broken) {
        const QRectF box(QRectF(rect()).center() - QPointF(32, 32), QSizeF(64, 64));
        rvPaintBrokenPicture(p, box);
        return;
    }
    if (_image.isNull()) return;
    const QRectF fitted = _fitted();
    // A picture decoded at the fitted size is put down pixel for pixel: a second smooth scaling
    // of it cost more than its decoding's own.
    const qreal dpr = devicePixelRatioF();
    // Compared in device pixels, with less than one of difference allowed for rounding: a fitted
    // box of 800 by 600 at ratio 1.5 matches an image of 1200 by 900.
    if (std::abs(_image.width() - fitted.width() * dpr) < 1 && std::abs(_image.height() - fitted.height() * dpr) < 1) {
        const QSizeF logical = QSizeF(_image.size()) / dpr;
        // The centre can fall on a half: in a view 817 wide, an 800 wide picture would start at
        // 8.5. Rounding starts it at 9, as a fractional position could make the painter blend
        // neighbouring pixels.
        const QPointF at(std::round(fitted.center().x() - logical.width() / 2), std::round(fitted.center().y() - logical.height() / 2));
        p.drawImage(QRectF(at, logical), _image);
        return;
    }
    // Reached while a sharper decode is under way, after zooming back out, or when the zoom goes
    // beyond the source's own pixels.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(fitted, _image);
}

void ReceiptImageView::resizeEvent(QResizeEvent*) {
    // A new size changes how far the picture sticks out, so the old pan may now be out of range.
    _clampPan();
    // The size a view is shown with is the one its layout gave it last: it decodes at once, not
    // a turn later behind the window's paint.
    if (!isVisible()) {
        _requestDecode();
        return;
    }
    // A shown view resized by layout passes decodes once they have settled, at its last size.
    if (_decodeQueued) return;
    _decodeQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the request, so that the next resize can queue a decode again.
        _decodeQueued = false;
        _requestDecode();
    });
}

void ReceiptImageView::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch is 120 units and multiplies the zoom by 1.25; a touchpad's 60 gives half
    // a step, about 1.12. A notch back divides by the same factor, so in and out cancel. A purely
    // sideways scroll gives factor 1, and zoomAt returns at once.
    const double steps = event->angleDelta().y() / 120.0;
    zoomAt(_zoom * std::pow(1.25, steps), event->position());
    event->accept();
}

void ReceiptImageView::mousePressEvent(QMouseEvent* event) {
    _dragFrom = event->position().toPoint();
}

void ReceiptImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint now = event->position().toPoint();
    _pan += QPointF(now - _dragFrom);
    // The start point moves along with the pointer, so each event adds only its own step. Movement
    // that the clamp cuts off is not remembered, so the picture follows at once when the drag
    // turns back.
    _dragFrom = now;
    _clampPan();
    update();
}

void ReceiptImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Toggles between the fitted picture and 2.5 times around the pointer. Going back needs no
    // decode, as the picture at hand was asked for at this size or a larger one.
    if (_zoom > 1) {
        _zoom = 1;
        _pan = {};
        update();
    } else {
        zoomAt(2.5, event->position());
    }
}

// --- ReceiptViewer -------------------------------------------------------------------------

ReceiptViewer::ReceiptViewer(QStringList paths, QString title, int index, bool compact, QWidget* parent)
    : QWidget(parent), _paths(std::move(paths)), _title(std::move(title)), _compact(compact) {
    setObjectName(QStringLiteral("rcpt-viewer"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#rcpt-viewer { background: white; border-radius: 12px; }"));
    // Keeps _i a valid index for any non-empty list: index 7 of three paths becomes 2. An empty
    // list gets 0, and the methods that read _paths allow for that.
    _i = _paths.isEmpty() ? 0 : std::clamp(index, 0, int(_paths.size()) - 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    auto* icon = new QLabel(this);
    icon->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("description"), QColor(0x15, 0x80, 0x3D), 22,
                                        devicePixelRatioF()));
    header->addWidget(icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    _name = styledLabel(QString(), 14, true, kRvInk, this);
    _name->setObjectName(QStringLiteral("rcpt-name"));
    _sub = styledLabel(QString(), 11, false, kRvGrey, this);
    _sub->setObjectName(QStringLiteral("rcpt-sub"));
    names->addWidget(_name);
    names->addWidget(_sub);
    header->addLayout(names, 1);
    QPointer<ReceiptViewer> self(this);
    // The arrows exist only with two or more receipts, and both or neither are made; _rebuild
    // relies on that by testing _prev alone.
    if (_paths.size() >= 2) {
        _prev = rvButton("chevron_left", "rcptPrev", "rcpt-prev", this);
        _next = rvButton("chevron_right", "rcptNext", "rcpt-next", this);
        connect(_prev, &QToolButton::clicked, this, [this] { _go(-1); });
        connect(_next, &QToolButton::clicked, this, [this] { _go(1); });
        header->addWidget(_prev);
        header->addWidget(_next);
    }
    // Starts one of the coroutine methods from a click. The task's end is tied to the viewer with
    // an empty callback, since _export and _share show their own messages.
    const auto run = [self](QCoro::Task<> (ReceiptViewer::*what)()) {
        if (!self) return;
        QCoro::connect((self->*what)(), self.data(), [] {});
    };
    _shareButton = rvButton("upload_file", "rcptShare", "rcpt-share", this);
    connect(_shareButton, &QToolButton::clicked, this, [run] { run(&ReceiptViewer::_share); });
    header->addWidget(_shareButton);
    // On a narrow window export, reveal and open move into a menu, where they call the same
    // methods as the wide header's buttons. A new action needs adding in both branches.
    if (_compact) {
        auto* more = rvButton("more_vert", "mtpl_more", "rcpt-more", this);
        more->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(more);
        menu->setObjectName(QStringLiteral("rcpt-menu"));
        menu->addAction(IconPainter::icon(IconFamily::glyph, QStringLiteral("download"), kRvInk, 18), rvTr("rcptExport"),
                        this, [run] { run(&ReceiptViewer::_export); })
            ->setObjectName(QStringLiteral("rcpt-menu-export"));
        menu->addAction(IconPainter::icon(IconFamily::glyph, QStringLiteral("folder_open"), kRvInk, 18),
                        rvTr("bookRevealInFolder"), this, [this] { _reveal(); })
            ->setObjectName(QStringLiteral("rcpt-menu-reveal"));
        menu->addAction(IconPainter::icon(IconFamily::glyph, QStringLiteral("open_in_new"), kRvInk, 18), rvTr("rcptOpenApp"),
                        this, [this] { _openExternal(); })
            ->setObjectName(QStringLiteral("rcpt-menu-open"));
        more->setMenu(menu);
        header->addWidget(more);
    } else {
        auto* exportButton = rvButton("download", "rcptExport", "rcpt-export", this);
        auto* reveal = rvButton("folder_open", "bookRevealInFolder", "rcpt-reveal", this);
        auto* open = rvButton("open_in_new", "rcptOpenApp", "rcpt-open", this);
        connect(exportButton, &QToolButton::clicked, this, [run] { run(&ReceiptViewer::_export); });
        connect(reveal, &QToolButton::clicked, this, [this] { _reveal(); });
        connect(open, &QToolButton::clicked, this, [this] { _openExternal(); });
        header->addWidget(exportButton);
        header->addWidget(reveal);
        header->addWidget(open);
    }
    auto* close = rvButton("close", "commonClose", "rcpt-close", this);
    // Ends the overlay that showReceiptViewer is waiting for. The empty value is enough, as the
    // result is not used there.
    connect(close, &QToolButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
    header->addWidget(close);
    column->addLayout(header);

    auto* stackBox = new QWidget(this);
    _stack = new QStackedLayout(stackBox);
    column->addWidget(stackBox, 1);
    // Comes last because it fills the name and subline labels, the arrows and the stack made
    // above.
    _rebuild();
}

// Turns the stored path into the one on disk. With no receipts it is empty, which _rebuild shows
// as a missing file.
QString ReceiptViewer::shownPath() const {
    if (_paths.isEmpty()) return {};
    return BizRepository::receiptReal(_paths.at(_i));
}

QString ReceiptViewer::shownName() const {
    return _paths.isEmpty() ? QString() : BizRepository::receiptName(_paths.at(_i));
}

// Gives for example "Lunch · 2 / 3". Without a title and with a single receipt it is empty, and
// _rebuild then hides the label.
QString ReceiptViewer::subline() const {
    QStringList parts;
    if (!_title.isEmpty()) parts.append(_title);
    if (_paths.size() >= 2) parts.append(QString::number(_i + 1) + QStringLiteral(" / ") + QString::number(_paths.size()));
    return parts.join(QStringLiteral(" · "));
}

void ReceiptViewer::_go(int delta) {
    const int next = _i + delta;
    // Stops at both ends instead of wrapping round, which also keeps _i in range.
    if (next < 0 || next >= _paths.size()) return;
    _i = next;
    _rebuild();
}

// Shows the file's name and a button to open it elsewhere, with the reason if there is one. It
// serves file types the viewer does not draw, and PDFs that failed to load.
void ReceiptViewer::_showOther(const QString& reason) {
    auto* face = new QWidget;
    face->setObjectName(QStringLiteral("rcpt-other"));
    auto* column = new QVBoxLayout(face);
    column->addStretch(1);
    auto* icon = new QLabel(face);
    icon->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("insert_drive_file"), kRvGrey, 72, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    QLabel* name = styledLabel(shownName(), 14, true, kRvInk, face);
    name->setObjectName(QStringLiteral("rcpt-other-name"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    column->addWidget(name);
    if (!reason.isEmpty()) {
        QLabel* why = styledLabel(reason, 12, false, QColor(0xB9, 0x1C, 0x1C), face);
        why->setObjectName(QStringLiteral("rcpt-other-reason"));
        why->setAlignment(Qt::AlignCenter);
        why->setWordWrap(true);
        column->addWidget(why);
    }
    auto* open = new QPushButton(rvTr("rcptOpenApp"), face);
    open->setObjectName(QStringLiteral("rcpt-other-open"));
    connect(open, &QPushButton::clicked, this, [this] { _openExternal(); });
    column->addWidget(open, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // From _rebuild the body is already cleared here. After a failed PDF it is still the PDF's
    // widget, which has to leave the stack before the new face takes over.
    if (_body) {
        _stack->removeWidget(_body);
        _body->deleteLater();
    }
    _body = face;
    _kind = QStringLiteral("other");
    _stack->addWidget(face);
    _stack->setCurrentWidget(face);
}

void ReceiptViewer::_rebuild() {
    _name->setText(shownName());
    _sub->setText(subline());
    _sub->setVisible(!_sub->text().isEmpty());
    if (_prev) {
        _prev->setEnabled(_i > 0);
        _next->setEnabled(_i < _paths.size() - 1);
    }
    const QString path = shownPath();
    // Unlike at(), value() allows an empty list and gives an empty string. The stored path, not
    // the one on disk, decides between PDF and picture below.
    const QString stored = _paths.value(_i);
    QWidget* old = _body;
    // Cleared at once, so that a PDF failure still being looked into no longer finds its widget
    // here and drops its message.
    _body = nullptr;
    if (old) {
        _stack->removeWidget(old);
        old->deleteLater();
    }
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        QLabel* missing = styledLabel(rvTr("rcptMissing"), 14, false, kRvGrey, nullptr);
        missing->setObjectName(QStringLiteral("rcpt-missing"));
        missing->setAlignment(Qt::AlignCenter);
        _body = missing;
        _kind = QStringLiteral("missing");
    } else if (BizRepository::receiptIsPdf(stored)) {
        const QString name = shownName();
        auto* pdf = new PdfWithScrollbar([path](PdfViewController* controller, const PdfOverlayBuilder& overlay, QWidget* parent) {
            auto* view = new PdfPageView(PdfViewSettings{}, controller, parent);
            overlay(view);
            view->openFile(path);
            return view;
        });
        pdf->setObjectName(QStringLiteral("rcpt-pdf-") + path);
        QPointer<ReceiptViewer> self(this);
        QPointer<PdfWithScrollbar> guard(pdf);
        connect(pdf->view(), &PdfPageView::loadFailed, this, [self, guard, path, name] {
            // The user may have gone on to another receipt before the failure arrived; its message
            // must not replace that one's body.
            if (!self || !guard || self->_body != guard) return;
            // Only a failure is opened twice, to say why it failed; on a worker, as a huge file
            // takes its time.
            QFuture<int> probing = QtConcurrent::run([path] {
                // Stands as damaged unless opening reports something else.
                PdfDocument::Status status = PdfDocument::Status::damaged;
                PdfDocument::open(path, &status);
                return int(status);
            });
            whenFinished(probing, self.data(), [self, guard, name](int status) {
                // Checked again, as the viewer may have closed or moved on while the worker was
                // busy.
                if (!self || !guard || self->_body != guard) return;
                // A locked file gets its own message; every other status is told as damaged.
                const char* key = status == int(PdfDocument::Status::locked) ? "pdfViewerLocked" : "pdfViewerDamaged";
                self->_showOther(L10nService::instance().t(QString::fromLatin1(key), {{QStringLiteral("name"), name}}));
            });
        });
        _body = pdf;
        _kind = QStringLiteral("pdf");
    } else if (BizRepository::receiptIsImage(stored)) {
        _body = new ReceiptImageView(path);
        _kind = QStringLiteral("image");
    } else {
        _showOther(QString());
        // _showOther has already put its own widget in the stack, so the lines below must not add
        // it again.
        return;
    }
    _stack->addWidget(_body);
    _stack->setCurrentWidget(_body);
}

// Asks for a target and copies the receipt there on a worker, then reports the result in a snack
// bar.
QCoro::Task<> ReceiptViewer::_export() {
    QPointer<ReceiptViewer> self(this);
    // Taken before the dialog, so the receipt shown at the click is the one copied, even if the
    // user moves on meanwhile.
    const QString from = shownPath();
    QString to;
    try {
        to = rvDialogs().pickSaveFile(shownName(), rvTr("rcptExport"));
    } catch (const std::exception& e) {
        debugLog("BIZ", QStringLiteral("receipt save dialog failed: error=") + QString::fromUtf8(e.what()));
    }
    // An empty name means the dialog was cancelled or threw; a throw is only logged, and both end
    // quietly. The viewer may also have been destroyed while the dialog was open.
    if (to.isEmpty() || !self) co_return;
    QFuture<QString> copying = QtConcurrent::run([from, to] { return rvCopyTo(from, to); });
    const QString error = co_await std::move(copying);
    // The copy goes on without the viewer, but there is then nowhere to show its result.
    if (!self) co_return;
    if (error.isEmpty())
        TimedSnackBar::showIn(self, L10nService::instance().t(QStringLiteral("bkaExported"), {{QStringLiteral("path"), to}}));
    else
        TimedSnackBar::showIn(self, rvTr("bkaExportFailed") + QLatin1Char(' ') + error);
}

void ReceiptViewer::_reveal() {
    // Runs straight from a click, so an exception is shown as text here instead of leaving the
    // slot.
    try {
        BookActions::reveal(shownPath());
    } catch (const std::exception& e) {
        TimedSnackBar::showIn(this, QString::fromUtf8(e.what()));
    }
}

void ReceiptViewer::_openExternal() {
    const QString path = shownPath();
    const ReceiptOpener& open = receiptOpener();
    if (open) open(QUrl::fromLocalFile(path));
}

QCoro::Task<> ReceiptViewer::_share() {
    QPointer<ReceiptViewer> self(this);
    ShareOptions options;
    options.context = this;
    // The button's rectangle in screen coordinates, read before the first suspension while the
    // button surely exists.
    options.origin = QRectF(_shareButton->mapToGlobal(QPoint(0, 0)), QSizeF(_shareButton->size()));
    QStringList files{shownPath()};
    try {
        QCoro::Task<ShareResult> sharing = shareFilesSafe(files, options);
        co_await std::move(sharing);
    } catch (const std::exception& e) {
        // The entry point of a tap: a missing file is said, not thrown into the event loop.
        if (self) TimedSnackBar::showIn(self, QString::fromUtf8(e.what()));
    }
}

// The lists are taken by value, so the coroutine owns them whatever the caller does after the
// call. It ends when the overlay closes.
QCoro::Task<> showReceiptViewer(QWidget* context, QStringList paths, QString title, int index) {
    QWidget* window = context ? context->window() : nullptr;
    // Without a window to measure, 1000 by 800 is assumed, which gives a viewer of 860 by 688.
    const QSize host = window ? window->size() : QSize(1000, 800);
    const bool compact = host.width() < 600;
    auto* viewer = new ReceiptViewer(std::move(paths), std::move(title), index, compact);
    // Below 600 wide the viewer leaves 16 pixels in all at the sides, so a host of 590 gives 574;
    // otherwise it takes 86 percent of the width. The size is fixed once and does not follow a
    // later resize of the window.
    viewer->setFixedSize(compact ? host.width() - 16 : int(host.width() * 0.86), int(host.height() * 0.86));
    QCoro::Task<QVariant> opened = ModalOverlay::open(context, viewer);
    co_await std::move(opened);
}

} // namespace zelvora

/*
 * Shows pictures in a frameless modal dialog over the caller's window, with a caption, file name,
 * counter, paging buttons and a slideshow. The pager view holds the current index; when it reports
 * a change, the dialog rebuilds its labels from that index and then places every child by hand, as
 * it also does on resize. The slideshow is on exactly while its timer pointer is set. Callers
 * enter through a coroutine that opens the dialog and ends once it has finished.
 */
#include "ui/research/board/cards/card_picture_viewer.h"

#include "services/research/board/card_pictures.h"
#include "services/research/board/research_cards.h"
#include "services/shell/signal_wait.h"
#include "ui/common/photo_viewer/photo_pager_view.h"
#include "ui/icons/icon_painter.h"
#include "util/js_text.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

constexpr int kMargin = 12;
constexpr int kSlideMs = 3000;
const QColor kBarrier = QColor::fromRgba(0xDD000000);
const QColor kHalfBlack = QColor::fromRgba(0x73000000);
const QColor kWhite70 = QColor::fromRgba(0xB3FFFFFF);

QString blackLabelSheet() {
    return QStringLiteral("background:rgba(0,0,0,115);border-radius:6px;padding:3px 8px;");
}

QToolButton* roundButton(QWidget* parent, const QIcon& icon, int iconPx, const QString& tip, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(icon);
    b->setIconSize(QSize(iconPx, iconPx));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // Keeps the keyboard focus on the dialog; a clicked button would otherwise take the space key
    // for itself.
    b->setFocusPolicy(Qt::NoFocus);
    // Half the icon plus the 6 px padding rounds the button to a circle: a 34 px icon makes a 46
    // px button with radius 23.
    b->setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,115);border:none;border-radius:%1px;padding:6px;}")
                         .arg(iconPx / 2 + 6));
    return b;
}

// Pixel sizes are whole numbers in QFont, so a size of 12.5 becomes 13.
QFont pixelFont(const QFont& base, qreal px, int weight) {
    QFont f = base;
    f.setPixelSize(qRound(px));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// White play and pause marks; the style's own are drawn for light backgrounds.
QIcon playIcon(bool pause) {
    QPixmap pm(QSize(40, 40));
    // The 40 pixel square now counts as 20 by 20 units, and the shapes below are given in those
    // units.
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    if (pause) {
        p.drawRoundedRect(QRectF(5, 4, 3.5, 12), 1, 1);
        p.drawRoundedRect(QRectF(11.5, 4, 3.5, 12), 1, 1);
    } else {
        p.drawPolygon(QPolygonF({QPointF(6, 4), QPointF(16, 10), QPointF(6, 16)}));
    }
    return QIcon(pm);
}

PhotoViewerOptions viewerOptions() {
    PhotoViewerOptions o;
    o.minZoom = 0.5;
    o.maxZoom = 6.0;
    o.settleMs = 0;
    o.swipe = false;
    o.wrap = true;
    o.nextKeys = {Qt::Key_Right, Qt::Key_PageDown};
    o.previousKeys = {Qt::Key_Left, Qt::Key_PageUp};
    o.brokenColor = kWhite70;
    // Resolving asks the research databases and the synced media on the UI thread; the decode runs off it.
    o.fetch = [file = photoFileFetch()](const QString& ref, QObject* context, std::function<void(PhotoPicture)> done) {
        file(rsResolveImagePath(ref), context, std::move(done));
    };
    return o;
}

// Lets the pointer through to the picture below.
class CaptionBand : public QWidget {
  public:
    explicit CaptionBand(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        // Fades from clear at the top to about 85 percent black (0xD9 is 217 of 255) at the
        // bottom, where the text stands.
        g.setColorAt(0, QColor(0, 0, 0, 0));
        g.setColorAt(1, QColor::fromRgba(0xD9000000));
        p.fillRect(rect(), g);
    }
};

} // namespace

// The parent is the top-level window of the given widget, so the dialog covers the whole window
// and not just the widget that asked.
RsImageViewer::RsImageViewer(QStringList pictures, int index, QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr), _pictures(std::move(pictures)) {
    setObjectName(QStringLiteral("rsImageViewer"));
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    // Both are top-level, so the geometry carries over in screen coordinates. The dialog is still
    // hidden, and Qt holds its resize event back until it is shown; otherwise _place would meet
    // children that are not made yet.
    if (QWidget* host = parentWidget()) setGeometry(host->geometry());

    _view = new PhotoPagerView(_pictures, index, viewerOptions(), this);
    // Paging by any route comes back through this signal, so the code that steps the pager needn't
    // refresh the labels itself.
    connect(_view, &PhotoPagerView::indexChanged, this, [this] { _rebuild(); });

    _band = new CaptionBand(this);
    auto* bandLayout = new QVBoxLayout(_band);
    // Room below the text for the file name at the bottom left.
    bandLayout->setContentsMargins(20, 40, 20, 44);
    bandLayout->setSpacing(4);
    _title = new QLabel(_band);
    _title->setObjectName(QStringLiteral("rsViewerCaptionTitle"));
    // Captions are shown as typed; without this a label could take text with tags for rich text.
    _title->setTextFormat(Qt::PlainText);
    _title->setFont(pixelFont(font(), 16, 800));
    _title->setStyleSheet(QStringLiteral("color:white;"));
    _rest = new QLabel(_band);
    _rest->setObjectName(QStringLiteral("rsViewerCaptionRest"));
    _rest->setTextFormat(Qt::PlainText);
    _rest->setFont(pixelFont(font(), 12.5, 400));
    _rest->setStyleSheet(QStringLiteral("color:white;"));
    bandLayout->addWidget(_title);
    bandLayout->addWidget(_rest);

    _prev = roundButton(this, IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), Qt::white, 34),
                        34, rsKE(QStringLiteral("이전 사진 (←)"), QStringLiteral("Previous (←)")), "rsViewerPrev");
    _next = roundButton(this, IconPainter::icon(IconFamily::line, QStringLiteral("chevron_right"), Qt::white, 34),
                        34, rsKE(QStringLiteral("다음 사진 (→)"), QStringLiteral("Next (→)")), "rsViewerNext");
    // Made without an icon, since _rebuild picks play or pause from the timer.
    _play = roundButton(this, QIcon(), 20, rsKE(QStringLiteral("자동 넘김 3초 (스페이스)"), QStringLiteral("Slideshow 3 s (space)")),
                        "rsViewerPlay");
    _counter = new QLabel(this);
    _counter->setObjectName(QStringLiteral("rsViewerCounter"));
    _counter->setFont(pixelFont(font(), 12, 700));
    _counter->setStyleSheet(QStringLiteral("color:white;") + blackLabelSheet());
    _close = roundButton(this, IconPainter::icon(IconFamily::line, QStringLiteral("close"), Qt::white, 22), 22,
                         QString(), "rsViewerClose");
    _name = new QLabel(this);
    _name->setObjectName(QStringLiteral("rsViewerName"));
    _name->setTextFormat(Qt::PlainText);
    _name->setFont(pixelFont(font(), 11, 400));
    _name->setStyleSheet(QStringLiteral("color:rgba(255,255,255,179);") + blackLabelSheet());

    connect(_prev, &QToolButton::clicked, this, [this] { previous(); });
    connect(_next, &QToolButton::clicked, this, [this] { next(); });
    connect(_play, &QToolButton::clicked, this, [this] { toggleSlideshow(); });
    connect(_close, &QToolButton::clicked, this, [this] { reject(); });

    setFocusPolicy(Qt::StrongFocus);
    // Must stay after the last child is made, as it fills and places all of them.
    _rebuild();
}

RsImageViewer::~RsImageViewer() {
    _stopSlideshow();
}

int RsImageViewer::index() const {
    return _view->index();
}

void RsImageViewer::_move(int step) {
    _view->step(step);
}

// Creates or drops the timer rather than pausing it, then rebuilds so the button shows the
// matching mark.
void RsImageViewer::toggleSlideshow() {
    if (_timer) {
        _stopSlideshow();
    } else {
        _timer = new QTimer(this);
        _timer->setInterval(kSlideMs);
        connect(_timer, &QTimer::timeout, this, [this] {
            // A hidden viewer must not go on paging unseen, so the first tick after hiding ends
            // the slideshow.
            if (!isVisible()) {
                _stopSlideshow();
                return;
            }
            next();
        });
        _timer->start();
    }
    _rebuild();
}

void RsImageViewer::_stopSlideshow() {
    if (!_timer) return;
    _timer->stop();
    // Deleted later, because this can run inside the timer's own timeout handler. Clearing the
    // pointer marks the slideshow as off at once and makes a second call harmless.
    _timer->deleteLater();
    _timer = nullptr;
}

void RsImageViewer::_rebuild() {
    // An index outside the list gives an empty reference instead of failing.
    const QString ref = _pictures.value(index());
    _caption = rsCaptionFor(ref).value_or(QString());
    _band->setVisible(!isJsBlank(_caption));
    // With a single picture there is nowhere to page to, so the paging controls and the counter
    // are hidden.
    const bool many = _pictures.size() >= 2;
    for (QWidget* w : {static_cast<QWidget*>(_prev), static_cast<QWidget*>(_next), static_cast<QWidget*>(_play),
                       static_cast<QWidget*>(_counter)})
        w->setVisible(many);
    _play->setIcon(playIcon(_timer != nullptr));
    _counter->setText(QStringLiteral("%1 / %2").arg(index() + 1).arg(_pictures.size()));
    // Without a slash the search gives -1, so the text is taken from 0 and stays whole; "a/b.png"
    // gives "b.png".
    _name->setText(ref.mid(ref.lastIndexOf(QLatin1Char('/')) + 1));
    // New texts change the sizes of the labels and the band, so the layout has to follow.
    _place();
}

// Wraps the text to the width and returns at most maxLines lines joined by newlines. A text that
// needs three lines with maxLines 2 keeps its first line whole, and the second ends in an
// ellipsis. An empty text, or no room at all, gives an empty string.
QString RsImageViewer::elided(const QString& text, const QFont& font, int width, int maxLines) {
    if (width <= 0 || maxLines <= 0 || text.isEmpty()) return {};
    // QTextLayout breaks at the line separator, not at "\n".
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        QString piece = laid.mid(line.textStart(), line.textLength());
        if (lines.size() == maxLines - 1) {
            QString rest = laid.mid(line.textStart());
            // Laying out one more line tells whether text is left over. That line is never used,
            // as the loop ends below.
            const bool more = layout.createLine().isValid() || rest.trimmed() != piece.trimmed();
            piece = piece.remove(QChar::LineSeparator).trimmed();
            if (more) {
                // Cut so that the ellipsis fits on the last line.
                const QFontMetrics fm(font);
                while (!piece.isEmpty() && fm.horizontalAdvance(piece + QStringLiteral("…")) > width) piece.chop(1);
                // Added even when the cut left nothing, so a shortened text still shows that it
                // goes on.
                piece += QStringLiteral("…");
            }
            lines.append(piece);
            break;
        }
        // The separator is taken out because the join at the end puts in the line break.
        lines.append(piece.remove(QChar::LineSeparator).trimmed());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

// Splits the caption at its first line break: "Sea\nAt dawn\n1900" has the title "Sea" and the
// rest "At dawn\n1900". The texts are set first, since the height of the band is measured from
// them.
void RsImageViewer::_place() {
    const QRect inner = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    _view->setGeometry(inner);
    // The 40 is the left and right margin of the band's layout, 20 each; change them together. A
    // very small window gives 0, for which elided returns nothing.
    const int textWidth = std::max(0, inner.width() - 40);
    const qsizetype br = _caption.indexOf(QLatin1Char('\n'));
    const QString first = br < 0 ? _caption : _caption.left(br);
    const QString rest = br < 0 ? QString() : _caption.mid(br + 1);
    _title->setText(elided(first, _title->font(), textWidth, 2));
    _rest->setText(elided(rest, _rest->font(), textWidth, 6));
    _rest->setVisible(!rest.isEmpty());
    _band->adjustSize();
    const int bandH = _band->sizeHint().height();
    // QRect::bottom is the last row inside the rectangle, hence the 1: the band then ends flush
    // with the picture area.
    _band->setGeometry(inner.left(), inner.bottom() + 1 - bandH, inner.width(), bandH);
    const QSize side = _prev->sizeHint();
    _prev->setGeometry(QRect(QPoint(inner.left() + 8, inner.center().y() - side.height() / 2), side));
    _next->setGeometry(QRect(QPoint(inner.right() - 8 - side.width(), inner.center().y() - side.height() / 2), side));
    _play->setGeometry(QRect(inner.topLeft() + QPoint(8, 8), _play->sizeHint()));
    _counter->adjustSize();
    _counter->move(_play->geometry().right() + 8, _play->geometry().center().y() - _counter->height() / 2);
    _close->setGeometry(QRect(QPoint(inner.right() - 8 - _close->sizeHint().width(), inner.top() + 8), _close->sizeHint()));
    _name->adjustSize();
    // Stands in the bottom margin that the band's layout keeps free of text.
    _name->move(inner.left() + 8, inner.bottom() - 8 - _name->height());
    _name->raise();
    // The buttons overlap the pager and may overlap the band, so they are lifted above both to
    // stay visible and clickable.
    for (QWidget* w : {static_cast<QWidget*>(_prev), static_cast<QWidget*>(_next), static_cast<QWidget*>(_play),
                       static_cast<QWidget*>(_counter), static_cast<QWidget*>(_close)})
        w->raise();
}

void RsImageViewer::keyPressEvent(QKeyEvent* event) {
    // Holding a key down counts once, so a held space can't flip the slideshow on and off.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    // The pager has first call on each key; only what it leaves reaches the cases below.
    if (_view->handleKey(event)) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
        toggleSlideshow();
        break;
    case Qt::Key_Escape:
        reject();
        break;
    default:
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}

// The window background is translucent, so this barrier, about 87 percent black, lets the host
// window show through faintly.
void RsImageViewer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBarrier);
}

void RsImageViewer::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    _place();
}

// Rejecting ends here too, so Escape and the close button stop the timer before the finished
// signal goes out.
void RsImageViewer::done(int result) {
    _stopSlideshow();
    QDialog::done(result);
}

// Takes the reference by value, so the coroutine owns its copy whatever becomes of the caller's
// string. A blank reference ends it without opening anything.
QCoro::Task<> rsShowFullImage(QWidget* context, QString reference) {
    if (isJsBlank(reference)) co_return;
    QStringList list = rsAllImages();
    // Puts an unlisted picture first, so that the index below is never -1: with a and b listed,
    // asking for c gives c, a, b and index 0.
    if (!list.contains(reference)) list.prepend(reference);
    const int index = int(list.indexOf(reference));
    QPointer<RsImageViewer> viewer = new RsImageViewer(list, index, context);
    // The dialog frees itself after closing, so nothing here deletes it, and the guarded pointer
    // turns null by itself.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->open();
    viewer->setFocus();
    SignalWait closed;
    // The finished signal ends the wait whichever way the dialog was closed.
    closed.endOn(viewer.data(), &QDialog::finished);
    co_await closed;
}

} // namespace zelvora

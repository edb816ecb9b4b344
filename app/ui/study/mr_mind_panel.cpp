/*
 * Lists the pictures held by MindImageBox as cards and opens one enlarged in a modal dialog. The
 * box's changed signal rebuilds the whole body, and each card then starts a decode on the panel's
 * own thread pool, whose result comes back to the GUI thread through a QFutureWatcher. _decoding
 * counts the decodes of the current list, and _generation tells their results from those of an
 * earlier list. Hovering a card loads a larger picture, and tapping its image opens a MrZoomView,
 * which derives everything it draws from the fitted rectangle, a zoom factor and an offset.
 */
#include "ui/study/mr_mind_panel.h"

#include "services/research/tree/my_research_store.h"
#include "services/settings/l10n_service.h"
#include "services/writing/ref_tray_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/icons/icon_painter.h"
#include "ui/study/hover_preview.h"
#include "ui/study/mr_dialogs.h"
#include "ui/study/mr_widgets.h"
#include "ui/writing/local_image.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>

namespace zelvora {

namespace {
// A QColor made from a plain RGB number is opaque, although the top byte is zero here.
const QColor kPanelBg(0xEEF3EF);

// The picture fitted to the card's width, or the broken-image mark.
class MrCardImage : public QWidget {
  public:
    explicit MrCardImage(QWidget* parent) : QWidget(parent) {
        setMinimumHeight(60);
        setCursor(Qt::PointingHandCursor);
    }
    // A null image is a valid argument and means the load failed. _ready separates that case,
    // drawn with the broken mark, from a picture still on its way, drawn as a plain fill.
    // updateGeometry makes the layout ask for the height again, now that the proportions are
    // known.
    void setImage(QImage image) {
        _image = std::move(image);
        _ready = true;
        updateGeometry();
        update();
    }
    bool broken() const { return _ready && _image.isNull(); }
    bool hasHeightForWidth() const override { return true; }
    // Keeps the proportions: a 1400x700 image in a width of 700 gets a height of 350. A very flat
    // image, such as 3000x1 at width 300, would round down to 0 and is held at 1.
    int heightForWidth(int w) const override {
        if (_image.isNull() || _image.width() <= 0) return 60;
        return std::max(1, int(double(w) * _image.height() / _image.width()));
    }
    QSize sizeHint() const override { return {300, heightForWidth(300)}; }
    std::function<void()> onTap;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!_image.isNull()) {
            p.drawImage(QRect(0, 0, width(), heightForWidth(width())), _image);
            return;
        }
        p.fillRect(rect(), QColor(0xDCE3DE));
        if (_ready) {
            p.setPen(QPen(QColor(0x8A968E), 2));
            // The mark is a 28x24 frame about the centre, or the whole widget when that is too
            // narrow to hold the frame.
            const QRect r = rect().center().x() > 20 ? QRect(rect().center() - QPoint(14, 12), QSize(28, 24)) : rect();
            p.drawRect(r);
            p.drawLine(r.topLeft(), r.bottomRight());
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The release must fall inside the picture, so dragging off it cancels the tap. onTap may
        // be empty, as it is in the hover preview.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
    }

  private:
    QImage _image;
    bool _ready = false;
};

QLabel* boldLabel(const QString& text, int px, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(px);
    l->setFont(f);
    return l;
}
} // namespace

MrMindPanel::MrMindPanel(std::function<void()> onClose, QWidget* parent) : QWidget(parent), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("mrMindPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#mrMindPanel{background:%1}").arg(kPanelBg.name()));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _pool.setMaxThreadCount(3);
    connect(&MindImageBox::instance(), &MindImageBox::changed, this, &MrMindPanel::_rebuild);
    _rebuild();
}

MrMindPanel::~MrMindPanel() {
    // Queued decodes are dropped first, so the wait covers just those already running.
    _pool.clear();
    _pool.waitForDone();
}

void MrMindPanel::_rebuild() {
    // Results of the old list can still arrive after this point. With a new generation they no
    // longer match, and so cannot lower the count of the new list: a decode started in generation
    // 3 is not counted in generation 4.
    ++_generation;
    _decoding = 0;
    _pool.clear();
    if (_body) {
        _column->removeWidget(_body);
        _body->hide();
        // The change may be signalled during a click on a button inside the old body, so deletion
        // has to wait for the event loop; hiding takes the body off the screen until then.
        _body->deleteLater();
    }
    _body = new QWidget(this);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<MindImageItem>& items = MindImageBox::instance().items();

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 6, 8);
    header->setSpacing(6);
    auto* mark = new QLabel(_body);
    mark->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("hub"), QColor(0x00897B), 18, devicePixelRatioF()));
    header->addWidget(mark);
    auto* title = boldLabel(mrText(QStringLiteral("마인드맵"), QStringLiteral("Mind map")) + QStringLiteral(" · ") +
                                QString::number(items.size()),
                            14, _body);
    title->setObjectName(QStringLiteral("mrMindTitle"));
    header->addWidget(title, 1);
    if (!items.isEmpty()) {
        auto* clear = new QPushButton(mrText(QStringLiteral("모두 삭제"), QStringLiteral("Clear all")), _body);
        clear->setObjectName(QStringLiteral("mrMindClear"));
        clear->setFlat(true);
        clear->setCursor(Qt::PointingHandCursor);
        const int n = int(items.size());
        QPointer<MrMindPanel> self(this);
        connect(clear, &QPushButton::clicked, this, [self, n]() -> void {
            // The coroutine lambda captures nothing and takes its values as parameters, because
            // parameters are kept in the coroutine frame. Captures would live in the closure,
            // which goes with the button when a rebuild deletes it during the wait.
            [](QPointer<MrMindPanel> self, int n) -> QCoro::Task<> {
                const QString message = L10nService::instance().uiLanguage() == QLatin1String("ko")
                                            ? QStringLiteral("마인드맵 이미지 %1개를 모두 지울까요?").arg(n)
                                            : L10nService::instance().tF(QStringLiteral("Delete all {0} mind-map images?"), {n});
                if (!self) co_return;
                // Nothing of the panel is used after the wait, so it may be gone by the time the
                // answer comes.
                if (co_await _confirm(self, message)) MindImageBox::instance().clear();
            }(self, n);
        });
        header->addWidget(clear);
    }
    QToolButton* close = mrIconButton(QStringLiteral("close"), L10nService::instance().tr(QStringLiteral("commonClose")),
                                      QColor(0x455A64), 16, _body);
    close->setObjectName(QStringLiteral("mrMindClose"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (_onClose) _onClose();
    });
    header->addWidget(close);
    column->addLayout(header);
    auto* line = new QFrame(_body);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#C9D3CC"));
    column->addWidget(line);

    if (items.isEmpty()) {
        auto* hint = new QLabel(mrText(QStringLiteral("Deep Research 마인드맵에서 노드에 마우스를 올려 ⧉ 를 누르면 그 노드와 가지가 이미지로 여기에 쌓입니다"),
                                       QStringLiteral("Hover a mind-map node and press ⧉ — the node and its branches are saved here as an image")),
                                _body);
        hint->setObjectName(QStringLiteral("mrMindHint"));
        hint->setTextFormat(Qt::PlainText);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        hint->setContentsMargins(24, 24, 24, 24);
        hint->setStyleSheet(QStringLiteral("color:#5F6B63"));
        column->addWidget(hint, 1);
    } else {
        auto* scroll = new QScrollArea(_body);
        scroll->setObjectName(QStringLiteral("mrMindList"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("mrMindCards"));
        list->setStyleSheet(QStringLiteral("#mrMindCards{background:%1}").arg(kPanelBg.name()));
        auto* cards = new QVBoxLayout(list);
        cards->setContentsMargins(10, 10, 10, 10);
        cards->setSpacing(10);
        for (const MindImageItem& item : items)
            cards->addWidget(_card(item));
        // The stretch takes the spare height, which keeps a few cards together at the top.
        cards->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }
    _column->addWidget(_body);
    // Each card has raised the count by now, and results arrive through the event loop, so none
    // can bring it to zero before this check. An empty list has nothing to wait for and is
    // reported at once; in the constructor that comes before a caller can connect, and decoding()
    // then gives 0.
    if (_decoding == 0) Q_EMIT decoded();
}

void MrMindPanel::_decodedOne() {
    if (--_decoding == 0) Q_EMIT decoded();
}

// Builds one card, starts its decode and returns it wrapped in a HoverPreview. The handlers copy
// the item or its fields, because the reference points into a list that can change while the card
// is alive.
QWidget* MrMindPanel::_card(const MindImageItem& item) {
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("mrMindCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#mrMindCard{background:white;border-radius:10px;border:1px solid #D5DDD7}"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 6);
    column->setSpacing(4);
    auto* image = new MrCardImage(card);
    image->setObjectName(QStringLiteral("mrMindImage"));
    column->addWidget(image);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    auto* title = new MrElidedLabel(item.title, card);
    title->setObjectName(QStringLiteral("mrMindCardTitle"));
    row->addWidget(title, 1);
    QToolButton* tray = mrIconButton(QStringLiteral("diamond"), mrText(QStringLiteral("💎 트레이에 담기"), QStringLiteral("Put in the 💎 tray")),
                                     QColor(0x3F51B5), 16, card);
    tray->setObjectName(QStringLiteral("mrMindTray"));
    QToolButton* bin = mrIconButton(QStringLiteral("trash"), mrText(QStringLiteral("지우기"), QStringLiteral("Delete")), QColor(0xC62828), 16, card);
    bin->setObjectName(QStringLiteral("mrMindDelete"));
    row->addWidget(tray);
    row->addWidget(bin);
    column->addLayout(row);

    QPointer<MrMindPanel> self(this);
    // The task is not awaited: the tap returns at once and the dialog runs on by itself. The item
    // is passed by value, so the enlarged view does not depend on this card.
    image->onTap = [self, item] {
        if (self) (void)_big(self, item);
    };
    connect(tray, &QToolButton::clicked, this, [this, item] {
        // The item's id is appended to the text: title A with id x1 gives "Deep Research · mind
        // map · A #mm:x1".
        RefTrayService::instance().addMany({RefTrayService::Record{
            QString(), QStringLiteral("Deep Research · ") + item.title,
            QStringLiteral("Deep Research · mind map · ") + item.title + QStringLiteral(" #mm:") + item.id, {item.path}}});
        TimedSnackBarOptions o;
        o.duration = std::chrono::milliseconds(1200);
        SnackBarHost::showMessage(this, mrText(QStringLiteral("💎 트레이에 담았습니다"), QStringLiteral("Added to the 💎 tray")), o);
    });
    const QString id = item.id;
    connect(bin, &QToolButton::clicked, this, [id] { MindImageBox::instance().remove(id); });

    // Decoding 3000-pixel pictures would hold the screen; the worker hands back the scaled image.
    ++_decoding;
    // The watcher is a child of the image, so both go together and no result reaches a deleted
    // image.
    auto* watcher = new QFutureWatcher<QImage>(image);
    const int generation = _generation;
    // Connected before setFuture, so that a decode that ends very quickly is not missed.
    connect(watcher, &QFutureWatcher<QImage>::finished, image, [self, watcher, image, generation] {
        // A decode dropped by a rebuild has no result; its card is going anyway.
        if (watcher->future().resultCount() == 0) return;
        image->setImage(watcher->result());
        // The count goes down after the image is set, so a listener of decoded() finds the last
        // picture in place. A failed load also counts, since it yields a null image and not a
        // missing result.
        if (self && self->_generation == generation) self->_decodedOne();
    });
    const QString path = item.path;
    // The worker gets a copy of the path and touches no widget; widgets may be used from the GUI
    // thread alone.
    watcher->setFuture(QtConcurrent::run(&_pool, [path] { return loadLocalImage(path, kDecodeWidth); }));

    const QString titleText = item.title;
    // The builder runs each time a preview is shown, so the larger picture is loaded on hover and
    // is not kept for each card.
    return new HoverPreview(
        card,
        [titleText, path] {
            auto* box = new QWidget;
            auto* c = new QVBoxLayout(box);
            c->setContentsMargins(0, 0, 0, 0);
            auto* t = boldLabel(titleText.left(500), 14, box);
            t->setWordWrap(true);
            c->addWidget(t);
            auto* pic = new MrCardImage(box);
            // The 24 pixels are the 12-pixel margins that HoverPreview puts on either side of the
            // content, which leaves 876 of 900.
            pic->setImage(loadLocalImage(path, kPreviewWidth - 24));
            c->addWidget(pic, 1);
            return box;
        },
        kPreviewWidth, 640);
}

// The item is a copy held by the coroutine, so the picture may be removed from the box while the
// dialog is open.
QCoro::Task<> MrMindPanel::_big(QWidget* context, MindImageItem item) {
    QWidget* window = context->window();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("mrMindBig"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#mrMindBig{background:white;border-radius:12px}"));
    // Leaves 24 pixels free on each side: a 1200x800 window gives 1152x752. In a very small window
    // the lower limits of 200 and 160 win.
    box->setFixedSize(std::max(200, window->width() - 48), std::max(160, window->height() - 48));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 10, 10, 10);
    auto* header = new QHBoxLayout;
    auto* title = new MrElidedLabel(item.title, box);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    header->addWidget(title, 1);
    QToolButton* close = mrIconButton(QStringLiteral("close"), L10nService::instance().tr(QStringLiteral("commonClose")), QColor(0x455A64), 18, box);
    close->setObjectName(QStringLiteral("mrMindBigClose"));
    header->addWidget(close);
    column->addLayout(header);
    auto* view = new MrZoomView(loadLocalImage(item.path, 4096), box);
    view->setObjectName(QStringLiteral("mrMindZoom"));
    column->addWidget(view, 1);
    QObject::connect(close, &QToolButton::clicked, box, [box] { ModalOverlay::finishFrom(box, QVariant()); });
    co_await ModalOverlay::open(context, box);
}

MrZoomView::MrZoomView(QImage image, QWidget* parent) : QWidget(parent), _image(std::move(image)) {
    setCursor(Qt::OpenHandCursor);
    setMinimumSize(100, 80);
}

// The largest centred rectangle with the image's proportions: a 2000x1000 image in an 800x600 view
// gives 800x400 at (0,100). This is the picture at zoom 1 and the base for zooming and panning; a
// null image gives an empty rectangle.
QRectF MrZoomView::_fitted() const {
    if (_image.isNull()) return {};
    const QSizeF s = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

// Scales the fitted rectangle about its own centre, then shifts it by the offset. In the example
// above, zoom 2 with no offset gives 1600x800 at (-400,-100).
QRectF MrZoomView::imageRect() const {
    const QRectF f = _fitted();
    const QPointF c = f.center() + _offset;
    const QSizeF s = f.size() * _zoom;
    return QRectF(c - QPointF(s.width() / 2, s.height() / 2), s);
}

void MrZoomView::_clampOffset() {
    // The picture can be moved as far as its enlarged part reaches past the view.
    const QRectF f = _fitted();
    // For that 1600x800 picture in an 800x600 view the limits are 400 and 100 either way. At zoom
    // 1 both are 0, which puts the picture back in the centre.
    const double mx = std::max(0.0, (f.width() * _zoom - width()) / 2);
    const double my = std::max(0.0, (f.height() * _zoom - height()) / 2);
    _offset.setX(std::clamp(_offset.x(), -mx, mx));
    _offset.setY(std::clamp(_offset.y(), -my, my));
}

void MrZoomView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF4F6F5));
    if (_image.isNull()) {
        p.setPen(QColor(0x8A968E));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("⚠"));
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(imageRect(), _image);
}

void MrZoomView::wheelEvent(QWheelEvent* e) {
    // A usual wheel notch reports 120, which makes one step and a factor of 1.25. Finer devices
    // send less and give a fraction of a step.
    const double steps = e->angleDelta().y() / 120.0;
    if (steps == 0 || _image.isNull()) return;
    const double next = std::clamp(_zoom * std::pow(1.25, steps), 1.0, kMaxZoom);
    // Keep the point under the pointer where it is.
    const QPointF at = e->position() - (_fitted().center() + _offset);
    // With the centre at x 400 and the pointer at 600, the distance is 200. Going from zoom 1 to
    // 1.25 makes it 250, so the offset changes by -50 and the same picture point stays at 600. The
    // ratio needs the old zoom, so _zoom is set afterwards.
    _offset += at - at * (next / _zoom);
    _zoom = next;
    // Clamped with the new zoom. Near an edge this limit wins over keeping the point under the
    // pointer.
    _clampOffset();
    update();
    e->accept();
}

void MrZoomView::mousePressEvent(QMouseEvent* e) {
    _dragFrom = e->position();
}

void MrZoomView::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    _offset += e->position() - _dragFrom;
    // Each move adds just the distance since the last one. Movement past the limit is dropped, so
    // the picture follows at once when the drag turns back.
    _dragFrom = e->position();
    _clampOffset();
    update();
}

void MrZoomView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The fitted size and so the limits depend on the view's size, and an offset allowed before
    // may now be too large. The zoom is kept.
    _clampOffset();
}

} // namespace zelvora

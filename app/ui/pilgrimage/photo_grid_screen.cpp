/*
 * Shows the photos of one place as a scrolling grid of square cells. _rebuild() reads the photo
 * list, sets the title with its count and sizes the canvas; cellRect() is the one source of
 * geometry, shared by painting, clicks and the canvas height, so these cannot disagree. The canvas
 * asks _thumb() for an image only when it paints that cell, and the result is kept by entry id. A
 * click goes to tap(), which closes the page with the index in pick mode and otherwise emits
 * openAt().
 */
#include "ui/pilgrimage/photo_grid_screen.h"

#include "services/records/pilgrimage_store.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/pilgrimage/pil_dark_bar.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/pilgrimage/place_photo.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zelvora {

// The cells, painted in one widget: a cell is decoded the first time it comes into view.
class PilGridCanvas : public QWidget {
  public:
    // Made without a parent: the scroll area takes ownership in setWidget().
    explicit PilGridCanvas(PhotoGridScreen* grid) : QWidget(nullptr), _grid(grid) {
        setObjectName(QStringLiteral("photoGridCanvas"));
    }

  protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < _grid->_photos.size(); ++i) {
            const QRect cell = _grid->cellRect(i);
            // This test must stay ahead of _thumb(), or the first paint would decode the photos of
            // the whole grid.
            if (!cell.intersects(e->rect())) continue;
            QPainterPath clip;
            clip.addRoundedRect(QRectF(cell), 8, 8);
            // Keeps the clip to this cell; without the restore at the end the next cell would be
            // clipped by this one as well.
            p.save();
            p.setClipPath(clip);
            const QImage& img = _grid->_thumb(i);
            if (img.isNull()) {
                p.fillRect(cell, QColor(0xE6, 0xEA, 0xEC));
                IconPainter::paint(p, IconFamily::glyph, QStringLiteral("broken_image"), QColor(0x90, 0xA4, 0xAE),
                                   QRectF(QPointF(cell.center()) - QPointF(14, 14), QSizeF(28, 28)));
            } else {
                // Cropped to fill the cell.
                const QSize scaled = img.size().scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
                // A 480 by 320 photo in a cell of 100 is scaled to 150 by 100 and centred, so the
                // clip takes 25 off each side.
                QRect target(QPoint(0, 0), scaled);
                target.moveCenter(cell.center());
                p.drawImage(target, img);
            }
            p.restore();
        }
        _grid->painted();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        for (int i = 0; i < _grid->_photos.size(); ++i)
            if (_grid->cellRect(i).contains(e->position().toPoint())) {
                (void)_grid->tap(i);
                return;
            }
    }

  private:
    PhotoGridScreen* _grid;
};

PhotoGridScreen::PhotoGridScreen(HolyPlace place, bool pick, QWidget* parent) : QWidget(parent), _place(std::move(place)), _pick(pick) {
    setObjectName(QStringLiteral("photoGrid"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFB, 0xF8, 0xF1));
    setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _bar = new PilDarkBar(this);
    _bar->setLight();
    col->addWidget(_bar);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The canvas keeps the size resizeEvent() gives it, which may be taller than the viewport;
    // that is what makes it scroll.
    _scroll->setWidgetResizable(false);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _canvas = new PilGridCanvas(this);
    _scroll->setWidget(_canvas);
    // The cells follow the viewport's width, which settles after the page's own.
    _scroll->viewport()->installEventFilter(this);
    col->addWidget(_scroll, 1);
    // Comes last because it uses the bar, the scroll area and the canvas.
    _rebuild();
}

int PhotoGridScreen::columnsFor(int width) {
    if (width >= 1100) return 6;
    if (width >= 800) return 5;
    if (width >= 560) return 4;
    return 3;
}

QString PhotoGridScreen::title() const {
    return _bar->title();
}

// resizeEvent() is called by hand because a new number of photos changes the canvas height without
// any change in the page's size.
void PhotoGridScreen::_rebuild() {
    _photos = _placePhotos(_place.id);
    _bar->setTitle((_journalKo() ? _place.nameKo : _place.nameEn) + QStringLiteral(" \u00B7 ") + _t("사진", "Photos") +
                   QStringLiteral(" %1").arg(_photos.size()));
    resizeEvent(nullptr);
    _canvas->update();
}

// There is a gap before each column and one after the last. With a gap of 8, a width of 600 and 4
// columns the cell is (600 - 40) / 4 = 140, and index 5 falls in row 1, column 1, at 156, 156. The
// lower limits keep the cell at least one pixel wide before the layout has given the viewport a
// width.
QRect PhotoGridScreen::cellRect(int index) const {
    const int cols = columns();
    const int w = std::max(1, _scroll->viewport()->width());
    const int cell = std::max(1, (w - kGap * (cols + 1)) / cols);
    const int r = index / cols, c = index % cols;
    return QRect(kGap + c * (cell + kGap), kGap + r * (cell + kGap), cell, cell);
}

// The index must be in range. A photo that is missing or cannot be read is kept as a null image,
// so it is not tried again at each paint. Use the reference before the next call, which may insert
// and move the entries.
const QImage& PhotoGridScreen::_thumb(int index) {
    const JEntry& e = _photos[index];
    auto it = _thumbs.find(e.id);
    if (it == _thumbs.end()) {
        QImage img;
        if (e.file)
            if (const std::optional<QString> path = PilgrimageStore::instance().fileIn(*e.file)) {
                QImageReader reader(*path);
                reader.setAutoTransform(true);
                // The size is asked before decoding, so a large photo can be scaled while it is
                // read instead of being held whole in memory. With a limit of 400, a photo of 4000
                // by 3000 is read as 400 by 300. It is the size as stored, before the automatic
                // turn, so for a photo turned on its side the limit applies to what shows as its
                // height.
                const QSize size = reader.size();
                if (size.isValid() && size.width() > kThumbWidth)
                    reader.setScaledSize(QSize(kThumbWidth, std::max(1, int(qint64(size.height()) * kThumbWidth / size.width()))));
                img = reader.read();
            }
        it = _thumbs.insert(e.id, img);
    }
    return *it;
}

QCoro::Task<> PhotoGridScreen::tap(int index) {
    // The list may have changed since the caller took its index.
    if (index < 0 || index >= _photos.size()) co_return;
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) co_return;
    if (_pick) {
        nav->pop(QVariant(index));
        co_return;
    }
    Q_EMIT openAt(index);
}

void PhotoGridScreen::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        if (DeskNavigator* nav = DeskNavigator::of(this)) (void)nav->maybePop();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Only listens: the event goes on to the viewport as usual. A change of the canvas height can show
// or hide the scroll bar, which changes the viewport's width and brings another pass through here.
bool PhotoGridScreen::eventFilter(QObject* watched, QEvent* event) {
    if (_scroll && watched == _scroll->viewport() && event->type() == QEvent::Resize) resizeEvent(nullptr);
    return QWidget::eventFilter(watched, event);
}

// Also called with null, from _rebuild() and the event filter, to lay out again without a real
// event; the base class must not get that null.
void PhotoGridScreen::resizeEvent(QResizeEvent* e) {
    if (e) QWidget::resizeEvent(e);
    if (!_canvas) return;
    const int n = int(_photos.size());
    // No photos means no last cell to measure. bottom() is the last row inside the rectangle,
    // hence the 1: with a gap of 8 and cells of 140, six photos in 4 columns end at 295, and the
    // height is 304.
    const int h = n == 0 ? 0 : cellRect(n - 1).bottom() + 1 + kGap;
    _canvas->resize(_scroll->viewport()->width(), h);
}

} // namespace zelvora

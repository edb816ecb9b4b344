/*
 * Finds, decodes and draws the picture of a place. The constructor picks the source and gets the
 * image through loadCached, and paintEvent then draws that image, a plain box, or a gradient with
 * the category icon. Decoded images sit in one cache shared by all callers, the edit form among
 * them; it has no lock, so loadCached belongs on a single thread. The last function lists a
 * place's photo entries whose files exist.
 */
#include "ui/pilgrimage/place_photo.h"

#include "platform/asset_bundle.h"
#include "services/records/pilgrimage_store.h"
#include "ui/icons/icon_painter.h"
#include "ui/theme/palette.h"

#include <QBuffer>
#include <QCache>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace zelvora {

namespace {

// Pictures of the journal are small on screen: a decode that would need more is refused.
constexpr int kPlacePhotoAllocMb = 64;
constexpr int kPlacePhotoMaxSide = 1600;

// Both sides are limited, with the proportions kept: 4000 x 3000 is read as 1600 x 1200, and 3000
// x 4000 as 1200 x 1600. Smaller pictures are not enlarged. A failed read gives a null image.
QImage decodePlaceImage(QIODevice* device) {
    QImageReader reader(device);
    reader.setAllocationLimit(kPlacePhotoAllocMb);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kPlacePhotoMaxSide || size.height() > kPlacePhotoMaxSide))
        reader.setScaledSize(size.scaled(kPlacePhotoMaxSide, kPlacePhotoMaxSide, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

QImage PlacePhoto::loadCached(const QString& key, bool asset) {
    // Null images are kept too: a missing photo is asked for once, not at every card.
    static QCache<QString, QImage> cache(48 * 1024);
    // A file keeps its name when the user picks another cover: its time and size tell them apart.
    QString cacheKey = (asset ? QStringLiteral("a:") : QStringLiteral("f:")) + key;
    if (!asset) {
        const QFileInfo info(key);
        cacheKey += QStringLiteral(":%1:%2").arg(info.lastModified().toMSecsSinceEpoch()).arg(info.size());
    }
    if (QImage* hit = cache.object(cacheKey)) return *hit;
    QImage img;
    if (asset) {
        if (std::optional<QByteArray> bytes = AssetBundle::tryLoadBytes(key)) {
            QBuffer buffer(&*bytes);
            buffer.open(QIODevice::ReadOnly);
            img = decodePlaceImage(&buffer);
        }
    } else {
        QFile file(key);
        if (file.open(QIODevice::ReadOnly)) img = decodePlaceImage(&file);
    }
    // The cost is in kilobytes, against a budget of 48 * 1024. A 1600 x 1200 image at 4 bytes a
    // pixel costs 7500, so six fit and a seventh pushes out the least recently used. A null image
    // has 0 bytes and is counted as 1. The cache owns the new QImage; callers get a shared copy
    // that outlives its removal.
    cache.insert(cacheKey, new QImage(img), qMax<qsizetype>(1, img.sizeInBytes() / 1024));
    return img;
}

// A named cover settles the source: if its file fails, _plain is set and the built-in photo is not
// tried. Without a journal folder the built-in photo is used even when a cover is named. With no
// height, 80 serves only for the size hint and the icon, and the layout may stretch the widget.
PlacePhoto::PlacePhoto(const HolyPlace& place, std::optional<int> height, Fit fit, QWidget* parent)
    : QWidget(parent), _icon(place.icon()), _fit(fit), _height(height.value_or(80)) {
    const PilgrimageStore& store = PilgrimageStore::instance();
    if (!place.cover.isEmpty() && store.dir) {
        if (std::optional<QString> path = store.fileIn(place.cover)) _image = loadCached(*path, false);
        _plain = _image.isNull();
    } else {
        _image = loadCached(place.photoAsset(), true);
    }
    if (height) setFixedHeight(*height);
}

// Slightly wider than tall, in whole pixels: height 44 gives 48 x 44.
QSize PlacePhoto::sizeHint() const {
    return QSize(_height * 11 / 10, _height);
}

void PlacePhoto::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (!_image.isNull()) {
        // For a 1600 x 1200 image in a 300 x 100 box, cover gives 300 x 225, centred, with 62.5
        // cut off above and below by the clip; contain gives about 133 x 100 with empty sides.
        QSizeF s = _image.size();
        s.scale(box.size(), _fit == Fit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), s);
        target.moveCenter(box.center());
        p.setClipRect(box);
        p.drawImage(target, _image);
        return;
    }
    if (_plain) {
        p.fillRect(box, QColor(0xEE, 0xEC, 0xE6));
        return;
    }
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor(0xE8, 0xF0, 0xF2));
    g.setColorAt(1, QColor(0xF6, 0xF1, 0xE6));
    p.fillRect(box, g);
    // The icon follows the height given to the constructor, not the real one: 80 gives 25.6 pixels
    // however tall the box becomes.
    const double side = 0.32 * _height;
    QRectF iconBox(0, 0, side, side);
    iconBox.moveCenter(box.center());
    QColor accent = palette::kBrand;
    accent.setAlphaF(0.45f);
    paintIcon(p, _icon, accent, iconBox);
}

// The shapes are drawn on a 24 x 24 grid that the transform stretches to `box`. A name with no
// shape of its own gets the map pin.
void PlacePhoto::paintIcon(QPainter& p, const QString& name, const QColor& color, const QRectF& box) {
    if (name == QLatin1String("spa")) {
        IconPainter::paint(p, IconFamily::line, name, color, box);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    p.setPen(IconPainter::pen(color, IconPainter::kStroke));
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("star")) {
        QPolygonF star;
        // Ten corners, 36 degrees apart, alternate between radius 10 and 4.2. The first points
        // straight up, at (12, 2.5), since y grows downwards.
        for (int i = 0; i < 10; ++i) {
            const double a = -M_PI / 2 + i * M_PI / 5;
            const double r = i % 2 ? 4.2 : 10;
            star << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(star);
    } else if (name == QLatin1String("park")) {
        p.drawEllipse(QPointF(12, 9), 6.5, 6.5);
        p.drawLine(QPointF(12, 15.5), QPointF(12, 21));
        p.drawLine(QPointF(7, 21), QPointF(17, 21));
    } else if (name == QLatin1String("fort")) {
        QPainterPath wall;
        wall.moveTo(3, 21);
        wall.lineTo(3, 6);
        // Four steps of 4.5, from x = 3, 7.5, 12 and 16.5, each draw a tooth and a gap and end
        // exactly at 21, where the right wall goes down.
        for (double x = 3; x < 21; x += 4.5) {
            wall.lineTo(x + 2.25, 6);
            wall.lineTo(x + 2.25, 9);
            wall.lineTo(x + 4.5, 9);
            wall.lineTo(x + 4.5, 6);
        }
        wall.lineTo(21, 21);
        wall.closeSubpath();
        p.drawPath(wall);
        p.drawRect(QRectF(10, 15, 4, 6));
    } else if (name == QLatin1String("house")) {
        p.drawPolygon(QPolygonF({QPointF(3, 11), QPointF(12, 3.5), QPointF(21, 11)}));
        p.drawRect(QRectF(5.5, 11, 13, 9.5));
        p.drawRect(QRectF(10.5, 14.5, 3, 6));
    } else if (name == QLatin1String("account_balance")) {
        p.drawPolygon(QPolygonF({QPointF(3, 8.5), QPointF(12, 3.5), QPointF(21, 8.5)}));
        for (double x : {6.0, 10.0, 14.0, 18.0}) p.drawLine(QPointF(x, 11), QPointF(x, 18));
        p.drawLine(QPointF(3, 20.5), QPointF(21, 20.5));
    } else {
        QPainterPath pin;
        pin.moveTo(12, 21.5);
        pin.cubicTo(7, 15.5, 5, 12.5, 5, 9.5);
        // The arc begins at (5, 9.5), where the curve ended, and the negative sweep takes it over
        // the top to (19, 9.5).
        pin.arcTo(QRectF(5, 2.5, 14, 14), 180, -180);
        pin.cubicTo(19, 12.5, 17, 15.5, 12, 21.5);
        p.drawPath(pin);
        p.drawEllipse(QPointF(12, 9.5), 2.5, 2.5);
    }
    p.restore();
}

QWidget* _placePhoto(const HolyPlace& place, std::optional<int> height, PlacePhoto::Fit fit, QWidget* parent) {
    return new PlacePhoto(place, height, fit, parent);
}

QList<JEntry> _placePhotos(const QString& placeId) {
    const PilgrimageStore& store = PilgrimageStore::instance();
    QList<JEntry> out;
    for (const JEntry& e : store.of(placeId)) {
        // An entry of kind "photo" may still have no file, so this test must come before *e.file
        // is read.
        if (e.kind != QLatin1String("photo") || !e.file) continue;
        const std::optional<QString> path = store.fileIn(*e.file);
        if (path && QFileInfo(*path).isFile()) out << e;
    }
    return out;
}

} // namespace zelvora

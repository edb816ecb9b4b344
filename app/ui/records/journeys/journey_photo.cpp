/*
 * Decodes the image twice, at 12 px wide and at the width for showing, then stretches the tiny one
 * over the whole box, where the enlargement itself makes the blur, and fits the sharp one on top.
 */
#include "ui/records/journeys/journey_photo.h"

#include "platform/asset_bundle.h"

#include <QImageReader>
#include <QPainter>
#include <algorithm>

namespace zelvora {

QPixmap jrnSafeImage(const QString& assetPath, int height, int width, std::optional<int> cacheWidth) {
    if (height <= 0 || width <= 0) return {};
    const QString path = AssetBundle::rootFolder() + u'/' + assetPath;
    auto decodeAt = [&path](std::optional<int> w) {
        QImageReader reader(path);
        const QSize size = reader.size();
        if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return QImage();
        // Photos beyond this are not decoded at full size.
        constexpr int kMaxSide = 8192;
        int target = w ? *w : size.width();
        if (target > kMaxSide) target = kMaxSide;
        // The height follows the width, so the shape holds: 12000 x 6000 is read as 8192 x 4096.
        // The 64-bit product cannot overflow, and a very flat image keeps at least 1 px.
        if (target != size.width()) reader.setScaledSize(QSize(target, std::max(1, int(qint64(size.height()) * target / size.width()))));
        return reader.read();
    };
    const QImage blur = decodeAt(12);
    const QImage sharp = decodeAt(cacheWidth);
    if (blur.isNull() || sharp.isNull()) return {};
    QPixmap box(width, height);
    box.fill(Qt::white);
    QPainter p(&box);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage cover = blur.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The cover is larger than the box in one direction; the negative offset centres it and the
    // pixmap's edges cut the rest.
    p.drawImage(QPointF((width - cover.width()) / 2.0, (height - cover.height()) / 2.0), cover);
    p.fillRect(box.rect(), QColor(255, 255, 255, 0x33));
    const QImage fit = sharp.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.drawImage(QPointF((width - fit.width()) / 2.0, (height - fit.height()) / 2.0), fit);
    p.end();
    return box;
}

} // namespace zelvora

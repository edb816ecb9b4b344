#include "ui/writing/local_image.h"

#include <QFileInfo>
#include <QImageReader>

namespace zelvora {

namespace {
constexpr qint64 kMaxImageBytes = 48LL * 1024 * 1024;
constexpr int kAllocationLimitMb = 256;
} // namespace

QImage loadLocalImage(const QString& path, int maxWidth) {
    if (path.isEmpty() || path.contains(QLatin1String("://"))) return {};
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile() || info.size() > kMaxImageBytes) return {};
    QImageReader reader(path);
    return readBoundedImage(reader, maxWidth);
}

QImage readBoundedImage(QImageReader& reader, int maxWidth) {
    reader.setAllocationLimit(kAllocationLimitMb);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && maxWidth > 0 && size.width() > maxWidth)
        reader.setScaledSize(QSize(maxWidth, std::max(1, int(qint64(size.height()) * maxWidth / size.width()))));
    QImage img = reader.read();
    if (img.isNull()) return {};
    if (maxWidth > 0 && img.width() > maxWidth) img = img.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    return img;
}

bool isEditorImageName(const QString& fileName) {
    static const QStringList kinds{QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                   QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")};
    return kinds.contains(QFileInfo(fileName).suffix().toLower());
}

} // namespace zelvora

/*
 * Turns a file path or raw bytes into a width-bounded picture, or into the reason there is none.
 * Both decoders test the pixel count the header claims before decoding, and one helper turns a
 * null image into damaged. The fetch wrappers run a decoder on the thread pool and hand its result
 * back through a future watcher parented to the caller's context.
 */
#include "ui/common/photo_viewer/photo_fetch.h"

#include "ui/writing/local_image.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

// Multiplied in 64 bits because 50000 x 50000 overflows an int. Exactly 120,000,000 pixels (12000
// x 10000) still passes, as does a header that gives no size.
bool claimsTooManyPixels(QImageReader& reader) {
    const QSize claimed = reader.size();
    return claimed.isValid() && qint64(claimed.width()) * claimed.height() > kPhotoMaxPixels;
}

PhotoPicture shown(QImage image) {
    if (image.isNull()) return {{}, PhotoProblem::damaged};
    return {std::move(image), PhotoProblem::none};
}

} // namespace

PhotoPicture decodePhotoFile(const QString& path, int maxWidth) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return {{}, PhotoProblem::missing};
    // A pipe or a device named like a picture would block the reader; only regular files are read.
    if (!info.isFile()) return {{}, PhotoProblem::damaged};
    {
        // The block closes this reader's file before the load below opens it again.
        QImageReader header(path);
        if (claimsTooManyPixels(header)) return {{}, PhotoProblem::damaged};
    }
    return shown(loadLocalImage(info.absoluteFilePath(), maxWidth));
}

PhotoPicture decodePhotoBytes(const QByteArray& bytes, int maxWidth) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (claimsTooManyPixels(reader)) return {{}, PhotoProblem::damaged};
    return shown(readBoundedImage(reader, maxWidth));
}

PhotoFetch photoFetchOffThread(std::function<PhotoPicture(const QString& ref)> decode) {
    return [decode = std::move(decode)](const QString& ref, QObject* context, std::function<void(PhotoPicture)> done) {
        auto* watcher = new QFutureWatcher<PhotoPicture>(context);
        // Deleting the context deletes the watcher and this connection with it, so `done` is then
        // never called.
        QObject::connect(watcher, &QFutureWatcher<PhotoPicture>::finished, watcher, [watcher, done = std::move(done)] {
            watcher->deleteLater();
            // A `decode` that throws leaves no result, which is reported as damaged.
            done(watcher->future().resultCount() > 0 ? watcher->result() : PhotoPicture{{}, PhotoProblem::damaged});
        });
        watcher->setFuture(QtConcurrent::run(decode, ref));
    };
}

PhotoFetch photoFileFetch(int maxWidth) {
    return photoFetchOffThread([maxWidth](const QString& path) { return decodePhotoFile(path, maxWidth); });
}

} // namespace zelvora

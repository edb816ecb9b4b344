#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>

class QObject;

namespace zelvora {

// Why a viewer shows no picture: none, no such file, or a file that does not decode as a picture
// within the limits (a pipe, a folder, a cut or unknown format, a bomb of a header).
enum class PhotoProblem { none, missing, damaged };

struct PhotoPicture {
    QImage image;
    PhotoProblem problem = PhotoProblem::none;
};

// Wide enough to zoom into, small enough that three pages stay within a few dozen megabytes.
constexpr int kPhotoDecodeWidth = 3072;
// Pictures whose header claims more pixels than this are not decoded at all.
constexpr qint64 kPhotoMaxPixels = 120'000'000;

// A picture file as a viewer shows it: a regular file only, upright by its orientation tag, at
// most `maxWidth` wide. Blocks: call it on a worker.
PhotoPicture decodePhotoFile(const QString& path, int maxWidth = kPhotoDecodeWidth);
// The same for bytes already read (an asset, a download).
PhotoPicture decodePhotoBytes(const QByteArray& bytes, int maxWidth = kPhotoDecodeWidth);

// How a viewer gets the picture of a reference: `done` runs on the UI thread, once, while
// `context` lives.
using PhotoFetch = std::function<void(const QString& ref, QObject* context, std::function<void(PhotoPicture)> done)>;

// A fetch that runs `decode` on the worker pool.
PhotoFetch photoFetchOffThread(std::function<PhotoPicture(const QString& ref)> decode);
// The default fetch: each reference is a picture file, decoded on the worker pool.
PhotoFetch photoFileFetch(int maxWidth = kPhotoDecodeWidth);

} // namespace zelvora

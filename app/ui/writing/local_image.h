#pragma once

#include <QImage>

class QImageReader;
#include <QString>

namespace zelvora {

// Image paths arrive in documents and tray cards from other devices. An image is read only from a
// regular file of bounded size, decoded under an allocation limit and scaled to at most
// `maxWidth`; anything else (a pipe, a device, a URL, a broken or huge file) gives a null image.
QImage loadLocalImage(const QString& path, int maxWidth);
// The read of an image already opened (a file, bytes from the web) under the same limits.
QImage readBoundedImage(QImageReader& reader, int maxWidth);

// The file names the editor takes as images: png, jpg, jpeg, gif, webp, bmp, in any case.
bool isEditorImageName(const QString& fileName);

} // namespace zelvora

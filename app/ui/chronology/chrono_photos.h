#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QMenu;
class QObject;
class QWidget;

namespace zelvora {

class PhotoViewer;

// An event's photos: the strip's tiles, their menu (view, copy, save) and the reading of a
// reference's bytes. A reference may come from another device and name any path or address: only
// bytes that decode as a picture are ever copied or saved.
class ChronoPhotos {
  public:
    static constexpr int kStripMax = 8;
    static constexpr qint64 kMaxFileBytes = 48LL * 1024 * 1024;

    using BytesDone = std::function<void(std::optional<QByteArray>)>;

    // One photo of the strip, `height` px high.
    static QWidget* _photo(const QStringList& refs, int index, int height, QWidget* parent);
    // The same picture, fitted and rounded, without the strip's actions.
    static QWidget* picture(const QString& ref, int height, QWidget* parent);
    // The menu of a photo, already shown at `globalPos`.
    static QMenu* _photoMenu(QWidget* context, const QStringList& refs, int index, const QPoint& globalPos);
    static PhotoViewer* _viewPhotos(QWidget* context, const QStringList& refs, int index);
    static void _savePhoto(QWidget* context, const QString& ref);
    static void _copyPhoto(QWidget* context, const QString& ref);
    // The picture's bytes, or none; `done` runs on the UI thread unless `context` is gone.
    static void _photoBytes(const QString& ref, QObject* context, BytesDone done);
    // The whole picture at its own size, or a null image.
    static void fullImage(const QString& ref, QObject* context, std::function<void(QImage)> done);
    static QString _photoName(const QString& ref);
    // `name` ending in ".webp" when `bytes` are WebP.
    static QString saveName(const QString& name, const QByteArray& bytes);
    static void _toast(QWidget* context, const QString& text);

    // The bytes of a regular file of bounded size that decode as a picture (worker thread).
    static std::optional<QByteArray> readPictureFile(const QString& path);
};

} // namespace zelvora

#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace zelvora {

// Makes the view that stands where a picture cannot be shown, as a child of the given parent.
using RsErrorBuilder = std::function<QWidget*(QWidget* parent)>;

enum class RsImageFit { contain, cover };

// The picture of a file, decoded on a worker (only regular files, within Qt's allocation limit)
// at `cacheWidth` pixels wide when one is given. While a file decodes the previous picture stays,
// or nothing before the first; a file that cannot be read or decoded shows the error view.
class RsImageView : public QWidget {
    Q_OBJECT
  public:
    enum class State { empty, decoding, shown, failed };

    RsImageView(QString file, RsErrorBuilder errorBuilder, RsImageFit fit, std::optional<int> cacheWidth,
                QWidget* parent = nullptr);
    ~RsImageView() override;

    void setFile(const QString& file);
    const QString& file() const { return _file; }
    State state() const { return _state; }
    const QImage& image() const { return _image; }
    std::optional<int> cacheWidth() const { return _cacheWidth; }
    // Zoom around the centre and pan, for the viewer; 1 and no offset by default.
    void setZoom(qreal zoom, QPointF offset);
    qreal zoom() const { return _zoom; }

    QSize sizeHint() const override;

  Q_SIGNALS:
    // After each decode that ended, shown or failed.
    void settled();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _start();
    void _done();
    void _showError(bool on);

    QString _file;
    RsErrorBuilder _errorBuilder;
    RsImageFit _fit;
    std::optional<int> _cacheWidth;
    State _state = State::empty;
    QImage _image;
    QPointer<QWidget> _error;
    QFutureWatcher<QImage>* _watcher = nullptr;
    quint64 _ticket = 0;
    qreal _zoom = 1.0;
    QPointF _offset;
};

// The decode the views run on their worker: the first frame, at `width` pixels wide when given.
// A null image when the file is no regular file or does not decode.
QImage rsDecodePicture(const QString& path, std::optional<int> width);

RsImageView* rsImageOf(const QString& file, RsErrorBuilder errorBuilder, RsImageFit fit,
                       std::optional<int> cacheWidth = std::nullopt, bool gaplessPlayback = false,
                       std::optional<int> height = std::nullopt, std::optional<int> width = std::nullopt,
                       QWidget* parent = nullptr);

// A box of exactly `height` × `width` (any width when none, not finite or not positive) showing the
// picture whole over a blurred copy of itself.
class RsFitImage : public QWidget {
    Q_OBJECT
  public:
    RsFitImage(const QString& file, int height, std::optional<qreal> width, RsErrorBuilder errorBuilder,
               QWidget* parent = nullptr);
    RsImageView* background() const { return _back; }
    RsImageView* picture() const { return _front; }
    // The width the fitted picture is decoded at: twice the box, 64 … 1200, else 640.
    static int decodeWidth(std::optional<qreal> width);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    RsImageView* _back;
    QWidget* _veil;
    RsImageView* _front;
};

RsFitImage* rsFitImage(const QString& file, int height, std::optional<qreal> width,
                       RsErrorBuilder errorBuilder = {}, QWidget* parent = nullptr);

} // namespace zelvora

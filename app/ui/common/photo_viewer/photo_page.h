#pragma once

#include "ui/common/photo_viewer/photo_fetch.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace zelvora {

class ZoomableImage;

// One page of a photo viewer: the picture fetched off the UI thread, zoomable, or the
// broken-picture icon with a message that says why it is not shown.
class PhotoPage : public QWidget {
    Q_OBJECT
  public:
    enum class State { loading, shown, broken };
    static constexpr int kBrokenIconPx = 48;
    static constexpr int kDecodeWidth = kPhotoDecodeWidth;

    // Without a fetch, `ref` is a picture file.
    explicit PhotoPage(const QString& ref, PhotoFetch fetch = {}, QWidget* parent = nullptr);

    QString path() const { return _ref; }
    State state() const { return _state; }
    PhotoProblem problem() const { return _problem; }
    ZoomableImage* imageView() const { return _image; }
    QLabel* brokenIcon() const { return _brokenIcon; }
    QLabel* brokenText() const { return _brokenText; }
    // The colour of the broken-picture icon and message.
    void setBrokenColor(const QColor& color);

    // What the page says of a picture it cannot show.
    static QString problemText(PhotoProblem problem);

  Q_SIGNALS:
    void ready(PhotoPage::State state);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _show(const PhotoPicture& picture);

    QString _ref;
    State _state = State::loading;
    PhotoProblem _problem = PhotoProblem::none;
    ZoomableImage* _image = nullptr;
    QWidget* _broken = nullptr;
    QLabel* _brokenIcon = nullptr;
    QLabel* _brokenText = nullptr;
};

} // namespace zelvora

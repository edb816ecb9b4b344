#pragma once

#include "services/records/mind_image_box.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QThreadPool>
#include <QWidget>
#include <functional>

class QVBoxLayout;
class QLabel;

namespace zelvora {

// The saved mind-map pictures beside the My Research editor: enlarge, put into the 💎 tray, delete.
class MrMindPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDecodeWidth = 700;
    static constexpr int kPreviewWidth = 900;

    explicit MrMindPanel(std::function<void()> onClose, QWidget* parent = nullptr);
    ~MrMindPanel() override;

    // Shows the picture enlarged (zoom up to 6×, pan) until the dialog closes.
    static QCoro::Task<> _big(QWidget* context, MindImageItem item);

    // Pictures still being decoded.
    int decoding() const { return _decoding; }

  Q_SIGNALS:
    // Every picture of the list has its image (or its broken mark).
    void decoded();

  private:
    void _rebuild();
    QWidget* _card(const MindImageItem& item);
    void _decodedOne();

    std::function<void()> _onClose;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    int _decoding = 0;
    int _generation = 0;
    // A few threads of its own: the pictures in view, first in the list, are decoded first and
    // are not held up by the rest.
    QThreadPool _pool;
};

// The enlarged picture: fitted at first, the wheel zooms from 1× to 6× about the pointer and a
// drag pans.
class MrZoomView : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kMaxZoom = 6.0;
    explicit MrZoomView(QImage image, QWidget* parent = nullptr);
    double zoom() const { return _zoom; }
    QPointF offset() const { return _offset; }
    // The picture's rectangle in the view now.
    QRectF imageRect() const;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    QRectF _fitted() const;
    void _clampOffset();
    QImage _image;
    double _zoom = 1.0;
    QPointF _offset;
    QPointF _dragFrom;
};

} // namespace zelvora

#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QPainter;
class QPixmap;
class QStackedLayout;
class QToolButton;

namespace zelvora {

// The broken-picture icon: the picture glyph crossed by a crack.
void rvPaintBrokenPicture(QPainter& painter, const QRectF& box);
QPixmap rvBrokenPicturePixmap(int px, qreal dpr);

// What opens a file with the desktop's default application; tests replace it.
using ReceiptOpener = std::function<bool(const QUrl& url)>;
ReceiptOpener& receiptOpener();

// A picture fitted into the view, zoomed up to 8 times with the wheel and panned by dragging.
// It is decoded on a worker at the size it is shown, under the reader's allocation limit.
class ReceiptImageView : public QWidget {
    Q_OBJECT
  public:
    explicit ReceiptImageView(const QString& path, QWidget* parent = nullptr);

    static constexpr double kMaxZoom = 8;
    bool isDecoded() const { return _state != State::decoding; }
    bool isBroken() const { return _state == State::broken; }
    QSize sourceSize() const { return _source; }
    const QImage& image() const { return _image; }
    double zoom() const { return _zoom; }
    QPointF pan() const { return _pan; }
    // Zooms about a point of the view, held between 1 and 8.
    void zoomAt(double zoom, QPointF at);

    // The picture at `target` pixels at most (its own size when smaller); a null image when it
    // cannot be read or would pass the allocation limit.
    static QImage decode(const QString& path, QSize target, QSize* source = nullptr);

  signals:
    void decoded();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    enum class State { decoding, shown, broken };
    QRectF _fitted() const;
    void _clampPan();
    void _requestDecode();

    QString _path;
    QImage _image;
    QSize _source;
    State _state = State::decoding;
    double _zoom = 1;
    QPointF _pan;
    QPoint _dragFrom;
    int _generation = 0;
    int _decodedFor = 0; // the longest side asked for last
    bool _decodeQueued = false;
};

// The dialog's content: header with paging and actions over the shown receipt.
class ReceiptViewer : public QWidget {
    Q_OBJECT
  public:
    ReceiptViewer(QStringList paths, QString title, int index, bool compact, QWidget* parent = nullptr);

    int _i = 0;
    int index() const { return _i; }
    bool compact() const { return _compact; }
    // "missing", "image", "pdf" or "other": what the body shows now.
    QString bodyKind() const { return _kind; }
    QWidget* body() const { return _body; }
    QString shownName() const;
    QString subline() const;
    // The local file of the shown receipt.
    QString shownPath() const;

    void _go(int delta);
    QCoro::Task<> _export();
    void _reveal();
    void _openExternal();
    QCoro::Task<> _share();

  private:
    void _rebuild();
    void _showOther(const QString& reason);

    QStringList _paths;
    QString _title;
    bool _compact;
    QString _kind;
    QLabel* _name = nullptr;
    QLabel* _sub = nullptr;
    QToolButton* _prev = nullptr;
    QToolButton* _next = nullptr;
    QToolButton* _shareButton = nullptr;
    QStackedLayout* _stack = nullptr;
    QWidget* _body = nullptr;
};

// Shows the receipts as a modal dialog from `index` (clamped) and completes when it closes.
QCoro::Task<> showReceiptViewer(QWidget* context, QStringList paths, QString title, int index = 0);

} // namespace zelvora

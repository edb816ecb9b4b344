#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace zelvora {

// A horizontal pager of pictures on black, one page per view, each fitted whole and zoomed up
// to five times with the wheel (a drag pans while zoomed). A drag with the mouse, as with a
// finger, turns the page; only the pages in view are decoded.
class PilPhotoPager : public QWidget {
    Q_OBJECT
  public:
    struct Item {
        QString source; // a file path, or an asset path when `asset`
        bool asset = false;
    };
    static constexpr double kMaxZoom = 5.0;
    static constexpr int kStepMs = 260;

    PilPhotoPager(QList<Item> items, int start, bool brokenIcon, QWidget* parent = nullptr);

    int current() const { return _index; }
    int count() const { return int(_items.size()); }
    void setItems(QList<Item> items);
    // To `index` in 260 ms, easing out; the page change is reported when it lands.
    void animateTo(int index);
    void jumpTo(int index);
    bool animating() const;
    double zoom() const { return _zoom; }
    void setZoom(double zoom);
    // The picture of a page could not be decoded.
    bool broken(int index);

  Q_SIGNALS:
    void pageChanged(int index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    const QImage& _image(int index);
    void _land(int index);

    QList<Item> _items;
    QHash<int, QImage> _cache;
    int _index = 0;
    bool _brokenIcon;
    double _offset = 0; // pixels the pages are pulled to the right
    double _zoom = 1.0;
    QPointF _pan;
    QPointF _press;
    QPointF _last;
    bool _dragging = false;
    QVariantAnimation* _anim = nullptr;
};

// The black bar of the viewers: back, a title, and room for actions at the right.
class PilDarkBar : public QWidget {
    Q_OBJECT
  public:
    explicit PilDarkBar(QWidget* parent);
    void setTitle(const QString& title);
    QString title() const;
    QWidget* addAction(const QString& name, const QString& icon, const QString& tip);
    // The light form: a warm-white bar with dark slate type.
    void setLight();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* _title = nullptr;
    QColor _background = Qt::black;
};

// A caption along the bottom: white type on translucent black.
QLabel* pilCaptionStrip(QWidget* parent);

} // namespace zelvora

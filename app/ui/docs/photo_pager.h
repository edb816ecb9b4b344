#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QToolButton;
class QVariantAnimation;

namespace zelvora {

class EdgeSwipeBack;
class ZoomableImage;

// Where the row of pictures stands: a page position that is whole at rest and fractional while
// the row is dragged or settles on a page.
class PhotoPageController : public QObject {
    Q_OBJECT
  public:
    static constexpr int kSettleMs = 220;

    PhotoPageController(int initial, QObject* parent = nullptr);

    double position() const { return _position; }
    void jumpTo(double position);
    // Moves to a whole page over kSettleMs.
    void settleOn(int page);
    bool settling() const;

  Q_SIGNALS:
    void moved(double position);
    // The row came to rest on a page.
    void settled(int page);

  private:
    double _position;
    QVariantAnimation* _animation;
};

// One page of the pager: the picture decoded on the worker pool, zoomable, or the broken-picture
// icon when it does not decode.
class PhotoPage : public QWidget {
    Q_OBJECT
  public:
    enum class State { loading, shown, broken };
    static constexpr int kBrokenIconPx = 48;
    // Wide enough to zoom into, small enough that three pages stay within a few dozen megabytes.
    static constexpr int kDecodeWidth = 3072;
    // Pictures whose header claims more pixels than this are not decoded at all.
    static constexpr qint64 kMaxPixels = 120'000'000;

    PhotoPage(const QString& path, QWidget* parent = nullptr);

    QString path() const { return _path; }
    State state() const { return _state; }
    ZoomableImage* imageView() const { return _image; }
    QLabel* brokenIcon() const { return _broken; }

    // The picture as the page shows it; null while loading and when broken. Runs on a worker.
    static QImage decode(const QString& path);

  Q_SIGNALS:
    void ready(PhotoPage::State state);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _show(const QImage& image);

    QString _path;
    State _state = State::loading;
    ZoomableImage* _image = nullptr;
    QLabel* _broken = nullptr;
};

// Pictures one at a time on black: paged by dragging, by the horizontal wheel and by the arrow
// keys, each zoomable up to six times, the shown one shared from the bar. A swipe from the left
// edge, the back arrow and Esc close it.
class PhotoPager : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kEdgeZone = 28;
    static constexpr int kBarHeight = 52;
    static constexpr int kBarIconPx = 24;
    // A drag further than this share of the width turns the page.
    static constexpr double kTurnShare = 0.18;
    // A horizontal wheel turns one page per this much delta.
    static constexpr int kWheelTurn = 120;

    PhotoPager(QStringList files, int initial, QWidget* parent = nullptr);
    ~PhotoPager() override;

    const QStringList& files() const { return _files; }
    int initial() const { return _initial; }
    int index() const { return _state._idx; }
    // The position line of the bar: "2 / 3".
    QString titleText() const;
    PhotoPageController* controller() const { return _state.ctl; }
    // The page of a picture while it is built (the shown one and its neighbours), else null.
    PhotoPage* pageAt(int index) const;
    QToolButton* backButton() const { return _backBtn; }
    QToolButton* shareButton() const { return _shareBtn; }
    EdgeSwipeBack* edgeSwipe() const { return _swipe; }

    // Turns to a picture, clamped to the list; the row slides there.
    void goTo(int index);
    // The file the share button hands on: the shown one, its index held within the list.
    QString shareTarget() const;

  Q_SIGNALS:
    void indexChanged(int index);
    // Back or Esc on a pager that no navigator holds: its holder takes it away.
    void backRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // Fields of the pager's state: the page position and the index shown.
    struct PhotoPagerState {
        PhotoPageController* ctl = nullptr;
        int _idx = 0;
    };

    PhotoPageController* _ctl();
    void _layoutPages();
    void _keepPagesNear(int index);
    void _setIndex(int index);
    void _share();
    void _goBack();
    void _wheel(int deltaX);
    void _dragStart(QObject* page, const QPointF& globalPos);
    void _dragMove(const QPointF& globalPos);
    void _dragEnd(const QPointF& globalPos);

    QStringList _files;
    int _initial;
    PhotoPagerState _state;
    QList<QPointer<PhotoPage>> _pages;
    QWidget* _row = nullptr;
    QLabel* _title = nullptr;
    QToolButton* _backBtn = nullptr;
    QToolButton* _shareBtn = nullptr;
    EdgeSwipeBack* _swipe = nullptr;
    bool _dragging = false;
    QPointF _dragFrom;
    double _dragBase = 0;
    int _wheelRest = 0;
};

} // namespace zelvora

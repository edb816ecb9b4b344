#pragma once

#include "ui/common/photo_viewer/photo_fetch.h"
#include "ui/common/photo_viewer/photo_page.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QKeyEvent;

namespace zelvora {

class PhotoPageController;

// What a screen sets on its photo viewer; the chrome around it (bars, captions, buttons) is the
// screen's own.
struct PhotoViewerOptions {
    double minZoom = 1.0;
    double maxZoom = 5.0;
    // How long a step slides to its page; 0 shows it at once.
    int settleMs = 260;
    // A drag of a whole picture turns the page; without it a drag only pans a zoomed one.
    bool swipe = true;
    // A drag further than this share of the width turns the page.
    double turnShare = 0.2;
    // A mostly horizontal wheel turns one page per 120 of its delta.
    bool wheelPages = false;
    // A step past the last shows the first, and back from the first the last.
    bool wrap = false;
    QList<int> nextKeys{Qt::Key_Right};
    QList<int> previousKeys{Qt::Key_Left};
    QColor brokenColor = QColor(255, 255, 255, 138);
    // How a reference becomes a picture; a picture file when unset.
    PhotoFetch fetch;
};

// Pictures one at a time in a row of pages: each fitted whole, zoomable and pannable, fetched off
// the UI thread when it comes near (the shown one and its neighbours), turned by a drag, by the
// keys and by step(). It paints no background: the screen's page shows through.
class PhotoPagerView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWheelTurn = 120;

    PhotoPagerView(QStringList refs, int initial, PhotoViewerOptions options, QWidget* parent = nullptr);
    ~PhotoPagerView() override;

    const QStringList& refs() const { return _refs; }
    int count() const { return int(_refs.size()); }
    int index() const { return _index; }
    const PhotoViewerOptions& options() const { return _options; }
    PhotoPageController* controller() const { return _ctl; }
    // The page of a picture while it is built (the shown one and its neighbours), else null.
    PhotoPage* pageAt(int index) const;
    PhotoPage::State stateAt(int index) const;
    // The picture of a page could not be shown (known once it was fetched).
    bool broken(int index) const { return stateAt(index) == PhotoPage::State::broken; }

    // New pictures, shown at `index` (held within the list) without sliding.
    void setRefs(QStringList refs, int index);
    // One page on or back as the options say (stopping at the ends, or wrapping); false when
    // there is nowhere to go.
    bool step(int delta);
    // Slides to a picture, held within the list.
    void goTo(int index);
    // Shows a picture at once, held within the list.
    void jumpTo(int index);
    bool settling() const;

    double zoom() const;
    void setZoom(double zoom);

    // The keys of the options: a press (not a repeat) steps. True when the key is one of them, so
    // a screen counts it as handled even when there is nowhere to go.
    bool handleKey(QKeyEvent* event);

  Q_SIGNALS:
    void indexChanged(int index);
    // The picture of `index` was fetched, shown or broken.
    void pictureReady(int index);
    // A secondary press on the picture of `index`.
    void menuRequested(int index, const QPoint& globalPos);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool _near(int page, int index) const;
    void _keepPagesNear(int index);
    void _layoutPages();
    void _setIndex(int index);
    void _wheel(int deltaX);
    void _dragStart(QObject* image, const QPointF& globalPos);
    void _dragMove(const QPointF& globalPos);
    void _dragEnd(const QPointF& globalPos);

    QStringList _refs;
    PhotoViewerOptions _options;
    int _index = 0;
    PhotoPageController* _ctl = nullptr;
    QList<QPointer<PhotoPage>> _pages;
    bool _dragging = false;
    QPointF _dragFrom;
    double _dragBase = 0;
    int _wheelRest = 0;
};

} // namespace zelvora

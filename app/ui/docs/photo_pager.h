#pragma once

#include "ui/common/photo_viewer/photo_page_controller.h"
#include "ui/common/photo_viewer/photo_pager_view.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QToolButton;

namespace zelvora {

class EdgeSwipeBack;

// Pictures one at a time on black: paged by dragging, by the horizontal wheel and by the arrow
// keys, each zoomable up to six times, the shown one shared from the bar. A swipe from the left
// edge, the back arrow and Esc close it.
class PhotoPager : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kEdgeZone = 28;
    static constexpr int kBarHeight = 52;
    static constexpr int kBarIconPx = 24;
    static constexpr int kSettleMs = 220;
    // A drag further than this share of the width turns the page.
    static constexpr double kTurnShare = 0.18;

    PhotoPager(QStringList files, int initial, QWidget* parent = nullptr);

    const QStringList& files() const { return _files; }
    int initial() const { return _initial; }
    int index() const { return _view->index(); }
    // The position line of the bar: "2 / 3".
    QString titleText() const;
    PhotoPagerView* view() const { return _view; }
    PhotoPageController* controller() const { return _view->controller(); }
    // The page of a picture while it is built (the shown one and its neighbours), else null.
    PhotoPage* pageAt(int index) const { return _view->pageAt(index); }
    QToolButton* backButton() const { return _backBtn; }
    QToolButton* shareButton() const { return _shareBtn; }
    EdgeSwipeBack* edgeSwipe() const { return _swipe; }

    // Turns to a picture, clamped to the list; the row slides there.
    void goTo(int index) { _view->goTo(index); }
    // The file the share button hands on: the shown one, its index held within the list.
    QString shareTarget() const;

  Q_SIGNALS:
    void indexChanged(int index);
    // Back or Esc on a pager that no navigator holds: its holder takes it away.
    void backRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _share();
    void _goBack();

    QStringList _files;
    int _initial;
    PhotoPagerView* _view = nullptr;
    QLabel* _title = nullptr;
    QToolButton* _backBtn = nullptr;
    QToolButton* _shareBtn = nullptr;
    EdgeSwipeBack* _swipe = nullptr;
};

} // namespace zelvora

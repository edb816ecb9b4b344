#pragma once

#include "ui/common/kept_scroll_bar.h"

#include <QWidget>

namespace zelvora {

// A column of the research grid's revision views (the suggestion history, the edit log): its
// child scrolls vertically under an always-shown bar, and the frame grows with the child up to
// 46 times the base size. The frame keeps its own scroll position. One widget and its bar: a grid
// row shows one per card, and a scroll area's viewport, bar containers and column were most of
// making the frame.
class RevColFrame : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kDefaultBase = 14;
    static constexpr double kHeightFactor = 46;
    // Room between the child and the bar, so text never runs under it.
    static constexpr int kBarRoom = 10;
    // Pixels a wheel notch or an arrow key scrolls.
    static constexpr int kSingleStep = 20;

    explicit RevColFrame(QWidget* child, double baseSize = kDefaultBase, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    KeptScrollBar* verticalScrollBar() const { return _bar; }
    // The width the child and the room beside it get at the frame's width.
    int columnWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int _barWidth() const;
    // The child's height when it is `width` wide.
    int _childHeight(int width) const;
    // Fits the child to the frame's width and the bar to the child's height.
    void _place();
    friend class RevColFrameLayout;
    void _follow(int value);

    QWidget* _child = nullptr;
    KeptScrollBar* _bar = nullptr;
    bool _placing = false;
};

} // namespace zelvora

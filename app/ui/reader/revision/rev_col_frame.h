#pragma once

#include <QScrollArea>

namespace zelvora {

// A column of the research grid's revision views (the suggestion history, the edit log): its
// child scrolls vertically under an always-shown bar, and the frame grows with the child up to
// 46 times the base size. The frame keeps its own scroll position.
class RevColFrame : public QScrollArea {
    Q_OBJECT
  public:
    static constexpr double kDefaultBase = 14;
    static constexpr double kHeightFactor = 46;
    // Room between the child and the bar, so text never runs under it.
    static constexpr int kBarRoom = 10;

    explicit RevColFrame(QWidget* child, double baseSize = kDefaultBase, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The frame's width less its border and the bar: what the child's column gets.
    int _columnWidth(int frameWidth) const;
    int _chrome() const;

    QWidget* _child = nullptr;
};

} // namespace zelvora

#pragma once

#include <QMargins>
#include <QWidget>
#include <vector>

namespace zelvora {

// Widgets and fixed spaces stacked from the top, placed by the widget itself: a board column holds
// a stack per card, and Qt's box layouts cost more than the cards they hold. Each widget gets the
// stack's inner width bounded by its own minimum and maximum, centred when narrower, and the
// height it asks for at that width, as a vertical box layout gives them.
class RsStack : public QWidget {
  public:
    explicit RsStack(QWidget* parent = nullptr);

    void setMargins(const QMargins& margins);
    void setSpacing(int spacing);
    void addWidget(QWidget* widget);
    void addSpacing(int height);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Entry {
        QWidget* widget = nullptr;
        int space = 0;
    };
    int _widthFor(const QWidget* w, int inner) const;
    static int _heightOf(const QWidget* w, int width);
    void _place();

    std::vector<Entry> _entries;
    QMargins _margins;
    int _spacing = 0;
    mutable int _hfwW = -1;
    mutable int _hfwH = 0;
};

} // namespace zelvora

#pragma once

#include "ui/common/kept_picture.h"
#include "ui/common/strip_scroll_bar.h"

class QStyle;

namespace zelvora {

// The message list's scroll bar: the strip-painted bar, kept as pictures of the last few looks it
// had. A refresh of a list shows the cached list, shorter, and then the fresh one: the bar goes
// between the same two lengths at every refresh, and each is drawn strip by strip once. Under the
// pointer or pressed it is painted as it comes.
class MailListScrollBar : public StripScrollBar {
  public:
    static constexpr int kKeptLooks = 3;
    explicit MailListScrollBar(QWidget* parent = nullptr);
    // How many times the bar was drawn into a kept picture.
    int drawings() const { return _kept.drawings(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // Everything the style's drawing reads but the size and pixel ratio.
    struct Look {
        int minimum = 0, maximum = 0, position = 0, value = 0, page = 0, single = 0, state = 0;
        bool upsideDown = false;
        qint64 palette = 0;
        const QStyle* style = nullptr;
        bool operator==(const Look&) const = default;
    };
    // Whether the bar shows a kept picture, rather than painting itself as it comes.
    bool _showsKept() const;
    // Marks the bar as one that paints every pixel of itself, or not.
    void _coverAll(bool on);
    KeptPicture<Look, kKeptLooks> _kept;
    bool _pressed = false;
};

} // namespace zelvora

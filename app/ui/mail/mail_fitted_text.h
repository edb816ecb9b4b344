#pragma once

#include <QLabel>

class QTextLayout;

namespace zelvora {

// A failure's text that breaks where it must (inside a long host name or address too) and, where
// its place is too short for all of it, shows the lines that fit with the last one cut short. It
// never makes its pane wider or taller; the whole text is for its tooltip. `alignment` places the
// lines across (and, with a vertical flag, the block of lines in a taller place).
class MailFittedText : public QLabel {
  public:
    explicit MailFittedText(QWidget* parent, Qt::Alignment alignment = Qt::AlignCenter);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Lays the text out at `width`; the height it takes.
    qreal _layOut(QTextLayout& layout, int width) const;

    Qt::Alignment _alignment;
};

} // namespace zelvora

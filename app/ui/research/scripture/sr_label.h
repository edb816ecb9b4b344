#pragma once

#include <QColor>
#include <QLabel>
#include <memory>

namespace zelvora {

struct SrLabelSizes;

// A QLabel whose sizes are worked out once per content for the whole process. A grid row holds
// dozens of wrapped labels, and QLabel lays each one's text out four times to answer its size
// questions: the names, references, dashes and tags that recur from row to row are measured once.
// The answers are QLabel's own, for the same text, format, font, margins and limits.
class SrLabel : public QLabel {
  public:
    explicit SrLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    SrLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    // The text's colour. A style sheet of its own would make a style for each of a row's labels.
    void setInk(const QColor& ink);

  private:
    SrLabelSizes& _sizes() const;
    mutable QString _key;
    mutable std::shared_ptr<SrLabelSizes> _entry;
};

} // namespace zelvora

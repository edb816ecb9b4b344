#pragma once

#include <QLabel>
#include <QString>
#include <memory>

namespace zelvora {

struct MeasuredLabelSizes;

// A text label whose sizes are worked out once per content for the whole process. A wrapped QLabel
// lays its text out again at every size question, and a list of cards asks each of its labels at
// every layout pass: a card that shows again a text shown before, or a pass over cards that did not
// change, measures nothing. The answers are QLabel's own for the same text, format, font, margins
// and limits; a label showing a picture asks QLabel.
class MeasuredLabel : public QLabel {
  public:
    explicit MeasuredLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    MeasuredLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // None while the label shows a picture.
    MeasuredLabelSizes* _sizes() const;
    mutable QString _fontKey;
    mutable QString _key;
    mutable std::shared_ptr<MeasuredLabelSizes> _entry;
};

} // namespace zelvora

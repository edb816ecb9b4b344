#pragma once

#include "ui/common/text/measured_label.h"

#include <QColor>

namespace zelvora {

// A grid row's label. A row holds dozens of wrapped labels, and the names, references, dashes and
// tags that recur from row to row are measured once (MeasuredLabel).
class SrLabel : public MeasuredLabel {
  public:
    explicit SrLabel(QWidget* parent = nullptr) : MeasuredLabel(parent) {}
    SrLabel(const QString& text, QWidget* parent) : MeasuredLabel(text, parent) {}
    // The text's colour. A style sheet of its own would make a style for each of a row's labels.
    void setInk(const QColor& ink);
};

} // namespace zelvora

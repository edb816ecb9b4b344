#pragma once

#include "services/agenda/word_diff.h"

#include <QLabel>

namespace zelvora {

// One side of a word diff as one rich text: the label in bold, removed words struck through in
// red on the before side, inserted words bold blue on the after side, everything else grey.
class DiffLine : public QLabel {
    Q_OBJECT
  public:
    DiffLine(const QString& label, const QList<DiffToken>& tokens, bool beforeSide, double fontSize,
             QWidget* parent = nullptr);

    static QString html(const QString& label, const QList<DiffToken>& tokens, bool beforeSide, double fontSize);
};

} // namespace zelvora

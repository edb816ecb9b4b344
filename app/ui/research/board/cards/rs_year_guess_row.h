#pragma once

#include "services/research/board/year_infer.h"

#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace zelvora {

// The row under a card editor's text fields that proposes the year their texts mention while
// the year field is empty. It keeps no state: every change of the fields builds it again.
class RsYearGuessRow : public QWidget {
    Q_OBJECT
  public:
    using Apply = std::function<void(const RsYearGuess&)>;
    // `texts` are line edits, plain-text edits or rich-text edits.
    RsYearGuessRow(QLineEdit* yearField, QList<QWidget*> texts, Apply apply, QWidget* parent = nullptr);

    // Reads the fields again; the merged change signal of the editor is connected to it.
    void rebuild();

  private:
    void _showRow();

    QLineEdit* _year;
    QList<QWidget*> _texts;
    Apply _apply;
    QLabel* _icon = nullptr;
    QLabel* _text = nullptr;
    QToolButton* _chip = nullptr;
    std::optional<RsYearGuess> _guess;
};

// The row, rebuilt whenever the year field or one of the text fields changes.
RsYearGuessRow* rsYearGuessRow(QLineEdit* yearField, const QList<QWidget*>& texts, RsYearGuessRow::Apply apply,
                               QWidget* parent = nullptr);

} // namespace zelvora

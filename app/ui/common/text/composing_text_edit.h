#pragma once

#include "ui/common/text/composing_highlight_controller.h"

#include <QPlainTextEdit>

namespace zelvora {

// A plain multi-line editor whose text still being composed (a Korean syllable being assembled)
// is drawn in the composing style.
class ComposingTextEdit : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit ComposingTextEdit(const QString& text = QString(), QWidget* parent = nullptr);

    // The composing text shown now; empty when nothing is being composed.
    QString composingText() const { return _composing; }

  protected:
    void inputMethodEvent(QInputMethodEvent* event) override;

  private:
    ComposingHighlightController _highlight;
    QString _composing;
};

} // namespace zelvora

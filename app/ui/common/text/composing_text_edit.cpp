/*
 * Installs the composing filter on the editor itself and records the pre-edit text of each input
 * method event that reaches it.
 */
#include "ui/common/text/composing_text_edit.h"

#include <QInputMethodEvent>

namespace zelvora {

ComposingTextEdit::ComposingTextEdit(const QString& text, QWidget* parent) : QPlainTextEdit(parent) {
    setPlainText(text);
    _highlight.attach(this);
}

void ComposingTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    _composing = event->preeditString();
    QPlainTextEdit::inputMethodEvent(event);
}

} // namespace zelvora

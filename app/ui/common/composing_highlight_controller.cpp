/*
 * Rewrites each input method event before the base editor handles it, so that the composing text
 * carries this class's format while commits and cursor attributes pass through unchanged.
 */
#include "ui/common/composing_highlight_controller.h"

#include <QInputMethodEvent>

namespace zelvora {

ComposingHighlightController::ComposingHighlightController(const QString& text, QWidget* parent)
    : QPlainTextEdit(parent) {
    setPlainText(text);
}

QList<QTextLayout::FormatRange> ComposingHighlightController::buildTextSpan(int length, bool showComposing) {
    if (!showComposing || length <= 0) return {};
    QTextCharFormat format;
    format.setBackground(kComposingBackground);
    format.setFontUnderline(true);
    format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    QTextLayout::FormatRange range;
    range.start = 0;
    range.length = length;
    range.format = format;
    return {range};
}

void ComposingHighlightController::inputMethodEvent(QInputMethodEvent* event) {
    // Stored on each event, so the one that ends composing, with an empty preedit, also clears it.
    _composing = event->preeditString();
    // The input method's own formats give way to ours over the composing range; the cursor and
    // other attributes it sends stay.
    QList<QInputMethodEvent::Attribute> attributes;
    for (const auto& a : event->attributes()) {
        if (a.type != QInputMethodEvent::TextFormat) attributes << a;
    }
    for (const auto& run : buildTextSpan(int(_composing.size()))) {
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, run.start, run.length, run.format);
    }
    QInputMethodEvent ours(_composing, attributes);
    // The base editor gets only this copy, so a finished syllable would be lost without its commit
    // string and replacement range.
    ours.setCommitString(event->commitString(), event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&ours);
    // The sender looks at the original event, so the answer is carried back to it.
    event->setAccepted(ours.isAccepted());
}

} // namespace zelvora

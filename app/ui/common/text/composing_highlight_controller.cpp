/*
 * Swaps each input method event that carries pre-edit text for a copy whose formatting is the
 * composing style. The copy goes to the same field, so it meets this filter again, where the
 * forwarding flag lets it through. The span builder stands apart from this event path and shares
 * only the style with it.
 */
#include "ui/common/text/composing_highlight_controller.h"

#include <QCoreApplication>
#include <QInputMethodEvent>

namespace zelvora {

void ComposingHighlightController::attach(QObject* field) {
    if (field) field->installEventFilter(this);
}

QTextCharFormat ComposingHighlightController::composingStyle(const QTextCharFormat& style) {
    QTextCharFormat f = style;
    f.setBackground(kComposingBackground);
    f.setFontUnderline(true);
    f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    // Qt draws no underline thickness of its own; the value travels with the format.
    f.setProperty(kUnderlineThickness, 2);
    return f;
}

ComposingSpan ComposingHighlightController::buildTextSpan(const QString& text, std::optional<std::pair<int, int>> composing,
                                                    const QTextCharFormat& style, bool withComposing) {
    const bool valid = composing && composing->first >= 0 && composing->first <= composing->second &&
                       composing->second <= text.size();
    // A range that does not fit is no error: with "abcd", (1, 3) gives "a", "bc" and "d", while
    // (3, 5) runs past the size of 4 and gives the whole text as one run.
    if (!valid || !withComposing || composing->first == composing->second) return ComposingSpan{text, style, {}};
    const auto [start, end] = *composing;
    return ComposingSpan{QString(), style,
                    {ComposingSpan{text.left(start), style, {}}, ComposingSpan{text.mid(start, end - start), composingStyle(style), {}},
                     ComposingSpan{text.mid(end), style, {}}}};
}

bool ComposingHighlightController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::InputMethod) return QObject::eventFilter(watched, event);
    auto* im = static_cast<QInputMethodEvent*>(event);
    if (im->preeditString().isEmpty() || _forwarding) return QObject::eventFilter(watched, event);
    // The same event again, its pre-edit in the composing style.
    QList<QInputMethodEvent::Attribute> attributes;
    // Other attributes, such as the cursor, are kept. The input method's own text formats go, so
    // that the one appended below rules the whole pre-edit.
    for (const QInputMethodEvent::Attribute& a : im->attributes())
        if (a.type != QInputMethodEvent::TextFormat) attributes.append(a);
    attributes.append(QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, int(im->preeditString().size()),
                                                   composingStyle(QTextCharFormat())));
    QInputMethodEvent styled(im->preeditString(), attributes);
    // The original event is swallowed, so text committed along with the pre-edit would be lost
    // without this copy.
    styled.setCommitString(im->commitString(), im->replacementStart(), im->replacementLength());
    // sendEvent returns after delivery, so the flag covers just the nested pass; without it the
    // copy would be restyled and sent again without end.
    _forwarding = true;
    QCoreApplication::sendEvent(watched, &styled);
    _forwarding = false;
    return true;
}

} // namespace zelvora

/*
 * Plugs the name marking into the formatted-text renderer, which from then on calls back here to
 * turn plain text into styled spans.
 */
#include "ui/reader/name_styling.h"

namespace zelvora {

FormattedTextStyle nameStyleFor(NmRunKind kind, const FormattedTextStyle& base) {
    // Starting from the base style keeps its size, slant and weight wherever a kind sets nothing
    // else, so a plain run comes out unchanged.
    FormattedTextStyle s = base;
    switch (kind) {
    case NmRunKind::name:
        s.color = QColor(0x0D, 0x47, 0xA1);
        break;
    case NmRunKind::builtinName:
        s.weight = 800;
        s.color = QColor(0x75, 0x75, 0x75);
        break;
    case NmRunKind::englishName:
        s.background = QColor(0xFF, 0xF5, 0x9D);
        break;
    case NmRunKind::plain:
        break;
    }
    return s;
}

QList<FormattedSpan> nameStyledSpans(const QString& text, const FormattedTextStyle& base) {
    QList<FormattedSpan> out;
    for (const NmRun& run : nmStyledSpans(text))
        out.append(FormattedSpan{run.text, nameStyleFor(run.kind, base), std::nullopt, {}});
    return out;
}

void installNameStyling() { FormattedText::setNameStyler(&nameStyledSpans); }

} // namespace zelvora

#pragma once

#include "services/glossary/nm_style_service.h"
#include "ui/reader/formatted_text.h"

namespace zelvora {

// The reader's look of a marked name, derived from the run's own style.
FormattedTextStyle nameStyleFor(NmRunKind kind, const FormattedTextStyle& base);
// The reader's name styler: plain runs through the name marking.
QList<FormattedSpan> nameStyledSpans(const QString& text, const FormattedTextStyle& base);
// Installs it into the formatted-text renderer.
void installNameStyling();

} // namespace zelvora

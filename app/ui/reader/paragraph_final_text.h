#pragma once

#include "models/library_tables.h"

#include <QString>

namespace zelvora {

// The best Korean-side text of a paragraph, trimmed: the display translation while it is active
// (empty until it arrives, never another text), else the user's translation when not blank, else
// the stored Korean text.
QString paragraphFinalText(const Paragraph& paragraph);
// The language of the final text: the UI language under the display translation, else "ko".
QString finalTextLanguage();

} // namespace zelvora

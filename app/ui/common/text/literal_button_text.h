#pragma once

#include <QString>

namespace zelvora {

// Text for a button, menu entry or tab, where Qt reads "&" as the mark of a shortcut letter: every "&"
// is doubled so that names from the tables ("Prayer & Meditation") show as they are written.
QString literalButtonText(const QString& text);

} // namespace zelvora

#pragma once

#include <QLabel>

namespace zelvora {

// The small "Research" badge of entries that come from a research database: filled in its plain
// form, outlined with " ＋" in its plus form.
QLabel* researchChip(QWidget* parent, bool plus = false);
// The badge's text, for lists that paint it themselves.
QString researchChipText(bool plus = false);

} // namespace zelvora

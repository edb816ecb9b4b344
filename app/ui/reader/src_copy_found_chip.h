#pragma once

#include "services/reading/src_focus.h"

#include <QColor>

class QWidget;

namespace zelvora {

// The reader's source-bar chip that copies the found passage; pressing it runs srcCopyFound with
// the context and focus it was built with.
QWidget* srcCopyFoundChip(QWidget* context, const SrcFocus& focus, const QColor& colour);

// Copies the found passage of the focus's paragraph (the whole English body when no text is
// found) with its number and confirms in a snack bar; copies nothing for a paragraph without
// English text.
void srcCopyFound(QWidget* context, const SrcFocus& focus);

} // namespace zelvora

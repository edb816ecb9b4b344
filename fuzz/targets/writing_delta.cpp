// A writings file as the writing editor opens it: a rich-text delta, or any other text.
#include "support/fuzz_support.h"

#include "ui/common/rich_text/rich_text_delta.h"
#include "ui/writing/writing_editor_panel.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    DeltaDocument doc;
    WritingEditorPanel::readDocument(doc, text, false);
    if (doc.characterCount() < 1) __builtin_trap();
    // What the editor writes reads back to itself: a save and a reopen change nothing.
    const RichTextDelta::Json saved = RichTextDelta::toDelta(doc);
    if (!saved.is_array() || saved.empty()) __builtin_trap();
    DeltaDocument again;
    if (!RichTextDelta::load(again, saved)) __builtin_trap();
    if (RichTextDelta::toDelta(again) != saved) __builtin_trap();
    if (again.characterCount() != doc.characterCount()) __builtin_trap();
    return 0;
}

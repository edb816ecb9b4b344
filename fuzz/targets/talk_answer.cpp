// An engine's answer in the analysis talk: the agreement block it may end with, the changed stretch
// of the agreed text, the Markdown view that shows it, and the glossary lines of an item.
#include "support/fuzz_support.h"

#include "services/analysis/rev_talk_apply.h"
#include "ui/reader/revision/rev_talk_markdown.h"
#include "ui/reader/revision/revision_record_cell.h"
#include "util/json_text.h"

#include <QApplication>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_talk_answer";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    const QString answer = QString::fromUtf8(fuzz::bytesOf(data, size));
    const RevTalkSplit split = RevTalkApply::_splitUpdate(answer);
    if (split.update) {
        // An update is an object with a usable wording; the shown text never grows.
        if (!split.update->is_object()) __builtin_trap();
        if (JsonText::field(*split.update, "new").trimmed().isEmpty() && JsonText::field(*split.update, "text").trimmed().isEmpty())
            __builtin_trap();
        if (split.visible.size() > answer.size()) __builtin_trap();
        const auto [o, n] = RevTalkApply::_span(answer.left(answer.size() / 2), JsonText::field(*split.update, "text"));
        if (o.size() > answer.size()) __builtin_trap();
        (void)n;
    }
    (void)RevTalkApply::derivedItems(answer.left(400), split.visible.left(400), QString());
    (void)revGlossaryParts(answer.left(2000));
    RevTalkMarkdown view(split.visible.left(20000));
    (void)view.heightForWidth(380);
    return 0;
}

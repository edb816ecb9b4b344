// The placeholder runs of any text: together they are the text, and every highlighted run is one
// whole token of a known key.
#include "support/fuzz_support.h"

#include "services/mail/mail_template_fill.h"
#include "ui/mail/compose/mail_templates_ui.h"

using namespace zelvora;
namespace fuzz = zelvora::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    QString joined;
    for (const MtplSpan& span : mtplSpans(text)) {
        if (span.text.isEmpty()) __builtin_trap();
        if (span.placeholder) {
            const QRegularExpressionMatch m = _tokenRe().match(span.text);
            if (!m.hasMatch() || m.capturedLength() != span.text.size() || !mtplKeyOf(m.captured(1))) __builtin_trap();
        }
        joined += span.text;
    }
    if (joined != text) __builtin_trap();
    (void)mtplSpansHtml(mtplSpans(text));
    return 0;
}

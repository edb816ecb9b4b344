// The inline markup of formatted text (colours, sizes, headings, names, footnotes, links).
#include "support/fuzz_support.h"

#include "ui/reader/formatted_text.h"

using namespace zelvora;

// Parses the input as marked-up text and traps on a span whose font size is set but not above
// zero. The centre test, a second parse without the centre marker and the colour stripping need
// only return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const FormattedTextStyle base;
    const QList<FormattedSpan> spans = FormattedText::parse(text, base);
    for (const FormattedSpan& s : spans) {
        if (s.style.fontSize && !(*s.style.fontSize > 0)) __builtin_trap();
    }
    (void)FormattedText::isCentered(text);
    (void)FormattedText::parse(FormattedText::stripCenter(text), base);
    (void)stripColorMarkers(text);
    return 0;
}

// A place's reading as another device sends it: prepared for display, it keeps every line and
// changes a line only by the bookmark mark in front; the pick lists' search never throws.
#include "support/fuzz_support.h"

#include "ui/pilgrimage/reading_panel.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QString shown = _decorateReading(text);
    const QStringList in = text.split(QLatin1Char('\n'));
    const QStringList out = shown.split(QLatin1Char('\n'));
    if (in.size() != out.size()) __builtin_trap();
    const QString mark = QStringLiteral("\U0001F516 ");
    for (qsizetype i = 0; i < in.size(); ++i)
        if (out[i] != in[i] && out[i] != mark + in[i]) __builtin_trap();
    // Decorating twice marks nothing more.
    if (_decorateReading(shown) != shown) __builtin_trap();
    const QList<PickRow> rows{PickRow{text, text, text, text}};
    (void)pickMatches(rows, text.left(8));
    return 0;
}

// An agenda delta or a writings file as another device or the user's folder brings it: the plain
// text, its normal form and its probes keep their shape for any bytes.
#include "support/fuzz_support.h"

#include "services/records/life_link_analysis.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QString plain = deltaPlain(text);
    const QString norm = linkNorm(plain);
    if (norm.size() > plain.size() * 3 + 3) __builtin_trap();
    for (const QChar c : QStringLiteral(" \t\n.,;:!?\"'()[]<>/\\*_#`~-\u00A0\u3000\u2014\u2026"))
        if (norm.contains(c)) __builtin_trap();
    const QStringList probes = _probesOf(plain, text);
    if (probes.size() > 4) __builtin_trap();
    for (const QString& p : probes)
        if (p.size() < 8 || p.size() > 23) __builtin_trap();
    for (const QString& t : linkTerms(text))
        if (t.size() < 2) __builtin_trap();
    return 0;
}

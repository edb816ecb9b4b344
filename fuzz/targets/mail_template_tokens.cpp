// Template and signature texts come from stored rows, the template asset and the user's typing:
// the placeholder operations must agree with each other on any text.
#include "support/fuzz_support.h"

#include "services/mail/mail_template_fill.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QStringList keys = mtplTokensIn(text);
    if (QSet<QString>(keys.begin(), keys.end()).size() != keys.size()) __builtin_trap();
    for (const QString& k : keys) {
        if (!mtplKeys().contains(k)) __builtin_trap();
        const auto pos = mtplFindToken(text, k);
        if (!pos || pos->start < 0 || pos->end > text.size() || pos->start >= pos->end) __builtin_trap();
        if (mtplKeyOf(text.mid(pos->start + 1, pos->end - pos->start - 2)) != k) __builtin_trap();
    }
    // Both written forms name the same keys, and canonical form is a fixed point.
    const QString canonical = mtplCanonical(text);
    if (mtplTokensIn(canonical) != keys || mtplTokensIn(mtplDisplay(text, QStringLiteral("ko"))) != keys) __builtin_trap();
    if (mtplCanonical(canonical) != canonical) __builtin_trap();
    if (mtplCanonical(mtplDisplay(canonical, QStringLiteral("ko"))) != canonical) __builtin_trap();
    // Filling every key with a plain word leaves no known token behind.
    MtplValues values;
    for (const QString& k : mtplKeys()) values.insert(k, QStringLiteral("v"));
    if (!mtplTokensIn(mtplFill(text, values)).isEmpty()) __builtin_trap();
    (void)mtplRenderSignature(text, values);
    (void)mtplRenderSignature(text, {});
    return 0;
}

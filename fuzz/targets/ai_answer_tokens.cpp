// An AI provider's answer text as the masking restores and guards it: the restore never fails, a
// guarded answer that passes holds no token opening, and the leak samples stay within their cap.
#include "support/fuzz_support.h"

#include "services/ai/token_mask.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString answer = QString::fromUtf8(fuzz::bytesOf(data, size));
    const MaskList translit = {{TokenMask::token(u'T', 0), QStringLiteral("하산")}, {TokenMask::token(u'T', 3), QStringLiteral("T3")}};
    const MaskList names = {{TokenMask::token(u'T', 500), QStringLiteral("호수의 정원")}};
    const MaskList quotes = {{TokenMask::token(u'Q', 1), QStringLiteral("\u201C인용\u201D")}};
    QString restored = TokenMask::_unmaskIdx(answer, translit, u'T');
    restored = TokenMask::_unmaskQuotes(restored, quotes);
    restored = TokenMask::_unmaskStd(restored, {});
    restored = TokenMask::_unmaskIdx(restored, names, u'T');
    const int count = TokenMask::tokenLeakCount(restored);
    const QStringList samples = TokenMask::tokenLeakSamples(restored);
    if (samples.size() > 6 || samples.size() > count) __builtin_trap();
    try {
        TokenMask::_guardTokens(restored);
        if (count != 0) __builtin_trap();
    } catch (const TokenLeakException& e) {
        if (e.count != count || e.count == 0) __builtin_trap();
    }
    (void)TokenMask::_maskTranslit(answer, {{QStringLiteral("\u1E24asan"), QStringLiteral("하산")}});
    (void)TokenMask::_splitTranslit(answer);
    (void)TokenMask::_normApos(answer);
    return 0;
}

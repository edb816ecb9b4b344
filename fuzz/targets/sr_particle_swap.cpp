// Texts, old and new renderings as synced proposals and glossaries bring them: "text\x01old\x01new".
#include "support/fuzz_support.h"

#include "services/research/cards/sr_particle_swap.h"

#include <QRegularExpressionMatchIterator>

using namespace zelvora;

namespace {

// True when each high surrogate is directly followed by a low one and no low one stands alone.
// D83D DE00 passes as one pair; DE00 by itself fails.
bool wholeCodePoints(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate()) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate()) return false;
            // Steps over the low half, so the branch below meets only unpaired ones.
            ++i;
        } else if (s.at(i).isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList parts = QString::fromUtf8(fuzz::bytesOf(data, size)).split(QChar(1));
    // The guarded set starts at the fourth part, so three must exist. "a\x01b\x01c\x01d" guards
    // {d}; with exactly three parts the set is empty.
    if (parts.size() < 3) return 0;
    const QString& text = parts.at(0);
    const QString& old = parts.at(1);
    const QString& replacement = parts.at(2);
    const QSet<QString> guarded(parts.begin() + 3, parts.end());
    const QString out = _swap(text, old, replacement, guarded);
    if (!wholeCodePoints(out)) __builtin_trap();
    // An empty old text counts as contained in every text, so this check says nothing about it.
    if (!text.contains(old) && out != text) __builtin_trap();
    // Replacing a rendering by itself keeps every particle as it stood.
    if (_swap(text, old, old, guarded) != text) __builtin_trap();
    // The matches found without the engine are the pattern's.
    if (!old.isEmpty()) {
        const QList<SrSwapMatch> ours = srSwapMatches(text, old);
        QRegularExpressionMatchIterator it = srSwapPattern(old).globalMatch(text);
        qsizetype at = 0;
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // The bounds test comes first, because the pattern may find more matches than the list
            // holds. Capture group 1 is the particle.
            if (at >= ours.size() || ours.at(at).start != m.capturedStart(0) || ours.at(at).end != m.capturedEnd(0) ||
                ours.at(at).particle != m.capturedView(1))
                __builtin_trap();
            ++at;
        }
        // The loop ends with the pattern's matches, so extra entries in the list show up only
        // here.
        if (at != ours.size()) __builtin_trap();
    }
    return 0;
}

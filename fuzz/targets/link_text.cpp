// The link matcher of shown texts, against the pattern it stands for where the pattern finishes.
#include "support/fuzz_support.h"

#include "ui/browser/link_text.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QList<LinkMatch> matches = _linkMatches(text);
    qsizetype from = 0;
    for (const LinkMatch& m : matches) {
        if (m.start < from || m.length <= 0 || m.start + m.length > text.size()) __builtin_trap();
        from = m.start + m.length;
    }
    // Short texts stay far below PCRE's match limit, so the pattern's answer is the truth.
    if (text.size() <= 512) {
        QList<LinkMatch> expected;
        auto it = _linkRe().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            expected.append({m.capturedStart(0), m.capturedLength(0)});
        }
        if (expected != matches) __builtin_trap();
    }
    // The spans give the text back, a book link standing for its label.
    QString again;
    for (const LinkSpan& span : linkTextSpans(text)) {
        if (span.kind == LinkSpan::Kind::book) {
            (void)parseQrvBookLink(span.link);
            again += span.link;
        } else {
            again += span.text;
        }
    }
    if (again != text) __builtin_trap();
    return 0;
}

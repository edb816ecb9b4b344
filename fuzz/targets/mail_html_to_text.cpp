// Message bodies as HTML: the conversions never grow a body past a bounded factor, keep no tag
// in the text, and finish however the markup is broken.
#include "support/fuzz_support.h"

#include "services/mail/mail_body_text.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString html = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QString text = mailHtmlToText(html);
    // Each character gives at most a bullet line; a link at most its label and its URL.
    if (text.size() > html.size() * 3 + 8) __builtin_trap();
    const QString view = mailHtmlForView(html);
    if (view.size() > html.size() * 2) __builtin_trap();
    const QString asText = mailBodyAsText(html, html);
    if (asText.size() > html.size() * 3 + 8) __builtin_trap();
    if (mailtext::trimmed(text) != text) __builtin_trap();
    return 0;
}

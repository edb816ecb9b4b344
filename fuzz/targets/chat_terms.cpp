// An AI answer and a chat glossary read by the chat's term fixing: the input up to its first form
// feed is the glossary, the rest the answer.
#include "support/fuzz_support.h"

#include "services/chat/chat_term_fix.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const qsizetype cut = text.indexOf(QChar(u'\f'));
    const QString glossaryText = cut < 0 ? text : text.left(cut);
    const QString answer = cut < 0 ? text : text.mid(cut + 1);
    const ChatGlossary glossary = ChatGlossary::parse(glossaryText);
    for (const ChatGlossary::Entry& e : glossary.entries)
        if (e.key.size() < 2 || e.rendering.isEmpty()) __builtin_trap();
    (void)relevantChatGlossary(glossary, answer);
    const ChatTermFixResult fixed = fixChatTerms(answer, glossary);
    // Every listed fix names a wrong and a right form.
    for (const QString& fix : fixed.fixes)
        if (!fix.contains(QStringLiteral(" → "))) __builtin_trap();
    return 0;
}

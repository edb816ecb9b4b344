// IMAP answers from a server: the response framing and the tokenizer. A framed response ends
// after its CRLF inside the input; tokens never hold more bytes than the line; a bad line is a
// MailError, nothing else.
#include "support/fuzz_support.h"

#include "services/mail/mail_transport.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    try {
        const QList<ImapToken> tokens = imapTokens(bytes);
        qsizetype total = 0;
        std::function<void(const QList<ImapToken>&)> walk = [&](const QList<ImapToken>& list) {
            for (const ImapToken& t : list) {
                total += t.text.size();
                walk(t.items);
            }
        };
        walk(tokens);
        if (total > bytes.size()) __builtin_trap();
    } catch (const MailError&) {
    }
    try {
        const qsizetype end = imapResponseEnd(bytes);
        if (end != -1 && (end < 2 || end > bytes.size() || bytes.mid(end - 2, 2) != "\r\n")) __builtin_trap();
    } catch (const MailError&) {
    }
    (void)ImapClient::decodeMailboxName(bytes);
    return 0;
}

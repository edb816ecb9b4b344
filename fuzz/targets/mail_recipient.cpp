// Recipient entries as the user or a pasted list gives them: an accepted one never carries a
// line break, NUL or a second address, and the message built from it keeps its headers ASCII.
#include "support/fuzz_support.h"

#include "services/mail/mail_mime.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString entry = QString::fromUtf8(fuzz::bytesOf(data, size));
    const std::optional<MailAddress> parsed = mailParseRecipient(entry);
    if (!parsed) return 0;
    for (QChar c : parsed->address)
        if (c.unicode() <= 0x20 || c.unicode() > 0x7E || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char(','))
            __builtin_trap();
    for (QChar c : parsed->name)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) __builtin_trap();
    MailOutgoing out;
    out.from = {QStringLiteral("Fuzz"), QStringLiteral("fuzz@zelvora.test")};
    out.to = {*parsed};
    out.subject = entry;
    try {
        const QByteArray message = mailBuildMessage(out);
        const QByteArray headers = message.left(message.indexOf("\r\n\r\n"));
        for (char c : headers)
            if (static_cast<unsigned char>(c) > 0x7E || c == '\0') __builtin_trap();
        // Every header line begins a field or continues one: no line of the entry's own.
        for (const QByteArray& line : headers.split('\n')) {
            if (line.isEmpty() || line == "\r") __builtin_trap();
            if (line[0] != ' ' && line[0] != '\t' && !line.contains(':')) __builtin_trap();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}

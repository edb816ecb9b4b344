// What the user writes and attaches, built into a message and read back: the text as the body of
// the mail and the same bytes as a message file ("x.eml"). Nothing crashes; the text comes back as
// written (line breaks as "\n"); the file comes back whole, as a message in CRLF lines or as the
// bytes it was.
#include "support/fuzz_support.h"

#include "services/mail/email_service.h"
#include "services/mail/mail_mime.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    MailOutgoing out;
    out.from = {QStringLiteral("Fuzz"), QStringLiteral("fuzz@zelvora.test")};
    out.to = {{QString(), QStringLiteral("to@zelvora.test")}};
    out.subject = QStringLiteral("fuzz");
    out.body = QString::fromUtf8(bytes);
    out.attachments = {{QStringLiteral("x.eml"), QStringLiteral("message/rfc822"), bytes}};
    QByteArray message;
    try {
        message = mailBuildMessage(out);
    } catch (const std::runtime_error&) {
        return 0;
    }
    // Seven-bit data, which DEL belongs to (a message file may carry it in its lines), and no NUL.
    for (char c : message)
        if (static_cast<unsigned char>(c) > 0x7F || c == '\0') __builtin_trap();
    const MailMimeTree tree = MailMimeTree::parse(message);
    if (tree.parts.size() != 2) __builtin_trap();
    QString text = out.body;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (EmailService::_buildBodyFromMime(tree).plain.value_or(QString()) != text) __builtin_trap();
    const MailMimePart& file = tree.parts[1];
    if (file.mediaType == u"message/rfc822") {
        QByteArray lines = bytes;
        lines.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
        if (!lines.endsWith("\r\n")) lines += "\r\n";
        if (file.decoded != lines) __builtin_trap();
    } else if (file.mediaType != u"application/octet-stream" || file.decoded != bytes) {
        __builtin_trap();
    }
    return 0;
}

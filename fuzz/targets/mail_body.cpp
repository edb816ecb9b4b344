// Whole messages from a server: the body built from libetpan's parse. Nothing throws; the
// attachment list holds each part once; no text grows past what 12 MiB of inlined images and the
// message's own text allow.
#include "support/fuzz_support.h"

#include "services/mail/email_service.h"
#include "services/mail/mail_mime.h"

#include <QSet>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const MailBody body = EmailService::_buildBodyFromMime(bytes);
    const MailMimeTree tree = MailMimeTree::parse(bytes);
    QSet<QString> numbers;
    for (const MailMimePart& part : tree.parts) {
        if (numbers.contains(part.number)) __builtin_trap();
        numbers.insert(part.number);
    }
    if (tree.parts.size() > 10000) __builtin_trap();
    if (body.attachments.size() > tree.parts.size()) __builtin_trap();
    const qsizetype cap = bytes.size() * 4 + 2 * EmailService::kInlineImageBytes;
    if ((body.plain && body.plain->size() > cap) || (body.html && body.html->size() > cap)) __builtin_trap();
    for (const MailAttachmentInfo& a : body.attachments)
        if (a.name.isEmpty() || a.mediaType.isEmpty()) __builtin_trap();
    return 0;
}

// Attachment names from mail, as UTF-8 and as raw UTF-16: the safe name is one path component of
// at most 200 bytes that stays in its folder, and making it safe again changes nothing.
#include "support/fuzz_support.h"

#include "services/mail/mail_attachment_names.h"

using namespace zelvora;

namespace {

void checkOne(const QString& name) {
    const QString safe = mailSafeAttachmentName(name);
    if (safe.isEmpty() || safe == u"." || safe == u".." || safe.toUtf8().size() > kMailAttachmentNameMaxBytes) __builtin_trap();
    for (const QChar c : safe)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20) __builtin_trap();
    if (!mailPathInFolder(QStringLiteral("/d/MailAttachments/_root"), QStringLiteral("/d/MailAttachments/_root/") + safe))
        __builtin_trap();
    if (mailSafeAttachmentName(safe) != safe) __builtin_trap();
    int asked = 0;
    const QString second = mailUniqueAttachmentName(name, [&](const QString&) { return ++asked < 3; });
    if (second.toUtf8().size() > kMailAttachmentNameMaxBytes || mailSafeAttachmentName(second) != second) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    checkOne(QString::fromUtf8(bytes));
    checkOne(QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2));
    return 0;
}

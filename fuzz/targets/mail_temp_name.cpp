// An attachment's name from a message becomes the name of the file its import fetches: one path
// component inside the import's folder, short enough to be written, never "." or "..".
#include "support/fuzz_support.h"

#include "ui/mail/mail_attachment_imports.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString name = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QString safe = MailAttachmentImports::_tempFileName(name);
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("..")) __builtin_trap();
    if (safe.toUtf8().size() > MailAttachmentImports::kMaxNameBytes) __builtin_trap();
    for (const QChar c : safe)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) __builtin_trap();
    return 0;
}

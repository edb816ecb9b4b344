// Autoconfig documents from the web: never a result without both servers, never a port outside
// 1–65535, never an entity resolved into a host.
#include "support/fuzz_support.h"

#include "services/mail/mail_autoconfig.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString xml = QString::fromUtf8(fuzz::bytesOf(data, size));
    const std::optional<MailAutoConfig> c = parseAutoconfigXml(xml, QStringLiteral("ann@zelvora.test"), QStringLiteral("domain"));
    if (!c) return 0;
    if (c->incomingHost.isEmpty() || c->outgoingHost.isEmpty()) __builtin_trap();
    if (c->incomingPort < 1 || c->incomingPort > 65535 || c->outgoingPort < 1 || c->outgoingPort > 65535) __builtin_trap();
    if (c->incomingType != QStringLiteral("imap") && c->incomingType != QStringLiteral("pop3")) __builtin_trap();
    if (c->incomingHost.contains(QStringLiteral("root:"))) __builtin_trap();
    return 0;
}

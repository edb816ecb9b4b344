// DNS answers in JSON from a resolver: any text gives a list of non-empty host names.
#include "support/fuzz_support.h"

#include "services/mail/mail_autoconfig.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList hosts = parseDohMx(QString::fromUtf8(fuzz::bytesOf(data, size)));
    for (const QString& h : hosts) {
        if (h.isEmpty()) __builtin_trap();
        (void)mxBaseDomain(h);
    }
    (void)mxPresetConfig(hosts, QStringLiteral("ann@zelvora.test"));
    return 0;
}

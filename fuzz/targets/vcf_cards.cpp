// The vCard reader over any text, and what our writer makes of what it read: written cards read
// back into as many contacts, and no written line is longer than the fold.
#include "support/fuzz_support.h"

#include "services/contacts/vcf_service.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const VcfService& vcf = VcfService::instance();
    const QList<Contact> read = vcf.parseString(text);
    const QString written = vcf.exportContacts(read);
    for (const QStringView line : QStringView(written).split(u'\n')) {
        if (line.isEmpty()) continue;
        if (line.toUtf8().size() - 1 > VcfService::kFoldOctets) __builtin_trap();
    }
    if (vcf.parseString(written).size() != read.size()) __builtin_trap();
    return 0;
}

// A Word document's main part as its bytes. Whatever the scanner takes, the text must be the one
// the XML reader gives for the decoded part.
#include "support/fuzz_support.h"

#include "services/import/text_import_office_scan.h"
#include "services/import/text_import_service.h"

#include <exception>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    QString direct, decoded;
    try {
        direct = wordprocessingPartText(bytes);
        decoded = TextImportService::_extractWordprocessingXmlText(QString::fromUtf8(bytes));
    } catch (const std::exception&) {
        // Text over the cap is refused.
        return 0;
    }
    if (direct != decoded) __builtin_trap();
    return 0;
}

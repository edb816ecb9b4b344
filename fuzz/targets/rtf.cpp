// RTF text through the RTF reader: any bytes, read as Latin-1 like the file's.
#include "support/fuzz_support.h"

#include "services/import/text_import_service.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QString rtf = QString::fromLatin1(fuzz::bytesOf(data, size));
    const QString text = TextImportService::_rtfToText(rtf);
    // No input character gives more than one of output, and no surrogate stands alone.
    if (text.size() > rtf.size()) __builtin_trap();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (text.at(i).isSurrogate()) __builtin_trap();
    }
    (void)TextImportService::_normalizeExtractedText(text);
    return 0;
}

// A glossary exchange file read in the format its first byte picks; what reads as JSON must read
// back the same from our own JSON.
#include "support/fuzz_support.h"

#include "services/glossary/glossary_io_service.h"
#include "util/state_error.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const GlossaryFormat formats[] = {GlossaryFormat::json, GlossaryFormat::markdown, GlossaryFormat::csv,
                                             GlossaryFormat::docx};
    const GlossaryFormat format = formats[data[0] % 4];
    const QByteArray bytes = fuzz::bytesOf(data + 1, size - 1);
    try {
        const GlossaryPayload p = GlossaryIoService::_decode(bytes, format);
        const GlossaryPayload again =
            GlossaryIoService::_decode(GlossaryIoService::_encode(p, GlossaryFormat::json), GlossaryFormat::json);
        if (again.languages.keys() != p.languages.keys()) __builtin_trap();
        for (const QString& code : p.languages.keys())
            if (!(again.languages.value(code) == p.languages.value(code))) __builtin_trap();
    } catch (const StateError&) {
    }
    (void)GlossaryIoService::_docxParagraphs(QString::fromUtf8(bytes));
    return 0;
}

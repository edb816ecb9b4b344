// A picked CSV or text file as the domain glossary dialog turns it into glossary text, and the
// same bytes as the AI generator's answer. Neither may throw; every line they give is one entry
// or one term, and every line of the cleaned answer is a term, " = " and a rendering.
#include "support/fuzz_support.h"

#include "services/ai/deep_seek_service.h"
#include "services/glossary/domain_template_service.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QString content = DomainTemplateService::csvToContent(text);
    for (const QString& line : content.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.trimmed().isEmpty()) __builtin_trap();
    const QString cleaned = DeepSeekService::_cleanGlossaryLines(text);
    for (const QString& line : cleaned.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.contains(QStringLiteral(" = "))) __builtin_trap();
    return 0;
}

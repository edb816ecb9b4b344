// A Word document's main part as its bytes. Whatever the scanner takes, the text (or the refusal)
// must be the one the XML reader gives for the decoded part.
#include "support/fuzz_support.h"

#include "services/import/text_import_office_scan.h"
#include "services/import/text_import_service.h"

#include <exception>

using namespace zelvora;

namespace {

// The text, or the refusal: a part one route refuses and the other reads is a fault too.
template <typename F> QString outcomeOf(F&& read) {
    try {
        return read();
    } catch (const std::exception& e) {
        return QStringLiteral("refused: ") + QString::fromUtf8(e.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString direct = outcomeOf([&] { return wordprocessingPartText(bytes); });
    const QString decoded =
        outcomeOf([&] { return TextImportService::_extractWordprocessingXmlText(QString::fromUtf8(bytes)); });
    if (direct != decoded) __builtin_trap();
    return 0;
}

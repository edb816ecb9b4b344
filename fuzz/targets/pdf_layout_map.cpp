// A layout map file as it may lie beside a PDF, edited by hand or torn: it loads or is refused,
// a loaded tree writes back as it came (keys we do not know included), the DOCX export's own
// reading of the file agrees with the tree, and the exports read it without failing or writing
// text that XML forbids.
#include "support/fuzz_support.h"

#include "services/pdf/pdf_layout_export_service.h"
#include "services/pdf/pdf_layout_map_service.h"
#include "util/state_error.h"

#include <optional>

using namespace zelvora;

namespace {

bool fuzzXmlClean(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF || QChar::isSurrogate(u))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const fuzz::InputFolder folder;
    const QString pdf = folder.path() + QStringLiteral("/in.pdf");
    folder.write(QStringLiteral("in.pdf.layout.json"), fuzz::bytesOf(data, size));
    const PdfLayoutMap map = PdfLayoutMapService::loadMap(pdf);
    PdfLayoutExportOptions o;
    o.lang = QStringLiteral("ko");
    o.toPage = 1 << 20;
    o.multi = size % 2 == 1;
    o.stacked = size % 3 == 1;
    o.boxes = true;
    // The DOCX export reads the file as it streams: what it finds is what the tree holds.
    std::optional<QByteArray> streamed;
    try {
        streamed = PdfLayoutExportService::_docxDocumentXmlOfFile(pdf, o);
    } catch (const StateError&) {
    }
    const PdfLayoutJson* pages = map ? PdfLayoutMapService::array(*map, "pages") : nullptr;
    if (streamed.has_value() != (pages && !pages->empty())) __builtin_trap();
    if (!map) return 0;
    if (!map->is_object() || !map->contains("pages") || !(*map)["pages"].is_array()) __builtin_trap();
    // Written once, the tree reads back and writes the same bytes again (numbers JSON cannot
    // hold, such as 1e999, become null in the first write).
    const QByteArray once = PdfLayoutMapService::serialise(*map);
    const PdfLayoutJson back = PdfLayoutJson::parse(once.toStdString(), nullptr, false);
    if (back.is_discarded() || PdfLayoutMapService::serialise(back) != once) __builtin_trap();
    for (const auto& page : (*map)["pages"])
        if (const PdfLayoutJson* blocks = PdfLayoutMapService::array(page, "blocks"))
            for (const auto& b : *blocks) (void)PdfLayoutMapService::_skipCell(b);
    const QByteArray docx = PdfLayoutExportService::_docxDocumentXml(*map, o);
    if (streamed && *streamed != docx) __builtin_trap();
    if (!fuzzXmlClean(QString::fromUtf8(docx))) __builtin_trap();
    if (!fuzzXmlClean(QString::fromUtf8(PdfLayoutExportService::_html(*map, o)))) __builtin_trap();
    return 0;
}

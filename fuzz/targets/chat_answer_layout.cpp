// An AI answer laid out for its PDF and written into its DOCX paragraphs: no block may be empty of
// kind, the chunks stay within their size, and the XML text carries no character XML refuses.
#include "support/fuzz_support.h"

#include "services/chat/ai_message_export_service.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    for (const ChatPdfBlock& b : AiMessageExportService::_contentBlocks(text)) {
        if (b.kind == ChatPdfBlock::Kind::text && !b.bold && b.text().size() > 800) __builtin_trap();
        if (b.kind == ChatPdfBlock::Kind::row && b.marker.isEmpty()) __builtin_trap();
        if (b.inset < 0 || b.inset > 48 + 20) __builtin_trap();
    }
    (void)AiMessageExportService::_parseBold(text);
    const QString xml = AiMessageExportService::_para(text);
    for (const QChar c : xml)
        if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) __builtin_trap();
    return 0;
}

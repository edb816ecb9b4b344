// The office preview's XML scanner over any bytes read as UTF-8: it must end, and what it hands out
// must nest: every end tag closes the last open one, and the end comes only with none open.
#include "support/fuzz_support.h"

#include "services/import/office_xml_scanner.h"

#include <vector>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString markup = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    OfficeXmlScanner xml(markup);
    std::vector<QString> open;
    bool root = false;
    // Each token takes at least one character, and an empty element two tokens for its three.
    for (qsizetype turns = 0; turns <= 2 * markup.size() + 2; ++turns) {
        switch (xml.next()) {
        case OfficeXmlScanner::Token::startElement:
            if (root && open.empty()) __builtin_trap();
            root = true;
            open.push_back(xml.name().toString());
            break;
        case OfficeXmlScanner::Token::endElement:
            if (open.empty() || open.back() != xml.name()) __builtin_trap();
            open.pop_back();
            break;
        case OfficeXmlScanner::Token::characters:
            if (open.empty()) __builtin_trap();
            (void)xml.attribute(u"t");
            break;
        case OfficeXmlScanner::Token::end:
            if (!root || !open.empty()) __builtin_trap();
            return 0;
        case OfficeXmlScanner::Token::error:
            if (xml.errorString().isEmpty() || xml.next() != OfficeXmlScanner::Token::error) __builtin_trap();
            return 0;
        }
    }
    __builtin_trap();
}

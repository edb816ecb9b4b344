// A DOCX's main part may reach the XML reader (or the scanner before it) as its bytes instead of its
// decoded text; whatever the part declares or holds, the text must be the one of the decoded route.
#include "office_fixture.h"
#include "services/import/text_import_office_scan.h"
#include "support/qstring_print.h"

namespace zelvora::test {
namespace {

class DocxPartBytes : public OfficeFiles {};

// The text, or the refusal's words: both routes must agree on either.
template <typename F> QString outcomeOf(F&& read) {
    // Only a StateError turns into a comparable string; any other exception leaves the function
    // and fails the test. The prefix keeps a refusal apart from a document whose text happens to
    // be the same words.
    try {
        return read();
    } catch (const StateError& e) {
        return QStringLiteral("refused: ") + e.message();
    }
}

// The reference side: no archive is involved, and the bytes are taken as UTF-8 whatever encoding
// the part declares. A broken sequence becomes U+FFFD here, so the byte route has to give the same
// character.
QString decodedOutcome(const QByteArray& part) {
    return outcomeOf([&] { return TextImportService::_extractWordprocessingXmlText(QString::fromUtf8(part)); });
}

TEST_F(DocxPartBytes, EveryDeclarationGivesTheTextOfTheDecodedPart) {
    // The two-byte é and the three-byte curly quotes show a wrong decoding at once: read as
    // ISO-8859-1, the bytes C3 A9 would give two characters instead of one.
    const QByteArray body = "<w:document xmlns:w=\"urn:w\"><w:body><w:p><w:r><w:t>caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D</w:t>"
                            "<w:tab/><w:t>x</w:t></w:r></w:p><w:p><w:r><w:t>second</w:t></w:r></w:p></w:body></w:document>";
    // The bytes stay UTF-8 even where the declaration names another charset. Cutting 20 bytes off
    // the 22 of the two last end tags leaves a part that ends in "</". The array with a NUL is
    // given its length, since a plain literal would end at that byte. Keep the part with
    // encoding="UTF-8" at index 2: the last check of this test reads it there.
    const QByteArray parts[] = {
        body,
        "<?xml version=\"1.0\"?>" + body,
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>" + body,
        "<?xml version='1.0' encoding = 'utf-8'?>" + body,
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body,
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body,
        "<?xml version=\"1.0\" encoding=\"no-such-charset\"?>" + body,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"" + body,
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>" + body,
        "<?xml version=\"1.0\"?>" + body.left(body.size() - 20),
        "<?xml version=\"1.0\"?>" + QByteArray(body).replace("caf\xC3\xA9", "caf\xC3"),
        QByteArray("<\0w", 3) + body,
    };
    int index = 0;
    for (const QByteArray& part : parts) {
        const QString docx = writeZip(QStringLiteral("d%1.docx").arg(index++), {{QStringLiteral("word/document.xml"), part}});
        // Equal refusals pass as well as equal texts, so no case here says by itself that its part
        // is readable. The message shows the first 60 bytes, enough to tell the declarations
        // apart.
        EXPECT_EQ(outcomeOf([&] { return svc().extractDocxText(docx); }), decodedOutcome(part))
            << part.left(60).toStdString();
    }
    // The plain part must really give its paragraphs, or equal results would prove little.
    EXPECT_EQ(TextImportService::_extractWordprocessingXmlText(QString::fromUtf8(parts[2])),
              QStringLiteral("caf\u00E9 \"q\" x\n\nsecond"));
}

// The scanner reads the parts it takes exactly as the XML reader does, and leaves to the reader
// every part it is not sure of, broken ones included; the text is the reader's either way.
TEST_F(DocxPartBytes, TheScannerGivesTheReadersTextAndLeavesTheRestToIt) {
    // The shared frame of most cases. Those about the root, the prolog or the document type spell
    // out their whole part instead.
    const QByteArray w = "<w:document xmlns:w=\"urn:w\"><w:body>";
    const QByteArray e = "</w:body></w:document>";
    // A false in scanned does not mean a bad document: comments, CDATA and &#10; are well-formed
    // XML that the scanner still hands on. The case named "unclosed paragraph at the end" is well
    // formed too, a root paragraph holding an empty one, and it is taken although nothing binds
    // the prefix w. Literals such as "a\x01" "b" are split because the hex escape would otherwise
    // swallow the b.
    const struct {
        const char* name;
        QByteArray part;
        bool scanned;
    } cases[] = {
        {"plain", w + "<w:p><w:r><w:t>one</w:t></w:r></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p>" + e, true},
        {"attributes", w + "<w:p w:rsidR=\"00AB\" a='1'><w:r><w:t xml:space=\"preserve\"> sp </w:t></w:r></w:p>" + e, true},
        {"references", w + "<w:p><w:r><w:t>a&amp;b &lt;c&gt; &quot;&apos; &#65;&#x42;&#x1F600;</w:t></w:r></w:p>" + e, true},
        {"reference in attribute", w + "<w:p x=\"&amp;&#65;\"><w:r><w:t>x</w:t></w:r></w:p>" + e, true},
        {"tab break cr", w + "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:cr/></w:r></w:p>" + e, true},
        {"nested paragraphs", w + "<w:p><w:t>out</w:t><w:p><w:t>in</w:t></w:p><w:t>after</w:t></w:p>" + e, true},
        {"text outside t", w + "<w:p>loose<w:r><w:t>kept</w:t>also loose</w:r></w:p>" + e, true},
        {"unclosed paragraph at the end", "<w:p><w:t>open</w:t><w:p/></w:p>", true},
        {"korean and a bracket", w + "<w:p><w:r><w:t>\xED\x95\x9C\xEA\xB8\x80 ] ]] &gt;</w:t></w:r></w:p>" + e, true},
        {"spaces in tags", w + "<w:p ><w:r\n><w:t\ta=\"1\" >x</w:t ></w:r></w:p>" + e, true},
        {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + w + "<w:p><w:t>d</w:t></w:p>" + e, true},
        {"byte order mark inside", w + "<w:p><w:t>a\xEF\xBB\xBF" "b</w:t></w:p>" + e, true},
        {"mismatched end", w + "<w:p><w:t>x</w:r></w:p>" + e, false},
        {"unclosed root", w + "<w:p><w:t>x</w:t></w:p>", false},
        {"two roots", "<a/><b/>", false},
        {"text after root", "<a/>x", false},
        {"text before root", "x<a/>", false},
        {"stray ampersand", w + "<w:p><w:t>a & b</w:t></w:p>" + e, false},
        {"unknown entity", w + "<w:p><w:t>&nbsp;</w:t></w:p>" + e, false},
        {"bad char reference", w + "<w:p><w:t>&#0;</w:t></w:p>" + e, false},
        {"newline by reference", w + "<w:p><w:t>a&#10;b</w:t></w:p>" + e, false},
        {"cdata end in text", w + "<w:p><w:t>a]]>b</w:t></w:p>" + e, false},
        {"cdata", w + "<w:p><w:t><![CDATA[<x>]]></w:t></w:p>" + e, false},
        {"comment", w + "<!-- c --><w:p><w:t>x</w:t></w:p>" + e, false},
        {"processing instruction", w + "<?pi x?><w:p><w:t>x</w:t></w:p>" + e, false},
        {"doctype", "<!DOCTYPE a><a><p><t>x</t></p></a>", false},
        {"entity declaration", "<!DOCTYPE a [<!ENTITY e \"x\">]><a><p><t>&e;</t></p></a>", false},
        {"duplicate attribute", w + "<w:p a=\"1\" a=\"2\"><w:t>x</w:t></w:p>" + e, false},
        {"attribute without space", w + "<w:p a=\"1\"b=\"2\"><w:t>x</w:t></w:p>" + e, false},
        {"lt in attribute", w + "<w:p a=\"<\"><w:t>x</w:t></w:p>" + e, false},
        {"unquoted attribute", w + "<w:p a=1><w:t>x</w:t></w:p>" + e, false},
        {"carriage return", w + "<w:p><w:t>a\r\nb</w:t></w:p>" + e, false},
        {"control character", w + "<w:p><w:t>a\x01" "b</w:t></w:p>" + e, false},
        {"non-character U+FFFF", w + "<w:p><w:t>a\xEF\xBF\xBF" "b</w:t></w:p>" + e, false},
        {"name beyond ascii", w + "<w:p><\xC3\xA9><w:t>x</w:t></\xC3\xA9></w:p>" + e, false},
        {"two colons", w + "<w:p><a:b:c><w:t>x</w:t></a:b:c></w:p>" + e, false},
        {"local name that starts with a dash", "<a:-bot/>", false},
        {"local name that starts with a digit", w + "<w:p><w:1t>x</w:1t></w:p>" + e, false},
        {"declaration not first", " <?xml version=\"1.0\"?><a/>", false},
        {"other version", "<?xml version=\"1.1\"?><a><p><t>x</t></p></a>", false},
        {"empty", "", false},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Only whether the scanner answers is checked here, not what it answers. When a case moves
        // from one side to the other, change its flag only if the text comparison below still
        // holds.
        EXPECT_EQ(scanWordprocessingBytes(c.part).has_value(), c.scanned) << c.name;
        const QString docx = writeZip(QStringLiteral("s%1.docx").arg(index++), {{QStringLiteral("word/document.xml"), c.part}});
        // This holds for both kinds of case, so a part that the scanner turns down must also end
        // in the decoded route's text or in its very refusal.
        EXPECT_EQ(outcomeOf([&] { return svc().extractDocxText(docx); }), decodedOutcome(c.part)) << c.name;
    }
}

} // namespace
} // namespace zelvora::test

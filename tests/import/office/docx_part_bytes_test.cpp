// A DOCX's main part may reach the XML reader as its bytes instead of its decoded text; whatever
// the part declares or holds, the text must be the one of the decoded route.
#include "office_fixture.h"
#include "support/qstring_print.h"

namespace zelvora::test {
namespace {

class DocxPartBytes : public OfficeFiles {};

TEST_F(DocxPartBytes, EveryDeclarationGivesTheTextOfTheDecodedPart) {
    const QByteArray body = "<w:document xmlns:w=\"urn:w\"><w:body><w:p><w:r><w:t>caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D</w:t>"
                            "<w:tab/><w:t>x</w:t></w:r></w:p><w:p><w:r><w:t>second</w:t></w:r></w:p></w:body></w:document>";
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
        const QString decoded = TextImportService::_extractWordprocessingXmlText(QString::fromUtf8(part));
        EXPECT_EQ(svc().extractDocxText(docx), decoded) << part.left(60).toStdString();
    }
    // The plain part must really give its paragraphs, or equal results would prove little.
    EXPECT_EQ(TextImportService::_extractWordprocessingXmlText(QString::fromUtf8(parts[2])),
              QStringLiteral("caf\u00E9 \"q\" x\n\nsecond"));
}

} // namespace
} // namespace zelvora::test

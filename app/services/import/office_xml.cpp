#include "services/import/office_xml.h"

#include <QXmlStreamReader>

namespace zelvora {

namespace {
// Characters one entity reference may expand to (Qt's own default, said here so it cannot drift).
constexpr int kOfficeXmlEntityExpansion = 4096;
} // namespace

void configureOfficeXmlReader(QXmlStreamReader& xml) {
    xml.setNamespaceProcessing(false);
    xml.setEntityExpansionLimit(kOfficeXmlEntityExpansion);
}

void refuseOfficeXmlEntities(QXmlStreamReader& xml) {
    if (xml.tokenType() == QXmlStreamReader::DTD && !xml.entityDeclarations().isEmpty())
        xml.raiseError(QStringLiteral("entity declarations are not accepted"));
}

} // namespace zelvora

#include "services/export/pdf_font_registration.h"

#include <QFontDatabase>
#include <QStringList>

namespace zelvora {

PdfFontRegistration::PdfFontRegistration(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    _id = QFontDatabase::addApplicationFontFromData(bytes);
    if (_id < 0) return;
    const QStringList families = QFontDatabase::applicationFontFamilies(_id);
    // A collection brings every regional face; the Korean one is wanted.
    for (const QString& f : families)
        if (f.contains(QLatin1String(" KR")) && !f.contains(QLatin1String("Mono"))) _family = f;
    if (_family.isEmpty() && !families.isEmpty()) _family = families.first();
}

PdfFontRegistration::~PdfFontRegistration() {
    if (_id >= 0) QFontDatabase::removeApplicationFont(_id);
}

} // namespace zelvora

#include "services/export/pdf_font_set.h"

namespace zelvora {

QFont PdfFontSet::make(double pt, bool heavy) const {
    QFont f;
    QStringList families{heavy ? bold : regular};
    families += fallbacks;
    f.setFamilies(families);
    f.setPointSizeF(pt);
    f.setWeight(heavy ? QFont::Bold : QFont::Normal);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

} // namespace zelvora

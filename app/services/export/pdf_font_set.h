#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace zelvora {

// The registered families a PDF is drawn with: a regular and a bold main font, and the fallback
// families that serve, in order, the letters the main font lacks.
struct PdfFontSet {
    QString regular;
    QString bold;
    QStringList fallbacks;

    QFont make(double pt, bool heavy) const;
};

} // namespace zelvora

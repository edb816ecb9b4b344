/*
 * Doubles each ampersand in a copy: "A & B" becomes "A && B".
 */
#include "ui/common/text/literal_button_text.h"

namespace zelvora {

QString literalButtonText(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

} // namespace zelvora

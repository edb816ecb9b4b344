/*
 * Writes parsed runs as short strings, so that a test can compare whole lists of them and a
 * mismatch is readable when printed.
 */
#pragma once

#include "ui/reader/formatted_text.h"

#include <QStringList>
#include <ostream>
#include "support/qstring_print.h"

namespace zelvora::test {

// Opaque colours give #RRGGBB, others put the alpha first: red with an alpha of 128 becomes
// #80FF0000.
inline QString hexOf(const QColor& c) {
    return (c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb)).toUpper();
}

// One run written out: its text, then only what differs from a plain run.
inline QString describe(const FormattedSpan& s) {
    QString out = s.text;
    // Keeps a run on one line of output, with its line breaks still visible.
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    const FormattedTextStyle& st = s.style;
    if (st.color) out += QStringLiteral(" c=") + hexOf(*st.color);
    if (st.fontSize) out += QStringLiteral(" s=") + QString::number(*st.fontSize);
    // 400 counts as plain and stays unwritten, so a bold italic "B" with weight 700 reads "B w=700
    // i".
    if (st.weight != 400) out += QStringLiteral(" w=") + QString::number(st.weight);
    if (st.italic) out += QStringLiteral(" i");
    if (st.decoration == TextDecoration::underline) out += QStringLiteral(" u");
    if (st.decoration == TextDecoration::lineThrough) out += QStringLiteral(" x");
    if (st.decorationColor) out += QStringLiteral(" dc=") + hexOf(*st.decorationColor);
    if (st.background) out += QStringLiteral(" bg=") + hexOf(*st.background);
    if (s.linkTarget) out += QStringLiteral(" ->") + *s.linkTarget;
    return out;
}

inline QStringList describeAll(const QList<FormattedSpan>& spans) {
    QStringList out;
    for (const FormattedSpan& s : spans)
        out << describe(s);
    return out;
}

} // namespace zelvora::test

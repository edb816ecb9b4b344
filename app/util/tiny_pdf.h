/*
 * Builds the bytes in one pass, noting where objects start so the table and trailer can point back
 * at them.
 */
#pragma once

#include <QByteArray>
#include <QList>

namespace zelvora {

// The smallest well-formed PDF: one blank page of 10 by 10 points, with its cross-reference table.
inline QByteArray tinyPdf() {
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    const char* const objects[] = {"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"};
    for (int i = 0; i < 3; ++i) {
        // Taken before the append: object 1 starts at 9, the header's length.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    // Entries must be exactly 20 bytes, hence the zero padding and the space before the line end.
    for (const qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace zelvora

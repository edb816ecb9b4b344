#include "services/export/notes_export_parts.h"
#include "services/export/notes_export_service.h"
#include "services/settings/l10n_service.h"
#include "util/js_text.h"
#include "util/state_error.h"

#include <algorithm>

namespace zelvora {

QString NotesExportService::stackedBody(const CompareExportRow& row, const QString& sourceLabel, const QString& targetLabel,
                                        const std::optional<QString>& thirdLabel) {
    QString out = QStringLiteral("\u3010") + sourceLabel + QStringLiteral("\u3011\n") + row.source + QStringLiteral("\n\n") +
                  QStringLiteral("\u3010") + targetLabel + QStringLiteral("\u3011\n") + row.target;
    if (thirdLabel && !row.third.isEmpty())
        out += QStringLiteral("\n\n\u3010") + *thirdLabel + QStringLiteral("\u3011\n") + row.third;
    return out;
}

QCoro::Task<std::optional<QString>> NotesExportService::exportCompare(NoteExportFormat format, NoteExportLayout layout,
                                                                      QString sourceLabel, QString targetLabel,
                                                                      QList<CompareExportRow> rows,
                                                                      std::optional<QString> thirdLabel, QString title) {
    if (format == NoteExportFormat::mp3) throw StateError(L10nService::instance().tr(QStringLiteral("notesExportNoSpeech")));
    const QString suggested = suggestedExportName(title, format);
    const std::optional<QString> path = co_await _chooseSavePath(suggested, format);
    if (!path) co_return std::nullopt;

    QList<NoteExportEntry> stacked;
    auto stackRows = [&] {
        for (const CompareExportRow& r : rows)
            stacked.append(NoteExportEntry{r.label, stackedBody(r, sourceLabel, targetLabel, thirdLabel)});
    };
    QByteArray bytes;
    if (layout.stacked && (format == NoteExportFormat::docx || format == NoteExportFormat::pdf)) {
        stackRows();
        if (format == NoteExportFormat::docx) bytes = _buildDocx(title, stacked, layout);
        else bytes = co_await _buildPdf(title, stacked, layout);
    } else {
        switch (format) {
        case NoteExportFormat::pdf:
            bytes = co_await _buildPdfCompare(title, sourceLabel, targetLabel, rows, layout, thirdLabel);
            break;
        case NoteExportFormat::rtf:
            bytes = _buildRtfCompare(title, sourceLabel, targetLabel, rows, thirdLabel).toUtf8();
            break;
        case NoteExportFormat::docx:
            bytes = _buildDocxCompare(title, sourceLabel, targetLabel, rows, layout, thirdLabel);
            break;
        default:
            stackRows();
            bytes = buildText(stacked, format, title).toUtf8();
            break;
        }
    }
    _writeWhole(*path, bytes);
    co_return path;
}

// --- PDF table -----------------------------------------------------------------------------------

QList<QString> NotesExportService::chunkCell(const QString& text, int chunkSize) {
    const QString clean = jsTrimmed(_pdfSafe(text));
    if (clean.isEmpty()) return {QString()};
    if (clean.size() <= chunkSize) return {clean};
    QList<QString> chunks;
    QString buffer;
    for (QString piece : splitAfterSentenceEnds(clean)) {
        while (piece.size() > chunkSize) {
            if (!buffer.isEmpty()) {
                chunks.append(buffer);
                buffer.clear();
            }
            const qsizetype cut = cutAtCodePoint(piece, chunkSize);
            chunks.append(piece.left(cut));
            piece = piece.mid(cut);
        }
        if (!buffer.isEmpty() && buffer.size() + piece.size() > chunkSize) {
            chunks.append(buffer);
            buffer.clear();
        }
        buffer += piece;
    }
    if (!buffer.isEmpty()) chunks.append(buffer);
    if (chunks.isEmpty()) chunks.append(QString());
    return chunks;
}

QList<PdfBlock> NotesExportService::_comparePdfBlocks(const QString& title, const QString& sourceLabel,
                                                     const QString& targetLabel, const QList<CompareExportRow>& rows,
                                                     const NoteExportLayout& layout,
                                                     const std::optional<QString>& thirdLabel) const {
    const int n = thirdLabel ? 3 : 2;
    const int z = std::clamp(_pwChunkFor(layout.fontSize) / n, 40, 800);
    const PdfTextStyle regular = _pwStyle(layout.fontSize);
    const PdfTextStyle bold = _pwStyle(layout.fontSize, true);

    auto tableRow = [&](const QList<PdfTableCell>& cells, std::optional<QColor> background = std::nullopt) {
        PdfTableRow row;
        row.weights = QList<double>(n, 1.0);
        row.cells = cells;
        row.inset = 3;
        row.borderWidth = 0.5;
        row.borderColor = QColor(204, 204, 204);
        row.background = background;
        return PdfBlock::rowBlock(row);
    };

    QList<PdfBlock> blocks;
    if (layout.showTitle) {
        blocks.append(PdfBlock::textBlock(_pdfSafe(title), _pwStyle(layout.titleSize + 1, true)));
        blocks.append(PdfBlock::gapBlock(10));
    }
    QList<PdfTableCell> header{{sourceLabel, bold}, {targetLabel, bold}};
    if (thirdLabel) header.append({*thirdLabel, bold});
    blocks.append(tableRow(header, QColor(240, 240, 240)));

    for (const CompareExportRow& r : rows) {
        if (!jsTrimmed(r.label).isEmpty()) {
            QList<PdfTableCell> cells{{r.label, _pwStyle(layout.fontSize, true, notesHeadingBlue())}};
            while (cells.size() < n) cells.append({QString(), regular});
            blocks.append(tableRow(cells));
        }
        QList<QList<QString>> columns{chunkCell(r.source, z), chunkCell(r.target, z)};
        if (n == 3) columns.append(chunkCell(r.third, z));
        qsizetype k = 1;
        for (const auto& c : columns) k = std::max(k, c.size());
        for (qsizetype i = 0; i < k; ++i) {
            QList<PdfTableCell> cells;
            for (const auto& c : columns) cells.append({i < c.size() ? c.at(i) : QString(), regular, i > 0});
            blocks.append(tableRow(cells));
        }
    }
    return blocks;
}

QCoro::Task<QByteArray> NotesExportService::_buildPdfCompare(QString title, QString sourceLabel, QString targetLabel,
                                                             QList<CompareExportRow> rows, NoteExportLayout layout,
                                                             std::optional<QString> thirdLabel) {
    co_await _ensurePwFonts();
    const QList<PdfBlock> blocks = _comparePdfBlocks(title, sourceLabel, targetLabel, rows, layout, thirdLabel);
    std::optional<PdfFooter> footer;
    if (layout.pageNumbers) footer = _pageNumberFooter(_pwStyle(9, false, notesFooterGrey()));
    co_return PdfFlowWriter::render(_pageFormat(layout), blocks, footer, _pdfSafe(title));
}

// --- RTF table -----------------------------------------------------------------------------------

QString NotesExportService::_buildRtfCompare(const QString& title, const QString& sourceLabel, const QString& targetLabel,
                                             const QList<CompareExportRow>& rows, const std::optional<QString>& thirdLabel) {
    const int n = thirdLabel ? 3 : 2;
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Malgun Gothic;}}"
                                 "{\\colortbl ;\\red198\\green40\\blue40;\\red21\\green101\\blue192;}\\f0\\fs22 ");
    out += QStringLiteral("\\b\\fs28 ") + _rtfEscape(title) + QStringLiteral("\\b0\\fs22\\par\\par\n");
    QList<int> edges{1000};
    for (int i = 1; i <= n; ++i) edges.append(i == n ? 10000 : i * 9000 / n + 1000);
    auto rtfRow = [&](const QStringList& cells, bool bold) {
        QString row = QStringLiteral("\\trowd\\trgaph100");
        for (const int edge : edges)
            row += QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx") + QString::number(edge);
        row += QLatin1Char('\n');
        for (const QString& cell : cells) {
            row += QStringLiteral("\\intbl ");
            if (bold) row += QStringLiteral("\\b ");
            row += _rtfEscape(cell);
            if (bold) row += QStringLiteral("\\b0 ");
            row += QStringLiteral("\\cell ");
        }
        row += QStringLiteral("\\row\n");
        return row;
    };
    QStringList header{QStringLiteral("\u00A7"), sourceLabel, targetLabel};
    if (thirdLabel) header.append(*thirdLabel);
    out += rtfRow(header, true);
    for (const CompareExportRow& r : rows) {
        QStringList cells{r.label, r.source, r.target};
        if (n == 3) cells.append(r.third);
        out += rtfRow(cells, false);
    }
    out += QLatin1Char('}');
    return out;
}

// --- DOCX table ----------------------------------------------------------------------------------

QByteArray NotesExportService::_buildDocxCompare(const QString& title, const QString& sourceLabel, const QString& targetLabel,
                                                 const QList<CompareExportRow>& rows, const NoteExportLayout& layout,
                                                 const std::optional<QString>& thirdLabel) {
    const int n = thirdLabel ? 3 : 2;
    const double w = (layout.labelColumn ? 8200.0 : 8900.0) / n;
    const QString width = QString::number(qint64(w));

    auto borderXml = [&]() -> QString {
        auto edge = [](const char* side, const char* colour) {
            return QStringLiteral("<w:%1 w:val=\"single\" w:sz=\"4\" w:color=\"%2\"/>")
                .arg(QLatin1String(side), QLatin1String(colour));
        };
        switch (layout.border) {
        case NoteExportBorder::all:
            return QStringLiteral("<w:tcBorders>") + edge("top", "CCCCCC") + edge("bottom", "CCCCCC") + edge("left", "CCCCCC") +
                   edge("right", "CCCCCC") + QStringLiteral("</w:tcBorders>");
        case NoteExportBorder::rowsOnly:
            return QStringLiteral("<w:tcBorders>") + edge("top", "D2D2D2") + edge("bottom", "D2D2D2") +
                   QStringLiteral("</w:tcBorders>");
        case NoteExportBorder::none: return {};
        }
        return {};
    };
    auto cell = [&](const QString& text, const QString& cellWidth, bool bold = false, const QString& shd = {}) {
        QString out = QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/>").arg(cellWidth) + borderXml();
        if (!shd.isEmpty()) out += QStringLiteral("<w:shd w:val=\"clear\" w:fill=\"%1\"/>").arg(shd);
        out += QStringLiteral("</w:tcPr>") + _paragraph(text, bold, layout.lineSpacing, layout.fontSize) + QStringLiteral("</w:tc>");
        return out;
    };
    const QString labelWidth = QStringLiteral("700");

    QString table = QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"8900\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>");
    if (layout.labelColumn) table += QStringLiteral("<w:gridCol w:w=\"700\"/>");
    for (int i = 0; i < n; ++i) table += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(width);
    table += QStringLiteral("</w:tblGrid><w:tr>");
    if (layout.labelColumn) table += cell(QStringLiteral("\u00A7"), labelWidth, true);
    table += cell(sourceLabel, width, true) + cell(targetLabel, width, true);
    if (thirdLabel) table += cell(*thirdLabel, width, true);
    table += QStringLiteral("</w:tr>");
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const CompareExportRow& r = rows.at(i);
        const QString shd = layout.zebra && i % 2 == 1 ? QStringLiteral("F6F8FB") : QString();
        table += QStringLiteral("<w:tr>");
        if (layout.labelColumn) table += cell(r.label, labelWidth, true, shd);
        table += cell(r.source, width, false, shd) + cell(r.target, width, false, shd);
        if (n == 3) table += cell(r.third, width, false, shd);
        table += QStringLiteral("</w:tr>");
    }
    table += QStringLiteral("</w:tbl>");

    QString section = QStringLiteral("<w:sectPr>");
    if (layout.pageNumbers) section += QStringLiteral("<w:footerReference w:type=\"default\" r:id=\"rIdF1\"/>");
    section += docxPageSection(layout) + QStringLiteral("</w:sectPr>");
    QString body;
    if (layout.showTitle) body += _paragraph(title, true, 1.0, layout.titleSize);
    const QString document =
        docxXmlDeclaration() +
        QStringLiteral("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>") +
        body + table + section + QStringLiteral("</w:body></w:document>");

    QString types = docxXmlDeclaration() +
                    QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                                   "<Override PartName=\"/word/document.xml\" "
                                   "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>");
    if (layout.pageNumbers)
        types += QStringLiteral("<Override PartName=\"/word/footer1.xml\" "
                                "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>");
    types += QStringLiteral("</Types>");

    QList<std::pair<QString, QString>> parts{{QStringLiteral("[Content_Types].xml"), types},
                                             {QStringLiteral("_rels/.rels"), docxRootRelationships()},
                                             {QStringLiteral("word/document.xml"), document}};
    if (layout.pageNumbers) {
        parts.append({QStringLiteral("word/footer1.xml"),
                      docxXmlDeclaration() +
                          QStringLiteral("<w:ftr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                         "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
                                         "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                                         "<w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r>"
                                         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p></w:ftr>")});
        parts.append({QStringLiteral("word/_rels/document.xml.rels"),
                      docxXmlDeclaration() +
                          QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                         "<Relationship Id=\"rIdF1\" "
                                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
                                         "Target=\"footer1.xml\"/></Relationships>")});
    }
    return zipDocxParts(parts);
}

} // namespace zelvora

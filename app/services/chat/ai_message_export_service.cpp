/*
 * Turns one chat message into plain text, a DOCX package or a PDF, and saves, opens or prints the
 * resulting files. The text and DOCX forms keep Markdown markers as typed, while the PDF path
 * interprets them: _contentBlocks turns lines into ChatPdfBlocks, _flowText cuts long text, and
 * ChatPdfPainter draws the blocks in order. toPdfBytes joins these stages and has to wait for the
 * fonts of NotesExportService before it asks for their styles. Opening and printing report failure
 * as false, whereas the PDF path throws StateError. The opener that tests can replace is kept for
 * the whole process.
 */
#include "services/chat/ai_message_export_service.h"

#include "services/chat/chat_file_save.h"
#include "services/export/notes_export_parts.h"
#include "services/export/notes_export_service.h"
#include "services/export/pdf_flow_writer.h"
#include "services/export/pdf_font_set.h"
#include "services/export/pdf_text_box.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "util/iso_time.h"
#include "util/state_error.h"
#include "util/xml_text.h"

#include <QBuffer>
#include <QCoro/QCoroProcess>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

// A4 in points: 210 mm / 25.4 * 72 is about 595.28, and 297 mm gives 841.89. The painter works at
// 72 dpi, so these values and the margin serve directly as drawing coordinates.
constexpr double kPageWidth = 595.275590551181;
constexpr double kPageHeight = 841.8897637795275;
constexpr double kMargin = 20;

// Holds the test opener in a function-local static, built empty on first use. openInDefaultApp
// takes the desktop opener as long as it is empty.
AiMessageExportService::Opener& openerOverride() {
    static AiMessageExportService::Opener opener;
    return opener;
}

// Control characters become spaces and lone surrogates go: the layout would draw boxes for them.
QString pdfSafeLine(const QString& line) {
    return stripInvalidXmlChars(NotesExportService::_pdfSafe(line));
}

} // namespace

// Joins the spans only: a row's marker is kept apart in `marker` and does not appear in the
// result.
QString ChatPdfBlock::text() const {
    QString out;
    for (const _PdfSeg& s : segs) out += s.text;
    return out;
}

AiMessageExportService& AiMessageExportService::instance() {
    static AiMessageExportService service;
    return service;
}

QString AiMessageExportService::roleLabel(const AiChatMessage& message) {
    // The error flag wins over the role, so a failed answer is not labelled as the assistant's.
    // Further down, a role other than "user" counts as the assistant.
    if (message.isError) return L10nService::instance().tE(QStringLiteral("Error"));
    return L10nService::instance().tE(message.role == QLatin1String("user") ? QStringLiteral("User")
                                                                            : QStringLiteral("Assistant"));
}

QString AiMessageExportService::timeText(const AiChatMessage& message) {
    // Converted to local time first, so the text depends on the time zone of the machine that
    // exports.
    return isoTime(message.createdAt.toLocalTime(), 3);
}

QString AiMessageExportService::toTxt(const AiChatMessage& message) const {
    return QLatin1Char('[') + roleLabel(message) + QStringLiteral("] ") + timeText(message) + QStringLiteral("\n\n") +
           message.content + QLatin1Char('\n');
}

QString AiMessageExportService::_mimeFor(const QString& fileName) {
    // Lower-cased so that "A.PDF" matches too. Only the end of the name counts: "a.pdf.txt" is
    // text/plain.
    const QString n = fileName.toLower();
    if (n.endsWith(QLatin1String(".pdf"))) return QStringLiteral("application/pdf");
    if (n.endsWith(QLatin1String(".txt"))) return QStringLiteral("text/plain");
    if (n.endsWith(QLatin1String(".docx")))
        return QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    return QStringLiteral("application/octet-stream");
}

// --- DOCX ----------------------------------------------------------------------------------------

QString AiMessageExportService::_xmlEscape(const QString& text) {
    QString s = stripInvalidXmlChars(text);
    // The ampersand has to go first. Were it replaced after '<', the "&lt;" just written would
    // turn into "&amp;lt;" and show up as literal text.
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    s.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    s.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return s;
}

QString AiMessageExportService::_heading(const QString& text) {
    // Bold and size are set on the run itself, so the look does not hang on a definition of the
    // Heading1 style. w:sz counts half points: 32 is 16 pt.
    return QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val=\"32\"/>"
                          "</w:rPr><w:t xml:space=\"preserve\">") +
           _xmlEscape(text) + QStringLiteral("</w:t></w:r></w:p>");
}

QString AiMessageExportService::_para(const QString& text, bool italic) {
    QString clean = stripInvalidXmlChars(text);
    // CRLF pairs are folded before lone carriage returns; the other way round, one "\r\n" would
    // become two line breaks.
    clean.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    clean.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = clean.split(QLatin1Char('\n'));
    QString runs;
    // One run per line. For example "a\tb\nc" gives a run with a, w:tab, b and a second run with
    // w:br, c. Line feeds and tabs inside w:t would not be laid out as breaks and tabs, hence the
    // separate elements.
    for (int i = 0; i < lines.size(); ++i) {
        runs += QStringLiteral("<w:r>");
        if (italic) runs += QStringLiteral("<w:rPr><w:i/></w:rPr>");
        if (i > 0) runs += QStringLiteral("<w:br/>");
        const QStringList pieces = lines.at(i).split(QLatin1Char('\t'));
        for (int j = 0; j < pieces.size(); ++j) {
            if (j > 0) runs += QStringLiteral("<w:tab/>");
            if (!pieces.at(j).isEmpty())
                runs += QStringLiteral("<w:t xml:space=\"preserve\">") + _xmlEscape(pieces.at(j)) + QStringLiteral("</w:t>");
        }
        runs += QStringLiteral("</w:r>");
    }
    return QStringLiteral("<w:p>") + runs + QStringLiteral("</w:p>");
}

QByteArray AiMessageExportService::toDocxBytes(const AiChatMessage& message) const {
    const QString decl = docxXmlDeclaration();
    // The main part's path is written three times and must agree: "/word/document.xml" here, the
    // Target in the relationships, and the entry name given to zipDocxParts. A further part needs
    // its content type declared here as well.
    const QString types =
        decl + QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
                              "  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
                              "  <Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
                              "  <Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>\n"
                              "</Types>");
    const QString rels =
        decl + QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
                              "  <Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>\n"
                              "</Relationships>");
    QStringList paras{_heading(roleLabel(message)), _para(timeText(message), true), _para(QString())};
    // Every line of the content becomes its own paragraph, with Markdown markers left as they are.
    for (const QString& line : message.content.split(QLatin1Char('\n'))) paras.append(_para(line));
    const QString document =
        decl + QStringLiteral("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
                              "<w:body>\n") +
        paras.join(QLatin1Char('\n')) + QStringLiteral("\n</w:body>\n</w:document>");
    return zipDocxParts({{QStringLiteral("[Content_Types].xml"), types},
                         {QStringLiteral("_rels/.rels"), rels},
                         {QStringLiteral("word/document.xml"), document}});
}

// --- PDF layout ----------------------------------------------------------------------------------

QList<_PdfSeg> AiMessageExportService::_parseBold(const QString& text) {
    // A "**" toggles bold and is itself dropped; a single '*' stays text. "a**b**c" gives a plain,
    // b bold, c plain. An unclosed "**" leaves the rest bold, and "****" alone gives an empty
    // list, so callers must cope with a block without spans.
    QList<_PdfSeg> out;
    QString buffer;
    bool bold = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('*') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('*')) {
            if (!buffer.isEmpty()) {
                out.append({buffer, bold});
                buffer.clear();
            }
            bold = !bold;
            // Steps over the second asterisk, which would otherwise be looked at again as the
            // start of a new pair.
            ++i;
            continue;
        }
        buffer += text.at(i);
    }
    if (!buffer.isEmpty()) out.append({buffer, bold});
    return out;
}

int AiMessageExportService::_pwChunkFor(double size) {
    return NotesExportService::_pwChunkFor(size);
}

QList<ChatPdfBlock> AiMessageExportService::_flowText(const QString& text, double size, std::optional<QColor> color,
                                                     double inset) {
    // A size of zero or less is measured as 10 here, while the blocks still carry the size that
    // was passed in.
    const int chunk = _pwChunkFor(size > 0 ? size : 10);
    QStringList parts;
    if (text.size() <= chunk) {
        parts.append(text);
    } else {
        QString buffer;
        // Packs whole sentences into parts of at most `chunk` UTF-16 units. With a chunk of 100, a
        // buffer of 70 and a piece of 40 would make 110, so the 70 go out as one part and the 40
        // start the next.
        for (QString piece : splitAfterSentenceEnds(text)) {
            while (piece.size() > chunk) {
                // The waiting text must go out before the oversized piece is cut, or the parts
                // would leave their order.
                if (!buffer.isEmpty()) {
                    parts.append(buffer);
                    buffer.clear();
                }
                // At least one unit is taken each time, so the loop ends even when the cut
                // position comes back as 0.
                const qsizetype cut = std::max<qsizetype>(1, cutAtCodePoint(piece, chunk));
                parts.append(piece.left(cut));
                piece = piece.mid(cut);
            }
            if (!buffer.isEmpty() && buffer.size() + piece.size() > chunk) {
                parts.append(buffer);
                buffer.clear();
            }
            buffer += piece;
        }
        if (!buffer.isEmpty()) parts.append(buffer);
        if (parts.isEmpty()) parts.append(QStringLiteral(" "));
    }
    QList<ChatPdfBlock> blocks;
    for (const QString& p : parts) {
        ChatPdfBlock b;
        b.segs = {{p, false}};
        b.size = size;
        b.color = color;
        b.inset = inset;
        // Every block but the first goes on from a cut; box() drops the spaces that would
        // otherwise indent its first line.
        b.continued = !blocks.isEmpty();
        blocks.append(b);
    }
    return blocks;
}

// Reads the content line by line, and the first matching rule wins. Fences are tested first and
// code lines next, so blank lines, "#" or "-" inside a code block stay code instead of becoming
// gaps, headings or bullets.
QList<ChatPdfBlock> AiMessageExportService::_contentBlocks(const QString& content) {
    static const QRegularExpression heading(QStringLiteral("^(#{1,6})\\s+(.+)$"));
    static const QRegularExpression bullet(QStringLiteral("^(\\s*)[\\-\\*]\\s+(.+)$"));
    static const QRegularExpression numbered(QStringLiteral("^\\s*(\\d+)\\.\\s+(.+)$"));
    static const double headingSizes[] = {20, 16, 14, 12};
    QList<ChatPdfBlock> blocks;
    auto gap = [&](double h) {
        ChatPdfBlock b;
        b.kind = ChatPdfBlock::Kind::gap;
        b.height = h;
        blocks.append(b);
    };
    QStringList code;
    bool inCode = false;
    auto flushCode = [&] {
        // An empty fence leaves no block. The collected lines travel as one text with line feeds,
        // which box() turns into line separators.
        if (code.isEmpty()) return;
        blocks.append(_flowText(code.join(QLatin1Char('\n')), 10, QColor(0x3C, 0x3C, 0x3C), 20));
        code.clear();
    };
    for (QString line : content.split(QLatin1Char('\n'))) {
        // Removed before pdfSafeLine, which would make a space of the carriage return.
        line.remove(QLatin1Char('\r'));
        line = pdfSafeLine(line);
        const QString trimmed = line.trimmed();
        // Whatever follows the backticks on a fence line, such as a language name, is dropped
        // along with it.
        if (trimmed.startsWith(QLatin1String("```"))) {
            if (inCode) flushCode();
            inCode = !inCode;
            continue;
        }
        if (inCode) {
            code.append(line);
            continue;
        }
        if (trimmed.isEmpty()) {
            gap(8);
            continue;
        }
        // Has to come before the plain text case: _parseBold would read "***" as a bold switch
        // followed by one asterisk.
        if (trimmed == QLatin1String("---") || trimmed == QLatin1String("***")) {
            ChatPdfBlock b;
            b.kind = ChatPdfBlock::Kind::rule;
            b.height = 16;
            blocks.append(b);
            continue;
        }
        if (const auto m = heading.match(line); m.hasMatch()) {
            // Capped at 4 to stay inside the four entries of headingSizes: "######" has length 6,
            // becomes 4 and gets size 12. Levels above 1 also get a gap before them.
            const int level = std::min<int>(int(m.capturedLength(1)), 4);
            if (level > 1) gap(8);
            ChatPdfBlock b;
            b.segs = _parseBold(m.captured(2));
            b.size = headingSizes[level - 1];
            b.bold = true;
            blocks.append(b);
            continue;
        }
        if (const auto m = bullet.match(line); m.hasMatch()) {
            ChatPdfBlock b;
            b.kind = ChatPdfBlock::Kind::row;
            b.marker = QStringLiteral("• ");
            // Two leading spaces make one level of 12 points, up to four levels: 4 spaces give 24,
            // and 8 or more give 48.
            b.inset = 12.0 * std::min<qsizetype>(m.capturedLength(1) / 2, 4);
            b.pad = 1;
            b.segs = _parseBold(m.captured(2));
            blocks.append(b);
            continue;
        }
        if (const auto m = numbered.match(line); m.hasMatch()) {
            bool ok = false;
            const qlonglong n = m.captured(1).toLongLong(&ok);
            ChatPdfBlock b;
            b.kind = ChatPdfBlock::Kind::row;
            // The number is the one typed, not a count of the rows. Digits that overflow qlonglong
            // fall back to 1.
            b.marker = QString::number(ok ? n : 1) + QStringLiteral(". ");
            b.pad = 1;
            b.segs = _parseBold(m.captured(2));
            blocks.append(b);
            continue;
        }
        // Only lines that matched no rule above come this far, so headings and list rows are not
        // split here, however long they are.
        if (line.size() > 545) {
            blocks.append(_flowText(line, 11, std::nullopt, 0));
            continue;
        }
        ChatPdfBlock b;
        b.segs = _parseBold(line);
        blocks.append(b);
    }
    // A fence that is still open when the content ends would lose its lines without this.
    flushCode();
    return blocks;
}

namespace {

// Draws the blocks down A4 pages; text goes on over a page end line by line, so no block is ever
// too tall for a page.
class ChatPdfPainter {
  public:
    ChatPdfPainter(const PdfFontSet& fonts) : _fonts(fonts) {}

    // Runs the whole document through one writer that lives only for this call. `_failed` is not
    // reset, so a painter is meant for a single render; toPdfBytes makes a new one each time.
    QByteArray render(const QList<ChatPdfBlock>& blocks) {
        auto& l10n = L10nService::instance();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // One device unit becomes one point, which lets the page constants be used as painter
        // coordinates.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(kPageWidth, kPageHeight), QPageSize::Point, QString(),
                                                   QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setCreator(QStringLiteral("Zelvora"));
        _writer = &writer;
        if (!_p.begin(&writer)) throw StateError(l10n.tr(QStringLiteral("aiChatPdfWriteFailed")));
        _y = kMargin;
        for (const ChatPdfBlock& b : blocks) place(b);
        // end() stands first so that it runs even after a failed page change. It also completes
        // the PDF, so the buffer may only be read after it.
        if (!_p.end() || _failed) throw StateError(l10n.tr(QStringLiteral("aiChatPdfWriteFailed")));
        buffer.close();
        return PdfFlowWriter::exactMediaBoxes(buffer.data(), kPageWidth, kPageHeight);
    }

  private:
    double bottom() const { return kPageHeight - kMargin; }
    double width() const { return kPageWidth - 2 * kMargin; }

    void newPage() {
        // A failed page change is only noted; drawing goes on and render() throws once at the end.
        if (!_writer->newPage()) _failed = true;
        _y = kMargin;
    }

    // Builds the wrapped layout for a block at width `w`. The text is joined once to decide on
    // shaping for the block as a whole, then built again with a format range for each span.
    PdfTextBox box(const ChatPdfBlock& b, double w) {
        QString text;
        for (const _PdfSeg& s : b.segs) text += s.text;
        // The box turns shaping off for scripts that do not need it; the spans' fonts must too,
        // or digits come out as glyphs a reader cannot turn back into text.
        const bool plain = !PdfTextBox::needsShaping(text);
        text.clear();
        QList<QTextLayout::FormatRange> formats;
        for (const _PdfSeg& s : b.segs) {
            QTextCharFormat f;
            QFont font = _fonts.make(b.size, b.bold || s.bold);
            if (plain) font.setStyleStrategy(QFont::PreferNoShaping);
            f.setFont(font);
            formats.append({int(text.size()), int(s.text.size()), f});
            text += s.text;
        }
        if (b.continued) {
            qsizetype lead = 0;
            while (lead < text.size() && text.at(lead) == QLatin1Char(' ')) ++lead;
            // A block of nothing but spaces is left alone, so it keeps its text.
            if (lead < text.size() && lead > 0) {
                text.remove(0, lead);
                for (auto& r : formats) {
                    // Counts how much of the range lies in the removed lead, and must use the old
                    // start. With lead 3, ranges {0,2} and {2,5} lose 2 and 1 units and become
                    // {0,0} and {0,4}, which matches the 4 units of text left.
                    const int cut = int(std::min<qsizetype>(lead, r.start + r.length)) - std::min(r.start, int(lead));
                    r.start = std::max(0, r.start - int(lead));
                    r.length -= std::max(0, cut);
                }
            }
        }
        // QTextLayout breaks lines at U+2028, not at a line feed. One unit replaces one unit, so
        // the format ranges stay valid.
        text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
        return PdfTextBox(_writer, text, _fonts.make(b.size, b.bold), std::max(1.0, w), true, formats);
    }

    // Lines of `tb` from the current point down, over as many pages as they need.
    void drawLines(const PdfTextBox& tb, double x, const QColor& colour, const std::function<void()>& onFirst = {}) {
        for (int i = 0; i < tb.lineCount(); ++i) {
            const double h = tb.lineHeight(i);
            // No page change at the top of a page: a line taller than the page is drawn there
            // rather than leaving an empty page behind.
            if (_y + h > bottom() && _y > kMargin) newPage();
            // Called after the page check, so a row's marker lands on the same page and height as
            // its first line.
            if (i == 0 && onFirst) onFirst();
            tb.draw(_p, QPointF(x, _y), colour, i, 1);
            _y += h;
        }
    }

    // Draws one block at `_y` and moves `_y` past it; the next block relies on that.
    void place(const ChatPdfBlock& b) {
        const QColor colour = b.color.value_or(QColor(Qt::black));
        switch (b.kind) {
        case ChatPdfBlock::Kind::gap:
            // A gap that does not fit becomes the page break itself, and its height is not carried
            // over to the new page.
            if (_y + b.height > bottom()) newPage();
            else _y += b.height;
            break;
        case ChatPdfBlock::Kind::rule: {
            if (_y + b.height > bottom()) newPage();
            // The line runs through the middle of its band: with a height of 16 it lies 8 points
            // below `_y`.
            const double mid = _y + b.height / 2;
            _p.save();
            _p.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 0.5));
            _p.drawLine(QPointF(kMargin, mid), QPointF(kMargin + width(), mid));
            _p.restore();
            _y += b.height;
            break;
        }
        case ChatPdfBlock::Kind::text:
            drawLines(box(b, width() - b.inset), kMargin + b.inset, colour);
            break;
        case ChatPdfBlock::Kind::row: {
            ChatPdfBlock markerBlock;
            markerBlock.segs = {{b.marker, false}};
            markerBlock.size = b.size;
            const double left = kMargin + b.inset;
            const PdfTextBox marker = box(markerBlock, width() - b.inset);
            const double mw = marker.naturalWidth();
            // The body gets the width left beside the marker and is drawn at left + mw, so wrapped
            // lines align under the first one and not under the marker.
            const PdfTextBox body = box(b, width() - b.inset - mw);
            // Upper padding and first line are checked together, so the padding is not left at the
            // foot of one page with the text on the next.
            if (_y + b.pad + (body.lineCount() ? body.lineHeight(0) : marker.height()) > bottom()) newPage();
            _y += b.pad;
            auto drawMarker = [&] { marker.draw(_p, QPointF(left, _y), colour); };
            // Happens for an item like "- ****", whose text has no spans left: the marker is drawn
            // alone and gives the row its height.
            if (body.lineCount() == 0) {
                drawMarker();
                _y += marker.height();
            } else {
                drawLines(body, left + mw, colour, drawMarker);
            }
            _y += b.pad;
            break;
        }
        }
    }

    // A reference, so the font set must outlive the painter.
    const PdfFontSet& _fonts;
    QPdfWriter* _writer = nullptr;
    QPainter _p;
    // Distance from the top of the page to where the next line goes; each new page sets it back to
    // kMargin.
    double _y = 0;
    bool _failed = false;
};

} // namespace

// Takes the message by value: the coroutine frame then holds its own copy while the fonts load,
// whatever happens to the caller's.
QCoro::Task<QByteArray> AiMessageExportService::toPdfBytes(AiChatMessage message) {
    // The fonts are the notes PDF's: one read per process for every PDF.
    NotesExportService& notes = NotesExportService::instance();
    auto fontsReady = notes._ensurePwFonts();
    co_await std::move(fontsReady);
    const PdfTextStyle regular = notes._pwStyle(11, false);
    const PdfTextStyle heavy = notes._pwStyle(11, true);
    const PdfFontSet fonts{regular.family, heavy.family, regular.fallbacks};

    QList<ChatPdfBlock> blocks;
    ChatPdfBlock role;
    role.segs = {{pdfSafeLine(roleLabel(message)), false}};
    role.size = 20;
    role.bold = true;
    blocks.append(role);
    ChatPdfBlock space;
    space.kind = ChatPdfBlock::Kind::gap;
    space.height = 2;
    blocks.append(space);
    ChatPdfBlock time;
    time.segs = {{timeText(message), false}};
    time.color = QColor(0x60, 0x60, 0x60);
    blocks.append(time);
    // append() stored a copy, so changing the height here leaves the first gap at 2.
    space.height = 8;
    blocks.append(space);
    blocks.append(_contentBlocks(message.content));
    ChatPdfPainter painter(fonts);
    co_return painter.render(blocks);
}

// --- files ---------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AiMessageExportService::saveBytes(QByteArray bytes, QString suggestedName) {
    auto save = saveChatBytes(std::move(bytes), suggestedName, L10nService::instance().tr(QStringLiteral("aiChatSaveFileTitle")));
    co_return co_await std::move(save);
}

QCoro::Task<std::optional<QString>> AiMessageExportService::saveText(QString text, QString suggestedName) {
    // toUtf8 writes no byte order mark, so the file holds just the text.
    auto save = saveBytes(text.toUtf8(), suggestedName);
    co_return co_await std::move(save);
}

QCoro::Task<QString> AiMessageExportService::writeTempFile(QByteArray bytes, QString name) {
    // Nothing is awaited here, so the file is written before the call returns its task.
    co_return writeChatTempFile(bytes, name);
}

void AiMessageExportService::setOpenerForTests(Opener opener) {
    openerOverride() = std::move(opener);
}

QCoro::Task<bool> AiMessageExportService::openInDefaultApp(QString path) {
    try {
        QFile f(path);
        // Goes by content, not by name: a text file called "a.pdf" is refused, and so is a file
        // shorter than five bytes. isFile() turns away folders and missing paths before anything
        // is opened.
        if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly) || f.read(5) != "%PDF-") co_return false;
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (openerOverride()) co_return openerOverride()(absolute);
        co_return QDesktopServices::openUrl(QUrl::fromLocalFile(absolute));
    } catch (const std::exception&) {
        co_return false;
    }
}

QString AiMessageExportService::_powershellPrintCommand(const QString& path) {
    QString quoted = path;
    // Inside single quotes PowerShell reads two apostrophes as one, so "it's.pdf" is passed as
    // 'it''s.pdf'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("Start-Process -FilePath '%1' -Verb Print").arg(quoted);
}

QCoro::Task<bool> AiMessageExportService::printFile(QString path) {
    try {
        QProcess process;
        // A program that cannot start reports an error and never "started": waiting for that
        // alone kept a machine without a print command waiting out the whole limit.
        bool started = false;
        bool failedToStart = false;
        // Connected before start(), since either signal may come while start() is still running.
        // The flags remember it, and the wait below is then skipped instead of missing the signal.
        QObject::connect(&process, &QProcess::started, &process, [&started] { started = true; });
        QObject::connect(&process, &QProcess::errorOccurred, &process, [&failedToStart](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) failedToStart = true;
        });
#ifdef Q_OS_WIN
        process.start(QStringLiteral("powershell"),
                      {QStringLiteral("-NoProfile"), QStringLiteral("-Command"), _powershellPrintCommand(path)});
#else
        // An absolute path never starts with a dash, so lp cannot take it for an option.
        process.start(QStringLiteral("lp"), {QFileInfo(path).absoluteFilePath()});
#endif
        if (!started && !failedToStart) {
            SignalWait starting(std::chrono::seconds(10));
            starting.endOn(&process, &QProcess::started);
            starting.endOn(&process, &QProcess::errorOccurred);
            co_await starting;
        }
        // Covers both a failed start and a start that outlasted the ten seconds.
        if (!started) {
            process.kill();
            co_return false;
        }
        // A short run may be over already; its exit status can then be read without waiting.
        if (process.state() != QProcess::NotRunning) {
            const bool finished = co_await qCoro(process).waitForFinished(60000);
            if (!finished) {
                process.kill();
                // Gives the killed process up to a second to end, blocking the thread, so that the
                // QProcess is not destroyed while it still runs.
                process.waitForFinished(1000);
                co_return false;
            }
        }
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        co_return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace zelvora

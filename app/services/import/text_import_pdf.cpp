/*
 * Turns a PDF into plain text, or into paired English and Korean chapters when it is a
 * proofreading PDF. For plain text, runs become positioned blocks, which are sorted by page,
 * column and height and then joined with line breaks chosen from their geometry. Raw text stands
 * in when that gives nothing, and OCR is tried when the result looks garbled. The blocks behind
 * the returned text are stored per path under _layoutLock, and must be dropped whenever the text
 * comes from another source. Proofreading PDFs take a separate route from character boxes to
 * records to chapters, and store no layout.
 */
#include "services/import/text_import_service.h"

#include "services/import/import_text.h"
#include "services/import/ocr_service.h"
#include "services/import/pdf_text_reader.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/js_text.h"
#include "util/state_error.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace zelvora {

namespace {

// Whole points, halves away from zero. A hostile file's box may lie beyond any whole number a
// qint64 holds: it is held at 2^53 points, past which a double has no whole points of its own.
qint64 pdfWholePoints(double v) {
    constexpr double limit = 9007199254740992.0;
    // Clamping must come before the cast, since converting a double outside the range of qint64 is
    // undefined. NaN would pass through the clamp, so _pdfPageBlocks drops boxes with non-finite
    // edges before calling this.
    return qint64(std::clamp(std::round(v), -limit, limit));
}

// Only runs wholly on one side of the middle count, and each side needs three. With mid at 300, a
// run from 50 to 280 counts left, one from 320 to 550 counts right, and one from 100 to 500 counts
// for neither.
bool pdfPageHasTwoColumns(const QList<PdfTextRun>& runs, double mid) {
    if (mid <= 0) return false;
    int left = 0, right = 0;
    for (const PdfTextRun& r : runs) {
        if (r.box.width() <= 0 || importTrimmed(r.text).isEmpty()) continue;
        if (r.box.right < mid)
            ++left;
        else if (r.box.left > mid)
            ++right;
    }
    return left >= 3 && right >= 3;
}

// A small file can inflate to any amount of text; past what a text file may hold it is refused.
void checkPdfTextSize(qint64 chars) {
    // Text of exactly the cap still passes; the count is of UTF-16 units.
    if (chars > kMaxImportTextBytes)
        throw StateError(L10nService::instance().tr(QStringLiteral("textImportKeptTooMuchText")));
}

bool isBareNumber(const QString& text) {
    const QString t = importTrimmed(text);
    // The empty check is needed because all_of is true for an empty range. Only ASCII digits
    // count, so "12" is a bare number and "- 12 -" is not.
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// How a page's column sets its lines: the usual room between two lines, and how far right its
// lines reach.
struct PdfColumnShape {
    // Stays 0 when no line of the column lies below the one before it; any positive gap then
    // counts as wider than usual.
    double usualGap = 0;
    qint64 right = 0;
};

// Block y grows down the page, so a line at y 100 with height 12 and the next at y 126 leave a gap
// of 14. Overlapping lines give a negative gap.
double pdfGap(const PdfLayoutBlock& above, const PdfLayoutBlock& below) {
    return double(below.y - (above.y + above.h));
}

bool sameColumn(const PdfLayoutBlock& a, const PdfLayoutBlock& b) {
    return a.page == b.page && a.col == b.col;
}

// The runs in reading order, one per line. A blank line stands where a paragraph ended: where the
// room between two lines is more than half a line and either more than the column's usual room, or
// follows a short line or a sentence end (double-spaced prose thus stays whole between full lines
// inside a sentence), where lines of a size a quarter apart meet, and where a new column or page
// begins after a sentence end (a page number under it aside).
QString pdfJoinedText(const QList<PdfLayoutBlock>& blocks) {
    // One shape per block lets the joining loop look it up by index. Each column must be one
    // contiguous stretch of the list, so the blocks have to arrive sorted by page and column.
    QList<PdfColumnShape> shapes(blocks.size());
    for (qsizetype from = 0; from < blocks.size();) {
        qsizetype to = from + 1;
        while (to < blocks.size() && sameColumn(blocks.at(from), blocks.at(to))) ++to;
        std::vector<double> gaps;
        PdfColumnShape shape;
        for (qsizetype i = from; i < to; ++i) {
            shape.right = std::max(shape.right, blocks.at(i).x + blocks.at(i).w);
            // Pieces standing side by side at the same y are left out, since their negative gap
            // would pull the usual gap down.
            if (i > from && blocks.at(i).y > blocks.at(i - 1).y) gaps.push_back(pdfGap(blocks.at(i - 1), blocks.at(i)));
        }
        if (!gaps.empty()) {
            // Takes the middle gap, the upper one of an even count, so a few paragraph breaks do
            // not shift it: gaps of 2, 2 and 14 give 2. Tightly set lines that overlap are held at
            // 0.
            std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
            shape.usualGap = std::max(0.0, gaps.at(gaps.size() / 2));
        }
        for (qsizetype i = from; i < to; ++i) shapes[i] = shape;
        from = to;
    }
    QString out;
    const PdfLayoutBlock* lastWords = nullptr;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const PdfLayoutBlock& b = blocks.at(i);
        if (i > 0) {
            const PdfLayoutBlock& above = blocks.at(i - 1);
            bool paragraphEnd = false;
            if (sameColumn(above, b)) {
                const double gap = pdfGap(above, b);
                const PdfColumnShape& shape = shapes.at(i);
                // With a column reaching to 500, a line ending before 425 is short.
                const bool shortLine = double(above.x + above.w) < 0.85 * double(shape.right);
                // Lines a size apart (a heading over its text) part even when set close together.
                const bool sizeChange = above.fs > 1.25 * b.fs || b.fs > 1.25 * above.fs;
                paragraphEnd = (gap > 0 && sizeChange) ||
                               (gap > 0.5 * double(std::min(above.h, b.h)) &&
                                (gap > 1.3 * shape.usualGap || shortLine || endsWithSentenceEnd(above.text)));
            } else {
                // Positions in different columns or pages cannot be compared, so only the wording
                // decides. While nothing but bare numbers has been met, lastWords is null and a
                // single line break is used.
                paragraphEnd = lastWords && endsWithSentenceEnd(lastWords->text);
            }
            out += paragraphEnd ? QStringLiteral("\n\n") : QStringLiteral("\n");
        }
        out += b.text;
        // A page number still goes into the text, but the sentence end is judged on the last real
        // line before it.
        if (!isBareNumber(b.text)) lastWords = &b;
    }
    return out;
}

const QRegularExpression& pdfSpaceRe() {
    static const QRegularExpression re(jsSpaceClass());
    return re;
}

bool isHangulUnit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0x3131 && u <= 0x318E);
}

// One line of a proofreading page, built from its characters' boxes.
struct ProofLine {
    QString text;
    // The infinities are starting values for min and max. A line whose characters have no boxes
    // keeps them, and readProofPage recognises it by the infinite left edge.
    double left = std::numeric_limits<double>::infinity();
    double top = -std::numeric_limits<double>::infinity();
};

ProofLine proofLineFrom(const PdfRawText& raw, qsizetype from, qsizetype to) {
    ProofLine line;
    QString buffer;
    std::optional<double> previousRight;
    QChar previous;
    bool hasPrevious = false;
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = raw.text.at(i);
        // Characters past the end of the boxes still add their text, but no position.
        const PdfBox* box = i < raw.boxes.size() ? &raw.boxes.at(i) : nullptr;
        if (!isImportSpace(c)) {
            // A gap wider than a sliver of the character's height stands for a space the file left out.
            if (box && previousRight && hasPrevious && previous != QLatin1Char(' ') &&
                box->left - *previousRight > 0.18 * box->height())
                buffer += QLatin1Char(' ');
            buffer += c;
            if (box) {
                line.left = std::min(line.left, box->left);
                line.top = std::max(line.top, box->top);
                // For a character 10 high the gap that inserts a space is anything over 1.8,
                // measured from this edge.
                previousRight = box->right;
            }
            previous = c;
            hasPrevious = true;
        } else if (hasPrevious && previous != QLatin1Char(' ')) {
            buffer += QLatin1Char(' ');
            previous = QLatin1Char(' ');
        }
    }
    static const QRegularExpression runs(jsSpaceClass() + QStringLiteral("+"));
    buffer.replace(runs, QStringLiteral(" "));
    line.text = importTrimmed(buffer);
    return line;
}

// Body lines go to en or ko in the order they are met, and are joined only when the chapters are
// built.
struct ProofRecord {
    QString num;
    QStringList en;
    QStringList ko;
};

// Adds the page's paragraph lines to the records.
void readProofPage(const PdfRawText& raw, QList<ProofRecord>& records) {
    // The records carry over between pages, so lines before the first section sign of a page
    // continue the last record of an earlier page.
    const double h = raw.pageHeight;
    qsizetype start = 0;
    // Running one step past the end closes a last line that has no line break. A CR LF pair yields
    // an empty line, which is skipped.
    for (qsizetype i = 0; i <= raw.text.size(); ++i) {
        if (i < raw.text.size() && raw.text.at(i) != QLatin1Char('\n') && raw.text.at(i) != QLatin1Char('\r')) continue;
        const qsizetype from = start;
        start = i + 1;
        if (i == from) continue;
        const ProofLine line = proofLineFrom(raw, from, i);
        // PDF heights are measured from the bottom, so h - line.top is the distance from the top
        // edge. On a page 842 high, a line whose top is at 60 lies 782 down, past 775, and is left
        // out as part of the bottom margin.
        if (line.text.isEmpty() || std::isinf(line.left) || h - line.top > h * 775.0 / 842.0) continue;
        // A section sign opens a record only in the left margin; at 46 or further right it is
        // ordinary body text.
        if (line.text.startsWith(QChar(0x00A7)) && line.left < 46) {
            records << ProofRecord{importTrimmed(line.text.mid(1)), {}, {}};
        } else if (!records.isEmpty() && line.left >= 46) {
            if (line.text == QStringLiteral("\u2014") || line.text == QStringLiteral("\u2013")) continue;
            // A single Hangul character sends the whole line to the Korean side, so a Korean line
            // quoting English words stays Korean.
            if (std::any_of(line.text.begin(), line.text.end(), isHangulUnit))
                records.last().ko << line.text;
            else
                records.last().en << line.text;
        }
    }
}

// Looks at the text alone, without positions, so a section sign inside the body counts too. It
// only serves as a first test; the records are counted again later.
qsizetype proofHeaderLineCount(const QString& text) {
    qsizetype n = 0;
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    for (const QString& l : text.split(breaks))
        if (importTrimmed(l).startsWith(QChar(0x00A7))) ++n;
    return n;
}

} // namespace

QString TextImportService::extractPdfText(const QString& path) const {
    QList<PdfLayoutBlock> blocks;
    QString text;
    {
        // The reader lives only inside this block, so it is gone before OCR is given the same
        // path.
        const PdfTextReader pdf(path);
        qint64 chars = 0;
        for (int i = 0; i < pdf.pageCount(); ++i) {
            const PdfPageRuns page = pdf.runs(i);
            if (page.runs.isEmpty()) continue;
            for (const PdfLayoutBlock& b : _pdfPageBlocks(i, page.size.width(), page.size.height(), page.runs)) {
                // The extra one stands for the line break that follows a block, so blocks of
                // little text count as well.
                chars += b.text.size() + 1;
                blocks << b;
            }
            checkPdfTextSize(chars);
        }
        // Column comes before y, so the left column is read to its foot before the right one
        // begins. Blocks equal in all four keep the order of their runs.
        std::stable_sort(blocks.begin(), blocks.end(), [](const PdfLayoutBlock& a, const PdfLayoutBlock& b) {
            return std::tie(a.page, a.col, a.y, a.x) < std::tie(b.page, b.col, b.y, b.x);
        });
        text = _normalizeExtractedText(pdfJoinedText(blocks));
        if (importTrimmed(text).isEmpty()) {
            QString raw;
            for (int i = 0; i < pdf.pageCount(); ++i) {
                raw += pdf.rawText(i).text + QLatin1Char('\n');
                checkPdfTextSize(raw.size());
            }
            text = _normalizeExtractedText(raw);
            // The blocks do not describe the raw text, so clearing them makes the end of the
            // function drop any stored layout.
            blocks.clear();
        }
    }
    if (_isPdfExtractionGarbled(text)) {
        try {
            auto& ocr = OcrService::instance();
            if (ocr.isVisionAvailable()) {
                const QString recognised = ocr.ocrPdfWithVision(path);
                // A blank OCR result is ignored and the extracted text is returned, garbled or
                // not. A real one replaces it, and a layout stored earlier for this path must go,
                // as its blocks do not match the recognised text.
                if (!importTrimmed(recognised).isEmpty()) {
                    const QMutexLocker lock(&_layoutLock);
                    _layoutsByPath.remove(path);
                    return _normalizeExtractedText(recognised);
                }
            }
        } catch (const std::exception& e) {
            // A failing OCR does not fail the import: control falls through to the text already
            // extracted.
            debugLog("PDFIMP", QStringLiteral("ocr skipped: error=%1").arg(QString::fromUtf8(e.what())));
        }
    }
    const QMutexLocker lock(&_layoutLock);
    // Removing the entry keeps a layout from an earlier extraction of the same path from being
    // paired with this text.
    if (blocks.isEmpty())
        _layoutsByPath.remove(path);
    else
        _layoutsByPath.insert(path, blocks);
    return text;
}

QList<PdfLayoutBlock> TextImportService::_pdfPageBlocks(int page, double width, double height,
                                                       const QList<PdfTextRun>& runs) {
    // A page without a positive width gets mid 0, which makes it a single column.
    const double mid = width > 0 ? width / 2 : 0;
    const bool twoColumns = pdfPageHasTwoColumns(runs, mid);
    QList<PdfLayoutBlock> blocks;
    for (const PdfTextRun& r : runs) {
        // A box that is not a real, finite one (a hostile file's) keeps no block.
        if (importTrimmed(r.text).isEmpty() || !(r.box.width() > 0) || !(r.box.height() > 0) ||
            !std::isfinite(r.box.left) || !std::isfinite(r.box.top) || !std::isfinite(r.box.right) ||
            !std::isfinite(r.box.bottom) || !std::isfinite(height))
            continue;
        int col = 0;
        if (twoColumns) {
            // A title across the middle stays with the left column; anything else goes by its centre.
            const bool spansMiddle = r.box.left < mid && r.box.right > mid && r.box.width() > 0.6 * width;
            // On a page 600 wide, a run from 100 to 520 crosses the middle and is wider than 360,
            // so it goes left although its centre is 310. A run from 250 to 400 is too narrow for
            // that, and its centre of 325 puts it right.
            col = !spansMiddle && (r.box.left + r.box.right) / 2 >= mid ? 1 : 0;
        }
        // The y is flipped to run downwards: a top at 800 on a page 842 high becomes 42. The
        // height is also passed unrounded for the size comparison, since heights of 10.5 and 8.45
        // are under a quarter apart but would round to 11 and 8.
        blocks << PdfLayoutBlock{page,
                                 col,
                                 pdfWholePoints(r.box.left),
                                 pdfWholePoints(height - r.box.top),
                                 pdfWholePoints(r.box.width()),
                                 pdfWholePoints(r.box.height()),
                                 r.box.height(),
                                 r.text};
    }
    return blocks;
}

// Gives an empty list when nothing is stored, and leaves the entry in place, unlike _takeLayout.
QList<PdfLayoutBlock> TextImportService::layoutOf(const QString& path) const {
    const QMutexLocker lock(&_layoutLock);
    return _layoutsByPath.value(path);
}

std::optional<QList<PdfLayoutBlock>> TextImportService::_takeLayout(const QString& path) {
    const QMutexLocker lock(&_layoutLock);
    const auto it = _layoutsByPath.constFind(path);
    if (it == _layoutsByPath.cend()) return std::nullopt;
    // The list is copied out before the erase, which invalidates the iterator.
    QList<PdfLayoutBlock> blocks = *it;
    _layoutsByPath.erase(it);
    return blocks;
}

int TextImportService::_commonEnglishWordCount(const QString& text) {
    // Case is folded for ASCII letters only, and \b is the ASCII word boundary: "thi\u017F" is no
    // "this" here, whatever Unicode case folding says.
    QString folded = text;
    for (QChar& c : folded)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z') c = QChar(c.unicode() + 32);
    static const QRegularExpression words(
        QStringLiteral("(?<![A-Za-z0-9_])(?:the|and|of|to|in|is|that|this|with|for|on|are|as|be|by|or|from|but|not|"
                       "have|has|had|it|was|were|will|can|all|one|which|their|when|what|there|would|been|out|than|"
                       "into|more|some|these|other)(?![A-Za-z0-9_])"));
    // "The cat is on the mat" counts 4: repeats count each time, and "others" or "the_" do not
    // count.
    int n = 0;
    for (auto it = words.globalMatch(folded); it.hasNext(); it.next()) ++n;
    return n;
}

double TextImportService::_cjkRatio(const QString& text) {
    QString rest = text;
    rest.remove(pdfSpaceRe());
    // Text of nothing but spaces would otherwise divide by zero.
    if (rest.isEmpty()) return 0;
    qsizetype cjk = 0;
    for (const QChar c : std::as_const(rest)) {
        const char16_t u = c.unicode();
        if ((u >= 0xAC00 && u <= 0xD7AF) || (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) ||
            (u >= 0x4E00 && u <= 0x9FFF))
            ++cjk;
    }
    return double(cjk) / double(rest.size());
}

bool TextImportService::_isPdfExtractionGarbled(const QString& text) {
    if (text.isEmpty()) return false;
    QString dense = text;
    dense.remove(pdfSpaceRe());
    // All three conditions must hold, so text under 40 non-space characters is never judged
    // garbled. The words are counted in the original text, because without its spaces they would
    // run together.
    return dense.size() >= 40 && _commonEnglishWordCount(text) < 10 && _cjkRatio(text) < 0.1;
}

std::optional<QList<ChapterDraft>> TextImportService::tryProofreadingPdf(const QString& path) const {
    if (!path.toLower().endsWith(QLatin1String(".pdf"))) return std::nullopt;
    try {
        const PdfTextReader pdf(path);
        qsizetype markers = 0, headers = 0;
        // Only the first three pages are sampled, so an ordinary PDF is turned away before all its
        // pages are read.
        for (int i = 0; i < std::min(3, pdf.pageCount()); ++i) {
            const QString raw = pdf.rawText(i).text;
            markers += raw.count(QStringLiteral("문단 수정 기록"));
            headers += proofHeaderLineCount(raw);
        }
        if (markers < 3 || headers < 3) return std::nullopt;
        return _proofreadingChapters(pdf.pageCount(), [&pdf](int i) { return pdf.rawText(i); });
    } catch (const std::exception& e) {
        // Ends here too when a part number is too large, so such a file is reported as no
        // proofreading PDF.
        debugLog("PDFIMP", QStringLiteral("not a proofreading pdf: file=%1 error=%2")
                               .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

std::optional<QList<ChapterDraft>> TextImportService::_proofreadingChapters(int pageCount,
                                                                          const std::function<PdfRawText(int)>& page) {
    QList<ProofRecord> records;
    qint64 chars = 0;
    for (int i = 0; i < pageCount; ++i) {
        const PdfRawText raw = page(i);
        chars += raw.text.size();
        checkPdfTextSize(chars);
        if (!raw.text.isEmpty()) readProofPage(raw, records);
    }
    // The sampled pages may hold section signs that opened no record, so the number is tested
    // again on the records themselves.
    if (records.size() < 3) return std::nullopt;
    static const QRegularExpression partNumber(QStringLiteral("^[A-Z]+ ([0-9]+)\\."));
    QList<ParagraphDraft> front;
    // QHash keeps no order, so this list remembers the order in which the parts first appear.
    QList<qint64> partOrder;
    QHash<qint64, QList<ParagraphDraft>> parts;
    for (const ProofRecord& r : std::as_const(records)) {
        ParagraphDraft p{r.num, r.en.join(QLatin1Char(' ')), r.ko.join(QLatin1Char(' '))};
        // "PART 2. Title" belongs to part 2. A heading without such a start goes to the front
        // matter, wherever in the document it stands.
        const QRegularExpressionMatch m = partNumber.match(r.num);
        if (!m.hasMatch()) {
            front << p;
            continue;
        }
        bool ok = false;
        const qint64 part = m.captured(1).toLongLong(&ok);
        // A failed conversion gives 0, which would gather unrelated records under one part.
        if (!ok) throw std::out_of_range("part number past any integer");
        if (!parts.contains(part)) partOrder << part;
        parts[part] << p;
    }
    QList<ChapterDraft> chapters;
    if (!front.isEmpty())
        chapters << ChapterDraft{QStringLiteral("ch1"), QStringLiteral("Front matter"), QStringLiteral("Front matter"), front};
    for (const qint64 part : std::as_const(partOrder)) {
        const QString title = QStringLiteral("Part %1").arg(part);
        // Ids follow the position in the list, not the part number: after front matter as ch1, the
        // first part becomes ch2.
        chapters << ChapterDraft{QStringLiteral("ch%1").arg(chapters.size() + 1), title, title, parts.value(part)};
    }
    return chapters;
}

QString TextImportService::proofreadingBookTitle(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name whose only dot is its first character is kept whole, as cutting there would leave
    // nothing.
    QString title = dot > 0 ? name.left(dot) : name;
    static const QRegularExpression lead(QStringLiteral("^Proofreading[_ ]"), QRegularExpression::CaseInsensitiveOption);
    title.remove(lead);
    // "Proofreading_My_Book.pdf" has lost its ending and its lead by now, and "My_Book" becomes
    // "My Book". The lead must go first, while its underscore is still at the start of the rest.
    title = importTrimmed(title.replace(QLatin1Char('_'), QLatin1Char(' ')));
    auto& l10n = L10nService::instance();
    if (l10n.uiLanguage() == QLatin1String("ko")) return title + QStringLiteral(" (교정본)");
    return l10n.tF(QStringLiteral("{0} (proofread)"), {title});
}

// Reads nothing and gives an empty string for any image.
QString TextImportService::extractImageText() {
    return {};
}

} // namespace zelvora

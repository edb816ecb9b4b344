#include "services/pdf/pdf_layout_export_service.h"

#include "services/backup/device_backup_zip.h"
#include "services/export/notes_export_service.h"
#include "services/export/pdf_flow_writer.h"
#include "services/export/pdf_font_set.h"
#include "services/export/pdf_text_box.h"
#include "services/pdf/pdf_document.h"
#include "util/json_reader.h"
#include "util/state_error.h"
#include "util/xml_text.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <zip.h>
#include <zlib.h>

namespace zelvora {

namespace {

using Map = PdfLayoutMapService;

const QColor kLayoutDark(0x1A, 0x1A, 0x2E);
const QColor kLayoutTeal(0x00, 0x69, 0x5C);
const QColor kLayoutRed(0xD3, 0x2F, 0x2F);

// What the three formats read of one block.
struct LayoutCell {
    double x = 0, y = 0, w = 0, h = 0, fs = 10, ind = 0;
    QString source;
    QString translation;
    bool refused = false;
    double f = 0; // drawn font size
    QColor colour() const { return refused ? kLayoutRed : !translation.isEmpty() ? kLayoutTeal : kLayoutDark; }
    QString shown(bool multi) const {
        if (!multi || translation.isEmpty()) return translation.isEmpty() ? source : translation;
        return translation;
    }
};

// The block values the exports read, in this order; a missing one is null, as the readers take it.
enum LayoutKey { kKeyX, kKeyY, kKeyW, kKeyH, kKeyFs, kKeyInd, kKeyT, kKeyTr, kKeyTrLang, kKeyTrErr, kKeyCount };
constexpr const char* kLayoutKeys[kKeyCount] = {"x", "y", "w", "h", "fs", "ind", "t", "tr", "trLang", "trErr"};
using LayoutValues = std::array<const PdfLayoutJson*, kKeyCount>;

const PdfLayoutJson& layoutNull() {
    static const PdfLayoutJson null;
    return null;
}

LayoutValues layoutValues(const PdfLayoutJson& block) {
    LayoutValues v;
    for (int k = 0; k < kKeyCount; ++k) {
        const auto it = block.find(kLayoutKeys[k]);
        v[k] = it == block.end() ? &layoutNull() : &*it;
    }
    return v;
}

bool layoutTiny(const LayoutValues& v) {
    return Map::numValue(*v[kKeyFs], 10) < 6 && Map::textValue(*v[kKeyT]).trimmed().size() < 12;
}

bool layoutTiny(const PdfLayoutJson& block) {
    return layoutTiny(layoutValues(block));
}

LayoutCell layoutCell(const LayoutValues& v, const PdfLayoutExportOptions& o) {
    LayoutCell c;
    c.x = Map::numValue(*v[kKeyX], 0);
    c.y = Map::numValue(*v[kKeyY], 0);
    c.w = std::max(0.0, Map::numValue(*v[kKeyW], 0));
    c.h = std::max(0.0, Map::numValue(*v[kKeyH], 0));
    c.fs = Map::numValue(*v[kKeyFs], 10);
    c.ind = Map::numValue(*v[kKeyInd], 0);
    c.source = Map::textValue(*v[kKeyT]);
    if (Map::textValue(*v[kKeyTrLang]) == o.lang) c.translation = Map::textValue(*v[kKeyTr]);
    c.refused = Map::numValue(*v[kKeyTrErr], 0) == 1;
    c.f = std::clamp(c.fs * 0.78 * o.scale, 4.0, 96.0);
    return c;
}

LayoutCell layoutCell(const PdfLayoutJson& block, const PdfLayoutExportOptions& o) {
    return layoutCell(layoutValues(block), o);
}

// Pages of the map as the exports read them: only objects count; a page's blocks, only objects.
struct LayoutPage {
    double w = 595, h = 842;
    QList<const PdfLayoutJson*> blocks;
};

QList<LayoutPage> layoutPages(const PdfLayoutJson& map) {
    QList<LayoutPage> out;
    const PdfLayoutJson* pages = Map::array(map, "pages");
    if (!pages) return out;
    for (const PdfLayoutJson& p : *pages) {
        LayoutPage page;
        page.w = Map::num(p, "w", 595);
        page.h = Map::num(p, "h", 842);
        if (const PdfLayoutJson* blocks = Map::array(p, "blocks"))
            for (const PdfLayoutJson& b : *blocks)
                if (b.is_object() && !layoutTiny(b)) page.blocks.append(&b);
        out.append(std::move(page));
    }
    return out;
}

PdfLayoutMap layoutMapOrFail(const QString& pdfPath) {
    PdfLayoutMap map = Map::loadMap(pdfPath);
    if (!map || layoutPages(*map).isEmpty()) throw StateError(QStringLiteral("no-map"));
    return map;
}

// A language code from a map is outside input: only its letters, digits, "_" and "-" reach a name.
QString layoutSafeCode(const QString& lang) {
    QString s = lang.left(24);
    for (QChar& c : s)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'_' && c != u'-') c = u'_';
    return s.isEmpty() ? QStringLiteral("_") : s;
}

QString layoutXmlEsc(const QString& text) {
    QString s = stripInvalidXmlChars(text);
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return s;
}

// The shortest text that reads back as the same double, a whole value with ".0".
QString layoutCssNum(double v) {
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && std::isfinite(v)) s += QStringLiteral(".0");
    return s;
}

void layoutWrite(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) throw StateError(f.errorString());
    f.flush();
    if (!f.commit()) throw StateError(f.errorString());
}

void layoutSetPage(QPdfWriter& writer, double w, double h) {
    // A landscape layout swaps the sides of the size it is given.
    const bool landscape = w > h;
    const QPageSize size(landscape ? QSizeF(h, w) : QSizeF(w, h), QPageSize::Point, QString(), QPageSize::ExactMatch);
    writer.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
}

// One block's text at its place, laid out at its width and scaled down as a whole to its box.
void layoutDrawCell(QPainter& painter, QPaintDevice* dev, const LayoutCell& c, const PdfFontSet& fonts,
                    const PdfLayoutExportOptions& o) {
    const QFont font = fonts.make(c.f, false);
    const int spaces = c.ind >= 2 ? std::clamp(int(std::lround(c.ind / (c.f * 0.3))), 0, 12) : 0;
    const QString lead(spaces, QLatin1Char(' '));
    const double boxW = c.w + 2;
    const double boxH = c.h * o.scale + c.f * 1.2;
    const double layoutW = std::max(1.0, c.w);
    struct Piece {
        PdfTextBox box;
        QColor colour;
        double left;
    };
    QList<Piece> pieces;
    if (o.multi && !c.translation.isEmpty() && !o.stacked) {
        const double colW = std::max(1.0, (layoutW - 6) / 2);
        pieces.append({PdfTextBox(dev, lead + c.source, font, colW, true), kLayoutDark, 0});
        pieces.append({PdfTextBox(dev, c.translation, font, colW, true), c.colour(), colW + 6});
    } else if (o.multi && !c.translation.isEmpty()) {
        pieces.append({PdfTextBox(dev, lead + c.source + QLatin1Char('\n') + lead + c.translation, font, layoutW, true),
                       kLayoutDark, 0});
    } else {
        pieces.append({PdfTextBox(dev, lead + c.shown(o.multi), font, layoutW, true), c.colour(), 0});
    }
    double height = 0, width = 0;
    for (const Piece& p : pieces) {
        height = std::max(height, p.box.height());
        width = std::max(width, p.left + p.box.naturalWidth());
    }
    double k = 1;
    if (height > boxH && height > 0) k = std::min(k, boxH / height);
    if (width > boxW && width > 0) k = std::min(k, boxW / width);
    painter.save();
    painter.translate(c.x, c.y);
    painter.scale(k, k);
    for (const Piece& p : pieces) p.box.draw(painter, QPointF(p.left, 0), p.colour);
    painter.restore();
}

struct LayoutPdfResult {
    QString path;
    QString error;
};

// An export's work on its worker: the path it wrote, or the message of what stopped it, handed back
// to the calling thread to throw there.
LayoutPdfResult layoutAttempt(const std::function<QString()>& job) {
    LayoutPdfResult r;
    try {
        r.path = job();
    } catch (const StateError& e) {
        r.error = e.message();
    } catch (const std::exception& e) {
        r.error = QString::fromUtf8(e.what());
    }
    return r;
}

} // namespace

PdfLayoutExportService& PdfLayoutExportService::instance() {
    static PdfLayoutExportService service;
    return service;
}

QString PdfLayoutExportService::_outPathExt(const QString& pdfPath, const QString& lang, const QString& ext) {
    const QFileInfo info(pdfPath);
    QString base = info.fileName();
    if (base.size() > 4 && base.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) base.chop(4);
    const QString folder = info.absolutePath();
    const QString stem = folder + QLatin1Char('/') + base + QStringLiteral("_fmt_") + layoutSafeCode(lang);
    QString path = stem + QLatin1Char('.') + ext;
    for (int n = 2; QFileInfo::exists(path); ++n) path = stem + QStringLiteral("(%1).").arg(n) + ext;
    return path;
}

QString PdfLayoutExportService::_outPath(const QString& pdfPath, const QString& lang) {
    return _outPathExt(pdfPath, lang, QStringLiteral("pdf"));
}

QCoro::Task<QString> PdfLayoutExportService::exportTranslated(QString pdfPath, PdfLayoutExportOptions options,
                                                              bool onImage, QObject* context,
                                                              std::function<void(int, int)> onProgress) {
    // Fonts are registered on this thread; the pages are drawn on a worker.
    auto& notes = NotesExportService::instance();
    co_await notes._ensurePwFonts();
    const PdfTextStyle style = notes._pwStyle(10);
    const PdfFontSet fonts{style.family, style.family, style.fallbacks};
    QPointer<QObject> ctx(context);
    auto report = [ctx, onProgress](int done, int count) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [ctx, onProgress, done, count] {
                if (ctx && onProgress) onProgress(done, count);
            },
            Qt::QueuedConnection);
    };
    QFuture<LayoutPdfResult> work = QtConcurrent::run([pdfPath, options, onImage, fonts, report]() -> LayoutPdfResult {
        return layoutAttempt([&]() -> QString {
            const PdfLayoutMap map = layoutMapOrFail(pdfPath);
            const QList<LayoutPage> pages = layoutPages(*map);
            const std::unique_ptr<PdfDocument> doc = Map::_openPdf(pdfPath);
            const int count = std::min(int(pages.size()), doc->pageCount());
            const QString out = options.outPath.isEmpty() ? _outPath(pdfPath, options.lang) : options.outPath;
            QSaveFile file(out);
            if (!file.open(QIODevice::WriteOnly)) throw StateError(file.errorString());
            bool translated = false;
            {
                QPdfWriter writer(&file);
                writer.setResolution(72);
                writer.setCreator(QStringLiteral("Zelvora"));
                QPainter painter;
                bool first = true;
                for (int i = 0; i < count; ++i) {
                    if (i < options.fromPage || i > options.toPage) continue;
                    QSizeF size = doc->pageSize(i);
                    if (size.isEmpty()) size = QSizeF(pages[i].w, pages[i].h);
                    layoutSetPage(writer, size.width(), size.height());
                    if (first) {
                        if (!painter.begin(&writer)) throw StateError(file.errorString());
                        first = false;
                    } else {
                        writer.newPage();
                    }
                    const QRectF whole(0, 0, size.width(), size.height());
                    painter.fillRect(whole, Qt::white);
                    // Twice the page's size, under the engine's cap on a render's pixels.
                    if (onImage)
                        if (const QImage image = doc->renderPage(i, 2.0); !image.isNull()) painter.drawImage(whole, image);
                    for (const PdfLayoutJson* b : pages[i].blocks) {
                        const LayoutCell c = layoutCell(*b, options);
                        if (onImage && c.translation.isEmpty()) continue;
                        if (onImage) painter.fillRect(QRectF(c.x - 1.5, c.y - 1.5, c.w + 3, c.h + 3), Qt::white);
                        if (options.boxes) {
                            painter.save();
                            painter.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 0.4));
                            painter.setBrush(Qt::NoBrush);
                            painter.drawRect(QRectF(c.x - 1, c.y - 1, c.w + 2, c.h + 2));
                            painter.restore();
                        }
                        layoutDrawCell(painter, &writer, c, fonts, options);
                        if (!c.translation.isEmpty()) translated = true;
                    }
                    report(i + 1, count);
                }
                if (first) painter.begin(&writer); // an empty range still makes a valid file
                painter.end();
            }
            if (onImage && !translated) {
                file.cancelWriting();
                throw StateError(QStringLiteral("no-translation"));
            }
            if (!file.commit()) throw StateError(file.errorString());
            return out;
        });
    });
    const LayoutPdfResult r = co_await work;
    if (!r.error.isEmpty()) throw StateError(r.error);
    QString path = r.path;
    co_return path;
}

namespace {

void docxNum(QByteArray& out, qint64 v) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, end - digits);
}

void docxHex(QByteArray& out, const QColor& colour) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (const int v : {colour.red(), colour.green(), colour.blue()}) {
        out += kDigits[(v >> 4) & 15];
        out += kDigits[v & 15];
    }
}

// Whether UTF-8 text is well formed and holds only what XML allows (tab, line feed, carriage
// return, U+0020..U+D7FF, U+E000..U+FFFD, U+10000 and up): then it goes out as it is.
bool docxXmlSafe(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    const auto cont = [&](const unsigned char* q, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return q < end && *q >= lo && *q <= hi;
    };
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) return false;
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!cont(p + 1)) return false;
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // No surrogates (ED A0..BF), no overlong forms (E0 80..9F), no U+FFFE or U+FFFF.
            if (!cont(p + 1, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF) || !cont(p + 2)) return false;
            if (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return false;
            p += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!cont(p + 1, c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF) || !cont(p + 2) || !cont(p + 3))
                return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

// The text as element content: what XML cannot hold dropped, "&", "<" and ">" escaped, UTF-8.
// Text that is not safe as it is takes the way through QString that drops what XML refuses.
// The three escaped are ASCII, and no byte of a longer UTF-8 sequence is.
void docxText(QByteArray& out, std::string_view text) {
    QByteArray cleaned;
    if (!docxXmlSafe(text)) {
        cleaned = stripInvalidXmlChars(QString::fromUtf8(text.data(), qsizetype(text.size()))).toUtf8();
        text = std::string_view(cleaned.constData(), size_t(cleaned.size()));
    }
    const char* from = text.data();
    const char* const end = from + text.size();
    for (const char* at = from; at != end; ++at) {
        const char* escaped = *at == '&' ? "&amp;" : *at == '<' ? "&lt;" : *at == '>' ? "&gt;" : nullptr;
        if (!escaped) continue;
        out.append(from, at - from);
        out.append(escaped);
        from = at + 1;
    }
    out.append(from, end - from);
}

// A block as the DOCX export writes it: LayoutCell's reading, its texts kept in UTF-8 from the
// map to the part.
struct DocxCell {
    double x = 0, y = 0, w = 0, h = 0, fs = 10, ind = 0;
    std::string source;
    std::string translation;
    bool refused = false;
    double f = 0;
    QColor colour() const { return refused ? kLayoutRed : !translation.empty() ? kLayoutTeal : kLayoutDark; }
    const std::string& shown(bool multi) const {
        if (!multi || translation.empty()) return translation.empty() ? source : translation;
        return translation;
    }
};

DocxCell docxCell(const LayoutCell& c) {
    return DocxCell{c.x, c.y, c.w, c.h, c.fs, c.ind, c.source.toStdString(), c.translation.toStdString(), c.refused, c.f};
}

// A value's text as textValue gives it, in UTF-8; a text is taken from the value as it is.
std::string docxTextValue(PdfLayoutJson& value) {
    if (value.is_string()) return std::move(value.get_ref<std::string&>());
    return Map::textValue(value).toStdString();
}

// A page as the DOCX export reads it: its size, and the cells of its blocks when it is exported.
struct LayoutSheet {
    double w = 595, h = 842;
    QList<DocxCell> cells;
};

// The document part written page by page as the map is read. Every block is a paragraph of the
// body, so that word processors, converters and text readers all find its text (a floating text
// box is invisible to most of them). The page has no margins: a block's left indent and right
// indent and the space before it put it where it stands on the page; a block beside the one before
// it follows it below. With `spill`, each full piece of the text is handed over as it is made, so
// that it can be compressed while the rest is still read.
class DocxBodyWriter {
  public:
    static constexpr qsizetype kPiece = 256 * 1024;

    explicit DocxBodyWriter(const PdfLayoutExportOptions& o, std::function<void(QByteArray&&)> spill = {})
        : _o(o), _spill(std::move(spill)) {
        _border = o.boxes ? "<w:pBdr><w:top w:val=\"single\" w:sz=\"2\" w:space=\"1\" w:color=\"BBBBBB\"/>"
                            "<w:left w:val=\"single\" w:sz=\"2\" w:space=\"1\" w:color=\"BBBBBB\"/>"
                            "<w:bottom w:val=\"single\" w:sz=\"2\" w:space=\"1\" w:color=\"BBBBBB\"/>"
                            "<w:right w:val=\"single\" w:sz=\"2\" w:space=\"1\" w:color=\"BBBBBB\"/></w:pBdr>"
                          : "";
        reset();
    }

    // Back to an empty body, as when the map's pages start over.
    void reset() {
        _out.clear();
        _out.reserve(_spill ? kPiece + 4096 : 4096);
        _out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
        _lastW = _lastH = -1;
        _firstPage = true;
    }

    void page(const LayoutSheet& sheet, qsizetype index) {
        if (index < _o.fromPage || index > _o.toPage) return;
        if (!_firstPage) _out += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
        _firstPage = false;
        _lastW = sheet.w;
        _lastH = sheet.h;
        double flowBottom = 0; // where the text written so far on this page ends, in points
        for (const DocxCell& c : sheet.cells) {
            _ind.clear();
            _ind += "<w:ind w:left=\"";
            docxNum(_ind, std::llround(std::max(0.0, c.x) * 20));
            _ind += "\" w:right=\"";
            docxNum(_ind, std::llround(std::max(0.0, sheet.w - c.x - c.w - 2) * 20));
            _ind += '"';
            if (c.ind >= 2) {
                _ind += " w:firstLine=\"";
                docxNum(_ind, std::lround(c.ind * 20));
                _ind += '"';
            }
            _ind += "/>";
            const qint64 before = std::llround(std::max(0.0, c.y - flowBottom) * 20);
            const int lines = std::max(1, int(std::lround(c.h / std::max(1.0, c.fs))));
            if (!_o.multi || c.translation.empty()) {
                _para(before, c.f, c.colour(), c.shown(_o.multi));
            } else if (_o.stacked) {
                _para(before, c.f, kLayoutDark, c.source);
                _para(0, c.f, c.colour(), c.translation);
            } else {
                _para(before, c.f, c.colour(), c.source + "  |  " + c.translation);
            }
            flowBottom = std::max(flowBottom, c.y) +
                         lines * c.f * 1.16 * (_o.multi && _o.stacked && !c.translation.empty() ? 2 : 1);
        }
        if (_spill && _out.size() >= kPiece) {
            _spill(std::move(_out));
            _out = QByteArray();
            _out.reserve(kPiece + 4096);
        }
    }

    // The part's end; what is not yet handed over (all of it without `spill`).
    QByteArray finish() {
        _out += "<w:sectPr><w:pgSz w:w=\"";
        docxNum(_out, _lastW < 0 ? 11900 : std::llround(_lastW * 20));
        _out += "\" w:h=\"";
        docxNum(_out, _lastH < 0 ? 16840 : std::llround(_lastH * 20));
        _out += "\"/><w:pgMar w:top=\"0\" w:right=\"0\" w:bottom=\"0\" "
                "w:left=\"0\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
        return std::move(_out);
    }

  private:
    void _para(qint64 before, double f, const QColor& colour, std::string_view text) {
        QByteArray& out = _out;
        out += "<w:p><w:pPr>";
        out += _border;
        out += "<w:spacing w:before=\"";
        docxNum(out, before);
        out += "\" w:after=\"0\" w:line=\"";
        docxNum(out, std::lround(20 * f * 1.16));
        out += "\" w:lineRule=\"exact\"/>";
        out += _ind;
        out += "</w:pPr><w:r><w:rPr><w:color w:val=\"";
        docxHex(out, colour);
        const qint64 size = std::lround(f * 2);
        out += "\"/><w:sz w:val=\"";
        docxNum(out, size);
        out += "\"/><w:szCs w:val=\"";
        docxNum(out, size);
        out += "\"/></w:rPr><w:t xml:space=\"preserve\">";
        docxText(out, text);
        out += "</w:t></w:r></w:p>";
    }

    const PdfLayoutExportOptions& _o;
    std::function<void(QByteArray&&)> _spill;
    const char* _border = "";
    QByteArray _out;
    QByteArray _ind;
    double _lastW = -1, _lastH = -1;
    bool _firstPage = true;
};

QByteArray docxDocumentXml(const QList<LayoutSheet>& pages, const PdfLayoutExportOptions& o) {
    DocxBodyWriter writer(o);
    for (qsizetype i = 0; i < pages.size(); ++i) writer.page(pages[i], i);
    return writer.finish();
}

QList<LayoutSheet> layoutSheets(const PdfLayoutJson& map, const PdfLayoutExportOptions& o) {
    QList<LayoutSheet> sheets;
    const QList<LayoutPage> pages = layoutPages(map);
    for (int i = 0; i < int(pages.size()); ++i) {
        LayoutSheet sheet{pages[i].w, pages[i].h, {}};
        if (i >= o.fromPage && i <= o.toPage)
            for (const PdfLayoutJson* b : pages[i].blocks) sheet.cells.append(docxCell(layoutCell(*b, o)));
        sheets.append(std::move(sheet));
    }
    return sheets;
}

// The map read for an export straight from its text, without its tree: for a large map the tree
// costs more to build and to free than the export's own work. It reads what loadMap, layoutPages
// and layoutCell read of the tree, with the same answers: a repeated key counts by its last value,
// a page that is not an object is a page of the default size and no blocks, a block that is not an
// object is none. A value the cells read whole (a text that is an object, say) is built as a tree.
// Each page is handed to `onPage` once read whole; `onReset` drops all handed so far, when
// the map's pages start over (a repeated key) or the reading starts again.
struct LayoutSheetSink {
    std::function<void(const LayoutSheet& sheet, qsizetype index)> onPage;
    std::function<void()> onReset;
};

class LayoutSheetReader final : public nlohmann::json_sax<PdfLayoutJson> {
  public:
    LayoutSheetReader(const PdfLayoutExportOptions& o, const LayoutSheetSink& sink)
        : _o(o), _sink(sink), _langUtf8(o.lang.toStdString()),
          _langAscii(std::all_of(o.lang.begin(), o.lang.end(), [](QChar ch) { return ch.unicode() < 0x80; })) {}

    // The number of pages, when the text was a map of the known version with an array of pages;
    // the pages themselves went to `sink`. The quick pass reads it; what that pass leaves to the
    // library, a fresh reader reads through it.
    static std::optional<qsizetype> read(const QByteArray& bytes, const PdfLayoutExportOptions& o,
                                         const LayoutSheetSink& sink) {
        {
            LayoutSheetReader quick(o, sink);
            switch (JsonReader::readEvents(bytes, quick)) {
            case JsonReader::Events::done: return quick._result();
            case JsonReader::Events::stopped: return std::nullopt;
            case JsonReader::Events::leftToLibrary: break;
            }
        }
        sink.onReset();
        LayoutSheetReader slow(o, sink);
        if (!PdfLayoutJson::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &slow)) return std::nullopt;
        return slow._result();
    }

    bool null() override { return _scalar(PdfLayoutJson()); }
    bool boolean(bool v) override { return _scalar(PdfLayoutJson(v)); }
    bool number_integer(number_integer_t v) override { return _scalar(PdfLayoutJson(v)); }
    bool number_unsigned(number_unsigned_t v) override { return _scalar(PdfLayoutJson(v)); }
    bool number_float(number_float_t v, const string_t&) override { return _scalar(PdfLayoutJson(v)); }
    bool string(string_t& v) override { return _scalar(PdfLayoutJson(std::move(v))); }
    bool binary(binary_t& v) override { return _scalar(PdfLayoutJson::binary(std::move(v))); }

    bool key(string_t& k) override {
        if (_skip > 0) return true;
        if (!_tree.empty()) {
            _treeSlot = &(*_tree.back())[k];
            return true;
        }
        _key = keyOf(k);
        return true;
    }

    bool start_object(std::size_t) override { return _open(true); }
    bool start_array(std::size_t) override { return _open(false); }
    bool end_object() override { return _close(); }
    bool end_array() override { return _close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  private:
    enum class At { top, pages, page, blocks, block };
    // The names the reader looks for, beside a block's own (LayoutKey): each member's name is
    // matched once, at its key, not at every use.
    enum { kKeyOther = -1, kKeyVersion = kKeyCount, kKeyPages, kKeyBlocks };

    static int keyOf(const std::string& k) {
        const auto is = [&](std::string_view name) { return std::string_view(k) == name; };
        switch (k.size()) {
        case 1:
            switch (k[0]) {
            case 'x': return kKeyX;
            case 'y': return kKeyY;
            case 'w': return kKeyW;
            case 'h': return kKeyH;
            case 't': return kKeyT;
            case 'v': return kKeyVersion;
            default: return kKeyOther;
            }
        case 2: return is("fs") ? int(kKeyFs) : is("tr") ? int(kKeyTr) : int(kKeyOther);
        case 3: return is("ind") ? int(kKeyInd) : int(kKeyOther);
        case 5: return is("trErr") ? int(kKeyTrErr) : is("pages") ? int(kKeyPages) : int(kKeyOther);
        case 6: return is("trLang") ? int(kKeyTrLang) : is("blocks") ? int(kKeyBlocks) : int(kKeyOther);
        default: return kKeyOther;
        }
    }

    std::optional<qsizetype> _result() {
        if (!_rootDone || !Map::knownVersion(_version) || !_pagesArray) return std::nullopt;
        return _count;
    }
    void _restartPages() {
        _count = 0;
        _sink.onReset();
    }
    // A page that is not an object: of the default size, without blocks.
    void _plainPage() { _sink.onPage(LayoutSheet{}, _count++); }

    // Where a value under the current key goes: into a slot read later, or nowhere.
    PdfLayoutJson* _slotForKey() {
        switch (_at.back()) {
        case At::top: return _key == kKeyVersion ? &_version : nullptr;
        case At::page: return _key == kKeyW ? &_pageW : _key == kKeyH ? &_pageH : nullptr;
        case At::block: return _key >= 0 && _key < kKeyCount ? &_block[_key] : nullptr;
        default: return nullptr;
        }
    }
    bool _inRange() const { return _index >= _o.fromPage && _index <= _o.toPage; }

    // layoutCell's reading of the block's values, the texts taken as they are.
    DocxCell _cell() {
        DocxCell c;
        c.x = Map::numValue(_block[kKeyX], 0);
        c.y = Map::numValue(_block[kKeyY], 0);
        c.w = std::max(0.0, Map::numValue(_block[kKeyW], 0));
        c.h = std::max(0.0, Map::numValue(_block[kKeyH], 0));
        c.fs = Map::numValue(_block[kKeyFs], 10);
        c.ind = Map::numValue(_block[kKeyInd], 0);
        const PdfLayoutJson& lang = _block[kKeyTrLang];
        // A code of ASCII is the same text as the same bytes, whatever the other bytes are.
        const bool ours = lang.is_string() && _langAscii ? lang.get_ref<const std::string&>() == _langUtf8
                                                         : Map::textValue(lang) == _o.lang;
        if (ours) c.translation = docxTextValue(_block[kKeyTr]);
        c.source = docxTextValue(_block[kKeyT]);
        c.refused = Map::numValue(_block[kKeyTrErr], 0) == 1;
        c.f = std::clamp(c.fs * 0.78 * _o.scale, 4.0, 96.0);
        return c;
    }

    bool _scalar(PdfLayoutJson&& v) {
        if (_skip > 0) return true;
        if (!_tree.empty()) {
            PdfLayoutJson* top = _tree.back();
            if (top->is_array()) top->push_back(std::move(v));
            else *_treeSlot = std::move(v);
            return true;
        }
        if (_at.empty()) return false; // not an object
        switch (_at.back()) {
        case At::pages: _plainPage(); return true;
        case At::blocks: return true;
        default: break;
        }
        if (_at.back() == At::top && _key == kKeyPages) {
            _pagesArray = false;
            _restartPages();
        } else if (_at.back() == At::page && _key == kKeyBlocks) {
            _sheet.cells.clear();
        } else if (PdfLayoutJson* slot = _slotForKey()) {
            *slot = std::move(v);
        }
        return true;
    }

    bool _open(bool object) {
        if (_skip > 0) {
            ++_skip;
            return true;
        }
        if (!_tree.empty()) {
            PdfLayoutJson value = object ? PdfLayoutJson::object() : PdfLayoutJson::array();
            PdfLayoutJson* top = _tree.back();
            PdfLayoutJson* made;
            if (top->is_array()) {
                top->push_back(std::move(value));
                made = &top->back();
            } else {
                *_treeSlot = std::move(value);
                made = _treeSlot;
            }
            _tree.push_back(made);
            return true;
        }
        if (_at.empty()) {
            if (!object) return false; // not an object
            _at.push_back(At::top);
            return true;
        }
        switch (_at.back()) {
        case At::pages:
            if (!object) {
                _plainPage();
                _skip = 1;
                return true;
            }
            _index = _count++;
            _sheet = LayoutSheet{};
            _pageW = PdfLayoutJson();
            _pageH = PdfLayoutJson();
            _at.push_back(At::page);
            return true;
        case At::blocks:
            if (!object) {
                _skip = 1;
                return true;
            }
            _block.fill(PdfLayoutJson());
            _at.push_back(At::block);
            return true;
        default: break;
        }
        if (_at.back() == At::top && _key == kKeyPages) {
            _restartPages();
            _pagesArray = !object;
            if (object) _skip = 1;
            else _at.push_back(At::pages);
            return true;
        }
        if (_at.back() == At::page && _key == kKeyBlocks) {
            _sheet.cells.clear();
            if (object) _skip = 1;
            else _at.push_back(At::blocks);
            return true;
        }
        if (PdfLayoutJson* slot = _slotForKey()) {
            *slot = object ? PdfLayoutJson::object() : PdfLayoutJson::array();
            _tree.push_back(slot);
            return true;
        }
        _skip = 1;
        return true;
    }

    bool _close() {
        if (_skip > 0) {
            --_skip;
            return true;
        }
        if (!_tree.empty()) {
            _tree.pop_back();
            return true;
        }
        const At at = _at.back();
        _at.pop_back();
        if (at == At::top) _rootDone = true;
        if (at == At::page) {
            _sheet.w = Map::numValue(_pageW, 595);
            _sheet.h = Map::numValue(_pageH, 842);
            _sink.onPage(_sheet, _index);
            _sheet.cells.clear();
        }
        if (at == At::block && _inRange()) {
            LayoutValues v;
            for (int k = 0; k < kKeyCount; ++k) v[k] = &_block[k];
            if (!layoutTiny(v)) _sheet.cells.append(_cell());
        }
        return true;
    }

    const PdfLayoutExportOptions& _o;
    const LayoutSheetSink& _sink;
    const std::string _langUtf8;
    const bool _langAscii;
    std::vector<At> _at;
    int _key = kKeyOther; // the member the next value belongs to, as keyOf names it
    int _skip = 0;                       // depth inside a value nothing reads
    std::vector<PdfLayoutJson*> _tree;   // the value being built whole, innermost last
    PdfLayoutJson* _treeSlot = nullptr;  // where its next member goes
    PdfLayoutJson _version;
    bool _pagesArray = false;
    bool _rootDone = false;
    qsizetype _count = 0;  // pages so far, the one being read among them
    qsizetype _index = -1; // the one being read
    LayoutSheet _sheet;
    PdfLayoutJson _pageW, _pageH;
    std::array<PdfLayoutJson, kKeyCount> _block;
};

} // namespace

QByteArray PdfLayoutExportService::_docxDocumentXml(const PdfLayoutJson& map, const PdfLayoutExportOptions& o) {
    return docxDocumentXml(layoutSheets(map, o), o);
}

QByteArray PdfLayoutExportService::_docxPackage(const QByteArray& documentXml, const QDateTime& modified) {
    // libzip writes the archive at close; a private folder keeps its half-made copy out of sight.
    QTemporaryDir dir;
    if (!dir.isValid()) throw StateError(dir.errorString());
    const QString path = dir.filePath(QStringLiteral("p.docx"));
    try {
        ZipWriter zip(path);
        zip.addBytes(QStringLiteral("[Content_Types].xml"), QByteArray(kContentTypes), 6, modified);
        zip.addBytes(QStringLiteral("_rels/.rels"), QByteArray(kRels), 6, modified);
        zip.addBytes(QStringLiteral("word/document.xml"), documentXml, 6, modified);
        zip.close();
    } catch (const ZipError& e) {
        throw StateError(QString::fromUtf8(e.what()));
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw StateError(f.errorString());
    return f.readAll();
}

QByteArray PdfLayoutExportService::_html(const PdfLayoutJson& map, const PdfLayoutExportOptions& o) {
    QString out = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
        "body{background:#eee;margin:0;font-family:\"Noto Sans KR\",\"Apple SD Gothic Neo\",sans-serif}"
        ".pg{position:relative;background:#fff;margin:16px auto;box-shadow:0 2px 8px rgba(0,0,0,.2)}"
        ".c{position:absolute;overflow:hidden;line-height:1.16;white-space:pre-wrap}"
        ".tr{color:#00695c}.err{color:#d32f2f}.src{color:#1a1a2e}");
    if (o.boxes) out += QStringLiteral(".c{outline:0.4px solid #bbb}");
    out += QStringLiteral("</style></head><body>");
    const QList<LayoutPage> pages = layoutPages(map);
    for (int i = 0; i < int(pages.size()); ++i) {
        if (i < o.fromPage || i > o.toPage) continue;
        out += QStringLiteral("<div class=\"pg\" style=\"width:%1px;height:%2px\">")
                   .arg(layoutCssNum(pages[i].w), layoutCssNum(pages[i].h));
        for (const PdfLayoutJson* b : pages[i].blocks) {
            const LayoutCell c = layoutCell(*b, o);
            const QString kind = c.refused ? QStringLiteral("err") : !c.translation.isEmpty() ? QStringLiteral("tr")
                                                                                               : QStringLiteral("src");
            QString style = QStringLiteral("left:%1px;top:%2px;width:%3px;height:%4px;font-size:%5px")
                                .arg(layoutCssNum(c.x), layoutCssNum(c.y), layoutCssNum(c.w + 2),
                                     layoutCssNum(c.h * o.scale + c.f), QString::number(c.f, 'f', 1));
            if (c.ind >= 2) style += QStringLiteral(";text-indent:%1px").arg(QString::number(c.ind, 'f', 1));
            QString content;
            if (o.multi && !c.translation.isEmpty())
                content = layoutXmlEsc(c.source) + (o.stacked ? QStringLiteral("\n") : QStringLiteral("  |  ")) +
                          layoutXmlEsc(c.translation);
            else content = layoutXmlEsc(c.shown(o.multi));
            out += QStringLiteral("<div class=\"c ") + kind + QStringLiteral("\" style=\"") + style +
                   QStringLiteral("\">") + content + QStringLiteral("</div>");
        }
        out += QStringLiteral("</div>");
    }
    out += QStringLiteral("</body></html>");
    return out.toUtf8();
}

namespace {

// A text export: the map read, the bytes built and written on a worker.
QCoro::Task<QString> layoutExportFile(QString pdfPath, PdfLayoutExportOptions options, QString ext,
                                      std::function<QByteArray(const QString&, const PdfLayoutExportOptions&)> build) {
    QFuture<LayoutPdfResult> work = QtConcurrent::run([pdfPath, options, ext, build]() -> LayoutPdfResult {
        return layoutAttempt([&]() -> QString {
            const QByteArray bytes = build(pdfPath, options);
            const QString path = options.outPath.isEmpty() ? PdfLayoutExportService::_outPathExt(pdfPath, options.lang, ext)
                                                           : options.outPath;
            layoutWrite(path, bytes);
            return path;
        });
    });
    const LayoutPdfResult r = co_await work;
    if (!r.error.isEmpty()) throw StateError(r.error);
    QString path = r.path;
    co_return path;
}

// The pages of the map beside the PDF as the DOCX export reads them, or "no-map" as loadMap and
// layoutPages would give it.
// The map beside the PDF read into `sink` as the DOCX export reads it, or "no-map" as loadMap and
// layoutPages would give it.
void layoutSheetsOrFail(const QString& pdfPath, const PdfLayoutExportOptions& o, const LayoutSheetSink& sink) {
    std::optional<qsizetype> pages;
    try {
        if (const std::optional<QByteArray> bytes = Map::readMapBytes(pdfPath)) pages = LayoutSheetReader::read(*bytes, o, sink);
    } catch (const std::exception&) {
        pages.reset();
    }
    if (!pages || *pages == 0) throw StateError(QStringLiteral("no-map"));
}

// A part deflated as libzip deflates it at level 6 (raw, the largest window and memory level),
// with what its entry's headers need.
struct DocxDeflated {
    QByteArray bytes;
    quint32 crc = 0;
    qint64 size = 0;
};

// Deflates a part on a thread of its own as its pieces come, so that the compression runs beside
// the reading of the map rather than after it.
class DocxDeflater {
  public:
    DocxDeflater() : _thread([this] { _run(); }) {}
    ~DocxDeflater() {
        {
            std::lock_guard lock(_mutex);
            _abandoned = !_closed;
            _closed = true;
        }
        _wake.notify_all();
        if (_thread.joinable()) _thread.join();
    }
    DocxDeflater(const DocxDeflater&) = delete;
    DocxDeflater& operator=(const DocxDeflater&) = delete;

    void feed(QByteArray&& piece) {
        {
            std::lock_guard lock(_mutex);
            _queue.push_back(std::move(piece));
        }
        _wake.notify_all();
    }

    // After the last piece: the whole part deflated.
    DocxDeflated finish() {
        {
            std::lock_guard lock(_mutex);
            _closed = true;
        }
        _wake.notify_all();
        _thread.join();
        if (!_ok) throw StateError(QStringLiteral("deflate failed"));
        return std::move(_result);
    }

  private:
    void _run() {
        z_stream z{};
        _ok = deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
        QByteArray& out = _result.bytes;
        qsizetype used = 0;
        quint32 crc = quint32(crc32(0, nullptr, 0));
        // libzip hands its input over without flushing and finishes on an empty one: the same here.
        const auto run = [&](const char* data, qsizetype size, int flush) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
            z.avail_in = uInt(size);
            for (;;) {
                if (out.size() - used < 64 * 1024) out.resize(std::max<qsizetype>(out.size() * 2, used + 256 * 1024));
                z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
                z.avail_out = uInt(out.size() - used);
                const int r = deflate(&z, flush);
                used = out.size() - qsizetype(z.avail_out);
                if (r == Z_STREAM_ERROR) return false;
                if (flush == Z_FINISH ? r == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) return true;
            }
        };
        for (;;) {
            QByteArray piece;
            bool last = false;
            {
                std::unique_lock lock(_mutex);
                _wake.wait(lock, [&] { return !_queue.empty() || _closed; });
                if (_abandoned) break;
                if (!_queue.empty()) {
                    piece = std::move(_queue.front());
                    _queue.pop_front();
                }
                last = _queue.empty() && _closed;
            }
            if (_ok && !piece.isEmpty()) {
                crc = quint32(crc32_z(crc, reinterpret_cast<const Bytef*>(piece.constData()), size_t(piece.size())));
                _result.size += piece.size();
                _ok = run(piece.constData(), piece.size(), Z_NO_FLUSH);
            }
            if (last) {
                _ok = _ok && run(nullptr, 0, Z_FINISH);
                break;
            }
        }
        deflateEnd(&z);
        out.truncate(used);
        _result.crc = crc;
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<QByteArray> _queue;
    bool _closed = false;
    bool _abandoned = false;
    bool _ok = false;
    DocxDeflated _result;
    std::thread _thread; // last: it starts once the rest is ready
};

// libzip's source over a part deflated already: its entry takes the bytes as they are.
struct DocxDeflatedReading {
    const DocxDeflated* part;
    zip_uint64_t at;
};

zip_int64_t docxDeflatedSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* r = static_cast<DocxDeflatedReading*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN: r->at = 0; return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min<zip_uint64_t>(length, zip_uint64_t(r->part->bytes.size()) - r->at);
        std::memcpy(data, r->part->bytes.constData() + r->at, size_t(n));
        r->at += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = zip_uint64_t(r->part->size);
        st->comp_size = zip_uint64_t(r->part->bytes.size());
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->crc = r->part->crc;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return 0;
    case ZIP_SOURCE_FREE: delete r; return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default: return -1;
    }
}

// The package as ZipWriter makes it of the three parts at level 6, its document part deflated
// already.
QByteArray docxPackageOf(const DocxDeflated& document, const QDateTime& modified) {
    QTemporaryDir dir;
    if (!dir.isValid()) throw StateError(dir.errorString());
    const QString path = dir.filePath(QStringLiteral("p.docx"));
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) throw StateError(QStringLiteral("zip open failed"));
    const auto fail = [&] {
        const QString text = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        throw StateError(text);
    };
    const auto add = [&](const char* name, zip_source_t* src) {
        if (!src) fail();
        const zip_int64_t index = zip_file_add(za, name, src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            fail();
        }
        const auto i = zip_uint64_t(index);
        if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 6) != 0 ||
            zip_file_set_mtime(za, i, time_t(modified.toSecsSinceEpoch()), 0) != 0 ||
            zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, quint32(0100644) << 16) != 0)
            fail();
    };
    add("[Content_Types].xml", zip_source_buffer(za, PdfLayoutExportService::kContentTypes,
                                                 std::strlen(PdfLayoutExportService::kContentTypes), 0));
    add("_rels/.rels", zip_source_buffer(za, PdfLayoutExportService::kRels, std::strlen(PdfLayoutExportService::kRels), 0));
    add("word/document.xml", zip_source_function(za, docxDeflatedSource, new DocxDeflatedReading{&document, 0}));
    if (zip_close(za) != 0) fail();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw StateError(f.errorString());
    return f.readAll();
}

} // namespace

QByteArray PdfLayoutExportService::_docxDocumentXmlOfFile(const QString& pdfPath, const PdfLayoutExportOptions& o) {
    DocxBodyWriter writer(o);
    const LayoutSheetSink sink{[&](const LayoutSheet& sheet, qsizetype index) { writer.page(sheet, index); },
                               [&] { writer.reset(); }};
    layoutSheetsOrFail(pdfPath, o, sink);
    return writer.finish();
}

QByteArray PdfLayoutExportService::_docxPackageOfFile(const QString& pdfPath, const PdfLayoutExportOptions& o,
                                                      const QDateTime& modified) {
    // The document part is deflated piece by piece while the map is still being read.
    std::optional<DocxDeflater> deflater(std::in_place);
    DocxBodyWriter writer(o, [&](QByteArray&& piece) { deflater->feed(std::move(piece)); });
    const LayoutSheetSink sink{[&](const LayoutSheet& sheet, qsizetype index) { writer.page(sheet, index); },
                               [&] {
                                   writer.reset();
                                   deflater.emplace();
                               }};
    layoutSheetsOrFail(pdfPath, o, sink);
    deflater->feed(writer.finish());
    return docxPackageOf(deflater->finish(), modified);
}

QCoro::Task<QString> PdfLayoutExportService::exportDocxAsSeen(QString pdfPath, PdfLayoutExportOptions options) {
    std::function<QByteArray(const QString&, const PdfLayoutExportOptions&)> build =
        [](const QString& pdf, const PdfLayoutExportOptions& o) {
            return _docxPackageOfFile(pdf, o, QDateTime::currentDateTime());
        };
    co_return co_await layoutExportFile(pdfPath, options, QStringLiteral("docx"), build);
}

QCoro::Task<QString> PdfLayoutExportService::exportHtml(QString pdfPath, PdfLayoutExportOptions options) {
    std::function<QByteArray(const QString&, const PdfLayoutExportOptions&)> build =
        [](const QString& pdf, const PdfLayoutExportOptions& o) { return _html(*layoutMapOrFail(pdf), o); };
    co_return co_await layoutExportFile(pdfPath, options, QStringLiteral("html"), build);
}

PdfLayoutExportOptions PdfLayoutExportService::options(QString lang, int fromPage, int toPage, bool multi, bool stacked,
                                                       bool boxes, double scale) {
    return PdfLayoutExportOptions{std::move(lang), fromPage, toPage, multi, stacked, boxes, scale, {}};
}

QCoro::Task<QString> PdfLayoutExportService::exportTranslated(QString pdfPath, QString lang, int fromPage, int toPage,
                                                              bool multi, bool stacked, bool boxes, bool onImage,
                                                              double scale, std::function<void(int, int)> onProgress,
                                                              QObject* context) {
    // Without a context the progress is shown for as long as the application runs.
    QObject* ctx = context ? context : QCoreApplication::instance();
    co_return co_await exportTranslated(pdfPath, options(lang, fromPage, toPage, multi, stacked, boxes, scale), onImage,
                                        ctx, onProgress);
}

QCoro::Task<QString> PdfLayoutExportService::exportDocxAsSeen(QString pdfPath, QString lang, int fromPage, int toPage,
                                                              bool multi, bool stacked, bool boxes, double scale) {
    co_return co_await exportDocxAsSeen(pdfPath, options(lang, fromPage, toPage, multi, stacked, boxes, scale));
}

QCoro::Task<QString> PdfLayoutExportService::exportHtml(QString pdfPath, QString lang, int fromPage, int toPage,
                                                        bool multi, bool stacked, bool boxes, double scale) {
    co_return co_await exportHtml(pdfPath, options(lang, fromPage, toPage, multi, stacked, boxes, scale));
}

} // namespace zelvora

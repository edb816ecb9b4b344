#include "platform/font_asset.h"
#include "services/export/notes_export_parts.h"
#include "services/export/notes_export_service.h"
#include "services/export/pdf_font_registration.h"
#include "services/settings/l10n_service.h"
#include "util/js_text.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

const QString kPdfRegularFont = QStringLiteral("NotoSansKR-Regular.ttf");
const QString kPdfBoldFont = QStringLiteral("NotoSansKR-Bold.ttf");
const QStringList kPdfFallbackFonts = {
    QStringLiteral("NotoSansJP-Regular.ttf"),   QStringLiteral("NotoSansSC-Regular.ttf"),
    QStringLiteral("NotoSans.ttf"),             QStringLiteral("NotoSansArabic.ttf"),
    QStringLiteral("NotoSansHebrew.ttf"),       QStringLiteral("NotoSansThai.ttf"),
    QStringLiteral("NotoSansDevanagari.ttf"),   QStringLiteral("NotoSansBengali.ttf"),
    QStringLiteral("NotoSansTamil.ttf"),        QStringLiteral("NotoSansEthiopic.ttf"),
    QStringLiteral("NotoSansMyanmar.ttf"),      QStringLiteral("NotoSansKhmer.ttf"),
    QStringLiteral("NotoSansSinhala.ttf"),      QStringLiteral("NotoSerifTibetan.ttf"),
};


} // namespace

struct NotesExportService::PdfFontsRead {
    QByteArray regular;
    QByteArray bold;
    QList<QByteArray> fallbacks;
    QString error; // set when a main font could not be read
};

QByteArray NotesExportService::_pwLoadFont(const QString& fileName) {
    if (auto bytes = loadFontFile(fileName)) return *bytes;
    throw StateError(L10nService::instance().t(QStringLiteral("notesPdfFontMissing"), {{QStringLiteral("name"), fileName}}));
}

NotesExportService::PdfFontsRead NotesExportService::_readPwFonts() {
    PdfFontsRead read;
    try {
        read.regular = _pwLoadFont(kPdfRegularFont);
        read.bold = _pwLoadFont(kPdfBoldFont);
    } catch (const StateError& e) {
        read.error = e.message();
        return read;
    }
    for (const QString& name : kPdfFallbackFonts) {
        // A fallback that cannot be read only costs the letters it would have given.
        if (auto bytes = loadFontFile(name)) read.fallbacks.append(*bytes);
    }
    return read;
}

QCoro::Task<> NotesExportService::_ensurePwFonts() {
    if (_fontsLoaded) co_return;
    // One read for every export that asks meanwhile: they all wait for the same one.
    if (!_fontLoad) _fontLoad = QtConcurrent::run([] { return std::make_shared<PdfFontsRead>(_readPwFonts()); });
    QFuture<std::shared_ptr<PdfFontsRead>> load = *_fontLoad;
    co_await load;
    if (_fontsLoaded) co_return;
    _fontLoad.reset();
    const std::shared_ptr<PdfFontsRead> read = load.result();
    if (!read->error.isEmpty()) throw StateError(read->error);

    auto regular = std::make_unique<PdfFontRegistration>(read->regular);
    auto bold = std::make_unique<PdfFontRegistration>(read->bold);
    if (regular->family().isEmpty() || bold->family().isEmpty())
        throw StateError(L10nService::instance().tr(QStringLiteral("notesPdfFontUnusable")));
    _fonts = PdfFontSet{regular->family(), bold->family(), {}};
    _registrations.clear();
    _registrations.push_back(std::move(regular));
    _registrations.push_back(std::move(bold));
    for (const QByteArray& bytes : read->fallbacks) {
        auto reg = std::make_unique<PdfFontRegistration>(bytes);
        if (reg->family().isEmpty()) continue;
        if (!_fonts.fallbacks.contains(reg->family())) _fonts.fallbacks.append(reg->family());
        _registrations.push_back(std::move(reg));
    }
    _fontsLoaded = true;
}

void NotesExportService::resetPdfFontsForTests() {
    _fontsLoaded = false;
    _fonts = PdfFontSet{};
    _registrations.clear();
}

PdfTextStyle NotesExportService::_pwStyle(double size, bool bold, std::optional<QColor> color) const {
    PdfTextStyle style;
    style.family = bold ? _fonts.bold : _fonts.regular;
    style.fallbacks = _fonts.fallbacks;
    style.bold = bold;
    style.size = size;
    style.color = color;
    return style;
}

QString NotesExportService::_pdfSafe(const QString& text) {
    if (text.isEmpty()) return text;
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u == 0x2028 || u == 0x2029) out += QLatin1Char('\n');
        else if (u <= 0x09 || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F) || (u >= 0x7F && u <= 0x9F))
            out += QLatin1Char(' ');
        else if ((u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2060 && u <= 0x206F) ||
                 u == 0xFEFF || (u >= 0xFFF9 && u <= 0xFFFB) || u == 0xFFFE || u == 0xFFFF)
            continue;
        else out += c;
    }
    return out;
}

NoteExportEntry NotesExportService::_sanitizeEntryForPdf(const NoteExportEntry& entry) {
    return NoteExportEntry{_pdfSafe(entry.heading), _pdfSafe(entry.body)};
}

int NotesExportService::_pwChunkFor(double fontSize) {
    return std::clamp(int(std::lround(6000.0 / fontSize)), 200, 800);
}

namespace {

// Visible lines of a text at `cpl` characters per line.
int flowVisibleLines(const QString& text, int cpl) {
    int sum = 0;
    for (const QStringView piece : QStringView(text).split(u'\n'))
        sum += piece.isEmpty() ? 1 : int((piece.size() + cpl - 1) / cpl);
    return sum == 0 ? 1 : sum;
}

} // namespace

QList<PdfBlock> NotesExportService::_flowText(const QString& text, const PdfTextStyle& style, double availableWidth,
                                              double availableHeight) {
    const double s = style.size > 0 ? style.size : 10;
    const int cpl = int(std::clamp(std::floor(availableWidth / s), 1.0, 100000.0));
    const int lpp = int(std::clamp(std::floor(availableHeight * 0.92 / (1.5 * s)), 1.0, 100000.0));
    const int c = _pwChunkFor(s);
    QList<PdfBlock> blocks;
    auto add = [&](const QString& t) {
        blocks.append(PdfBlock::textBlock(t, style));
        blocks.last().continued = blocks.size() > 1;
    };
    auto fits = [&](const QString& t) { return t.size() <= c && flowVisibleLines(t, cpl) <= lpp; };

    if (fits(text)) {
        add(text);
        return blocks;
    }
    QString buffer;
    for (QString piece : splitAfterSentenceEnds(text)) {
        while (!fits(piece)) {
            if (!buffer.isEmpty()) {
                add(buffer);
                buffer.clear();
            }
            qsizetype g = std::min<qsizetype>(piece.size(), c);
            while (g > 1 && flowVisibleLines(piece.left(g), cpl) > lpp) g = qsizetype(std::floor(double(g) * 0.8));
            if (g < 1) g = 1;
            g = cutAtCodePoint(piece, g);
            add(piece.left(g));
            piece = piece.mid(g);
        }
        if (!buffer.isEmpty() && !fits(buffer + piece)) {
            add(buffer);
            buffer.clear();
        }
        buffer += piece;
    }
    if (!buffer.isEmpty()) add(buffer);
    if (blocks.isEmpty()) add(QStringLiteral(" "));
    return blocks;
}

PdfPageFormat NotesExportService::_pageFormat(const NoteExportLayout& layout) {
    PdfPageFormat f;
    if (layout.paper == NoteExportPaper::a4) {
        f.width = 595.275590551181;
        f.height = 841.8897637795275;
    } else {
        f.width = 612;
        f.height = 792;
    }
    if (layout.isLandscape() && f.width < f.height) std::swap(f.width, f.height);
    f.margin = layout.marginPt();
    return f;
}

PdfFooter NotesExportService::_pageNumberFooter(const PdfTextStyle& style) {
    PdfFooter footer;
    footer.text = [](int page) { return QString::number(page); };
    footer.style = style;
    footer.gapAbove = 6;
    return footer;
}

QList<PdfBlock> NotesExportService::_notesPdfBlocks(const QString& title, const QList<NoteExportEntry>& entries,
                                                   const NoteExportLayout& layout) const {
    const PdfPageFormat format = _pageFormat(layout);
    QList<PdfBlock> blocks;
    if (layout.showTitle) {
        blocks.append(PdfBlock::textBlock(_pdfSafe(title), _pwStyle(layout.titleSize + 1, true)));
        blocks.append(PdfBlock::gapBlock(10));
    }
    const PdfTextStyle body = _pwStyle(layout.fontSize);
    for (const NoteExportEntry& raw : entries) {
        const NoteExportEntry e = _sanitizeEntryForPdf(raw);
        if (!jsTrimmed(e.heading).isEmpty()) {
            blocks.append(PdfBlock::textBlock(e.heading, _pwStyle(layout.fontSize + 1, true, notesHeadingBlue())));
            blocks.append(PdfBlock::gapBlock(2));
        }
        const QString text = jsTrimmed(e.body).isEmpty() ? QStringLiteral(" ") : e.body;
        blocks += _flowText(text, body, format.contentWidth(), format.contentHeight());
        blocks.append(PdfBlock::gapBlock(10));
    }
    return blocks;
}

QCoro::Task<QByteArray> NotesExportService::_buildPdf(QString title, QList<NoteExportEntry> entries, NoteExportLayout layout) {
    co_await _ensurePwFonts();
    const QList<PdfBlock> blocks = _notesPdfBlocks(title, entries, layout);
    std::optional<PdfFooter> footer;
    if (layout.pageNumbers) footer = _pageNumberFooter(_pwStyle(9, false, notesFooterGrey()));
    co_return PdfFlowWriter::render(_pageFormat(layout), blocks, footer, _pdfSafe(title));
}

} // namespace zelvora

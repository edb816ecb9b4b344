/*
 * Lays out minutes in one or both languages as PDF blocks and writes them to the Exports folder
 * under the documents folder. buildMinutesPdf collects the translated texts and the path first,
 * then hands copies to a worker that loads the fonts, renders and saves. The worker reports a
 * failure as text in its result, and the coroutine raises it as StateError after resuming. The
 * font registrations must outlive the rendering, because the text styles name fonts by family
 * only.
 */
#include "services/agenda/minutes_pdf.h"

#include "platform/font_asset.h"
#include "platform/standard_folders.h"
#include "services/export/pdf_font_registration.h"
#include "services/export/pdf_font_set.h"
#include "services/settings/l10n_service.h"
#include "util/js_text.h"
#include "util/kill_point.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFuture>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <vector>

namespace zelvora {

namespace {

// The first grey colours the date and number line, the second the footer and the separator's
// label, the third the rules.
const QColor kMinutesPdfGrey61(0x61, 0x61, 0x61);
const QColor kMinutesPdfGrey75(0x75, 0x75, 0x75);
const QColor kMinutesPdfRule(0x9E, 0x9E, 0x9E);
constexpr double kMinutesPdfDefaultSize = 12;

PdfTextStyle minutesPdfStyle(const PdfFontSet& fonts, double size, bool bold, std::optional<QColor> color = std::nullopt) {
    PdfTextStyle s;
    s.family = bold ? fonts.bold : fonts.regular;
    s.fallbacks = fonts.fallbacks;
    s.bold = bold;
    s.size = size;
    s.color = color;
    return s;
}

QString minutesPdfTrimEnd(const QString& line) {
    qsizetype end = line.size();
    while (end > 0 && isJsSpace(line.at(end - 1))) --end;
    return line.left(end);
}

// One language: its title, the date and number line, and the body line by line.
QList<PdfBlock> part(const QString& title, const QString& body, const QString& date, const QString& number,
                     const QString& decisionWord, const PdfFontSet& fonts) {
    QList<PdfBlock> out;
    PdfBlock head = PdfBlock::textBlock(title, minutesPdfStyle(fonts, 17, true));
    head.centred = true;
    out.append(head);
    // Collected as a list so that the dot appears only when both are there; with neither, the line
    // and its gap drop out.
    QStringList meta;
    if (!date.isEmpty()) meta.append(date);
    if (!number.isEmpty()) meta.append(number);
    if (!meta.isEmpty()) {
        out.append(PdfBlock::gapBlock(4));
        PdfBlock line = PdfBlock::textBlock(meta.join(QStringLiteral("   ·   ")), minutesPdfStyle(fonts, 9.5, false, kMinutesPdfGrey61));
        line.centred = true;
        out.append(line);
    }
    out.append(PdfBlock::gapBlock(16));

    // The word must open the line but may be followed by anything, so "Decision 183-04-01:" and
    // "decisions" both match. The translated word is escaped because it may hold characters with a
    // meaning in a pattern.
    const QRegularExpression decision(QStringLiteral("^") + jsSpaceClass() + QStringLiteral("*(결정") + jsSpaceClass() +
                                          QStringLiteral("?사항|Decision|") +
                                          QRegularExpression::escape(decisionWord) + QStringLiteral(")"),
                                      QRegularExpression::CaseInsensitiveOption);
    PdfTextStyle plain = minutesPdfStyle(fonts, 11.5, false);
    plain.lineSpacing = 3;
    PdfTextStyle decided = minutesPdfStyle(fonts, 11.5, true);
    decided.italic = true;
    decided.lineSpacing = 3;
    for (const QString& raw : body.split(QLatin1Char('\n'))) {
        const QString line = minutesPdfTrimEnd(raw);
        if (jsTrimmed(line) == QLatin1String("---")) {
            out.append(PdfBlock::gapBlock(6));
            out.append(PdfBlock::ruleBlock(0.7, kMinutesPdfRule));
            out.append(PdfBlock::gapBlock(6));
            continue;
        }
        // An empty line becomes a single space, so that it still has text to lay out and keeps its
        // place between paragraphs.
        PdfBlock p = PdfBlock::textBlock(line.isEmpty() ? QStringLiteral(" ") : line,
                                         decision.match(line).hasMatch() ? decided : plain);
        p.splittable = true;
        out.append(p);
        out.append(PdfBlock::gapBlock(4));
    }
    return out;
}

// The three font files, registered for as long as the document is being made.
struct MinutesPdfFonts {
    // Owns the registrations; `set` holds only family names, which are of use while these live.
    std::vector<std::unique_ptr<PdfFontRegistration>> held;
    PdfFontSet set;
};

// `missing` holds "{name}" for the file's name; both texts come from the interface's thread.
std::shared_ptr<MinutesPdfFonts> minutesPdfLoadFonts(const QString& missing, const QString& unusable) {
    auto fonts = std::make_shared<MinutesPdfFonts>();
    // Gives the family name, or an empty one for an optional font that cannot be used. A required
    // font raises instead, with one text for a missing file and another for a file that yields no
    // family.
    const auto load = [&](const QString& name, bool required) -> QString {
        const std::optional<QByteArray> bytes = loadFontFile(name);
        if (!bytes) {
            if (!required) return {};
            throw StateError(QString(missing).replace(QStringLiteral("{name}"), name));
        }
        auto reg = std::make_unique<PdfFontRegistration>(*bytes);
        const QString family = reg->family();
        if (family.isEmpty() && required) throw StateError(unusable);
        fonts->held.push_back(std::move(reg));
        return family;
    };
    fonts->set.regular = load(QStringLiteral("NotoSansKR-Regular.ttf"), true);
    fonts->set.bold = load(QStringLiteral("NotoSansKR-Bold.ttf"), true);
    const QString fallback = load(QStringLiteral("NotoSans.ttf"), false);
    if (!fallback.isEmpty()) fonts->set.fallbacks.append(fallback);
    return fonts;
}

} // namespace

// Upright A4 in points. The margins are in the order left, top, right, bottom.
PdfPageFormat minutesPdfPage() {
    PdfPageFormat f;
    f.width = 595.28;
    f.height = 841.89;
    f.sides = QMarginsF(52, 48, 52, 44);
    return f;
}

// A given English title wins as it is. Otherwise only two fixed words are swapped: "회의록_성력-183-04"
// becomes "Minutes_T.E.-183-04", and other Korean text stays.
QString minutesPdfEnglishTitle(const QString& title, const QString& titleEn) {
    if (!titleEn.isEmpty()) return titleEn;
    QString t = title;
    t.replace(QStringLiteral("회의록_"), QStringLiteral("Minutes_"));
    t.replace(QStringLiteral("성력"), QStringLiteral("T.E."));
    return t;
}

QString minutesPdfFileName(const QString& title, const QString& mode) {
    // Path separators, characters some file systems reserve and control characters each become an
    // underscore: "a/b:c" gives "a_b_c".
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x{0000}-\\x{001F}\\x{007F}]"));
    QString name = title;
    name.replace(unsafe, QStringLiteral("_"));
    // A long title would make a name the file system refuses: cut whole characters to 180 bytes.
    constexpr qsizetype kMaxBytes = 180;
    if (name.toUtf8().size() > kMaxBytes) {
        QString cut;
        qsizetype bytes = 0;
        for (qsizetype i = 0; i < name.size();) {
            // A surrogate pair is taken as one character, since half of it would not be valid
            // text. A Hangul syllable takes 3 bytes in UTF-8, so 60 of them fill the bound and the
            // 61st is dropped.
            const qsizetype n = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
            const qsizetype b = name.mid(i, n).toUtf8().size();
            if (bytes + b > kMaxBytes) break;
            cut += name.mid(i, n);
            bytes += b;
            i += n;
        }
        name = cut;
    }
    return name + QLatin1Char('_') + mode.toUpper() + QStringLiteral(".pdf");
}

QList<PdfBlock> minutesPdfBlocks(const MinutesPdfInput& in, const PdfFontSet& fonts) {
    QList<PdfBlock> blocks;
    // An empty word is looked up through l10n() here, so a caller on a worker passes it filled in,
    // as buildMinutesPdf means to.
    const QString word = in.decisionWord.isEmpty() ? l10n().tE(QStringLiteral("Decision")) : in.decisionWord;
    // The language tests are exclusions: "ko" and "en" give one part, "both" gives two with the
    // separator, and any other mode gives two without it.
    if (in.mode != QLatin1String("en")) blocks += part(in.title, in.ko, in.date, in.number, word, fonts);
    if (in.mode == QLatin1String("both")) {
        blocks.append(PdfBlock::gapBlock(18));
        blocks.append(PdfBlock::separatorBlock(QStringLiteral("English"), minutesPdfStyle(fonts, kMinutesPdfDefaultSize, false, kMinutesPdfGrey75),
                                               0.7, kMinutesPdfRule, 10));
        blocks.append(PdfBlock::gapBlock(18));
    }
    if (in.mode != QLatin1String("ko")) blocks += part(minutesPdfEnglishTitle(in.title, in.titleEn), in.en, in.date, in.number, word, fonts);
    return blocks;
}

PdfFooter minutesPdfFooter(const PdfFontSet& fonts) {
    PdfFooter footer;
    footer.pagedText = [](int page, int pages) { return QString::number(page) + QStringLiteral(" / ") + QString::number(pages); };
    footer.style = minutesPdfStyle(fonts, 9, false, kMinutesPdfGrey75);
    return footer;
}

// The parameters are taken by value because the coroutine may outlive the caller's arguments while
// it is suspended. The same title and mode give the same path, so a new export replaces the
// earlier one.
QCoro::Task<QString> buildMinutesPdf(QString en, QString ko, QString number, QString title, QString titleEn, QString date,
                                     QString mode) {
    // Read here, on the interface's thread; everything else on a worker, the font files too.
    const MinutesPdfInput in{en, ko, number, title, titleEn, date, mode, l10n().tE(QStringLiteral("Decision"))};
    const QString folder = QDir(StandardFolders::documents()).filePath(QStringLiteral("Exports"));
    const QString path = QDir(folder).filePath(minutesPdfFileName(title, mode));
    const QString writeFailed = l10n().tr(QStringLiteral("notesPdfWriteFailed"));
    const QString fontMissing = l10n().tr(QStringLiteral("notesPdfFontMissing"));
    const QString fontUnusable = l10n().tr(QStringLiteral("notesPdfFontUnusable"));
    // The pair holds the path first and the error text second; a non-empty second means failure.
    QFuture<std::pair<QString, QString>> job =
        QtConcurrent::run([in, folder, path, writeFailed, fontMissing, fontUnusable]() -> std::pair<QString, QString> {
            try {
                const std::shared_ptr<MinutesPdfFonts> fonts = minutesPdfLoadFonts(fontMissing, fontUnusable);
                const QByteArray bytes =
                    PdfFlowWriter::render(minutesPdfPage(), minutesPdfBlocks(in, fonts->set), minutesPdfFooter(fonts->set), in.title);
                if (!QDir().mkpath(folder)) return {{}, writeFailed};
                // QSaveFile writes to a temporary file and puts it in place on commit, so an early
                // return leaves an earlier export as it was. A short write counts as a failure.
                QSaveFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                    return {{}, writeFailed + QLatin1Char(' ') + file.errorString()};
                killPoint("minutes.pdf.write");
                if (!file.commit()) return {{}, writeFailed + QLatin1Char(' ') + file.errorString()};
                killPoint("minutes.pdf.committed");
                return {path, {}};
            } catch (const StateError& e) {
                return {{}, e.message()};
            } catch (const std::exception& e) {
                return {{}, QString::fromUtf8(e.what())};
            }
        });
    // Suspends without blocking the interface's thread; the result is read only once the worker
    // has finished.
    co_await job;
    const auto [written, error] = job.result();
    if (!error.isEmpty()) throw StateError(error);
    co_return written;
}

} // namespace zelvora

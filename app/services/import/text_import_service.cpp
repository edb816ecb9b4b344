/*
 * Turns a document into plain text, the text into chapter drafts, and the drafts into a stored
 * book. An extractor chosen by file format yields text; `parseText` then cuts it into units with
 * the layout that `paragraphsOf` names for the same file, and groups the units under chapter
 * headings. `importBook` and `importBookWithSource` both end in `_storeBook`, which writes the
 * book's rows in one transaction and adds a JSON sidecar afterwards. Failures a user can meet are
 * mostly raised as `StateError` with a localised message, while malformed XML and out-of-range
 * character references throw `std::runtime_error`.
 */
#include "services/import/text_import_service.h"

#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/settings/app_settings.h"
#include "services/workspace/database_workspace_service.h"
#include "services/backup/device_backup_zip.h"
#include "services/import/document_signature.h"
#include "services/import/import_text.h"
#include "services/import/xml_doctype.h"
#include "services/settings/l10n_service.h"
#include "util/iso_time.h"
#include "util/state_error.h"
#include "util/capped_read.h"
#include "util/js_text.h"
#include "util/kill_point.h"
#include "util/private_temp.h"
#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"

#include <QDir>
#include <cctype>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <QSet>
#include <exception>
#include <nlohmann/json.hpp>

namespace zelvora {

namespace {

// One limit with two units: `readTextFile` measures bytes of the file, while `extractEpubText`
// counts the UTF-16 units of the text it gathers.
constexpr qint64 kMaxTextBytes = kMaxImportTextBytes;


// `_reflowToParagraphs` asks this of a line's first character: an opening quote or bracket right
// after a finished sentence starts a new paragraph.
bool isOpener(QChar c) {
    static const QString openers = QStringLiteral("\"\u201C\u300C\u300E\uFF08\u300A\u3010\u3014\u3008");
    return openers.contains(c);
}

// True for kana and Chinese characters, whose wrapped lines join without a space. Hangul is left
// out on purpose of the join rule, since Korean puts spaces between words and its lines need one.
// The test sees a single UTF-16 unit, so a character stored as a surrogate pair gives false.
bool isHanKana(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
           (u >= 0xF900 && u <= 0xFAFF);
}



} // namespace

TextImportService& TextImportService::instance() {
    static TextImportService s;
    return s;
}

TextImportService& textImportService() {
    return TextImportService::instance();
}

// Returns the whole file as text or throws; nothing is returned in part. The checks run from cheap
// to costly: the reported size, then the bytes actually read, then the decoding.
QString TextImportService::readTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(L10nService::instance().t(QStringLiteral("textImportUnreadable"),
                                                   {{QStringLiteral("error"), file.errorString()}}));
    if (file.size() > kMaxTextBytes)
        throw StateError(L10nService::instance().tr(QStringLiteral("textImportTooLarge")));
    // The size reported above may differ from what can be read, for instance when the file is
    // still growing, so the bytes in hand are measured again.
    const QByteArray bytes = readCapped(file, kMaxTextBytes);
    if (bytes.size() > kMaxTextBytes) throw StateError(L10nService::instance().tr(QStringLiteral("textImportTooLarge")));
    // Stateless decoding treats the input as complete, so a multi-byte character cut off at the
    // end of the file counts as an error instead of waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // `decode` returns a lazy object, and the conversion runs when it is turned into a QString.
    // The explicit type matters: with `auto`, `hasError` below would be asked before anything was
    // decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw StateError(L10nService::instance().tr(QStringLiteral("textImportNotUtf8")));
    // A U+FEFF at the very front is a byte-order mark and not text. One is removed there; the same
    // character further on is left to the normalising step.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

QString TextImportService::_normalizeExtractedText(const QString& input) {
    return normalizedImportText({QStringView(input)});
}

// Plain text, JSON and CSV are normalised here, while HTML and EPUB do it inside their own
// extractors. Video and unknown formats give an empty string, for which `parseText` returns no
// chapters at all.
QString TextImportService::extractTextByFormat(const QString& path, FileFormat format) const {
    switch (format) {
    case FileFormat::txtMd: {
        // Subtitles and Markdown share the plain-text format, so the file name decides on the
        // extra step. That step must come before normalising, as it still needs the raw lines and
        // markup.
        QString text = readTextFile(path);
        const QString lower = path.toLower();
        if (lower.endsWith(QLatin1String(".srt")) || lower.endsWith(QLatin1String(".vtt"))) text = extractSubtitleText(text);
        // Markdown's markup is no text of the document.
        else if (lower.endsWith(QLatin1String(".md"))) text = _markdownToText(text);
        return _normalizeExtractedText(text);
    }
    case FileFormat::html:
        return extractHtmlText(path);
    case FileFormat::epub:
        return extractEpubText(path);
    case FileFormat::pdf:
        return extractPdfText(path);
    case FileFormat::image:
        return extractImageText();
    case FileFormat::rtf:
        return extractRtfText(path);
    case FileFormat::docx:
        return extractDocxText(path);
    case FileFormat::doc:
        return extractDocText(path);
    case FileFormat::hwp:
        return extractHwpText(path);
    case FileFormat::pptx:
        return extractPptxText(path);
    case FileFormat::spreadsheet:
        return extractSpreadsheetText(path);
    case FileFormat::pages:
    case FileFormat::keynote:
    case FileFormat::numbers:
        return extractIWorkText(path);
    case FileFormat::json:
    case FileFormat::csv:
        return _normalizeExtractedText(readTextFile(path));
    case FileFormat::video:
    case FileFormat::unknown:
        return {};
    }
    return {};
}

// The layout must fit the way the matching extractor separates paragraphs, because
// `_reflowToParagraphs` relies on it. With `blocks` a blank line ends a paragraph, with `lines`
// each line is one, `pagedBlocks` also drops page numbers and running heads, and `reflowed` has to
// guess from sentence ends.
DocumentParagraphs TextImportService::paragraphsOf(const QString& path, FileFormat format) {
    switch (format) {
    case FileFormat::docx:
    case FileFormat::html:
    case FileFormat::epub:
        return DocumentParagraphs::blocks;
    case FileFormat::rtf:
        return DocumentParagraphs::lines;
    case FileFormat::pdf:
        return DocumentParagraphs::pagedBlocks;
    case FileFormat::txtMd:
        // Markdown marks its paragraphs, but is a text file all the same: a file of page numbers
        // stays one.
        return documentExtension(path) == QLatin1String(".md") ? DocumentParagraphs::pagedBlocks
                                                               : DocumentParagraphs::reflowed;
    default:
        return DocumentParagraphs::reflowed;
    }
}

// Decodes in a single pass and never rescans its own output, so `&amp;lt;` becomes the text `&lt;`
// and not `<`. References it does not recognise are copied through as they stand.
QString TextImportService::_decodeHtmlEntities(const QString& text) {
    static const std::pair<const char*, const char*> named[] = {
        {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}};
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) != QLatin1Char('&')) {
            out.append(text.at(i++));
            continue;
        }
        bool done = false;
        for (const auto& [ref, ch] : named) {
            const QLatin1String r(ref);
            if (QStringView(text).mid(i).startsWith(r)) {
                out.append(QLatin1String(ch));
                i += r.size();
                done = true;
                break;
            }
        }
        if (done) continue;
        if (QStringView(text).mid(i).startsWith(QLatin1String("&#"))) {
            const bool hex = i + 2 < text.size() && (text.at(i + 2) == QLatin1Char('x'));
            qsizetype j = i + (hex ? 3 : 2);
            const qsizetype start = j;
            // Digits are accepted in ASCII only; `isDigit` alone would also accept the digits of
            // other scripts, which a character reference cannot hold.
            while (j < text.size() && (hex ? isxdigit(text.at(j).toLatin1()) && text.at(j).unicode() < 128
                                           : text.at(j).isDigit() && text.at(j).unicode() < 128))
                ++j;
            if (j > start && j < text.size() && text.at(j) == QLatin1Char(';')) {
                // Leading zeros go before the length test, so padding does not count:
                // `&#x0000041;` shrinks to `41` and gives `A`. At least one digit stays, and more
                // than eight significant ones are out of range whatever their value.
                QStringView digits = QStringView(text).mid(start, j - start);
                while (digits.size() > 1 && digits.front() == QLatin1Char('0')) digits = digits.mid(1);
                if (digits.size() > 8) throw std::runtime_error("character reference out of range");
                bool ok = false;
                const qulonglong code = digits.toULongLong(&ok, hex ? 16 : 10);
                // The last Unicode code point is 0x10FFFF. A larger number throws and so ends the
                // conversion of the whole text, instead of leaving the reference in it.
                if (ok && code > 0x10FFFF) throw std::runtime_error("character reference out of range");
                if (ok) {
                    // A surrogate alone is no character: stored, SQLite would fuse it with the next one.
                    const char32_t c = code >= 0xD800 && code <= 0xDFFF ? char32_t(0xFFFD) : char32_t(code);
                    out.append(QString::fromUcs4(&c, 1));
                    i = j + 1;
                    continue;
                }
            }
        }
        // Reached by an ampersand that begins no complete reference: `AT&T` and `&#;` keep theirs,
        // and the scan goes on with the next character.
        out.append(text.at(i++));
    }
    return out;
}

namespace {

// Tags inside a line of text: a browser shows their text joined to what surrounds it.
bool isInlineHtmlTag(QStringView name) {
    // A name on this list vanishes without a space, so `<b>W</b>ord` stays `Word`. A name left off
    // it splits the word around it, which is right for cells and blocks but wrong inside a line.
    static const char* const kInline[] = {"a",   "abbr", "b",    "bdi", "bdo",  "cite",  "code",   "data", "del", "dfn",
                                          "em",  "font", "i",    "ins", "kbd",  "mark",  "q",      "s",    "samp", "small",
                                          "span", "strong", "sub", "sup", "time", "u",   "var",    "wbr"};
    for (const char* n : kInline)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Every tag, from a "<" to the next ">", gives one space, an inline one nothing.
QString withoutHtmlTags(const QString& t) {
    QString out;
    out.reserve(t.size());
    qsizetype at = 0;
    for (;;) {
        const qsizetype open = t.indexOf(QLatin1Char('<'), at);
        const qsizetype close = open < 0 ? -1 : t.indexOf(QLatin1Char('>'), open + 1);
        // A `<` with no `>` after it ends the search, and the rest of the text, that `<` included,
        // is appended unchanged after the loop.
        if (close < 0) break;
        out += QStringView(t).mid(at, open - at);
        at = close + 1;
        if (close == open + 1) { // "<>" is no tag
            out += QStringView(t).mid(open, 2);
            continue;
        }
        // The name starts after an optional slash, so opening and closing tags are judged alike.
        const qsizetype from = open + 1 + (t.at(open + 1) == QLatin1Char('/') ? 1 : 0);
        qsizetype end = from;
        while (end < close && t.at(end).isLetterOrNumber()) ++end;
        // The name must end at a space, a slash or the closing bracket, so `<b-card>` is not
        // mistaken for `<b>`. For example `a<b>c</b>d<td>e` becomes `acd e`.
        const bool inlineTag = end > from && (end == close || t.at(end).isSpace() || t.at(end) == QLatin1Char('/')) &&
                               isInlineHtmlTag(QStringView(t).mid(from, end - from));
        if (!inlineTag) out += QLatin1Char(' ');
    }
    out += QStringView(t).mid(at);
    return out;
}

} // namespace

// The order of steps carries the result. Scripts and the head go first so that their contents
// never count as text, breaks and block ends become newlines while their tags still exist, and
// entities are decoded last. Decoded earlier, `&lt;b&gt;` would turn into `<b>` and be stripped as
// a tag.
QString TextImportService::_htmlToText(const QString& html) {
    using RE = QRegularExpression;
    const auto ci = RE::CaseInsensitiveOption | RE::UseUnicodePropertiesOption;
    // Scripts, styles, comments and the head (the page's title and metadata, which a book already
    // has or never shows) leave one space each.
    static const RE dropped(QStringLiteral("<script[^>]*>[\\s\\S]*?</script>|<style[^>]*>[\\s\\S]*?</style>|"
                                           "<head(?:[\\s][^>]*)?>[\\s\\S]*?</head>|<!--[\\s\\S]*?-->"),
                            ci);
    static const RE br(QStringLiteral("<br[\\s]*/?>"), ci);
    // Closing tags mark the end of a paragraph, so `<p>One</p><p>Two</p>` becomes two texts with a
    // blank line between them, the separator `_reflowToParagraphs` looks for.
    static const RE block(QStringLiteral("</(p|div|section|article|h1|h2|h3|h4|h5|h6|li|tr)>"), ci);
    // White space or the closing bracket must follow the name, otherwise `<link>` would be read as
    // a list item. The head pattern above guards against `<header>` in the same way.
    static const RE item(QStringLiteral("<li(?:[\\s][^>]*)?>"), ci);
    QString t = htmlWithoutDocumentType(html);
    t.replace(dropped, QStringLiteral(" "));
    t.replace(br, QStringLiteral("\n"));
    t.replace(block, QStringLiteral("\n\n"));
    t.replace(item, QStringLiteral("\u2022 "));
    return _decodeHtmlEntities(htmlWithoutUnknownReferences(withoutHtmlTags(t)));
}

QString TextImportService::extractHtmlText(const QString& path) const {
    return _normalizeExtractedText(_htmlToText(readTextFile(path)));
}

namespace {

// Calls `visit` for every element; throws when the document is not well-formed.
void walkXml(const QByteArray& bytes, const std::function<void(const QXmlStreamReader&)>& visit) {
    QXmlStreamReader xml(withoutDocumentType(bytes));
    while (!xml.atEnd()) {
        // `raiseError` makes `atEnd` true, so one error path serves both a refused entity
        // declaration and a syntax error. Elements before the error have already been visited by
        // then, and what the visitor gathered is abandoned when the throw leaves the caller.
        xml.readNext();
        // Entities of its own could make a small file expand without bound: no package uses them.
        if (xml.isDTD() && !xml.entityDeclarations().isEmpty()) xml.raiseError(QStringLiteral("entity declarations"));
        if (xml.isStartElement()) visit(xml);
    }
    if (xml.hasError()) throw std::runtime_error(xml.errorString().toStdString());
}

// A page's normalised text, or the error converting it raised.
struct EpubPageText {
    // Exactly one of the two matters: when `error` is set the text is empty and must not be read
    // as an empty page.
    QString text;
    std::exception_ptr error;
};

// Every distinct page of `pages` converted on the worker pool (the calling thread takes part).
QHash<const ZipFileEntry*, EpubPageText> convertEpubPages(const QList<const ZipFileEntry*>& pages) {
    struct Job {
        const ZipFileEntry* page;
        EpubPageText result;
    };
    // The list is complete before the workers start and does not grow afterwards. Each worker
    // writes just its own job, so the results need no lock.
    QList<Job> jobs;
    QSet<const ZipFileEntry*> seen;
    for (const ZipFileEntry* page : pages)
        if (!seen.contains(page)) {
            seen.insert(page);
            jobs.append(Job{page, {}});
        }
    // The markup patterns are made and compiled on first use: that happens here, not on the workers.
    TextImportService::_htmlToText(QStringLiteral("<br>"));
    // Blocks until every page is done. An exception is kept in its job instead of leaving the
    // lambda, so the caller can raise the one that comes first in reading order and not the one
    // that happened first in time.
    QtConcurrent::blockingMap(jobs, [](Job& job) {
        try {
            job.result.text = TextImportService::_normalizeExtractedText(
                TextImportService::_htmlToText(QString::fromUtf8(job.page->bytes)));
        } catch (...) {
            job.result.error = std::current_exception();
        }
    });
    QHash<const ZipFileEntry*, EpubPageText> converted;
    for (Job& job : jobs) converted.insert(job.page, std::move(job.result));
    return converted;
}

} // namespace

// The way to the pages is container, package file, manifest, spine. Each stage has a fallback:
// without a usable container the first `.opf` entry serves, and if the spine yields no text all
// the HTML pages are taken by name. The entry pointers used throughout point into `entries`, which
// must therefore stay unchanged until the end.
QString TextImportService::extractEpubText(const QString& path) const {
    requireDocumentSignature(path, DocumentSignature::zip);
    const QList<ZipFileEntry> entries = readZipFileEntries(path, ZipLimits::document());
    QString packagePath;
    if (const ZipFileEntry* container = _findArchiveFile(entries, QStringLiteral("META-INF/container.xml"))) {
        walkXml(container->bytes, [&packagePath](const QXmlStreamReader& x) {
            // The first `rootfile` with a path wins; later ones would be other renditions of the
            // same book.
            if (!packagePath.isEmpty() || x.name() != QLatin1String("rootfile")) return;
            packagePath = x.attributes().value(QLatin1String("full-path")).toString();
        });
    }
    if (packagePath.isEmpty()) {
        for (const ZipFileEntry& e : entries)
            if (e.name.toLower().endsWith(QLatin1String(".opf"))) {
                packagePath = e.name;
                break;
            }
    }
    // Each page is converted once however often the spine names it, and every time it is named
    // counts towards the cap, so a short spine cannot make the text grow without bound. Pages are
    // converted side by side first; the pass in reading order then meets their texts and errors
    // exactly where converting them one after another would have.
    QStringList texts;
    qint64 total = 0;
    auto convertAll = [&](const QList<const ZipFileEntry*>& pages) {
        const QHash<const ZipFileEntry*, EpubPageText> converted = convertEpubPages(pages);
        for (const ZipFileEntry* page : pages) {
            // Every page in `pages` has an entry, since the map was built from the same list, so
            // the iterator can be dereferenced without a test.
            const EpubPageText& pageText = *converted.constFind(page);
            if (pageText.error) std::rethrow_exception(pageText.error);
            if (pageText.text.isEmpty()) continue;
            // The two extra units are the blank line that `join` puts between pages. Empty pages
            // are skipped before this point and cost nothing.
            total += pageText.text.size() + 2;
            if (total > kMaxTextBytes)
                throw StateError(L10nService::instance().tr(QStringLiteral("textImportKeptTooMuchText")));
            texts << pageText.text;
        }
    };
    if (const ZipFileEntry* opf = packagePath.isEmpty() ? nullptr : _findArchiveFile(entries, packagePath)) {
        // Links in the manifest are relative to the package file's folder. With the package at
        // `OEBPS/content.opf`, the link `text/../ch1.xhtml` becomes `OEBPS/ch1.xhtml`, the form
        // archive entries are looked up by.
        const qsizetype cut = packagePath.lastIndexOf(QLatin1Char('/'));
        const QString folder = cut < 0 ? QString() : packagePath.left(cut);
        QHash<QString, QString> manifest;
        QStringList spine;
        walkXml(opf->bytes, [&](const QXmlStreamReader& x) {
            const auto a = x.attributes();
            if (x.name() == QLatin1String("item") && a.hasAttribute(QLatin1String("id")) && a.hasAttribute(QLatin1String("href"))) {
                const QString href = a.value(QLatin1String("href")).toString();
                manifest.insert(a.value(QLatin1String("id")).toString(),
                                QDir::cleanPath(folder.isEmpty() ? href : folder + QLatin1Char('/') + href));
            } else if (x.name() == QLatin1String("itemref")) {
                // Ids are only collected here and resolved after the walk, so it does not matter
                // whether the manifest or the spine comes first.
                const QString idref = a.value(QLatin1String("idref")).toString();
                if (!idref.isEmpty()) spine << idref;
            }
        });
        QList<const ZipFileEntry*> chapters;
        // Ids missing from the manifest and files missing from the archive are skipped, and the
        // rest keeps the spine's order. An id named twice gives its chapter twice.
        for (const QString& id : std::as_const(spine)) {
            if (!manifest.contains(id)) continue;
            if (const ZipFileEntry* chapter = _findArchiveFile(entries, manifest.value(id))) chapters << chapter;
        }
        convertAll(chapters);
    }
    // Also reached when the spine exists but its pages hold no text. `total` is still zero then,
    // because only pages that are added to `texts` count towards it.
    if (texts.isEmpty()) {
        QList<const ZipFileEntry*> pages;
        for (const ZipFileEntry& e : entries) {
            const QString lower = e.name.toLower();
            if (lower.endsWith(QLatin1String(".xhtml")) || lower.endsWith(QLatin1String(".html")) ||
                lower.endsWith(QLatin1String(".htm")))
                pages << &e;
        }
        // Archive order says nothing about reading order, so pages go by name, compared character
        // by character.
        std::sort(pages.begin(), pages.end(), [](const ZipFileEntry* a, const ZipFileEntry* b) { return a->name < b->name; });
        convertAll(pages);
    }
    // Each page is already normalised and trimmed, so blank lines between them make no run to
    // fold: the join is normalised as it stands.
    return texts.join(QStringLiteral("\n\n"));
}

// Collects the text lines of a cue into one line and puts the start time before it: `00:00:05,000
// --> 00:00:07,000` followed by `Hello` and `there` gives `[00:05] Hello there`. Cue numbers, file
// headers and tags are dropped.
QString TextImportService::extractSubtitleText(const QString& input) {
    // The arrow is part of the pattern so that the start time is captured and not the end time,
    // and so that a time spoken within a subtitle is no match.
    static const QRegularExpression hms(QStringLiteral("([0-9]{1,2}):([0-9]{2}):([0-9]{2})[.,][0-9]{1,3}[\\s]*-->"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression ms(QStringLiteral("([0-9]{1,2}):([0-9]{2})[.,][0-9]{1,3}[\\s]*-->"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    QString text = input;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString out;
    QString cue;
    QString stamp;
    // Writes the cue gathered so far and resets both parts. A time without text writes nothing,
    // and text without a time goes out without brackets. It runs at blank lines, at each new time
    // and once after the loop, where the last cue may lack a blank line.
    auto endCue = [&] {
        const QString t = cue.trimmed();
        if (!t.isEmpty()) out += (stamp.isEmpty() ? t : QLatin1Char('[') + stamp + QStringLiteral("] ") + t) + QStringLiteral("\n\n");
        cue.clear();
        stamp.clear();
    };
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            endCue();
            continue;
        }
        if (line.toUpper().startsWith(QLatin1String("WEBVTT")) || line.startsWith(QLatin1String("NOTE")) ||
            line.startsWith(QLatin1String("STYLE")))
            continue;
        // The form with hours must be tried first. The shorter pattern is not anchored and would
        // find `02:03.500 -->` inside `01:02:03.500 -->`, losing the hour.
        if (const auto m = hms.match(line); m.hasMatch()) {
            endCue();
            // Hours are left out when zero: `00:02:03` is written as `02:03`, which matches the
            // stamps of files that give no hours.
            stamp = m.captured(1).toInt() == 0 ? m.captured(2) + QLatin1Char(':') + m.captured(3)
                                              : m.captured(1) + QLatin1Char(':') + m.captured(2) + QLatin1Char(':') + m.captured(3);
            continue;
        }
        if (const auto m = ms.match(line); m.hasMatch()) {
            endCue();
            stamp = m.captured(1) + QLatin1Char(':') + m.captured(2);
            continue;
        }
        if (number.match(line).hasMatch()) continue;
        QString plain = line;
        plain.remove(tags);
        plain = plain.trimmed();
        if (plain.isEmpty()) continue;
        if (!cue.isEmpty()) cue += QLatin1Char(' ');
        cue += plain;
    }
    endCue();
    return out;
}

namespace {

// The patterns read as ECMAScript reads them: \d and \b are ASCII, \s is the Unicode spaces and
// U+FEFF, "$" is the end of the text.
const QRegularExpression& chapterHeaderRe() {
    // The keyword's end counts letters and digits of every script as word characters.
    static const QRegularExpression re(
        QStringLiteral("^(?:CHAPTER%1+(?:[IVXLCDM]+|[0-9]+)|PART%1+(?:[IVXLCDM]+|[0-9]+)|제%1*[0-9]+%1*장|"
                       "제%1*[0-9]+%1*부|FOREWORD|PREFACE|INTRODUCTION|EPILOGUE|APPENDIX|머리말|서문|결론|에필로그|"
                       "부록)(?![\\p{L}\\p{N}_])")
            .arg(jsSpaceClass()),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Matches a numbered title such as `3. The Long Road`, but not `3. He went home.`, because no
// second full stop may follow. It keeps such a line as a unit of its own; only `chapterHeaderRe`
// opens a chapter in `parseText`.
const QRegularExpression& sectionHeaderRe() {
    static const QRegularExpression re(
        QStringLiteral("^(?:[IVXLCDM]{1,5}|[0-9]{1,2})\\.%1+[A-Z][^.]{0,80}\\z").arg(jsSpaceClass()));
    return re;
}

// Covers whole syllables and the compatibility letters, enough to find where a mixed heading turns
// Korean.
bool isHangulChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0x3131 && u <= 0x318E);
}

// Fills in the heading unit's titles: the first line split at its first Hangul character, a
// second line filling what is still empty.
void chapterTitlesFrom(const QString& unit, QString& titleEn, QString& titleKo) {
    QStringList lines;
    for (const QString& l : unit.split(QLatin1Char('\n')))
        if (const QString t = importTrimmed(l); !t.isEmpty()) lines << t;
    if (lines.isEmpty()) return;
    // A heading in two languages is split once: `CHAPTER 1 제1장 서론` gives `CHAPTER 1` and `제1장 서론`.
    // If the first character is already Hangul the whole line is the Korean title, Latin words in
    // it included.
    const QString& first = lines.first();
    const auto hangul = std::find_if(first.begin(), first.end(), isHangulChar);
    if (hangul == first.end()) {
        titleEn = first;
    } else if (hangul == first.begin()) {
        titleKo = first;
    } else {
        const qsizetype at = hangul - first.begin();
        titleEn = importTrimmed(first.left(at));
        titleKo = importTrimmed(first.mid(at));
    }
    if (lines.size() < 2) return;
    const QString& second = lines.at(1);
    const bool secondHangul = std::any_of(second.begin(), second.end(), isHangulChar);
    if (secondHangul && titleKo.isEmpty())
        titleKo = second;
    else if (!secondHangul && titleEn.isEmpty())
        titleEn = second;
}

} // namespace

namespace {

// Whether a heading pattern can match at all: each begins with one of a few letters, so most
// lines of a long document need no pattern run.
bool mayBeHeaderLine(const QString& line) {
    if (line.isEmpty()) return false;
    // This must hold the first character of every heading word in both patterns, in each case the
    // pattern accepts. A word added to a pattern but not here would never match, as
    // `_isHeaderLine` stops at this test.
    static const QString starts = QStringLiteral("CcPpFfIiEeAa제머서결에부VXLDM0123456789");
    return starts.contains(line.front());
}

// Up to four ASCII digits and nothing else. A longer number is taken as content.
bool isPageNumberLine(const QString& line) {
    if (line.isEmpty() || line.size() > 4) return false;
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

// The patterns are tied to the start of the line, so callers pass it trimmed. Chapter headings may
// go on after the number, as in `Chapter 3 The Road`.
bool TextImportService::_isHeaderLine(const QString& line) {
    return mayBeHeaderLine(line) &&
           (chapterHeaderRe().match(line).hasMatch() || sectionHeaderRe().match(line).hasMatch());
}

// Rebuilds paragraphs from lines that may have been wrapped or cut by pages. Lines gather in
// `buffer` until something ends the paragraph: a blank line, a heading or an opening quote,
// depending on the layout. The paragraphs returned are trimmed, not empty and free of line breaks.
QStringList TextImportService::_reflowToParagraphs(const QString& input, DocumentParagraphs layout) {
    QString text = input;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Documents without pages have no page numbers or running heads: a short line that recurs is text.
    const bool paged = layout == DocumentParagraphs::reflowed || layout == DocumentParagraphs::pagedBlocks;
    // In marked layouts a blank line is a real paragraph end, and otherwise it may be a page break
    // in mid-sentence.
    const bool marked = layout != DocumentParagraphs::reflowed;
    QHash<QString, int> counts;
    if (paged)
        for (const QString& raw : lines) {
            const QString t = importTrimmed(raw);
            // Only short lines are counted, as running heads are short; a repeated line of 60
            // characters or more is kept as text.
            if (!t.isEmpty() && t.size() < 60) ++counts[t];
        }
    QStringList out;
    QString buffer;
    auto flush = [&] {
        const QString t = importTrimmed(buffer);
        if (!t.isEmpty()) out << t;
        buffer.clear();
    };
    for (const QString& raw : lines) {
        const QString line = importTrimmed(raw);
        if (line.isEmpty()) {
            // For reflowed text the blank line counts only after a finished sentence. `the old`, a
            // blank line and `man sat.` thus become `the old man sat.`
            if (!buffer.isEmpty() && (marked || endsWithSentenceEnd(buffer))) flush();
            continue;
        }
        // Skipping leaves the buffer alone, so a sentence that runs across a page number or
        // running head is joined as if nothing stood between.
        if (paged && isPageNumberLine(line)) continue;
        // The third occurrence makes a line a running head, and then all its occurrences go, the
        // first included. This comes before the heading test, so a chapter title repeated on every
        // page is dropped as well.
        if (paged && counts.value(line) >= 3) continue;
        // A heading closes the paragraph before it and never enters the buffer, so the text after
        // it starts afresh. With `lines` every line takes this way and the buffer stays empty.
        if (_isHeaderLine(line) || layout == DocumentParagraphs::lines) {
            flush();
            out << line;
            continue;
        }
        if (paged && !buffer.isEmpty() && endsWithSentenceEnd(buffer) && isOpener(line.at(0))) flush();
        if (buffer.isEmpty()) {
            // The joins below depend on how the buffer ends: `impor-` and `tant` become
            // `important`, two lines meeting at kana or Chinese characters touch directly, and all
            // others get one space.
            buffer = line;
        } else if (buffer.endsWith(QLatin1Char('-'))) {
            buffer.chop(1);
            buffer += line;
        } else if (isHanKana(buffer.back()) && isHanKana(line.front())) {
            buffer += line;
        } else {
            buffer += QLatin1Char(' ') + line;
        }
    }
    flush();
    return out;
}

// Works by marking: full stops that end no sentence are replaced by one control character,
// sentence ends receive another, and the text is cut at the latter. `Dr. Kim left. He ran.` gives
// `Dr. Kim left.` and `He ran.` The two markers must differ and must not survive into the result.
QStringList TextImportService::_splitSentences(const QString& paragraph) {
    const QChar kept(0x0001);
    const QString brk(QChar(0x0002));
    static const QList<std::pair<QString, QRegularExpression>> abbreviations = [] {
        QList<std::pair<QString, QRegularExpression>> out;
        for (const char* a : {"pp", "p", "no", "No", "vol", "Vol", "Mr", "Mrs", "Ms", "Dr", "St", "Rev", "cf", "etc",
                              "al", "i.e", "e.g", "U.S", "U.S.A", "N.S.A", "S.A"}) {
            const QString abbr = QString::fromLatin1(a);
            // The look-behind keeps an abbreviation from matching the end of a longer word, so the
            // `p.` in `stop.` stays a sentence end.
            out.append({abbr, QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_])") +
                                                 QRegularExpression::escape(abbr) + QStringLiteral("\\."))});
        }
        return out;
    }();
    // A single capital between a space and a full stop is taken as an initial, so `by J. Smith` is
    // not cut after the `J`.
    static const QRegularExpression initial(QStringLiteral("(%1[A-Z])\\.").arg(jsSpaceClass()));
    // A break needs white space and then a capital, a quote or an opening bracket, which leaves
    // `3.5` and a full stop before a lower-case word alone. The white space is matched, so it
    // disappears with the break.
    static const QRegularExpression latinEnd(
        QStringLiteral("([.!?][\"\u201D\u2019]?)%1+(?=[\"\u201C(A-Z])").arg(jsSpaceClass()));
    static const QString stops = QStringLiteral("\u3002\uFF0E\uFF01\uFF1F");
    static const QString closers = QStringLiteral("\"\u201D\u2019\u300D\u300F\uFF09\u3011\u300B\u3009)");
    // East Asian stops need no space after them. Closing quotes stay with their sentence, and the
    // look-ahead asks for a further character, so no break is set at the end of the paragraph.
    static const QRegularExpression cjkEnd(QStringLiteral("([%1]+[%2]*)%3*(?=[^%4%1%2])")
                                               .arg(stops, QRegularExpression::escape(closers), jsSpaceClass(),
                                                    jsSpaceClassMembers()));
    static const QRegularExpression breaks(QStringLiteral("\u0002+"));
    QString t = paragraph;
    // Abbreviations and initials have to be masked before the two end patterns run, since those
    // would take any full stop left in the text for a sentence end.
    for (const auto& [abbr, re] : abbreviations) t.replace(re, abbr + kept);
    t.replace(initial, QStringLiteral("\\1") + kept);
    t.replace(latinEnd, QStringLiteral("\\1") + brk);
    t.replace(cjkEnd, QStringLiteral("\\1") + brk);
    QStringList out;
    for (QString piece : t.split(breaks)) {
        // The masked full stops come back only after the cut, piece by piece.
        piece.replace(kept, QLatin1Char('.'));
        if (const QString s = importTrimmed(piece); !s.isEmpty()) out << s;
    }
    return out;
}

// Undoes one cut made by `_splitSentences`, which breaks before an opening bracket: `He wept.` and
// `(John 11:35)` become one unit again. A bracketed unit of 200 characters or more stands alone,
// and so does one with nothing before it.
QStringList TextImportService::_attachCitations(const QStringList& units) {
    QStringList out;
    for (const QString& u : units) {
        if (!out.isEmpty() && u.startsWith(QLatin1Char('(')) && u.endsWith(QLatin1Char(')')) && u.size() < 200)
            out.last() += QLatin1Char(' ') + u;
        else
            out << u;
    }
    return out;
}

QStringList TextImportService::_splitUnits(const QString& text, ImportSplitMode mode, DocumentParagraphs layout) {
    // Line mode takes the text as it is: no layout, no joining and no removal of page numbers,
    // just the trimmed lines that are not empty.
    if (mode == ImportSplitMode::line) {
        QString t = text;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QStringList out;
        for (const QString& l : t.split(QLatin1Char('\n')))
            if (const QString line = importTrimmed(l); !line.isEmpty()) out << line;
        return out;
    }
    const QStringList paragraphs = _reflowToParagraphs(text, layout);
    if (mode != ImportSplitMode::sentence && mode != ImportSplitMode::longSentence) return paragraphs;
    QStringList units;
    for (const QString& p : paragraphs) {
        // Headings are exempt because the sentence patterns would cut `1. Introduction` after the
        // number. In the long-sentence mode a paragraph of up to 600 characters stays whole and
        // only longer ones are split.
        if (_isHeaderLine(p) || (mode == ImportSplitMode::longSentence && p.size() <= 600))
            units << p;
        else
            units << _splitSentences(p);
    }
    return _attachCitations(units);
}

// Numbers are the index plus one, as text. Lines within the unit are joined by spaces, so a
// draft's text has no line breaks. The text always goes into the second field, whatever its
// language, while `fallbackAttachmentChapters` fills the third.
ParagraphDraft TextImportService::_classifyParagraph(const QString& unit, qsizetype index) {
    QStringList parts;
    for (const QString& l : unit.split(QLatin1Char('\n')))
        if (const QString t = importTrimmed(l); !t.isEmpty()) parts << t;
    return ParagraphDraft{QString::number(index + 1), parts.join(QLatin1Char(' ')), QString()};
}

// Returns no chapters for text without units, otherwise at least one. With detection on, each
// heading closes the chapter before it and opens the next, and the heading itself becomes the
// title and not a paragraph.
QList<ChapterDraft> TextImportService::parseText(const QString& text, bool detectChapters, ImportSplitMode mode,
                                                DocumentParagraphs layout) const {
    const QStringList units = _splitUnits(text, mode, layout);
    if (units.isEmpty()) return {};
    auto& l10n = L10nService::instance();
    auto defaultChapter = [&] {
        ChapterDraft chapter{QStringLiteral("ch1"), QStringLiteral("Chapter 1"),
                             l10n.tr(QStringLiteral("textImportDefaultChapter")), {}};
        for (qsizetype i = 0; i < units.size(); ++i) chapter.paragraphs.append(_classifyParagraph(units.at(i), i));
        return QList<ChapterDraft>{chapter};
    };
    if (!detectChapters) return defaultChapter();
    QList<ChapterDraft> chapters;
    ChapterDraft pending;
    // Stores the pending chapter unless it is wholly empty, which is the case when the text begins
    // with a heading. A heading directly followed by another still gives a chapter, having a title
    // but no paragraphs.
    auto close = [&] {
        if (pending.paragraphs.isEmpty() && pending.titleEn.isEmpty() && pending.titleKo.isEmpty()) return;
        // Codes count the stored chapters and not the numbers in the headings. Text before a first
        // heading `CHAPTER 1` becomes `ch1` with default titles, and that heading then opens
        // `ch2`.
        const QString n = QString::number(chapters.size() + 1);
        chapters << ChapterDraft{QStringLiteral("ch") + n,
                                 pending.titleEn.isEmpty() ? QStringLiteral("Chapter ") + n : pending.titleEn,
                                 pending.titleKo.isEmpty()
                                     ? l10n.t(QStringLiteral("textImportNthChapter"), {{QStringLiteral("n"), n}})
                                     : pending.titleKo,
                                 pending.paragraphs};
        pending = ChapterDraft{};
    };
    for (const QString& unit : units) {
        const QString firstLine = importTrimmed(unit.section(QLatin1Char('\n'), 0, 0));
        // A heading is short, so a unit whose first line passes 200 characters is text even if it
        // begins with a heading word.
        if (firstLine.size() > 200 || !chapterHeaderRe().match(firstLine).hasMatch()) {
            // The size of the pending list serves as index, so paragraph numbers start again at 1
            // in each chapter.
            pending.paragraphs.append(_classifyParagraph(unit, pending.paragraphs.size()));
            continue;
        }
        close();
        // `close` has just reset `pending`, and the titles must be filled in after it or they
        // would go to the chapter before.
        chapterTitlesFrom(unit, pending.titleEn, pending.titleKo);
    }
    close();
    return chapters.isEmpty() ? defaultChapter() : chapters;
}

// Builds a single chapter with one paragraph that tells the reader about the attached file instead
// of showing its text. The reason is worked into the message only when there is one.
QList<ChapterDraft> TextImportService::fallbackAttachmentChapters(const QString& formatLabel, const QString& reason) const {
    auto& l10n = L10nService::instance();
    ChapterDraft chapter;
    chapter.code = QStringLiteral("ch1");
    chapter.titleEn = QStringLiteral("Imported Source");
    chapter.titleKo = l10n.tr(QStringLiteral("textImportAttachedSource"));
    chapter.paragraphs.append(ParagraphDraft{
        QStringLiteral("1"), QString(),
        reason.isEmpty()
            ? l10n.t(QStringLiteral("textImportAttachedSourceBody"), {{QStringLiteral("format"), formatLabel}})
            : l10n.t(QStringLiteral("textImportAttachedSourceBodyWhy"),
                     {{QStringLiteral("format"), formatLabel}, {QStringLiteral("reason"), reason}})});
    return {chapter};
}

// The code is the current time in microseconds, so its uniqueness rests on no two books asking
// within the same one.
QString TextImportService::newBookCode() {
    return QStringLiteral("user-") + QString::number(nowMicros());
}

namespace {

// The sidecar's bytes: the book's code, titles, author and year, the PDF layout and the chapters
// with their paragraphs, keys in this order.
QByteArray bookSidecarBytes(const QString& code, const QString& titleKo, const QString& titleEn,
                            const std::optional<QString>& author, std::optional<qint64> year,
                            const QList<PdfLayoutBlock>& layout, const QList<ChapterDraft>& chapters) {
    using Json = nlohmann::ordered_json;
    // The ordered JSON type writes keys as they were inserted, so the order of the assignments
    // below is the order in the file. Author, year and layout are left out when absent and not
    // written as null.
    Json j = Json::object();
    j["code"] = code.toStdString();
    j["titleKo"] = titleKo.toStdString();
    j["titleEn"] = titleEn.toStdString();
    j["collection"] = "user-tree";
    if (author) j["author"] = author->toStdString();
    if (year) j["year"] = *year;
    if (!layout.isEmpty()) {
        Json blocks = Json::array();
        for (const PdfLayoutBlock& b : layout) {
            Json bj = Json::object();
            bj["page"] = b.page;
            bj["col"] = b.col;
            bj["x"] = b.x;
            bj["y"] = b.y;
            bj["w"] = b.w;
            bj["h"] = b.h;
            bj["fs"] = b.fs;
            bj["text"] = b.text.toStdString();
            blocks.push_back(std::move(bj));
        }
        j["layout"] = std::move(blocks);
    }
    Json list = Json::array();
    for (const ChapterDraft& c : chapters) {
        Json cj = Json::object();
        cj["code"] = c.code.toStdString();
        cj["titleEn"] = c.titleEn.toStdString();
        cj["titleKo"] = c.titleKo.toStdString();
        cj["level"] = 0;
        Json paras = Json::array();
        for (const ParagraphDraft& p : c.paragraphs) {
            Json pj = Json::object();
            pj["number"] = p.number.toStdString();
            pj["bodyEn"] = p.bodyEn.toStdString();
            pj["bodyKo"] = p.bodyKo.toStdString();
            paras.push_back(std::move(pj));
        }
        cj["paragraphs"] = std::move(paras);
        list.push_back(std::move(cj));
    }
    j["chapters"] = std::move(list);
    return QByteArray::fromStdString(j.dump(2));
}

QString keptSourcePath(const QString& sourcePath, qint64 bookId) {
    // The name depends on the book's id and the source's extension alone: book 7 from a `.docx`
    // file is kept as `book_7.docx`. Keeping a source again therefore meets the earlier copy,
    // which the callers remove first. The folder is created if need be, even when just the path is
    // wanted.
    const QString folder = DatabaseWorkspaceService::instance().ensureActiveStorageDirectory(QStringLiteral("sources"));
    return QDir(folder).filePath(QStringLiteral("book_%1%2").arg(bookId).arg(documentExtension(sourcePath)));
}

// An older copy under the kept-source name goes first; a link there is removed, never followed.
void removeOlderKeptSource(const QString& target) {
    // The link test comes with the folder test because `isDir` follows links. Without it, the
    // contents of the linked folder would be deleted. A missing target is no error, as the result
    // is not looked at.
    const QFileInfo info(target);
    if (info.isDir() && !info.isSymLink())
        QDir(target).removeRecursively();
    else
        QFile::remove(target);
}

// Package folders nest; a folder deeper than this is no document.
constexpr int kMaxCopyDepth = 64;

void copyFolderBelow(const QString& source, const QString& target, int depth) {
    auto& l10n = L10nService::instance();
    auto failed = [&](const QString& path) {
        return StateError(l10n.t(QStringLiteral("textImportCopyFailed"), {{QStringLiteral("path"), path}}));
    };
    // Depth starts at 0, so 65 levels pass before the copy is refused. Any failure throws and
    // leaves what was copied so far in place for the caller to deal with.
    if (depth > kMaxCopyDepth || !QDir().mkpath(target)) throw failed(source);
    // Hidden and system entries are listed as well, since a package folder is complete only with
    // them. The two dot entries must stay out or the recursion would never leave the folder.
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries) {
        // Links are skipped, so the copy holds only what lies in the folder itself and cannot run
        // in a circle.
        if (e.isSymLink()) continue;
        // An entry's name is one path component, so the copy stays below the target.
        const QString to = QDir(target).filePath(e.fileName());
        if (e.isDir()) {
            copyFolderBelow(e.filePath(), to, depth + 1);
        } else if (e.isFile()) {
            // `QFile::copy` refuses to overwrite, so an existing file goes first. The second test
            // finds a link whose target is gone, for which `exists` is false.
            if (QFileInfo(to).exists() || QFileInfo(to).isSymLink()) QFile::remove(to);
            if (!QFile::copy(e.filePath(), to)) throw failed(e.filePath());
        }
    }
}

} // namespace

// Stores the book without keeping the source: `sourcePath` serves here only to find the page
// layout belonging to it.
qint64 TextImportService::importBook(const QList<ChapterDraft>& chapters, const QString& code,
                                     const std::optional<QString>& sourcePath, const QString& folderNodeId,
                                     const QString& titleEn, const QString& titleKo,
                                     const std::optional<QString>& author, std::optional<qint64> year) {
    return _storeBook(chapters, code, sourcePath, std::nullopt, folderNodeId, titleEn, titleKo, author, year);
}

// `keptCopy` is the path `keepTemporaryCopy` gave for `sourcePath`. It is used up by a successful
// import, where it is normally renamed and not copied.
qint64 TextImportService::importBookWithSource(const QList<ChapterDraft>& chapters, const QString& code,
                                               const QString& sourcePath, const QString& keptCopy,
                                               const QString& folderNodeId, const QString& titleEn,
                                               const QString& titleKo) {
    return _storeBook(chapters, code, sourcePath, keptCopy, folderNodeId, titleEn, titleKo, std::nullopt, std::nullopt);
}

qint64 TextImportService::_storeBook(const QList<ChapterDraft>& chapters, const QString& code,
                                     const std::optional<QString>& sourcePath, const std::optional<QString>& keptCopy,
                                     const QString& folderNodeId, const QString& titleEn, const QString& titleKo,
                                     const std::optional<QString>& author, std::optional<qint64> year) {
    // The layout is fetched before `_takeLayout` is called for the same source on the way out, and
    // the sidecar's worker receives its own copies of all arguments.
    const QList<PdfLayoutBlock> layout = sourcePath ? layoutOf(*sourcePath) : QList<PdfLayoutBlock>();
    // The sidecar depends on the drafts alone: a worker makes it while the rows go in.
    QFuture<QByteArray> sidecar =
        QtConcurrent::run(&bookSidecarBytes, code, titleKo, titleEn, author, year, layout, chapters);
    auto& repo = ScriptureRepository::instance();
    auto& tree = LibraryTreeRepository::instance();
    qint64 bookId = 0;
    std::optional<QString> placedSource;
    try {
        // The book, its chapters, its place in the tree and the path of its source are written
        // together or not at all. Anything thrown inside leaves through the handler below.
        database().sql().transaction([&] {
            bookId = repo.addBook(code, QStringLiteral("user-tree"), titleEn, titleKo, author, year);
            for (qsizetype i = 0; i < chapters.size(); ++i) {
                const ChapterDraft& c = chapters.at(i);
                // The inner call runs first and gives the chapter's id, which the paragraphs need.
                // The loop index is passed as the chapter's position in the book.
                repo.addChapterParagraphs(bookId, repo.addChapter(bookId, c.code, i, c.titleEn, c.titleKo), c.paragraphs);
            }
            if (folderNodeId == LibraryTreeRepository::inboxId) {
                tree.ensureImportedBookInInbox(bookId);
            } else {
                try {
                    tree.linkBookToNode(bookId, folderNodeId);
                } catch (const StateError&) {
                    // A folder for files only, or the book is there already: it stays unplaced there.
                }
            }
            if (keptCopy) {
                // The copy made beforehand takes its name in one rename, so the book and its source
                // commit together.
                const QString target = keptSourcePath(*sourcePath, bookId);
                // Noted before the file is touched, so that the handler also clears a copy that
                // failed halfway.
                placedSource = target;
                removeOlderKeptSource(target);
                const bool moved = QFileInfo(*keptCopy).isDir() ? QDir().rename(*keptCopy, target)
                                                                 : QFile::rename(*keptCopy, target);
                // A rename can fail, for instance between two volumes, and the slower copy then
                // takes over. It works out the same target, because the temporary copy carries the
                // source's extension.
                if (!moved) copySourceFileToAppDir(*keptCopy, bookId);
                repo.setBookPdfPath(bookId, target);
                killPoint("docimport.source");
            }
        });
    } catch (...) {
        // Rolling back the database does not undo a file move, so the placed source is removed by
        // hand; otherwise it would lie there under an id that belongs to no book.
        if (placedSource) removeOlderKeptSource(*placedSource);
        if (sourcePath) _takeLayout(*sourcePath);
        tree.reload();
        sidecar.waitForFinished();
        throw;
    }
    // Done only once the transaction has succeeded, so a failed import leaves no setting behind
    // for its code.
    appSettings().setBookKind(code, QStringLiteral("tavir"));
    try {
        sidecar.waitForFinished();
        _writeBookJsonSidecar(bookId, sidecar.result());
    } catch (const std::exception&) {
        // The sidecar is a record beside the kept source; the book stands without it.
    }
    if (sourcePath) _takeLayout(*sourcePath);
    return bookId;
}

QString TextImportService::_writeBookJsonSidecar(qint64 bookId, const QByteArray& bytes) {
    const QString folder = DatabaseWorkspaceService::instance().ensureActiveStorageDirectory(QStringLiteral("sources"));
    const QString path = QDir(folder).filePath(QStringLiteral("book_%1.json").arg(bookId));
    // `QSaveFile` writes to a temporary file and gives it the final name in `commit`. If opening,
    // writing or committing fails, an earlier sidecar stays as it was and no half-written one
    // appears.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw StateError(file.errorString());
    return path;
}

void TextImportService::_copyDirectoryRecursive(const QString& sourceFolder, const QString& targetFolder) {
    copyFolderBelow(sourceFolder, targetFolder, 0);
}

// Replaces any earlier copy for this book and returns the new path. The target is cleared before
// the copying starts, so `sourcePath` must not be the kept copy itself.
QString TextImportService::copySourceFileToAppDir(const QString& sourcePath, qint64 bookId) {
    const QString target = keptSourcePath(sourcePath, bookId);
    removeOlderKeptSource(target);
    const QFileInfo source(sourcePath);
    if (source.isDir() && !source.isSymLink()) {
        _copyDirectoryRecursive(sourcePath, target);
        return target;
    }
    if (!QFile::copy(sourcePath, target))
        throw StateError(L10nService::instance().t(QStringLiteral("textImportCopyFailed"),
                                                   {{QStringLiteral("path"), sourcePath}}));
    return target;
}

// Makes a copy before the book has an id, so the transaction in `_storeBook` usually needs just a
// rename. The caller owns the returned path. A missing source and a missing temporary folder are
// reported alike.
QString TextImportService::keepTemporaryCopy(const QString& sourcePath) {
    const QString temp = privateTempFolder();
    const QFileInfo source(sourcePath);
    if (temp.isEmpty() || !source.exists())
        throw StateError(L10nService::instance().t(QStringLiteral("textImportCopyFailed"),
                                                   {{QStringLiteral("path"), sourcePath}}));
    // The extension has to be carried over, because `copySourceFileToAppDir` derives the kept name
    // from the path it is given.
    const QString copy =
        QDir(temp).filePath(QStringLiteral("import_%1%2").arg(nowMicros()).arg(documentExtension(sourcePath)));
    if (source.isDir() && !source.isSymLink()) {
        _copyDirectoryRecursive(sourcePath, copy);
    } else if (!QFile::copy(sourcePath, copy)) {
        throw StateError(L10nService::instance().t(QStringLiteral("textImportCopyFailed"),
                                                   {{QStringLiteral("path"), sourcePath}}));
    }
    return copy;
}

namespace {

// The host's dialog when it registered one, else Qt's.
FileDialogPlugin& importFileDialogs() {
    // The registry is asked at each call, so a dialog registered later is still picked up. The Qt
    // one is created when first needed and then lives as long as the program, which makes
    // returning a reference valid.
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

} // namespace

std::optional<PickedFile> TextImportService::pickFile() {
    const QStringList picked = importFileDialogs().pickOpenFiles(
        {QStringLiteral("txt"), QStringLiteral("rtf"), QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("text")},
        false);
    // No selection and an empty path both count as a cancelled dialog, so a returned `PickedFile`
    // has a path that is not empty.
    if (picked.isEmpty() || picked.first().isEmpty()) return std::nullopt;
    return PickedFile{picked.first(), QFileInfo(picked.first()).fileName()};
}

} // namespace zelvora

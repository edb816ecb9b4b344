/*
 * Converts per-language glossary slots to and from JSON, Markdown, CSV and DOCX, and moves the
 * bytes through picked files, a share folder or a worker thread. Exports go through _encode to
 * gioWriteAll; imports go through readImportFile to _decode, which picks one reader. Readers
 * refuse bad input through gioFail, which throws a StateError with localized text, while a stopped
 * CSV read throws GlossaryReadStopped for decodeFileOnWorker to catch. Writer and reader of a
 * format are a pair: a changed heading, marker or column name has to change on both sides.
 */
#include "services/glossary/glossary_io_service.h"

#include "services/backup/device_backup_zip.h"
#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/settings/l10n_service.h"
#include "util/capped_read.h"
#include "util/debug_log.h"
#include "util/xml_text.h"
#include "util/iso_time.h"
#include "util/js_text.h"
#include "util/json_text.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>
#ifdef __GLIBC__
#include <cstdlib>
#include <execinfo.h>
#endif

namespace zelvora {

namespace {
using Json = nlohmann::ordered_json;

const QString gioKProduct = QStringLiteral("Zelvora");
const QString gioKTitle = QStringLiteral("Glossary — All languages");

// Thrown by a reader whose control asked it to stop.
struct GlossaryReadStopped {};

// The key is translated first and then set into the "glossaryIoError" sentence. Callers rely on
// [[noreturn]]: they use the checked value right after the call, without an else.
[[noreturn]] void gioFail(const char* detailKey) {
    auto& l10n = L10nService::instance();
    throw StateError(l10n.t(QStringLiteral("glossaryIoError"),
                            {{QStringLiteral("detail"), l10n.tr(QString::fromLatin1(detailKey))}}));
}

QString gioDefaultUtcNow() { return isoUtcNow(3) ; }

QString gioExportedLine() {
    return gioKProduct + QStringLiteral(" · ") +
           L10nService::instance().tF(QStringLiteral("exported {0}"), {GlossaryIoService::utcNow()});
}

// One invalid UTF-8 sequence refuses the file, so no replacement characters slip into a glossary.
// The conversion runs when the result is assigned to the QString, which is why hasError is asked
// after that line.
QString gioDecodeStrict(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError()) gioFail("glossaryIoBadUtf8");
    return text;
}

// Mutable slots while a reader fills them.
struct gioMutableSlots {
    QString name;
    QString tavir;
    QString refine;
};

GlossaryPayload gioToPayload(const InsertionOrderedMap<gioMutableSlots>& read) {
    GlossaryPayload p;
    for (const QString& code : read.keys()) {
        const gioMutableSlots m = read.value(code);
        p.languages.insert(code, GlossarySlots{m.name, m.tavir, m.refine});
    }
    return p;
}

// A missing or null member is an empty slot, but another kind of value, such as a number, fails
// the whole import.
QString gioSlotText(const Json& lang, const char* key) {
    const auto it = lang.find(key);
    if (it == lang.end() || it->is_null()) return {};
    if (!it->is_string()) gioFail("glossaryIoBadJson");
    return JsonText::qstr(it->get<std::string>());
}

// Lines are split at "\n" alone, so a file with "\r\n" breaks leaves a "\r" at each line's end,
// which the heading patterns would not accept as blank.
QString gioWithoutCr(const QString& line) { return line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line; }

const QRegularExpression& gioLangHeadingRe() {
    // "## [LANG:ko] Korean" gives the code "ko" and the name "Korean". The name may be missing;
    // the code needs at least one letter, digit or underscore.
    static const QRegularExpression re(QStringLiteral("^##[ \\t]*\\[LANG:([A-Za-z0-9_]+)\\][ \\t]*(.*)$"));
    return re;
}

// The line must be the hashes, blanks, the tag and blanks, nothing else. The hash count is exact
// in effect: testing "### [TAVIR]" against "##" leaves "# [TAVIR]", and the "#" before the tag is
// not blank.
bool gioIsSectionHeading(const QString& line, const QString& hashes, const QString& tag) {
    static const QRegularExpression blanks(QStringLiteral("^[ \\t]*$"));
    const QString l = gioWithoutCr(line);
    if (!l.startsWith(hashes)) return false;
    const QString rest = l.mid(hashes.size());
    const qsizetype at = rest.indexOf(tag);
    return at >= 0 && blanks.match(rest.left(at)).hasMatch() && blanks.match(rest.mid(at + tag.size())).hasMatch();
}

// The two texts of one block of lines, by its section headings.
std::pair<QString, QString> gioReadSections(const QStringList& lines, const QString& hashes) {
    // -1 means not found. The first heading of each kind counts; a later one stays in the text as
    // an ordinary line.
    qsizetype tavirAt = -1, refineAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (tavirAt < 0 && gioIsSectionHeading(lines.at(i), hashes, QStringLiteral("[TAVIR]"))) tavirAt = i;
        if (refineAt < 0 && gioIsSectionHeading(lines.at(i), hashes, QStringLiteral("[REFINE]"))) refineAt = i;
    }
    // The first text ends where the [REFINE] heading stands, so the reverse order would give a
    // range that ends before it begins.
    if (tavirAt >= 0 && refineAt >= 0 && refineAt < tavirAt) gioFail("glossaryIoBadMarkdown");
    auto join = [&](qsizetype from, qsizetype to) {
        return jsTrimmed(lines.mid(from, to - from).join(QLatin1Char('\n')));
    };
    QString tavir, refine;
    if (tavirAt >= 0) tavir = join(tavirAt + 1, refineAt >= 0 ? refineAt : lines.size());
    if (refineAt >= 0) refine = join(refineAt + 1, lines.size());
    return {tavir, refine};
}

QString gioXmlDeclaration() {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
}

// The part name here, the target in gioRelsXml and the entry names in _toDocx and _fromDocx all
// mean the same document part, so they have to change together.
QString gioContentTypesXml() {
    return gioXmlDeclaration() +
           QStringLiteral(
               "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
               "  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
               "  <Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
               "  <Override PartName=\"/word/document.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>\n"
               "</Types>\n");
}

QString gioRelsXml() {
    return gioXmlDeclaration() +
           QStringLiteral(
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
               "  <Relationship Id=\"rId1\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
               "Target=\"word/document.xml\"/>\n"
               "</Relationships>\n");
}

// The same characters as the code group of gioLangHeadingRe, so DOCX and Markdown accept the same
// codes.
bool gioIsCodeChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
}

// "[LANG:" + code + "]" anywhere in the paragraph, and the trimmed rest as the name.
std::optional<std::pair<QString, QString>> gioLangMarker(const QString& text) {
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(QStringLiteral("[LANG:"), from);
        if (at < 0) return std::nullopt;
        qsizetype j = at + 6;
        while (j < text.size() && gioIsCodeChar(text.at(j)))
            ++j;
        if (j > at + 6 && j < text.size() && text.at(j) == QLatin1Char(']'))
            return std::make_pair(text.mid(at + 6, j - at - 6), jsTrimmed(text.mid(j + 1)));
        // An unfinished marker does not end the search: in "[LANG:] [LANG:en]" the first has no
        // code, and the second is still found.
        from = at + 1;
    }
}
} // namespace

// The clock behind the export time in JSON, Markdown and DOCX. File names do not follow it, as
// defaultFileName asks isoUtcNow directly.
QString (*GlossaryIoService::utcNow)() = &gioDefaultUtcNow;

Json GlossarySlots::toJson() const {
    return Json{{"name", name.toStdString()}, {"tavir", tavir.toStdString()}, {"refine", refine.toStdString()}};
}

QString GlossaryIoService::extensionOf(GlossaryFormat format) {
    switch (format) {
    case GlossaryFormat::json: return QStringLiteral("json");
    case GlossaryFormat::markdown: return QStringLiteral("md");
    case GlossaryFormat::csv: return QStringLiteral("csv");
    case GlossaryFormat::docx: return QStringLiteral("docx");
    }
    return QStringLiteral("json");
}

QString GlossaryIoService::defaultFileName(GlossaryFormat format) {
    QString stamp = isoUtcNow(0);
    if (stamp.endsWith(QLatin1Char('Z'))) stamp.chop(1);
    // Windows does not allow colons in file names, so "10:20:30" becomes "10-20-30".
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    return QStringLiteral("glossary_all_") + stamp + QLatin1Char('.') + extensionOf(format);
}

QByteArray GlossaryIoService::_encode(const GlossaryPayload& payload, GlossaryFormat format) {
    switch (format) {
    case GlossaryFormat::json: return _toJson(payload).toUtf8();
    case GlossaryFormat::markdown: return _toMarkdown(payload).toUtf8();
    case GlossaryFormat::csv: return _toCsv(payload).toUtf8();
    case GlossaryFormat::docx: return _toDocx(payload);
    }
    return {};
}

// The size is checked before any decoding. DOCX takes the raw bytes, because it is a zip and its
// text is decoded after unpacking. Only the CSV reader gets the control, so the other formats run
// to their end once begun.
GlossaryPayload GlossaryIoService::_decode(const QByteArray& bytes, GlossaryFormat format, GlossaryReadControl* control) {
    if (bytes.size() > kMaxFileBytes) gioFail("glossaryIoTooLarge");
    switch (format) {
    case GlossaryFormat::json: return _fromJson(gioDecodeStrict(bytes));
    case GlossaryFormat::markdown: return _fromMarkdown(gioDecodeStrict(bytes));
    case GlossaryFormat::csv: return _fromCsv(gioDecodeStrict(bytes), control);
    case GlossaryFormat::docx: return _fromDocx(bytes);
    }
    return {};
}

// ---- JSON ----

QString GlossaryIoService::_toJson(const GlossaryPayload& payload) {
    Json languages = Json::object();
    for (const QString& code : payload.languages.keys())
        languages[code.toStdString()] = payload.languages.value(code).toJson();
    const auto count = qint64(payload.languages.size());
    // _fromJson reads "languages" only for a version above 1, so a lower number here would send
    // the file to the single-language layout. slot_count is two texts for each language: 3
    // languages give 6.
    Json root{{"_meta",
               Json{{"app", gioKProduct.toStdString()},
                    {"format_version", 2},
                    {"exported_at", utcNow().toStdString()},
                    {"language_count", count},
                    {"slot_count", count * 2}}},
              {"languages", languages}};
    // Without the replace handler, dump throws on a string that is not valid UTF-8. The false
    // keeps non-ASCII letters readable and unescaped.
    return JsonText::qstr(root.dump(2, ' ', false, Json::error_handler_t::replace));
}

// Two layouts are read: "languages" with one object per code, and a flat one that holds a single
// language's texts at the root.
GlossaryPayload GlossaryIoService::_fromJson(const QString& text) {
    const Json root = JsonText::parse(text);
    if (!root.is_object()) gioFail("glossaryIoBadJson");
    const Json* meta = nullptr;
    if (const auto it = root.find("_meta"); it != root.end()) {
        if (!it->is_object()) gioFail("glossaryIoBadJson");
        meta = &*it;
    }
    // A file without "_meta" or without "format_version" counts as version 1 and takes the flat
    // layout.
    qint64 version = 1;
    if (meta) {
        if (const auto v = meta->find("format_version"); v != meta->end()) {
            if (!v->is_number_integer()) gioFail("glossaryIoBadJson");
            // An unsigned value above INT64_MAX would turn negative in the signed type and pass
            // for an old version, so it is held at the maximum.
            version = v->is_number_unsigned() && v->get<quint64>() > quint64(INT64_MAX) ? INT64_MAX : v->get<qint64>();
        }
    }
    GlossaryPayload p;
    const auto langs = root.find("languages");
    // A higher version whose "languages" is missing or no object is not refused here; it falls
    // through to the flat layout.
    if (version > 1 && langs != root.end() && langs->is_object()) {
        for (const auto& [code, lang] : langs->items()) {
            if (!lang.is_object()) gioFail("glossaryIoBadJson");
            p.languages.insert(QString::fromStdString(code),
                               GlossarySlots{gioSlotText(lang, "name"), gioSlotText(lang, "tavir"), gioSlotText(lang, "refine")});
        }
        return p;
    }
    // Takes the place of a missing "_meta", so both lookups below end in their defaults: "ko" as
    // the code, and the code as the name.
    const Json empty = Json::object();
    const QString code = JsonText::field(meta ? *meta : empty, "language", QStringLiteral("ko"));
    const QString name = JsonText::field(meta ? *meta : empty, "language_name", code);
    p.languages.insert(code, GlossarySlots{name, JsonText::field(root, "tavir_glossary"),
                                           JsonText::field(root, "refine_glossary")});
    return p;
}

// ---- Markdown ----

QString GlossaryIoService::_toMarkdown(const GlossaryPayload& payload) {
    QString out;
    auto line = [&out](const QString& l) { out += l + QLatin1Char('\n'); };
    // The title and the export line stand above the first language heading, and _fromMarkdown
    // starts reading at that heading, so neither comes back on import.
    line(QStringLiteral("# ") + L10nService::instance().tE(gioKTitle));
    line(QString());
    line(QStringLiteral("> ") + gioExportedLine());
    line(QString());
    for (const QString& code : payload.languages.keys()) {
        const GlossarySlots s = payload.languages.value(code);
        line(QStringLiteral("## [LANG:") + code + QStringLiteral("] ") + s.name);
        line(QString());
        line(QStringLiteral("### [TAVIR]"));
        line(QString());
        line(s.tavir);
        line(QString());
        line(QStringLiteral("### [REFINE]"));
        line(QString());
        line(s.refine);
        line(QString());
    }
    return out;
}

GlossaryPayload GlossaryIoService::_fromMarkdown(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Line numbers of the language headings. Each one opens a block that runs to the next heading
    // or to the end of the text.
    QList<qsizetype> headings;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (gioLangHeadingRe().match(gioWithoutCr(lines.at(i))).hasMatch()) headings << i;

    GlossaryPayload p;
    // Without language headings the whole text is one language, with its sections one level
    // higher, at "##". A title such as "# Glossary - Korean (ko)" gives the name "Korean" and the
    // code "ko"; the first such line wins, and without one both are "ko".
    if (headings.isEmpty()) {
        static const QRegularExpression title(
            QStringLiteral("^#[ \\t]*Glossary[ \\t]*(?:—|-)[ \\t]*([^ \\t]+)[ \\t]*\\(([A-Za-z0-9_]+)\\)"));
        QString code = QStringLiteral("ko"), name;
        for (const QString& l : lines) {
            const auto m = title.match(gioWithoutCr(l));
            if (!m.hasMatch()) continue;
            name = m.captured(1);
            code = m.captured(2);
            break;
        }
        if (name.isEmpty()) name = code;
        const auto [tavir, refine] = gioReadSections(lines, QStringLiteral("##"));
        p.languages.insert(code, GlossarySlots{name, tavir, refine});
        return p;
    }
    for (qsizetype h = 0; h < headings.size(); ++h) {
        const qsizetype from = headings.at(h);
        const qsizetype to = h + 1 < headings.size() ? headings.at(h + 1) : lines.size();
        const auto m = gioLangHeadingRe().match(gioWithoutCr(lines.at(from)));
        const QString code = m.captured(1);
        QString name = jsTrimmed(m.captured(2));
        if (name.isEmpty()) name = code;
        const auto [tavir, refine] = gioReadSections(lines.mid(from + 1, to - from - 1), QStringLiteral("###"));
        p.languages.insert(code, GlossarySlots{name, tavir, refine});
    }
    return p;
}

// ---- CSV ----

QString GlossaryIoService::_toCsv(const GlossaryPayload& payload) {
    // Takes the text by value because replace edits it in place. Each quote is doubled and the
    // whole is wrapped, so a "b" becomes "a ""b""" and commas or line breaks in it do not split
    // the row.
    auto quoted = [](QString t) { return QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); };
    // _fromCsv knows this row by its first cell and skips it. The columns hold no language name,
    // so an import uses the code as the name.
    QString out = QStringLiteral("language,section,content\n");
    for (const QString& code : payload.languages.keys()) {
        const GlossarySlots s = payload.languages.value(code);
        out += code + QStringLiteral(",tavir,") + quoted(s.tavir) + QLatin1Char('\n');
        out += code + QStringLiteral(",refine,") + quoted(s.refine) + QLatin1Char('\n');
    }
    return out;
}

// Reads one row from start and returns its fields with the position where the next row begins. For
// ko,tavir,"a,b" and a line break, read from 0, that is three fields and the position 15. At the
// end of the text the position is its length, which ends the caller's loop.
std::pair<QStringList, qsizetype> GlossaryIoService::_parseCsvRow(const QString& text, qsizetype start, qsizetype maxFields) {
    QStringList fields;
    QString field;
    // Past the fields that are kept, the row is only read to its end: a line of commas costs no list.
    bool keep = maxFields > 0;
    // Set once a field has ended. It tells a row that ends in a comma from one with nothing in it:
    // a final "a," still gets its empty second field.
    bool started = false;
    auto endField = [&] {
        if (keep) fields << field;
        field.clear();
        // Once maxFields fields are stored, the rest of the row is scanned for quotes and its end,
        // but nothing more is kept.
        keep = fields.size() < maxFields;
        started = true;
    };
    bool quoted = false;
    qsizetype i = start;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    if (keep) field += QLatin1Char('"');
                    // Steps over both quotes of the pair; continue passes by the single step
                    // below.
                    i += 2;
                    continue;
                }
                quoted = false;
            } else if (keep) {
                field += c;
            }
            ++i;
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\n')) {
            endField();
            return {fields, i + 1};
        } else if (c != QLatin1Char('\r') && keep) {
            field += c;
        }
        ++i;
    }
    if (!field.isEmpty() || started) endField();
    return {fields, n};
}

GlossaryPayload GlossaryIoService::_fromCsv(const QString& text, GlossaryReadControl* control) {
    InsertionOrderedMap<gioMutableSlots> three;
    // For the layout with the two columns section and content, which names no language.
    std::optional<QString> twoTavir, twoRefine;
    std::optional<bool> threeColumns;
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (control) {
            // The flag is looked at before each row. Progress is the position in thousandths: 2000
            // of 8000 units gives 250. The division is sound because the loop does not run for an
            // empty text. Relaxed order is enough, as neither value announces other data.
            if (control->cancel.load(std::memory_order_relaxed)) throw GlossaryReadStopped{};
            control->permille.store(int(pos * 1000 / text.size()), std::memory_order_relaxed);
        }
        // No reading looks past the third field.
        auto [fields, next] = _parseCsvRow(text, pos, 3);
        pos = next;
        if (fields.isEmpty()) continue;
        if (!threeColumns) {
            // The first row that has fields settles the layout for the whole text, and it does so
            // before the header test, so a header row counts too.
            threeColumns = fields.size() >= 3;
            const QString first = jsTrimmed(fields.at(0)).toLower();
            if (first == QLatin1String("language") || first == QLatin1String("lang") || first == QLatin1String("section"))
                continue;
        }
        if (*threeColumns) {
            if (fields.size() < 3) continue;
            const QString code = jsTrimmed(fields.at(0));
            // The slots are copied out, one is changed and the copy is put back, so the two rows
            // of a language meet in one entry. A new language gets its code as its name.
            gioMutableSlots s = three.contains(code) ? three.value(code) : gioMutableSlots{code, {}, {}};
            const QString section = jsTrimmed(fields.at(1)).toLower();
            // The code and the section name are trimmed, but the content goes in as it stands. An
            // unknown section changes no text, yet its language is still entered.
            if (section == QLatin1String("tavir")) s.tavir = fields.at(2);
            if (section == QLatin1String("refine")) s.refine = fields.at(2);
            three.insert(code, s);
        } else {
            if (fields.size() < 2) continue;
            const QString section = jsTrimmed(fields.at(0)).toLower();
            if (section == QLatin1String("tavir")) twoTavir = fields.at(1);
            if (section == QLatin1String("refine")) twoRefine = fields.at(1);
        }
    }
    // Two-column texts go to "ko", with the empty text for a section that had no row. When neither
    // layout gave anything, the payload below is empty.
    if (three.isEmpty() && (twoTavir || twoRefine)) {
        GlossaryPayload p;
        p.languages.insert(QStringLiteral("ko"),
                           GlossarySlots{QStringLiteral("ko"), twoTavir.value_or(QString()), twoRefine.value_or(QString())});
        return p;
    }
    return gioToPayload(three);
}

// ---- DOCX ----

QString GlossaryIoService::_xmlEscape(const QString& text) {
    // Builds a new text unit by unit, so the "&" of a reference just written is not escaped again:
    // "a<b" becomes "a&lt;b".
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

// Undoes _xmlEscape in one pass. Replaced text is not looked at again, so "&amp;lt;" becomes
// "&lt;" and not "<". References outside the table, numeric ones among them, stay as written.
QString GlossaryIoService::_xmlUnescape(const QString& text) {
    static const std::pair<QLatin1String, QChar> refs[] = {
        {QLatin1String("&amp;"), QLatin1Char('&')},   {QLatin1String("&lt;"), QLatin1Char('<')},
        {QLatin1String("&gt;"), QLatin1Char('>')},    {QLatin1String("&quot;"), QLatin1Char('"')},
        {QLatin1String("&apos;"), QLatin1Char('\'')}};
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) == QLatin1Char('&')) {
            bool matched = false;
            for (const auto& [ref, ch] : refs) {
                if (QStringView(text).mid(i).startsWith(ref)) {
                    out += ch;
                    i += ref.size();
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        out += text.at(i++);
    }
    return out;
}

QString GlossaryIoService::_stripInvalidXmlChars(const QString& text) { return stripInvalidXmlChars(text); }

QString GlossaryIoService::_para(const QString& text, int level) {
    QString clean = _stripInvalidXmlChars(text);
    // The pair goes first; replacing the lone "\r" before it would turn each "\r\n" into two
    // breaks.
    clean.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    clean.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = clean.split(QLatin1Char('\n'));
    // Levels 1 and 2 are headings, other values are body text. Word sizes are in half points, so
    // 32, 26 and 22 mean 16, 13 and 11 points. The run properties set bold and size themselves,
    // since _toDocx writes no styles part that would define the heading styles.
    QString pPr, rPr;
    if (level == 1) {
        pPr = QStringLiteral("<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>");
        rPr = QStringLiteral("<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr>");
    } else if (level == 2) {
        pPr = QStringLiteral("<w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr>");
        rPr = QStringLiteral("<w:rPr><w:b/><w:sz w:val=\"26\"/></w:rPr>");
    } else {
        rPr = QStringLiteral("<w:rPr><w:sz w:val=\"22\"/></w:rPr>");
    }
    QString out = QStringLiteral("<w:p>") + pPr;
    // Each line becomes one run, and a run after the first opens with a break, so the paragraph
    // stays a single one.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        out += QStringLiteral("<w:r>") + rPr;
        if (i > 0) out += QStringLiteral("<w:br/>");
        // Tabs become elements of their own between the pieces of text. xml:space="preserve" keeps
        // blanks at the ends of a piece, which Word may otherwise drop.
        const QStringList parts = lines.at(i).split(QLatin1Char('\t'));
        for (qsizetype j = 0; j < parts.size(); ++j) {
            if (j > 0) out += QStringLiteral("<w:tab/>");
            if (!parts.at(j).isEmpty())
                out += QStringLiteral("<w:t xml:space=\"preserve\">") + _xmlEscape(parts.at(j)) + QStringLiteral("</w:t>");
        }
        out += QStringLiteral("</w:r>");
    }
    return out + QStringLiteral("</w:p>");
}

QString GlossaryIoService::_buildDocumentXml(const GlossaryPayload& payload) {
    QString body;
    auto para = [&body](const QString& text, int level) { body += QStringLiteral("    ") + _para(text, level) + QLatin1Char('\n'); };
    para(L10nService::instance().tE(gioKTitle), 1);
    para(gioExportedLine(), 0);
    para(QString(), 0);
    for (const QString& code : payload.languages.keys()) {
        const GlossarySlots s = payload.languages.value(code);
        para(QStringLiteral("[LANG:") + code + QStringLiteral("] ") + s.name, 1);
        para(QStringLiteral("[TAVIR]"), 2);
        // One paragraph for each line: _docxParagraphs does not turn a break inside a paragraph
        // into a line break, so lines sharing a paragraph would come back joined. The empty
        // paragraphs around the texts are for spacing, and _fromDocx skips them.
        for (const QString& l : s.tavir.split(QLatin1Char('\n')))
            para(l, 0);
        para(QString(), 0);
        para(QStringLiteral("[REFINE]"), 2);
        for (const QString& l : s.refine.split(QLatin1Char('\n')))
            para(l, 0);
        para(QString(), 0);
    }
    return gioXmlDeclaration() +
           QStringLiteral("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">\n"
                          "  <w:body>\n") +
           body +
           QStringLiteral("    <w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                          "w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>\n"
                          "  </w:body>\n"
                          "</w:document>\n");
}

QByteArray GlossaryIoService::_toDocx(const GlossaryPayload& payload) {
    // ZipWriter works on a path, so the package is built in a temporary folder, which is removed
    // on return. The file below is declared later and therefore closed before that.
    QTemporaryDir dir;
    if (!dir.isValid()) return {};
    const QString path = dir.filePath(QStringLiteral("glossary.docx"));
    try {
        const QDateTime now = QDateTime::currentDateTime();
        ZipWriter zip(path);
        zip.addBytes(QStringLiteral("[Content_Types].xml"), gioContentTypesXml().toUtf8(), 6, now);
        zip.addBytes(QStringLiteral("_rels/.rels"), gioRelsXml().toUtf8(), 6, now);
        zip.addBytes(QStringLiteral("word/document.xml"), _buildDocumentXml(payload).toUtf8(), 6, now);
        // A zip keeps its directory at the end, so the archive has to be closed before the bytes
        // are read back.
        zip.close();
    } catch (const ZipError&) {
        return {};
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// A tag scanner, not a full XML parser: it acts on "w:p" and "w:t" by these literal names and
// passes over other tags. The texts of all runs in a paragraph are joined, so two runs with "a"
// and "b" give "ab".
QStringList GlossaryIoService::_docxParagraphs(const QString& xml) {
    QStringList paragraphs;
    QString current;
    bool inParagraph = false;
    const qsizetype n = xml.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = xml.indexOf(QLatin1Char('<'), i);
        if (lt < 0) break;
        qsizetype j = lt + 1;
        const bool closing = j < n && xml.at(j) == QLatin1Char('/');
        if (closing) ++j;
        const qsizetype nameStart = j;
        // The name ends at a blank, ">" or "/", so it is compared whole and "w:pPr" is not taken
        // for "w:p".
        while (j < n && !xml.at(j).isSpace() && xml.at(j) != QLatin1Char('>') && xml.at(j) != QLatin1Char('/'))
            ++j;
        const QStringView name = QStringView(xml).mid(nameStart, j - nameStart);
        const qsizetype gt = xml.indexOf(QLatin1Char('>'), j);
        if (gt < 0) break;
        const bool selfClosing = xml.at(gt - 1) == QLatin1Char('/');
        i = gt + 1;
        if (name == u"w:p") {
            if (closing) {
                // An end tag without an open paragraph adds nothing.
                if (inParagraph) paragraphs << current;
                inParagraph = false;
            } else if (selfClosing) {
                // "<w:p/>" is a whole empty paragraph and has no end tag to wait for.
                paragraphs << QString();
            } else {
                inParagraph = true;
                current.clear();
            }
        } else if (name == u"w:t" && !closing && !selfClosing) {
            // The text runs to its end tag and is unescaped in one go. i then moves past the six
            // units of "</w:t>", so that tag does not come round the loop again. A text without an
            // end tag stops the scan, and the paragraphs finished so far are returned.
            const qsizetype end = xml.indexOf(QStringLiteral("</w:t>"), i);
            if (end < 0) break;
            if (inParagraph) current += _xmlUnescape(xml.mid(i, end - i));
            i = end + 6;
        }
    }
    return paragraphs;
}

GlossaryPayload GlossaryIoService::_fromDocx(const QByteArray& bytes) {
    if (bytes.size() > kMaxFileBytes) gioFail("glossaryIoTooLarge");
    QTemporaryDir dir;
    if (!dir.isValid()) gioFail("glossaryIoNotZip");
    const QString path = dir.filePath(QStringLiteral("import.docx"));
    QByteArray xmlBytes;
    {
        // The inner block closes the file, so buffered bytes are on disk before ZipReader opens
        // the same path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) gioFail("glossaryIoNotZip");
    }
    try {
        ZipReader zip(path);
        const auto index = zip.indexOf(QStringLiteral("word/document.xml"));
        // A zip without this part gives an empty payload, while one that cannot be read as a zip
        // is an error.
        if (!index) return {};
        // The limit is for the unpacked size: a small file can unpack to far more than the check
        // on its packed bytes would suggest.
        xmlBytes = zip.read(*index, kMaxDocumentXmlBytes);
    } catch (const ZipError&) {
        gioFail("glossaryIoNotZip");
    }
    const QString xml = gioDecodeStrict(xmlBytes);

    // Filled in place: a long glossary is many paragraphs, each appended once.
    QStringList order;
    QHash<QString, gioMutableSlots> read;
    QString lang;
    enum class Section { none, tavir, refine } section = Section::none;
    // The first marker of a code fixes its name and its place. A repeated marker changes neither,
    // and text after it is added to the same language.
    auto ensure = [&](const QString& code, const QString& name) {
        if (read.contains(code)) return;
        order << code;
        read.insert(code, gioMutableSlots{name.isEmpty() ? code : name, {}, {}});
    };
    // Each paragraph either moves the state, lang and section, or is added to the slot that the
    // state points at. Text before the first language or outside a section is dropped.
    for (const QString& raw : _docxParagraphs(xml)) {
        const QString text = jsTrimmed(raw);
        const QString lower = text.toLower();
        if (const auto marker = gioLangMarker(text)) {
            lang = marker->first;
            ensure(lang, marker->second);
            // A new language starts outside both sections, so its lines are not added until a
            // section heading comes.
            section = Section::none;
        } else if (text == QLatin1String("[TAVIR]")) {
            section = Section::tavir;
        } else if (text == QLatin1String("[REFINE]")) {
            section = Section::refine;
        } else if (lower.contains(QStringLiteral("tavá")) && lower.contains(QLatin1String("glossary"))) {
            // A heading in plain words, in any letter case, opens a section as well. With no
            // marker before it the language is "ko"; otherwise the current one goes on.
            if (lang.isEmpty()) lang = QStringLiteral("ko");
            ensure(lang, QString());
            section = Section::tavir;
        } else if (lower.contains(QLatin1String("refinement")) && lower.contains(QLatin1String("glossary"))) {
            if (lang.isEmpty()) lang = QStringLiteral("ko");
            ensure(lang, QString());
            section = Section::refine;
        } else if (!lang.isEmpty() && section != Section::none && !text.isEmpty()) {
            // Wherever lang is set, ensure is called with it, so the entry exists and order lists
            // it. An entry made here by operator[] would be missing from the result.
            gioMutableSlots& s = read[lang];
            QString& slot = section == Section::tavir ? s.tavir : s.refine;
            // The break goes before each line except the first, so a slot does not end in one.
            // Empty paragraphs do not get here, so blank lines are not kept.
            if (!slot.isEmpty()) slot += QLatin1Char('\n');
            slot += text;
        }
    }
    GlossaryPayload p;
    for (const QString& code : order) {
        const gioMutableSlots& m = read[code];
        p.languages.insert(code, GlossarySlots{m.name, m.tavir, m.refine});
    }
    return p;
}

// --- files ---------------------------------------------------------------------------------------

namespace {

// A registered plugin comes first and is looked up on each call; the Qt dialogs are built once, at
// the first call that finds none.
FileDialogPlugin& gioFileDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

const char* gioFormatName(GlossaryFormat format) {
    switch (format) {
    case GlossaryFormat::json: return "json";
    case GlossaryFormat::markdown: return "markdown";
    case GlossaryFormat::csv: return "csv";
    case GlossaryFormat::docx: return "docx";
    }
    return "?";
}

void gioWriteAll(const QString& path, const QByteArray& bytes) {
    // Written beside the target and renamed over it, so a failed write leaves the old file whole.
    QSaveFile file(path);
    // The order counts: commit is reached only after a full write. When an earlier step fails, the
    // QSaveFile goes out of scope uncommitted and its temporary file is thrown away.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        gioFail("glossaryIoWriteFailed");
    }
}

} // namespace

void GlossaryIoService::log(const char* tag, const QString& text) {
    debugLog(QStringLiteral("[%1] %2").arg(QString::fromLatin1(tag), text));
}

// The stack is that of this call, not of the throw, since a catch block runs after the frames
// below it are unwound. Without glibc the list of frames stays empty.
void GlossaryIoService::logFailure(const char* tag, const QString& operation, const QString& error) {
    log(tag, QStringLiteral("!!! ") + operation + QStringLiteral(" EXCEPTION: ") + error);
    QStringList frames;
#ifdef __GLIBC__
    void* raw[48];
    const int n = backtrace(raw, 48);
    if (char** symbols = backtrace_symbols(raw, n)) {
        // Starts at 1 because frame 0 is this function.
        for (int i = 1; i < n; ++i)
            frames << QString::fromLocal8Bit(symbols[i]);
        // backtrace_symbols gives one block for the array and its strings, so one free is enough,
        // after the texts have been copied into frames.
        std::free(symbols);
    }
#endif
    log(tag, QStringLiteral("stack:\n") + frames.join(QLatin1Char('\n')));
}

std::optional<QString> GlossaryIoService::exportToFile(const GlossaryPayload& payload, GlossaryFormat format) {
    log("glossary_io", QStringLiteral("export start: format=%1 languages=%2")
                           .arg(QString::fromLatin1(gioFormatName(format)))
                           .arg(payload.languages.size()));
    try {
        const QString name = defaultFileName(format);
        // Encoded before the dialog opens, so a payload that cannot be encoded fails before the
        // user is asked for a place.
        const QByteArray bytes = _encode(payload, format);
        const QString path =
            gioFileDialogs().pickSaveFile(name, L10nService::instance().tE(QStringLiteral("Save glossary")));
        // An empty path means the dialog was closed without a choice. That is an empty result, not
        // an error.
        if (path.isEmpty()) {
            log("glossary_io", QStringLiteral("export cancelled"));
            return std::nullopt;
        }
        gioWriteAll(path, bytes);
        log("glossary_io", QStringLiteral("export written: path=%1 bytes=%2").arg(path).arg(bytes.size()));
        return path;
    } catch (const StateError& e) {
        // Has to come before the general handler: a StateError already carries a localized
        // sentence and goes on unchanged, where the handler below would wrap it in that sentence a
        // second time.
        logFailure("glossary_io", QStringLiteral("exportToFile"), QString::fromUtf8(e.what()));
        throw;
    } catch (const std::exception& e) {
        logFailure("glossary_io", QStringLiteral("exportToFile"), QString::fromUtf8(e.what()));
        auto& l10n = L10nService::instance();
        throw StateError(l10n.t(QStringLiteral("glossaryIoError"), {{QStringLiteral("detail"), QString::fromUtf8(e.what())}}));
    }
}

// Both import routes read through here, so the size limit holds for each. _decode checks the size
// again, as it can be called with bytes from elsewhere.
QByteArray GlossaryIoService::readImportFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) gioFail("glossaryIoNotReadable");
    // The size on disk may lie (a pipe, a file still growing): the read stops past the cap too.
    if (file.size() > kMaxFileBytes) gioFail("glossaryIoTooLarge");
    QByteArray bytes = readCapped(file, kMaxFileBytes);
    if (bytes.size() > kMaxFileBytes) gioFail("glossaryIoTooLarge");
    return bytes;
}

// Picks, reads and decodes before it returns, on the caller's thread and without a control.
// Closing the dialog gives an empty result; a bad file throws a StateError.
std::optional<GlossaryPayload> GlossaryIoService::importFromFile(GlossaryFormat format) {
    const QString path = pickImportFile(format);
    if (path.isEmpty()) return std::nullopt;
    return _decode(readImportFile(path), format);
}

QString GlossaryIoService::pickImportFile(GlossaryFormat format) {
    const QStringList picked = gioFileDialogs().pickOpenFiles({extensionOf(format)}, false);
    return picked.isEmpty() ? QString() : picked.first();
}

// Path and control are held by value because the coroutine and the worker can outlive the caller's
// arguments. The shared pointer keeps the control alive until the job is done. The handlers turn
// failures into fields of the result, so the caller checks error and cancelled.
QCoro::Task<GlossaryRead> GlossaryIoService::decodeFileOnWorker(QString path, GlossaryFormat format,
                                                               std::shared_ptr<GlossaryReadControl> control) {
    QFuture<GlossaryRead> job = QtConcurrent::run([path, format, control] {
        GlossaryRead r;
        try {
            r.payload = _decode(readImportFile(path), format, control.get());
            // A reader that cannot stop midway still drops its result once asked to stop.
            if (control && control->cancel.load()) r.payload.reset();
            // Without a throw, a missing payload can only mean that the check above dropped it.
            r.cancelled = !r.payload;
        } catch (const GlossaryReadStopped&) {
            r.cancelled = true;
        } catch (const StateError& e) {
            r.error = QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            r.error = L10nService::instance().t(QStringLiteral("glossaryIoError"), {{QStringLiteral("detail"), QString::fromUtf8(e.what())}});
        }
        return r;
    });
    // The coroutine is suspended here until the worker has its result, so the calling thread is
    // not blocked.
    GlossaryRead read = co_await std::move(job);
    co_return read;
}

// Like exportToFile, but with a given folder in place of the dialog and without a handler: errors
// go straight to the caller.
QString GlossaryIoService::writeShareFile(const GlossaryPayload& payload, GlossaryFormat format, const QString& folder) {
    log("glossary_io", QStringLiteral("share start: format=%1").arg(QString::fromLatin1(gioFormatName(format))));
    const QString name = defaultFileName(format);
    log("glossary_io", QStringLiteral("share file name: ") + name);
    const QByteArray bytes = _encode(payload, format);
    log("glossary_io", QStringLiteral("share encoded bytes=%1").arg(bytes.size()));
    log("glossary_io", QStringLiteral("share folder: ") + folder);
    // An empty folder is refused first, since QDir takes an empty path as the current directory.
    // mkpath creates missing parents and also succeeds when the folder is already there.
    if (folder.isEmpty() || !QDir().mkpath(folder)) gioFail("glossaryIoShareFailed");
    const QString path = QDir(folder).filePath(name);
    gioWriteAll(path, bytes);
    log("glossary_io", QStringLiteral("share file written: size=%1").arg(QFileInfo(path).size()));
    return path;
}

} // namespace zelvora

/*
 * Turns a stored body into text for display and puts localised names on titles and kinds. Plain
 * text and preview both go through parseBody, which tells text that is no JSON from JSON that is
 * no delta, since the two treat the second case differently. Titles lose the known prefixes of
 * either language and gain the one of the interface language. No state is kept here, but titles
 * and labels depend on l10n() at the time of the call.
 */
#include "services/agenda/agenda_text.h"

#include "services/settings/l10n_service.h"
#include "util/js_text.h"

#include <algorithm>

namespace zelvora {

namespace {

using Json = JsonReader::Json;

constexpr int kPreviewMax = 140;

QString trimmedEnd(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && isJsSpace(text.at(end - 1))) --end;
    return text.left(end);
}

// Joins the string inserts in order and skips ops that hold none, such as an embedded object: the
// inserts "a", {...} and "b\n" give "ab\n".
QString insertsOf(const Json& ops) {
    QString out;
    for (const Json& op : ops) {
        if (!op.is_object()) continue;
        const auto it = op.find("insert");
        if (it == op.end() || !it->is_string()) continue;
        out += QString::fromStdString(it->get_ref<const std::string&>());
    }
    return out;
}

// `parsed` without `ops` means valid JSON of another shape, such as {"a":1}: agendaPlain gives
// that text back as it is, previewText gives nothing.
struct ParsedBody {
    bool parsed = false;
    std::optional<Json> ops;
};

ParsedBody parseBody(const QString& body) {
    ParsedBody out;
    const JsonReader::Result r = JsonReader::read(body.toUtf8(), agendaBodyLimits());
    if (!r.ok()) return out;
    out.parsed = true;
    if (r.value.is_array()) {
        out.ops = r.value;
    } else if (r.value.is_object()) {
        const auto it = r.value.find("ops");
        if (it != r.value.end() && it->is_array()) out.ops = *it;
    }
    return out;
}

// The preview's text of one body: inserts with their trailing space, the text itself when it is
// no JSON, nothing for JSON that is no delta.
QString previewText(const QString& body) {
    if (jsTrimmed(body).isEmpty()) return {};
    const ParsedBody parsed = parseBody(body);
    if (!parsed.parsed) return body;
    return parsed.ops ? insertsOf(*parsed.ops) : QString();
}

struct PrefixEntry {
    const char16_t* prefix;
    const char* kind;
};
constexpr PrefixEntry kPrefixes[] = {{u"안건_", "agenda"}, {u"Task_", "agenda"},     {u"메모_", "memo"},
                                     {u"Memo_", "memo"},   {u"회의록_", "minutes"}, {u"Minutes_", "minutes"}};

} // namespace

JsonReader::Limits agendaBodyLimits() {
    JsonReader::Limits limits;
    // Only the depth is set here. A body nested deeper than this fails to read and is then handled
    // like text that is no JSON.
    limits.maxDepth = 32;
    return limits;
}

std::optional<Json> agendaDeltaOps(const QString& body) {
    return parseBody(body).ops;
}

QString agendaPlain(const QString& delta) {
    if (jsTrimmed(delta).isEmpty()) return {};
    const ParsedBody parsed = parseBody(delta);
    if (!parsed.ops) return delta;
    return trimmedEnd(insertsOf(*parsed.ops));
}

QString agendaPreview(const AgendaDoc& doc) {
    QString text = previewText(doc.deltaKo);
    // The English body steps in whenever the Korean one shows nothing, even if it is stored, such
    // as a delta holding a single newline.
    if (isJsBlank(text)) text = previewText(doc.deltaEn);
    // Runs of \s as one space and trimmed, by hand and only as far as the preview reaches: an
    // expression over the whole text cost a third of a preview. Letters of most scripts lie between
    // the ASCII and the ideographic spaces and need no look-up.
    const auto space = [](char16_t u) {
        return (u <= u' ' || (u >= 0x80 && (u <= 0x3000 || u == 0xFEFF))) && isJsSpace(QChar(u));
    };
    // Never longer than the text: each space written stands for at least one read.
    const qsizetype cap = std::min<qsizetype>(text.size(), kPreviewMax + 1);
    QString out(cap, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* at = begin;
    bool gap = false;
    for (const QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        if (space(u)) {
            // A run of spaces is only remembered here and written before the next visible
            // character, so leading and trailing ones never reach the output: "  a \n b " gives "a
            // b".
            gap = at != begin;
            continue;
        }
        if (gap) {
            *at++ = u' ';
            gap = false;
            if (at - begin == cap) break;
        }
        *at++ = u;
        if (at - begin == cap) break;
    }
    // The room for one character past 140 tells a cut text from one that just fits: 140 visible
    // characters followed by spaces come back whole, one more letter gives 140 and the ellipsis.
    if (at - begin > kPreviewMax) return out.left(kPreviewMax) + QChar(0x2026);
    out.truncate(at - begin);
    return out;
}

QString agendaDisplayTitle(const QString& title) {
    QString text = title;
    QString kind;
    // Passes repeat until one strips nothing, so stacked prefixes all go while the first one
    // stripped sets the kind: "Memo_Task_x" becomes the memo prefix and "x". A title that is
    // nothing but a prefix keeps it.
    bool removed = true;
    while (removed) {
        removed = false;
        for (const PrefixEntry& e : kPrefixes) {
            const QString prefix = QString::fromUtf16(e.prefix);
            if (text.startsWith(prefix) && text.size() > prefix.size()) {
                text = text.mid(prefix.size());
                if (kind.isEmpty()) kind = QString::fromLatin1(e.kind);
                removed = true;
            }
        }
    }
    QString out = kind.isEmpty() ? title : _kindPrefix(kind) + text;
    if (l10n().uiLanguage() != QLatin1String("ko")) out.replace(QStringLiteral("성력"), QStringLiteral("T.E."));
    return out;
}

QString _kindPrefix(const QString& kind) {
    if (kind == QLatin1String("agenda")) return l10n().tr(QStringLiteral("wqmPrefixTask"));
    if (kind == QLatin1String("minutes")) return l10n().tr(QStringLiteral("wqmPrefixMinutes"));
    if (kind == QLatin1String("memo")) return l10n().tr(QStringLiteral("wqmPrefixMemo"));
    return {};
}

QString _kindLabel(const QString& kind) {
    if (kind == QLatin1String("agenda")) return l10n().tr(QStringLiteral("wqmAgenda"));
    if (kind == QLatin1String("memo")) return l10n().tr(QStringLiteral("wqmMemo"));
    if (kind == QLatin1String("writing")) return l10n().tr(QStringLiteral("myWritingsTitle"));
    // Minutes and any unknown kind end here, whereas _kindPrefix gives an unknown kind an empty
    // text.
    if (l10n().uiLanguage() == QLatin1String("ko")) return QStringLiteral("나의 봉사 회의록");
    return l10n().tE(QStringLiteral("My Service Minutes"));
}

} // namespace zelvora

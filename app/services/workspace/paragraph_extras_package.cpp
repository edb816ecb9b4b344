/*
 * Turns the cached paragraph extras of a book into one JSON block, and a received block back into
 * rows. On the way in the steps build on each other: mapKeys replaces foreign paragraph ids by
 * local ones, importForPackage writes the result through the service, and applyMarkSource takes
 * the same mapped block to note its origin. One table of text members drives both directions, so a
 * member is exported and imported under the same name; the cells, being lists, are handled beside
 * it.
 */
#include "services/workspace/paragraph_extras_package.h"

#include "models/app_database.h"
#include "util/json_text.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/state_error.h"

#include <QRegularExpression>
#include <optional>
#include <utility>

namespace zelvora {

namespace {
using Json = ParagraphExtrasPackage::Json;
using Kind = ParagraphExtrasCaches::TextKind;

// The member name in the package and the stored kind can differ: "bookmarks" fills rows of kind
// "bookmark", "customOverrides" those of kind "custom". Kinds missing from the table below, such
// as HumanEdit and BookCode, do not travel in the block.
struct TextMember {
    const char* name;
    Kind kind;
    bool normalizeIndent;
};
// The nine text members in block order; "userCells" stands between highlights and overrides.
constexpr TextMember kTextMembers[] = {
    {"finer", Kind::Finer, true},
    {"aiRefine", Kind::AiRefine, false},
    {"termMap", Kind::TermMap, false},
    {"userNote", Kind::UserNote, true},
    {"note2", Kind::Note2, false},
    {"multilingual", Kind::Multilingual, false},
    {"bookmarks", Kind::Bookmark, false},
    {"highlights", Kind::Highlight, false},
    {"customOverrides", Kind::Custom, false},
};
constexpr const char* kUserCells = "userCells";

const QString kSep = QStringLiteral("::");

// The paragraph part of an entry key: up to the first "::", or the whole key.
QStringView paragraphPart(const QString& key) {
    const qsizetype at = key.indexOf(kSep);
    return at < 0 ? QStringView(key) : QStringView(key).left(at);
}

// The whole text has to be a number in range: "12" gives 12, while "12a", an empty text or an
// overflowing number gives nothing.
std::optional<qint64> parseId(QStringView text) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

[[noreturn]] void throwInvalidBlock() {
    throw StateError(L10nService::instance().tr(QStringLiteral("svcExtrasBlockInvalid")));
}

// The pointer leads into the block itself, so it must not outlive the block. A missing member and
// one of another type both come back as null.
const Json* objectMember(const Json& block, const char* name) {
    auto it = block.find(name);
    return it != block.end() && it->is_object() ? &*it : nullptr;
}
} // namespace

QString ParagraphExtrasPackage::wv525NormalizeIndent(const QString& text) {
    // Without the multi-line option "^" is the start of the whole text only.
    static const QRegularExpression re(QStringLiteral("(^|\n\n)\u2800{1,4}"));
    QString out = text;
    // The captured line breaks are put back by \1. Of a run of five blanks the pattern takes four,
    // so the fifth stays behind the two new spaces.
    out.replace(re, QStringLiteral("\\1\u3000\u3000"));
    return out;
}

Json ParagraphExtrasPackage::exportForBook(const QSet<qint64>& paragraphIds) {
    QSet<QString> ids;
    ids.reserve(paragraphIds.size());
    for (qint64 id : paragraphIds)
        ids.insert(QString::number(id));

    const ParagraphExtrasService& svc = ParagraphExtrasService::instance();
    auto textMember = [&](const TextMember& m) {
        Json obj = Json::object();
        // Override keys carry more than the id, such as "12::x", so they are matched by the part
        // before "::"; the other kinds are matched by the whole key.
        const bool byPrefix = m.kind == Kind::Custom;
        svc.kindCache(m.kind).forEach([&](const QString& key, const QString& value) {
            const bool ours = byPrefix ? ids.contains(paragraphPart(key).toString()) : ids.contains(key);
            if (ours) obj[key.toStdString()] = JsonText::str(value);
        });
        return obj;
    };

    Json block = Json::object();
    for (const TextMember& m : kTextMembers) {
        // The JSON type keeps insertion order, so adding the cells just before the overrides is
        // what fixes their place in the block.
        if (m.kind == Kind::Custom) {
            Json cells = Json::object();
            svc.cellsCache().forEach([&](const QString& key, const QStringList& list) {
                if (!ids.contains(key)) return;
                Json arr = Json::array();
                for (const QString& s : list)
                    arr.push_back(JsonText::str(s));
                cells[key.toStdString()] = std::move(arr);
            });
            block[kUserCells] = std::move(cells);
        }
        block[m.name] = textMember(m);
    }
    return block;
}

Json ParagraphExtrasPackage::mapKeys(const Json& block, const QHash<qint64, qint64>& newIdOf) {
    if (block.is_null()) return Json::object();
    if (!block.is_object()) throwInvalidBlock();
    Json mapped = Json::object();
    for (const auto& [name, member] : block.items()) {
        if (!member.is_object()) continue;
        Json obj = Json::object();
        for (const auto& [rawKey, value] : member.items()) {
            const QString key = JsonText::qstr(rawKey);
            const QStringView part = paragraphPart(key);
            const auto oldId = parseId(part);
            if (!oldId) continue;
            const auto found = newIdOf.constFind(*oldId);
            if (found == newIdOf.cend()) continue;
            // With 41 mapped to 7, "41::x" becomes "7::x" and "41" becomes "7": whatever follows
            // the paragraph part is carried over untouched. The part is a view into key, so key
            // must stay unchanged up to here.
            const QString newKey = QString::number(*found) + key.mid(part.size());
            obj[newKey.toStdString()] = value;
        }
        mapped[name] = std::move(obj);
    }
    return mapped;
}

void ParagraphExtrasPackage::importForPackage(const Json& block) {
    if (block.is_null()) return;
    if (!block.is_object()) throwInvalidBlock();

    // Every row is built before anything is written, so a bad entry cannot leave half a block.
    QList<std::pair<QString, QString>> rows;
    for (const TextMember& m : kTextMembers) {
        const Json* obj = objectMember(block, m.name);
        if (!obj) continue;
        const QString prefix = ParagraphExtrasCaches::kindName(m.kind) + QLatin1Char(':');
        for (const auto& [key, value] : obj->items()) {
            QString text = JsonText::of(value);
            if (m.normalizeIndent) text = wv525NormalizeIndent(text);
            rows.append({prefix + JsonText::qstr(key), text});
        }
    }
    if (const Json* cells = objectMember(block, kUserCells)) {
        for (const auto& [key, value] : cells->items()) {
            if (!value.is_array()) continue;
            // The list is rebuilt with text elements only and stored as a JSON array, the form
            // decodeCells expects when the row is loaded.
            Json list = Json::array();
            for (const Json& e : value)
                list.push_back(JsonText::str(JsonText::of(e)));
            rows.append({QStringLiteral("cells:") + JsonText::qstr(key), JsonText::dump(list)});
        }
    }

    ParagraphExtrasService& svc = ParagraphExtrasService::instance();
    // With nothing to write, or no database bound, listeners are still told once; importRows would
    // throw on an unbound service.
    if (rows.isEmpty() || !svc.isBound()) {
        Q_EMIT svc.changed();
        return;
    }
    try {
        // importRows sends the notification itself once its rows are in the caches, so none
        // follows here. A failure reaches the caller as a translated StateError.
        svc.importRows(rows);
    } catch (const std::exception& e) {
        throw StateError(L10nService::instance().t(QStringLiteral("svcExtrasImportFailed"),
                                                   {{QStringLiteral("error"), QString::fromUtf8(e.what())}}));
    }
}

void ParagraphExtrasPackage::applyMarkSource(const Json& mappedBlock, const Json& origin) {
    if (!mappedBlock.is_object() || origin.is_null()) return;
    const QString source = JsonText::of(origin);
    if (source.isEmpty() || source == QLatin1StringView("desktop")) return;

    QList<qint64> paragraphs;
    QSet<qint64> seen;
    auto collect = [&](const char* name, bool isHighlights) {
        const Json* obj = objectMember(mappedBlock, name);
        if (!obj) return;
        for (const auto& [rawKey, value] : obj->items()) {
            if (isHighlights) {
                // An empty highlight list leaves nothing to attribute. A bookmark counts even with
                // an empty label, hence the check for highlights only.
                const QString v = JsonText::of(value).trimmed();
                if (v.isEmpty() || v == QLatin1StringView("[]")) continue;
            }
            const QString key = JsonText::qstr(rawKey);
            const auto id = parseId(paragraphPart(key));
            if (id && !seen.contains(*id)) {
                seen.insert(*id);
                paragraphs << *id;
            }
        }
    };
    collect("bookmarks", false);
    collect("highlights", true);
    ParagraphExtrasService& svc = ParagraphExtrasService::instance();
    for (qint64 id : paragraphs)
        svc.setMarkSource(id, source);
}

} // namespace zelvora

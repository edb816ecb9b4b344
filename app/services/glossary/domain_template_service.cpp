/*
 * Parses bundled JSON templates into trees of branches, leaves and term pairs, and turns chosen
 * leaves or CSV text into "source = target" lines. loadNow is the way in: it looks in the
 * singleton's cache, then reads the asset, hands the bytes to the parse helpers and turns whatever
 * std::exception they throw into an empty optional. displayName searches the same cache, so a
 * label can be translated only once its template has been loaded. buildContent and the CSV
 * functions are static and share no state with the cache.
 */
#include "services/glossary/domain_template_service.h"

#include "platform/asset_bundle.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace zelvora {

namespace {

using json = nlohmann::ordered_json;

// A string is taken as it is and null becomes the empty text; other kinds take their JSON
// spelling, so the number 5 reads as "5" and does not end the load.
QString tplTextOf(const json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return QString();
    return QString::fromStdString(v.dump());
}

// A missing label gives the empty text, where tplNeed would end the load.
QString tplTextAt(const json& obj, const char* key) {
    const auto it = obj.find(key);
    return it == obj.end() ? QString() : tplTextOf(*it);
}

// A required member of the wanted kind, or a throw that ends the load.
const json& tplNeed(const json& obj, const char* key, bool array) {
    if (!obj.is_object()) throw std::runtime_error("not an object");
    const auto it = obj.find(key);
    if (it == obj.end() || (array ? !it->is_array() : !it->is_object())) throw std::runtime_error(key);
    // The reference points into the parsed document, so it is good only while the caller's root
    // lives.
    return *it;
}

DomainTemplate tplParseTemplate(const QString& key, const QByteArray& bytes) {
    const json root = json::parse(bytes.constData(), bytes.constData() + bytes.size());
    if (!root.is_object()) throw std::runtime_error("root");
    DomainTemplate tpl;
    for (const auto& [lang, label] : tplNeed(root, "domain", false).items())
        tpl.names.append({QString::fromStdString(lang), tplTextOf(label)});
    // The key stands as the name until a "ko" label replaces it, so a template without one still
    // has a name.
    tpl.name = key;
    for (const auto& [lang, label] : tpl.names)
        if (lang == QLatin1String("ko")) tpl.name = label;
    for (const json& b : tplNeed(root, "branches", true)) {
        DomainBranch branch{tplTextAt(b, "ko"), tplTextAt(b, "en"), {}};
        for (const json& l : tplNeed(b, "leaves", true)) {
            DomainLeaf leaf{tplTextAt(l, "ko"), tplTextAt(l, "en"), {}};
            for (const json& term : tplNeed(l, "terms", true)) {
                if (!term.is_array()) throw std::runtime_error("term");
                // A term that is no array fails the whole template, but one with fewer than two
                // items is just passed over. Items after the second are ignored.
                if (term.size() < 2) continue;
                leaf.terms.append({tplTextOf(term[0]), tplTextOf(term[1])});
            }
            branch.leaves.append(leaf);
        }
        tpl.branches.append(branch);
    }
    return tpl;
}

} // namespace

// An exact language match returns at once. Otherwise the English label is used, and the plain name
// when that is missing or empty: with labels for "ko" and "en", asking for "fr" gives the English
// one.
QString DomainTemplate::nameFor(const QString& lang) const {
    QString en;
    for (const auto& [code, label] : names) {
        if (code == lang) return label;
        if (code == QLatin1String("en")) en = label;
    }
    return en.isEmpty() ? name : en;
}

DomainTemplateService& DomainTemplateService::instance() {
    static DomainTemplateService service;
    return service;
}

const QStringList& DomainTemplateService::availableKeys() {
    static const QStringList keys = {QStringLiteral("medical"), QStringLiteral("it"), QStringLiteral("biz"),
                                     QStringLiteral("sci"), QStringLiteral("other")};
    return keys;
}

std::optional<DomainTemplate> DomainTemplateService::loadNow(const QString& key) {
    for (const auto& [k, tpl] : _cache)
        if (k == key) return tpl;
    const std::optional<QByteArray> bytes =
        AssetBundle::tryLoadBytes(QStringLiteral("assets/domain_glossaries/") + key + QStringLiteral(".json"));
    if (!bytes) return std::nullopt;
    try {
        DomainTemplate tpl = tplParseTemplate(key, *bytes);
        _cache.append({key, tpl});
        return tpl;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<DomainTemplate>> DomainTemplateService::load(QString key) {
    co_return loadNow(key);
}

QString DomainTemplateService::displayName(const QString& name, const QString& lang) const {
    QString cut = name;
    // Cuts at the last "@", so "medical@2" becomes "medical". With the sign in first place the cut
    // would leave nothing, hence at > 0. Names with the prefix tested here keep their "@" part.
    const qsizetype at = name.lastIndexOf(QLatin1Char('@'));
    if (at > 0 && !name.startsWith(QStringLiteral("스타일"))) cut = name.left(at);
    for (const auto& [key, tpl] : _cache) {
        // A label in whichever language matches, not the template key. Without a match the cut
        // name is returned, still without its suffix.
        for (const auto& [code, label] : tpl.names)
            if (label == cut) return tpl.nameFor(lang);
    }
    return cut;
}

QString DomainTemplateService::buildContent(const DomainTemplate& tpl, const QSet<QString>& selected) {
    QStringList lines;
    for (int b = 0; b < tpl.branches.size(); ++b) {
        const DomainBranch& branch = tpl.branches[b];
        for (int l = 0; l < branch.leaves.size(); ++l) {
            // Keys are positions in this template's tree, so a selection made for another template
            // picks other leaves. Lines follow the tree's order, whatever the order of the set.
            if (!selected.contains(leafKey(b, l))) continue;
            for (const auto& [src, dst] : branch.leaves[l].terms)
                lines << src + QStringLiteral(" = ") + dst;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// A small state machine over the text: a,"b,c" gives one record with the fields a and b,c. A blank
// line gives a record with one empty field, not an empty record.
QList<QStringList> DomainTemplateService::_parseCsv(const QString& text) {
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside a quoted field stands for one quote; the extra step keeps
                // the second from closing the field.
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // "\r\n" ends one record. Without the skip, the "\n" would end a second one holding an
            // empty field.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
            record << field;
            field.clear();
            records << record;
            record.clear();
        } else {
            field += c;
        }
    }
    // Closes a last record that has no line break. A text that ends in a break leaves both empty
    // and adds nothing, while a final "a," still gets its empty second field.
    if (!field.isEmpty() || !record.isEmpty()) {
        record << field;
        records << record;
    }
    return records;
}

namespace {

// A quoted field may span lines, but each record becomes one line of the glossary text.
QString oneLine(const QString& field) {
    if (!field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r'))) return field.trimmed();
    // simplified() also shrinks inner runs of blanks, so it is kept for fields with a break;
    // others keep their inner spacing.
    return field.simplified();
}

} // namespace

QString DomainTemplateService::csvToContent(const QString& text) {
    static const QStringList kHeaderWords = {QStringLiteral("source"), QStringLiteral("term"), QStringLiteral("원어"),
                                             QStringLiteral("번역"), QStringLiteral("target")};
    const QList<QStringList> records = _parseCsv(text);
    QStringList lines;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QStringList& r = records[i];
        if (r.isEmpty()) continue;
        const QString src = oneLine(r[0]);
        const QString dst = r.size() > 1 ? oneLine(r[1]) : QString();
        if (src.isEmpty() && dst.isEmpty()) continue;
        if (i == 0) {
            // Only the first record can be a header. The "|" keeps a word from being found across
            // the border of the two cells.
            const QString probe = src.toLower() + QLatin1Char('|') + dst.toLower();
            if (std::any_of(kHeaderWords.begin(), kHeaderWords.end(), [&](const QString& w) { return probe.contains(w); }))
                continue;
        }
        lines << (dst.isEmpty() ? src : src + QStringLiteral(" = ") + dst);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace zelvora

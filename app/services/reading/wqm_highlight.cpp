#include "services/reading/wqm_highlight.h"

#include "util/json_text.h"

namespace zelvora {

nlohmann::ordered_json WqmHighlight::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["q"] = JsonText::str(q);
    j["c"] = JsonText::str(c);
    j["l"] = JsonText::str(l);
    return j;
}

std::optional<WqmHighlight> WqmHighlight::fromJson(const nlohmann::ordered_json& element) {
    if (!element.is_object()) return std::nullopt;
    WqmHighlight h;
    h.q = JsonText::field(element, "q", QString());
    if (h.q.trimmed().isEmpty()) return std::nullopt;
    h.c = JsonText::field(element, "c", QStringLiteral("y"));
    h.l = JsonText::field(element, "l", QStringLiteral("ko"));
    return h;
}

QString WqmHighlight::encodeList(const QList<WqmHighlight>& list) {
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (const auto& h : list)
        arr.push_back(h.toJson());
    return JsonText::dump(arr);
}

QList<WqmHighlight> WqmHighlight::decodeList(const QString& value) {
    QList<WqmHighlight> out;
    if (value.isEmpty()) return out;
    const auto j = JsonText::parse(value);
    if (!j.is_array()) return out;
    for (const auto& e : j)
        if (auto h = fromJson(e)) out << *h;
    return out;
}

namespace {

// Whether a quote's text is blank as QString::trimmed sees it, from its UTF-8.
bool wqmBlank(const std::string& utf8) {
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80) return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).trimmed().isEmpty();
        if (b != ' ' && (b < 0x09 || b > 0x0D)) return false;
    }
    return true;
}

} // namespace

QList<QString> WqmHighlight::coloursOf(const QString& value) {
    QList<QString> out;
    if (value.isEmpty()) return out;
    const auto j = JsonText::parse(value);
    if (!j.is_array()) return out;
    // The usual colours share one string each.
    static const QString known[] = {QStringLiteral("y"), QStringLiteral("g"), QStringLiteral("b"), QStringLiteral("p")};
    for (const auto& e : j) {
        if (!e.is_object()) continue;
        const nlohmann::ordered_json* q = JsonText::member(e, "q");
        if (!q) continue;
        if (q->is_string() ? wqmBlank(q->get_ref<const std::string&>()) : JsonText::of(*q).trimmed().isEmpty()) continue;
        const nlohmann::ordered_json* c = JsonText::member(e, "c");
        if (!c) {
            out << known[0];
            continue;
        }
        const std::string* text = c->is_string() ? &c->get_ref<const std::string&>() : nullptr;
        const QString* same = nullptr;
        for (const QString& k : known)
            if (text && text->size() == 1 && (*text)[0] == char(k.at(0).unicode())) same = &k;
        out << (same ? *same : JsonText::of(*c));
    }
    return out;
}

} // namespace zelvora

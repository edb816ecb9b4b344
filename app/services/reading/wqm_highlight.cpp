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

} // namespace zelvora

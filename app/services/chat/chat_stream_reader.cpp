/*
 * Turns the decoded text of a chat-completions event stream into lines, and a line into answer
 * text, token usage or the end mark. ChatStreamLines keeps state between pieces, so one object
 * serves one stream and takes its pieces in order. ChatStreamLine::read keeps no state and looks
 * at one finished line. After the last piece, rest() holds text that had no line end.
 */
#include "services/chat/chat_stream_reader.h"

#include "util/js_text.h"
#include "util/json_text.h"

namespace zelvora {

namespace {

const nlohmann::ordered_json* streamMember(const nlohmann::ordered_json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

ChatStreamLine ChatStreamLine::read(const QString& line) {
    ChatStreamLine out;
    const QString t = jsTrimmed(line);
    if (t.isEmpty() || !t.startsWith(QLatin1String("data:"))) return out;
    out.isData = true;
    const QString payload = jsTrimmed(t.mid(5));
    if (payload == QLatin1String("[DONE]")) {
        out.isDone = true;
        return out;
    }
    const nlohmann::ordered_json json = JsonText::parse(payload);
    if (!json.is_object()) return out;
    if (const auto* choices = streamMember(json, "choices")) {
        // An empty list goes on to the usage below, while "choices" that is no array ends the
        // reading of the line.
        if (!choices->is_array()) return out;
        if (!choices->empty()) {
            const auto& first = (*choices)[0];
            if (!first.is_object()) return out;
            const auto* delta = streamMember(first, "delta");
            const auto* piece = delta && delta->is_object() ? streamMember(*delta, "content") : nullptr;
            if (piece && piece->is_string()) out.delta = JsonText::qstr(piece->get<std::string>());
        }
    }
    if (const auto* usage = streamMember(json, "usage"); usage && usage->is_object()) {
        auto tokens = [usage](const char* name) -> std::optional<qint64> {
            const auto* v = streamMember(*usage, name);
            // A missing or null count is taken as 0: prompt 12 without a completion count gives
            // (12, 0), and two zeros give no usage.
            if (!v || v->is_null()) return qint64(0);
            return JsonText::saturatedInt(*v);
        };
        const std::optional<qint64> prompt = tokens("prompt_tokens");
        const std::optional<qint64> completion = tokens("completion_tokens");
        if (prompt && completion && (*prompt > 0 || *completion > 0)) out.usage = std::pair{*prompt, *completion};
    }
    return out;
}

QStringList ChatStreamLines::feed(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The CR has already ended the line, so an LF right after it is skipped, even when it
        // opens the next piece: "ab\r" and then "\ncd" give "ab" once and leave "cd" pending.
        if (_lastCr && c == u'\n' && i == start) {
            _lastCr = false;
            start = i + 1;
            continue;
        }
        _lastCr = false;
        if (c == u'\n' || c == u'\r') {
            _pending += QStringView(text).mid(start, i - start);
            lines.append(std::exchange(_pending, QString()));
            _lastCr = c == u'\r';
            start = i + 1;
        }
    }
    _pending += QStringView(text).mid(start);
    return lines;
}

} // namespace zelvora

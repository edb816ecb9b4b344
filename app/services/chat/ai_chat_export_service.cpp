#include "services/chat/ai_chat_export_service.h"

#include "services/chat/chat_file_save.h"
#include "services/settings/l10n_service.h"
#include "util/iso_time.h"
#include "util/json_text.h"

namespace zelvora {

AiChatExportService& AiChatExportService::instance() {
    static AiChatExportService service;
    return service;
}

QString AiChatExportService::isoText(const QDateTime& t) {
    // Chat times hold milliseconds only, so the microsecond digits never apply.
    return isoTime(t.toLocalTime(), 3);
}

QString AiChatExportService::prettyJson(const nlohmann::ordered_json& value) {
    return JsonText::qstr(value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

nlohmann::ordered_json AiChatExportService::sessionToJson(const AiChatSession& session) const {
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    for (const auto& m : session.messages) {
        if (!m) continue;
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        o["role"] = JsonText::str(m->role);
        o["content"] = JsonText::str(m->content);
        o["is_error"] = m->isError;
        o["timestamp"] = JsonText::str(isoText(m->createdAt));
        messages.push_back(std::move(o));
    }
    nlohmann::ordered_json s = nlohmann::ordered_json::object();
    s["id"] = JsonText::str(session.id);
    s["title"] = JsonText::str(session.title);
    s["updated_at"] = JsonText::str(isoText(session.updatedAt));
    s["messages"] = std::move(messages);
    return s;
}

QString AiChatExportService::allSessionsToJson(const ChatSessionList& sessions, std::optional<QDateTime> now) const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& s : sessions)
        if (s) list.push_back(sessionToJson(*s));
    nlohmann::ordered_json all = nlohmann::ordered_json::object();
    all["exported_at"] = JsonText::str(isoText(now.value_or(QDateTime::currentDateTime())));
    all["count"] = list.size();
    all["sessions"] = std::move(list);
    return prettyJson(all);
}

QString AiChatExportService::sessionToMarkdown(const AiChatSession& session) const {
    QString out;
    out += QStringLiteral("# ") + session.title + QStringLiteral("\n\n");
    out += QStringLiteral("_Updated: ") + isoText(session.updatedAt) + QStringLiteral("_\n\n");
    for (const auto& m : session.messages) {
        if (!m) continue;
        out += m->role == QLatin1String("user") ? QStringLiteral("## 🙂 User\n\n") : QStringLiteral("## 🤖 Assistant\n\n");
        out += m->content + QStringLiteral("\n\n---\n\n");
    }
    return out;
}

QString AiChatExportService::allSessionsToMarkdown(const ChatSessionList& sessions, std::optional<QDateTime> now) const {
    int count = 0;
    for (const auto& s : sessions) count += s ? 1 : 0;
    QString out;
    out += QStringLiteral("# ") + L10nService::instance().tE(QStringLiteral("EI Chat Export")) + QStringLiteral("\n\n");
    out += QStringLiteral("_") + isoText(now.value_or(QDateTime::currentDateTime())) + QStringLiteral(" • ") +
           QString::number(count) + QStringLiteral(" session(s)_\n\n");
    for (const auto& s : sessions)
        if (s) out += sessionToMarkdown(*s) + QLatin1Char('\n');
    return out;
}

QCoro::Task<std::optional<QString>> AiChatExportService::saveToUserChosenLocation(QString content,
                                                                                  QString suggestedName) const {
    const QString title = L10nService::instance().tE(QStringLiteral("Save EI Chat Export"));
    auto save = saveChatBytes(content.toUtf8(), suggestedName, title);
    co_return co_await std::move(save);
}

} // namespace zelvora

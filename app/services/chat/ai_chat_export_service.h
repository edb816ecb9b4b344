#pragma once

#include "services/chat/ai_chat_service.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

using ChatSessionList = QList<std::shared_ptr<AiChatSession>>;

// Chats written out as Markdown for reading or JSON for machines. Stateless.
class AiChatExportService {
  public:
    static AiChatExportService& instance();

    nlohmann::ordered_json sessionToJson(const AiChatSession& session) const;
    // `now` is the export time; the current local time when not given.
    QString allSessionsToJson(const ChatSessionList& sessions, std::optional<QDateTime> now = std::nullopt) const;
    QString sessionToMarkdown(const AiChatSession& session) const;
    QString allSessionsToMarkdown(const ChatSessionList& sessions, std::optional<QDateTime> now = std::nullopt) const;
    // The chosen path, or none when the user cancels. Throws StateError when a write fails.
    QCoro::Task<std::optional<QString>> saveToUserChosenLocation(QString content, QString suggestedName) const;

    // Two-space indented JSON with non-ASCII characters as they are.
    static QString prettyJson(const nlohmann::ordered_json& value);
    // Local time as "YYYY-MM-DDTHH:MM:SS.sss", no zone.
    static QString isoText(const QDateTime& t);
};

inline AiChatExportService& aiChatExportService() {
    return AiChatExportService::instance();
}

} // namespace zelvora

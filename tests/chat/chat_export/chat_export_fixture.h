/*
 * Builds chat messages with a chosen role, text, time and error flag for the export tests, and
 * supplies one fixed local time so that file names and stamps can be compared as literals.
 */
#pragma once

#include "export/export_fixture.h"
#include "services/chat/ai_chat_service.h"

#include <QDateTime>
#include <memory>

namespace zelvora::test {

inline std::shared_ptr<AiChatMessage> chatMessage(const QString& role, const QString& content, const QDateTime& at,
                                                  bool isError = false) {
    auto m = std::make_shared<AiChatMessage>();
    m->role = role;
    m->content = content;
    m->createdAt = at;
    m->isError = isError;
    return m;
}

// 4 March 2025, 10:20:30.123 local time.
inline QDateTime marchFourth() {
    return QDateTime(QDate(2025, 3, 4), QTime(10, 20, 30, 123), Qt::LocalTime);
}

} // namespace zelvora::test

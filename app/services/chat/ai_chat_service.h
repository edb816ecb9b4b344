#pragma once

#include "util/state_error.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelvora {

class HttpAnswerClient;

struct AiChatMessage {
    QString role; // "user" or "assistant"
    QString content;
    QDateTime createdAt;
    bool isError = false;
    // A failure that the AI settings mend (no provider, no key, no address): the chat offers them.
    bool needsSettings = false;
};

// One chat. Sessions and messages are shared objects: the page and a running turn hold the same
// ones, so an answer that streams in shows where it is, and a turn keeps its chat even when the
// chat is deleted meanwhile.
struct AiChatSession {
    QString id;
    QString title;
    QList<std::shared_ptr<AiChatMessage>> messages;
    QDateTime updatedAt;
};

// A failure of the chat request the user reads as it is.
class ChatFailure : public StateError {
  public:
    using StateError::StateError;
};

// The request cannot be made until the AI settings name a provider with its key and address.
class ChatSetupFailure : public ChatFailure {
  public:
    using ChatFailure::ChatFailure;
};

// The chat sessions of this process, written through to ai_chats and ai_chat_messages of the
// session database (only the search reads them back), and the chat turn against the chosen target.
class AiChatService : public QObject {
    Q_OBJECT
  public:
    // The answer so far as it grows; `last` when nothing more comes before the call ends.
    using OnDelta = std::function<void(const QString& answerSoFar, bool last)>;

    static AiChatService& instance();

    QCoro::Task<> ensureTables();
    QCoro::Task<std::shared_ptr<AiChatSession>> createNewSession();
    std::shared_ptr<AiChatSession> activeSession() const;
    QList<std::shared_ptr<AiChatSession>> sessions() const { return _sessions; }
    void selectSession(const QString& id);
    QCoro::Task<> deleteSession(QString id);
    QCoro::Task<> deleteSessions(QStringList ids);
    QCoro::Task<> clearActiveSession();
    void setTarget(const QString& id);
    QCoro::Task<QSet<QString>> searchSessionsForQuery(QString query);

    // One turn: the user's text, the streamed answer, term fixing, and the stored answer. AI
    // failures become the answer; it never leaves `isGenerating` set.
    QCoro::Task<> sendMessage(QString text);
    void stopGeneration();

    std::optional<QString> activeSessionId() const { return _activeSessionId; }
    bool isGenerating() const { return _isGenerating; }
    QString targetId() const { return _targetId; }

    // The corrected answer with its footer, or none when nothing was corrected or fixing is off.
    std::optional<QString> _termFix(const QString& answer) const;
    static QString _stopMessageText();
    // The agent endpoint for a target URL, or none.
    static std::optional<QString> _agentUrl(const QString& url);
    static QString _chatGlossarySystem(const QString& lines);

    QCoro::Task<QString> _callAi(QList<AiChatMessage> history, OnDelta onDelta);
    QCoro::Task<QString> _callAgentApi(QString url, QString key, QString model, QList<AiChatMessage> messages,
                                       OnDelta onDelta);

    // The wait for the first data line (60 s); tests shorten it.
    static void setFirstDataLimitForTests(std::optional<std::chrono::milliseconds> limit);
    // Forgets every session and the turn state, for tests.
    void resetForTests();

    static inline const QString kPerplexityHost = QStringLiteral("api.perplexity.ai");
    // The stored title of a chat before its first message; screens show it in the UI's language.
    static inline const QString kNewChatTitle = QStringLiteral("New chat");

  Q_SIGNALS:
    void changed();

  private:
    AiChatService() = default;
    void _notify() { emit changed(); }
    QList<AiChatMessage> _requestMessages(const QList<AiChatMessage>& history) const;
    void _closeClient();
    QString _silenceMessage(const QString& model) const;

    QList<std::shared_ptr<AiChatSession>> _sessions;
    std::optional<QString> _activeSessionId;
    bool _isGenerating = false;
    QString _targetId = QStringLiteral("primary");
    bool _stopRequested = false;
    QPointer<HttpAnswerClient> _client;
    qint64 _lastId = 0;
};

inline AiChatService& aiChatService() {
    return AiChatService::instance();
}

} // namespace zelvora

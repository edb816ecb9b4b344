#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>
#include <utility>

namespace zelvora {

// The user's agreement that text may leave the device ("ai_consent_v1" in the preferences).
class AiConsent {
  public:
    static inline const QString kPrefKey = QStringLiteral("ai_consent_v1");

    static bool granted();
    // Throws StateError with `blockedMessage` when consent was not given.
    static void check();
    // The refusal text in the UI language.
    static QString blockedMessage();
};

// The one service through which AI text requests outside the chat go: an OpenAI-style
// chat-completions call to the effective provider of `AppSettings`, read afresh at each request.
// Errors are StateErrors whose message the calling screen can show.
class DeepSeekService : public QObject {
    Q_OBJECT
  public:
    static DeepSeekService& instance();

    // Translates `text` into the language named in English ("Japanese", not "ja"); non-empty
    // `addedInstructions` follow the translator's task in the system text.
    QCoro::Task<QString> translateToLanguage(QString text, QString languageName, QString addedInstructions = {});
    QCoro::Task<QString> translateKoreanToEnglish(QString text);
    QCoro::Task<QString> refineKoreanText(QString text);
    // `sourceLanguage` none asks the engine to detect it.
    QCoro::Task<QString> translateMail(QString text, std::optional<QString> sourceLanguage, QString targetLanguage);
    QCoro::Task<QString> proofreadAuto(QString text);
    // `count` (bounded to 5..100) entry lines "term = English" of a field, cleaned of the answer's noise.
    // The domain glossary's AI dialog (`DomainAiGenerateDialog`) asks it for a topic's entries.
    QCoro::Task<QString> generateDomainGlossary(QString topic, int count);
    static QString _cleanGlossaryLines(const QString& answer);

    // The interface language code the prompt builders default to.
    static QString _currentLang();
    static QString _systemPrompt(const QString& language, const QString& role, const QString& task);
    // One request; the answer comes back trimmed on the primary path.
    QCoro::Task<QString> _chat(QString system, QString user, double temperature = 0.2);

    // The translate-all batch's two slots; empty from the start and after each batch.
    struct BatchSnapshot {
        std::optional<QString> texts;
        std::optional<QString> targetLang;
    };
    const BatchSnapshot& batchSnapshot() const { return _batch; }
    void setBatchSnapshot(QString texts, QString targetLang) { _batch = {std::move(texts), std::move(targetLang)}; }
    void clearBatchSnapshot() { _batch = {}; }

    // Per-attempt time limit and the waits after the first and the second failed attempt.
    struct RetryTiming {
        std::chrono::milliseconds attemptLimit{150000};
        std::chrono::milliseconds firstWait{4000};
        std::chrono::milliseconds secondWait{15000};
    };
    // Tests shorten the waits; the application keeps the defaults.
    void setRetryTimingForTests(RetryTiming timing) { _timing = timing; }
    static constexpr int kMaxAttempts = 3;
    // Chats sent and not yet answered, failed or given up; a test waits for none before it ends.
    int chatsRunning() const { return _chatsRunning; }

  private:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    struct HttpResponse {
        int status = 0;
        QString body;
    };

    DeepSeekService();

    // Retries 429, 5xx and transport errors; any other response is returned as it is.
    QCoro::Task<HttpResponse> _postWithRetry(QUrl uri, Headers headers, QByteArray body);

    RetryTiming _timing;
    BatchSnapshot _batch;
    int _chatsRunning = 0;
};

} // namespace zelvora

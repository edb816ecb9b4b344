/*
 * Keeps AI chats in memory and in two SQL tables, and runs one answer at a time against the chosen
 * provider. sendMessage() stores the question, shows an empty assistant message, and lets
 * _callAi() fill it through onDelta while the reply streams in; agent addresses go through
 * _callAgentApi(), which reads the reply whole. The final text or error then replaces the streamed
 * text and is stored. _client holds the open request so that stopGeneration() can close it, and
 * _stopRequested tells that stop from a failure. _isGenerating blocks a second send until the
 * answer has been dealt with.
 */
#include "services/chat/ai_chat_service.h"

#include "models/app_database.h"
#include "services/ai/ai_http.h"
#include "services/ai/ai_targets.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/provider_endpoint.h"
#include "services/ai/usage/usage_log.h"
#include "services/ai/http_answer_client.h"
#include "services/chat/chat_stream_reader.h"
#include "services/chat/chat_term_fix.h"
#include "services/records/life_edition.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/js_text.h"
#include "util/json_text.h"
#include "util/kill_point.h"

#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

namespace zelvora {

namespace {

// Upper bound on the inserts tried by createNewSession(), so a run of taken ids ends in an error
// instead of an endless loop.
constexpr int kIdAttempts = 64;

// Holds the test override behind a function so that the setter and firstDataLimit() share one
// value. Empty means the default applies.
std::optional<std::chrono::milliseconds>& firstDataLimitOverride() {
    static std::optional<std::chrono::milliseconds> limit;
    return limit;
}

// Read anew for each streamed request, so an override affects the next request and not a timer
// already running. The default of 60 seconds is also written out in the texts of
// _silenceMessage(); change them together.
std::chrono::milliseconds firstDataLimit() {
    return firstDataLimitOverride().value_or(std::chrono::seconds(60));
}

Database& db() {
    return database().sql();
}

QString iso(const QDateTime& t) {
    return isoTime(t, 3);
}

bool koUi() {
    return L10nService::instance().uiLanguage() == QLatin1String("ko");
}

QString noResponse() {
    return L10nService::instance().tE(QStringLiteral("No response from EI."));
}

// Decides both halves of the glossary work: the rule added to the request by _requestMessages()
// and the correction of the finished answer by _termFix(). The life edition turns it on whatever
// the setting says.
bool glossaryOn() {
    return LifeEdition::isOn() || appSettings().aiChatUseGlossary();
}

// Closes the request's client when the call ends, however it ends.
struct ClientScope {
    // The slot is a reference to the service's _client, so this scope must not outlive the
    // service.
    AiChatService* service;
    QPointer<HttpAnswerClient> client;
    QPointer<HttpAnswerClient>& slot;
    // The QPointer is null if the client has already been deleted, which makes the close a no-op.
    // deleteLater() puts the deletion off to the event loop, so the object is not destroyed
    // beneath a signal handler of its own that may still be running.
    ~ClientScope() {
        if (client) {
            client->close();
            client->deleteLater();
        }
        // Cleared just when it still points at this request's client; a slot that has since been
        // given another client keeps it.
        if (slot == client) slot = nullptr;
    }
};

QByteArray jsonBytes(const nlohmann::ordered_json& value) {
    return JsonText::dump(value).toUtf8();
}

// The key goes into the header in full, so the address has to pass the endpoint check before a
// request is built with these headers. Both callers do that first.
HttpAnswerClient::Headers requestHeaders(const QString& key) {
    return {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")},
            {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + key.toUtf8()}};
}

// Returns a pointer into the object, valid as long as the object lives and is not changed, or null
// when the name is absent. A member holding JSON null still gives a non-null pointer, so callers
// test the type as well.
const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

// Created on first use and not deleted, so no destructor runs at exit while other statics are
// being torn down.
AiChatService& AiChatService::instance() {
    static auto* service = new AiChatService();
    return *service;
}

void AiChatService::setFirstDataLimitForTests(std::optional<std::chrono::milliseconds> limit) {
    firstDataLimitOverride() = limit;
}

// Puts the in-memory state back to its start and leaves the database rows alone. _lastId also
// stays, so ids made after a reset still rise above those made before it.
void AiChatService::resetForTests() {
    _closeClient();
    _sessions.clear();
    _activeSessionId.reset();
    _isGenerating = false;
    _stopRequested = false;
    _targetId = QStringLiteral("primary");
}

// Can be run any number of times: tables and index are made when missing, and the added columns
// are tried each time with the error ignored. The ai_chats table must come before its ALTER
// statements, and both columns must be there before createNewSession() inserts, because its INSERT
// names them.
QCoro::Task<> AiChatService::ensureTables() {
    Database& d = db();
    d.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ai_chats (id TEXT PRIMARY KEY, title TEXT NOT NULL DEFAULT '', "
                          "created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    try {
        d.exec(QStringLiteral("ALTER TABLE ai_chats ADD COLUMN tavir_mode INTEGER NOT NULL DEFAULT 0"));
    } catch (const SqlError&) {
        // the column is there from an earlier run
    }
    d.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ai_chat_messages (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "chat_id TEXT NOT NULL, role TEXT NOT NULL, content TEXT NOT NULL, is_error INTEGER NOT NULL "
                          "DEFAULT 0, created_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    d.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ai_chat_msgs_chat_id ON ai_chat_messages(chat_id)"));
    try {
        d.exec(QStringLiteral("ALTER TABLE ai_chats ADD COLUMN book_id TEXT"));
    } catch (const SqlError&) {
    }
    co_return;
}

// The row is written before the session joins the list, so a failed insert leaves the list, the
// active chat and _lastId as they were. The new chat goes to the front and becomes the active one.
QCoro::Task<std::shared_ptr<AiChatSession>> AiChatService::createNewSession() {
    co_await ensureTables();
    const QDateTime created = QDateTime::currentDateTime();
    // Two chats made within one millisecond, or a clock set back, must not share an id; a row left
    // by an earlier run under the same id moves the new one on.
    qint64 id = std::max(created.toMSecsSinceEpoch(), _lastId + 1);
    // If the last id was 1000 and the clock now reads 990, the first try is 1001. Each taken id
    // moves the try on by one.
    for (int attempt = 0;; ++attempt, ++id) {
        try {
            db().exec(QStringLiteral("INSERT INTO ai_chats (id, title, book_id, tavir_mode, created_at, updated_at) "
                                     "VALUES (?, ?, ?, ?, ?, ?)"),
                      {QString::number(id), kNewChatTitle, QVariant(), 0, iso(created), iso(created)});
            killPoint("chat.session");
            break;
        } catch (const SqlError& e) {
            // Just a clash of this one error class moves on to the next id. Other errors, and the
            // 64th failed try (attempt 63), go to the caller.
            if ((e.code() & 0xff) != 19 || attempt + 1 >= kIdAttempts) throw;
        }
    }
    // Stored after the insert has worked, so it holds the id really used, including the steps past
    // taken ones.
    _lastId = id;
    auto session = std::make_shared<AiChatSession>();
    session->id = QString::number(id);
    session->title = kNewChatTitle;
    session->updatedAt = QDateTime::currentDateTime();
    _sessions.prepend(session);
    _activeSessionId = session->id;
    _notify();
    co_return session;
}

// Looks the id up in the list at each call instead of keeping a pointer. Null means no chat is
// chosen or the chosen id is not in the list; sendMessage() and clearActiveSession() then do
// nothing.
std::shared_ptr<AiChatSession> AiChatService::activeSession() const {
    if (!_activeSessionId) return nullptr;
    for (const auto& s : _sessions)
        if (s->id == *_activeSessionId) return s;
    return nullptr;
}

// The id is taken without a check against the list. Choosing the current chat again sends no
// notice.
void AiChatService::selectSession(const QString& id) {
    if (_activeSessionId == id) return;
    _activeSessionId = id;
    _notify();
}

// _callAi() reads the target once at its start, so a change made during an answer takes effect
// with the next message.
void AiChatService::setTarget(const QString& id) {
    if (_targetId == id) return;
    _targetId = id;
    _notify();
}

// The table definitions link messages to chats by value alone, with no cascade, so the messages
// have to be deleted explicitly. They go first: if the second statement fails, an empty chat is
// left and not messages without a chat.
QCoro::Task<> AiChatService::deleteSession(QString id) {
    db().exec(QStringLiteral("DELETE FROM ai_chat_messages WHERE chat_id = ?"), {id});
    db().exec(QStringLiteral("DELETE FROM ai_chats WHERE id = ?"), {id});
    _sessions.removeIf([&id](const auto& s) { return s->id == id; });
    if (_activeSessionId == id) {
        // When the active chat is the one deleted, the chat at the front of the list takes its
        // place, or none when the list is empty. Deleting another chat leaves the choice alone.
        if (_sessions.isEmpty()) _activeSessionId.reset();
        else _activeSessionId = _sessions.first()->id;
    }
    _notify();
    co_return;
}

QCoro::Task<> AiChatService::deleteSessions(QStringList ids) {
    // An empty list ends here, before any SQL is built and without a notice.
    if (ids.isEmpty()) co_return;
    QStringList marks;
    QVariantList params;
    for (const QString& id : ids) {
        marks.append(QStringLiteral("?"));
        params.append(id);
    }
    // Three ids give "?,?,?". The ids themselves travel as bound parameters and do not become part
    // of the SQL text; the marks and the parameters must stay equal in number.
    const QString in = marks.join(QLatin1Char(','));
    db().exec(QStringLiteral("DELETE FROM ai_chat_messages WHERE chat_id IN (") + in + QLatin1Char(')'), params);
    db().exec(QStringLiteral("DELETE FROM ai_chats WHERE id IN (") + in + QLatin1Char(')'), params);
    // A set makes the test for each session a single lookup and absorbs ids that were passed
    // twice.
    const QSet<QString> gone(ids.begin(), ids.end());
    _sessions.removeIf([&gone](const auto& s) { return gone.contains(s->id); });
    if (_activeSessionId && gone.contains(*_activeSessionId)) {
        if (_sessions.isEmpty()) _activeSessionId.reset();
        else _activeSessionId = _sessions.first()->id;
    }
    _notify();
}

// Empties the chat but keeps its row, id and title. Because sendMessage() names a chat when its
// list holds exactly one message, the next question after a clear gives the chat a new title.
QCoro::Task<> AiChatService::clearActiveSession() {
    const auto session = activeSession();
    if (!session) co_return;
    db().exec(QStringLiteral("DELETE FROM ai_chat_messages WHERE chat_id = ?"), {session->id});
    session->messages.clear();
    session->updatedAt = QDateTime::currentDateTime();
    db().exec(QStringLiteral("UPDATE ai_chats SET updated_at = ? WHERE id = ?"), {iso(session->updatedAt), session->id});
    _notify();
}

// Matches the trimmed text anywhere in a message or a title and returns chat ids, not sessions. A
// blank query gives an empty set without touching the database, as otherwise its pattern would
// match every row.
QCoro::Task<QSet<QString>> AiChatService::searchSessionsForQuery(QString query) {
    const QString q = jsTrimmed(query);
    if (q.isEmpty()) co_return QSet<QString>();
    // A search may come before the first chat is made, when the tables might not exist yet.
    co_await ensureTables();
    const QString pattern = QLatin1Char('%') + q + QLatin1Char('%');
    QSet<QString> ids;
    db().forEach(QStringLiteral("SELECT DISTINCT chat_id FROM ai_chat_messages WHERE content LIKE ? "
                                "UNION SELECT id AS chat_id FROM ai_chats WHERE title LIKE ?"),
                 {pattern, pattern}, [&ids](const SqlCursor& row) {
                     const QString id = row.isNull(0) ? QString() : row.text(0);
                     if (!id.isEmpty()) ids.insert(id);
                 });
    co_return ids;
}

// An empty translation, or one that is just the key again, counts as missing and gives way to the
// English text.
QString AiChatService::_stopMessageText() {
    const QString key = QStringLiteral("aiChatStoppedByUser");
    const QString text = L10nService::instance().tr(key);
    return text.isEmpty() || text == key ? QStringLiteral("Stopped by user.") : text;
}

// Gives the corrected answer with a footer, or none when the glossary is off, blank or changed
// nothing, so that the caller keeps the answer as it came. The footer becomes part of the stored
// message.
std::optional<QString> AiChatService::_termFix(const QString& answer) const {
    if (!glossaryOn()) return std::nullopt;
    const QString glossary = jsTrimmed(appSettings().domainGlossaryForFeature(QStringLiteral("chat")));
    if (glossary.isEmpty()) return std::nullopt;
    const ChatTermFixResult fixed = fixChatTerms(answer, *chatGlossaryOf(glossary));
    if (fixed.fixes.isEmpty()) return std::nullopt;
    // The count covers all fixes while the list after it stops at 12: with 15 fixes the footer
    // says 15 and names the first 12.
    const QString count = L10nService::instance().t(QStringLiteral("aiChatTermFixed"),
                                                    {{QStringLiteral("n"), QString::number(fixed.fixes.size())}});
    return fixed.text + QStringLiteral("\n\n---\n🏷 ") + count + QLatin1Char(' ') +
           fixed.fixes.mid(0, 12).join(QStringLiteral(" · "));
}

// Runs one full turn: store the question, show a placeholder, get the answer, put it in place,
// store it. Blank text, no active chat or a turn already running ends the call with nothing
// changed. Failures of the AI call become the text of the assistant message and do not reach the
// caller.
QCoro::Task<> AiChatService::sendMessage(QString text) {
    const auto session = activeSession();
    if (!session) co_return;
    const QString trimmed = jsTrimmed(text);
    if (trimmed.isEmpty() || _isGenerating) co_return;

    auto user = std::make_shared<AiChatMessage>(AiChatMessage{QStringLiteral("user"), trimmed, QDateTime::currentDateTime(), false});
    session->messages.append(user);
    session->updatedAt = QDateTime::currentDateTime();
    std::optional<QString> title;
    // True for the first message of a chat, and for the first one after a clear. Text of up to 30
    // UTF-16 units becomes the title as it is; 31 units become the first 30 and an ellipsis.
    if (session->messages.size() == 1) {
        title = trimmed.size() <= 30 ? trimmed : trimmed.left(30) + QStringLiteral("…");
        session->title = *title;
    }
    const QString insert = QStringLiteral("INSERT INTO ai_chat_messages (chat_id, role, content, is_error, created_at) "
                                          "VALUES (?, ?, ?, ?, ?)");
    // The question is stored before the request starts, so it is kept whatever becomes of the
    // answer.
    db().exec(insert, {session->id, QStringLiteral("user"), trimmed, 0, iso(user->createdAt)});
    killPoint("chat.message");
    if (title)
        db().exec(QStringLiteral("UPDATE ai_chats SET title = ?, updated_at = ? WHERE id = ?"),
                  {*title, iso(session->updatedAt), session->id});
    else
        db().exec(QStringLiteral("UPDATE ai_chats SET updated_at = ? WHERE id = ?"), {iso(session->updatedAt), session->id});

    // Set before the first suspension, so a second sendMessage() that arrives while the answer is
    // awaited returns at its check.
    _isGenerating = true;
    _notify();
    auto placeholder = std::make_shared<AiChatMessage>(AiChatMessage{QStringLiteral("assistant"), QString(), QDateTime::currentDateTime(), false});
    session->messages.append(placeholder);
    _notify();

    // A copy by value taken before the call, ending with the question just added. The placeholder
    // is left out, otherwise the request would end with an empty assistant message.
    QList<AiChatMessage> history;
    for (const auto& m : session->messages)
        if (m != placeholder) history.append(*m);
    // Shared pointers keep the time and the placeholder alive inside the callback, even if the
    // session is removed from the list during the answer.
    auto lastNotify = std::make_shared<qint64>(0);
    // Guards the notice alone: the callback skips it once the service is gone.
    QPointer<AiChatService> self(this);
    // The shown text takes the answer only when the page is told: sharing the stream's buffer at
    // every piece would make its next append copy the whole answer.
    OnDelta onDelta = [self, placeholder, lastNotify](const QString& soFar, bool last) {
        const qint64 now = nowMs();
        // Limits redraws. After a notice at 1000 ms a piece at 1079 is held back and one at 1080
        // goes through; the first piece passes because the stored time starts at 0. Text held back
        // is not lost, since each call brings the whole answer so far.
        if (!last && now - *lastNotify <= 79) return;
        placeholder->content = soFar;
        *lastNotify = now;
        // The last call copies the text without a notice, because the end of the turn sends one
        // after the final content is in place.
        if (self && !last) self->_notify();
    };

    QString content;
    bool isError = false;
    bool needsSettings = false;
    std::optional<QString> failure;
    try {
        auto call = _callAi(history, onDelta);
        const QString answer = co_await std::move(call);
        content = _termFix(answer).value_or(answer);
    } catch (const ChatSetupFailure& e) {
        failure = e.message();
        needsSettings = true;
    } catch (const StateError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure) {
        // Closing the client makes the call fail, so a stop arrives here as a failure and the flag
        // tells the two apart. Text already shown, such as "Hello", is kept as "Hello ⏹"; with no
        // text the stop message stands alone. Neither is marked as an error, and the term fix is
        // not applied to a partial answer.
        if (_stopRequested) {
            const QString soFar = jsTrimmed(placeholder->content);
            content = soFar.isEmpty() ? QStringLiteral("⏹ ") + _stopMessageText() : soFar + QStringLiteral(" ⏹");
        } else {
            content = L10nService::instance().tr(QStringLiteral("aiChatErrorPrefix")) + *failure;
            isError = true;
        }
    }
    // Replaces the streamed text with the final one, which is trimmed and may carry corrected
    // terms and the footer.
    placeholder->content = content;
    placeholder->isError = isError;
    placeholder->needsSettings = isError && needsSettings;
    _stopRequested = false;

    session->updatedAt = QDateTime::currentDateTime();
    try {
        db().exec(insert, {session->id, QStringLiteral("assistant"), content, isError ? 1 : 0, iso(placeholder->createdAt)});
        killPoint("chat.message");
        db().exec(QStringLiteral("UPDATE ai_chats SET updated_at = ? WHERE id = ?"), {iso(session->updatedAt), session->id});
    } catch (const std::exception& e) {
        // The answer stays shown; the chat must not be left unable to send again.
        logStepFailure(QStringLiteral("[CHAT] store answer chat=") + session->id, e);
    }
    // Cleared after the storing step, whose errors are caught above, so a database failure cannot
    // leave the chat locked.
    _isGenerating = false;
    _notify();
}

void AiChatService::stopGeneration() {
    if (!_isGenerating) return;
    // Set before the client is closed, so that it is already true when the request fails, however
    // soon that happens.
    _stopRequested = true;
    _closeClient();
}

// Closes the request and empties the slot but does not delete the client. Its ClientScope still
// holds it and does that when the call ends.
void AiChatService::_closeClient() {
    if (_client) _client->close();
    _client = nullptr;
}

// Decides which protocol _callAi() speaks: an address means the agent request, none means a
// streamed chat request. Endings are compared in lower case, but the address goes back in its own
// spelling. Any other address containing the Perplexity host is replaced by that host's agent
// path.
std::optional<QString> AiChatService::_agentUrl(const QString& url) {
    const QString trimmed = jsTrimmed(url);
    const QString lower = trimmed.toLower();
    if (lower.endsWith(QLatin1String("/v1/agent")) || lower.endsWith(QLatin1String("/v1/responses"))) return trimmed;
    if (lower.contains(kPerplexityHost)) return QStringLiteral("https://") + kPerplexityHost + QStringLiteral("/v1/agent");
    return std::nullopt;
}

QString AiChatService::_chatGlossarySystem(const QString& lines) {
    return QStringLiteral("### TERMINOLOGY RULE (MANDATORY)\n"
                          "Whenever your answer (in any language, especially Korean) contains a term\n"
                          "listed below, you MUST render it EXACTLY as given on the right-hand side.\n"
                          "Never use alternative spellings or translations for these terms.\n"
                          "This rule applies to every reply in this conversation.\n"
                          "When you first mention a Tavir name, title or term, write the English\n"
                          "original in parentheses right after it, e.g. 솔바르(Solvard).\n"
                          "Do not list, quote or mention this glossary in your answer.\n\n"
                          "[Domain glossary]\n") +
           lines;
}

// Order matters: the general instruction, then the glossary rule if there is one, then the
// conversation. _callAgentApi() later picks the system entries out again by their role.
QList<AiChatMessage> AiChatService::_requestMessages(const QList<AiChatMessage>& history) const {
    QList<AiChatMessage> out;
    out.append({QStringLiteral("system"), QStringLiteral("You are a helpful assistant. Answer in the same language as the user."), {}, false});
    if (glossaryOn()) {
        const QString glossary = jsTrimmed(appSettings().domainGlossaryForFeature(QStringLiteral("chat")));
        if (!glossary.isEmpty()) {
            QStringList recent;
            // Just the last 8 messages decide which terms are relevant, which keeps the added rule
            // short. With 20 messages the loop covers indexes 12 to 19; with 3 the start would be
            // -5 and is raised to 0.
            for (qsizetype i = std::max<qsizetype>(0, history.size() - 8); i < history.size(); ++i)
                recent.append(history[i].content);
            const QString lines = jsTrimmed(relevantChatGlossary(*chatGlossaryOf(glossary), recent.join(QLatin1Char('\n'))));
            if (!lines.isEmpty()) out.append({QStringLiteral("system"), _chatGlossarySystem(lines), {}, false});
        }
    }
    out.append(history);
    return out;
}

QString AiChatService::_silenceMessage(const QString& model) const {
    if (koUi())
        return QStringLiteral("EI 서버(") + model +
               QStringLiteral(")가 60초 동안 답을 보내지 않습니다. 서버가 붐비는 중일 수 있습니다 — 위의 EI 선택(Primary)에서 "
                              "다른 EI 를 고르거나 잠시 뒤 다시 보내세요. (다른 EI 는 설정 → EI 에서 추가)");
    return L10nService::instance().tF(
        QStringLiteral("The EI server ({0}) sent no answer for 60 seconds. It may be busy — pick another EI in the "
                       "selector above (Primary), or try again later. (Add other AIs in Settings → AI.)"),
        {model});
}

// Checks the target, then streams the answer, handing the text so far to onDelta and returning the
// whole trimmed text. All checks come before a client is made, so a refused target sends nothing.
// Setup failures lead the user to the settings; a ChatFailure is shown as a plain error.
QCoro::Task<QString> AiChatService::_callAi(QList<AiChatMessage> history, OnDelta onDelta) {
    const AiChatTarget target = aiChatTargetById(_targetId);
    const QString url = jsTrimmed(target.url);
    const QString key = jsTrimmed(target.key);
    const QString model = jsTrimmed(target.model);
    L10nService& l10n = L10nService::instance();
    // A key goes only to https or to this computer: say so rather than "no key" for such a URL.
    if (!url.isEmpty() && !isAllowedProviderEndpoint(url)) throw ChatSetupFailure(l10n.tr(QStringLiteral("aiEndpointNotAllowed")));
    if (key.isEmpty()) throw ChatSetupFailure(l10n.tr(QStringLiteral("aiChatNoProvider")));
    try {
        AiConsent::check();
    } catch (const StateError& e) {
        // Consent is given where the settings are saved.
        throw ChatSetupFailure(e.message());
    }
    // An empty address passes the endpoint test above and is reported here, after the key, so a
    // target with neither is reported as having no provider.
    if (url.isEmpty()) throw ChatSetupFailure(l10n.tr(QStringLiteral("aiChatNoProviderUrl")));
    try {
        AiHttp::checkRoute(url, key);
    } catch (const StateError& e) {
        throw ChatFailure(e.message());
    }

    const QList<AiChatMessage> messages = _requestMessages(history);
    if (const std::optional<QString> agent = _agentUrl(url)) {
        auto call = _callAgentApi(*agent, key, model, messages, onDelta);
        co_return co_await std::move(call);
    }

    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // Counts UTF-16 units of everything sent, system messages included, for the usage log.
    qint64 sentChars = 0;
    for (const AiChatMessage& m : messages) {
        nlohmann::ordered_json one;
        one["role"] = JsonText::str(m.role);
        one["content"] = JsonText::str(m.content);
        list.push_back(std::move(one));
        sentChars += m.content.size();
    }
    nlohmann::ordered_json body;
    body["model"] = JsonText::str(model);
    body["temperature"] = 0.7;
    body["stream"] = true;
    body["stream_options"] = nlohmann::ordered_json{{"include_usage", true}};
    body["messages"] = std::move(list);

    _stopRequested = false;
    // From here on every way out of the function, by return or by throw, closes this client.
    ClientScope scope{this, new HttpAnswerClient(), _client};
    // Makes the request reachable for stopGeneration().
    _client = scope.client;
    QPointer<HttpAnswerClient> client = scope.client;

    // State shared by reference between the timer, the line handler and the read loop. It is
    // declared before the timer, so the timer is destroyed first and cannot fire into a dead
    // object.
    struct Stream {
        QString answer;
        // Every line so far, kept only until the first data line: a body that is no stream is
        // read whole from it.
        QString raw;
        qint64 received = 0;
        bool data = false;
        // Answer text has come; comments, empty events and data without text do not count.
        bool text = false;
        bool timedOut = false;
        // True while the page has the whole answer. If "A" is taken by onDelta and "B" follows 40
        // ms later, the callback still holds "A" and this turns false, until showAll() delivers
        // "AB".
        bool shownAll = true;
    } st;
    // Limits the wait for the first answer text, not the length of the answer. It starts before
    // the first post, so connecting and the repeated requests below count too; once text has come,
    // firing does nothing.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&st, client] {
        if (st.text) return;
        st.timedOut = true;
        if (client) client->close();
    });
    timer.start(firstDataLimit());
    const QString silence = _silenceMessage(model);

    // Takes one line of the stream and returns false at the end mark, which stops the read loop.
    // Lines without data are passed over.
    auto handleLine = [&](const QString& line) -> bool {
        if (!st.data) {
            st.raw += line;
            st.raw += QLatin1Char('\n');
        }
        const ChatStreamLine read = ChatStreamLine::read(line);
        if (!read.isData) return true;
        // The first data line proves that the body is a stream, so the raw copy is dropped and no
        // longer grows.
        if (!st.data) st.raw.clear();
        st.data = true;
        if (read.isDone) return false;
        if (!read.delta.isEmpty()) {
            st.text = true;
            st.answer += read.delta;
            st.shownAll = false;
            if (onDelta) {
                onDelta(st.answer, false);
                // The turn shares the buffer exactly when it took the text to show it.
                st.shownAll = !st.answer.isDetached();
            }
        }
        // The answer size logged is what had come up to the line that carries the usage figures.
        if (read.usage) UsageLog::instance().record(sentChars, st.answer.size(), read.usage->second, read.usage->first);
        return true;
    };
    // What came before a stop or a failure is shown whole, whatever the last notice left out.
    auto showAll = [&] {
        if (onDelta && !st.shownAll) onDelta(st.answer, true);
        st.shownAll = true;
    };

    try {
        int attempt = 0;
        while (true) {
            auto send = client->post(url, requestHeaders(key), jsonBytes(body));
            const int status = co_await std::move(send);
            if (status == 200) break;
            auto rest = client->readHead(AiHttp::kErrorBodyBytes);
            const QString text = QString::fromUtf8(co_await std::move(rest));
            bool again = false;
            // Some servers refuse an optional field. A 400 whose text names one still in the body
            // drops it and posts again, one field per round: first "temperature", then
            // "stream_options", and a third 400 is reported. A field already erased is not tried
            // again, so the loop ends.
            if (status == 400 && attempt < 2) {
                for (const char* name : {"temperature", "stream_options"}) {
                    if (body.contains(name) && text.contains(QLatin1String(name))) {
                        body.erase(name);
                        ++attempt;
                        again = true;
                        break;
                    }
                }
            }
            if (!again) throw ChatFailure(AiHttp::statusError(status, text));
        }

        // One decoder serves the whole stream because a character can be split between two pieces.
        // With two of the three bytes of "솔" in one piece, it holds them until the third arrives;
        // decoding each piece alone would damage the character.
        QStringDecoder decoder(QStringDecoder::Utf8);
        ChatStreamLines lines;
        bool reading = true;
        while (reading) {
            auto next = client->read();
            const std::optional<QByteArray> bytes = co_await std::move(next);
            if (!bytes) break;
            // Every byte counts against the cap, keep-alive comments and empty events too, and so
            // do those that arrived faster than they are read: they are held in memory already.
            st.received += bytes->size();
            if (st.received + client->bytesWaiting() > AiHttp::kMaxBodyBytes)
                throw StateError(l10n.tr(QStringLiteral("aiAnswerTooLarge")));
            const QString chunk = decoder.decode(*bytes);
            if (decoder.hasError()) throw StateError(l10n.tr(QStringLiteral("aiChatBadUtf8")));
            for (const QString& line : lines.feed(chunk)) {
                // A stop or the silence limit ends the request here, not after the rest of the piece.
                if (!client || client->isClosed()) throw StateError(l10n.tr(QStringLiteral("aiChatRequestClosed")));
                if (!handleLine(line)) {
                    reading = false;
                    break;
                }
            }
        }
        // A last line without a line break stays in the buffer and is handled here when the body
        // simply ends. After the end mark, reading is false and the rest is ignored.
        if (reading && !lines.rest().isEmpty()) handleLine(lines.rest());
    } catch (const ChatFailure&) {
        showAll();
        throw;
    } catch (const std::exception&) {
        showAll();
        // The timer closes the client, which surfaces as some other error; the user is told about
        // the silence instead.
        if (st.timedOut) throw ChatFailure(silence);
        throw;
    }
    timer.stop();
    showAll();

    // A closed client can also end the loop quietly, with no bytes and no exception, so the limit
    // is tested again here.
    if (st.timedOut && st.answer.isEmpty()) throw ChatFailure(silence);
    // No data line came, so the server answered with one plain JSON body despite the stream
    // request. The text is taken from the first choice's message and does not pass through
    // onDelta; sendMessage() shows it on return.
    if (!st.data) {
        const nlohmann::ordered_json json = JsonText::parse(st.raw);
        if (!json.is_object()) throw StateError(l10n.tr(QStringLiteral("aiChatBadJson")));
        const auto* choices = member(json, "choices");
        if (choices && choices->is_array() && !choices->empty()) {
            const auto& first = (*choices)[0];
            const auto* message = first.is_object() ? member(first, "message") : nullptr;
            if (!message || !message->is_object()) throw StateError(l10n.tr(QStringLiteral("aiChatBadJson")));
            const auto* content = member(*message, "content");
            co_return content && content->is_string() ? jsTrimmed(JsonText::qstr(content->get<std::string>())) : QString();
        }
        throw ChatFailure(noResponse());
    }
    const QString answer = jsTrimmed(st.answer);
    if (answer.isEmpty()) throw ChatFailure(noResponse());
    co_return answer;
}

// Sends the conversation as one request without streaming and returns the trimmed text, calling
// onDelta once at the end. The silence limit of _callAi() does not apply here, and a status other
// than 200 is reported without another try.
QCoro::Task<QString> AiChatService::_callAgentApi(QString url, QString key, QString model, QList<AiChatMessage> messages,
                                                  OnDelta onDelta) {
    L10nService& l10n = L10nService::instance();
    if (!url.isEmpty() && !isAllowedProviderEndpoint(url)) throw ChatFailure(l10n.tr(QStringLiteral("aiEndpointNotAllowed")));
    QStringList instructions;
    QList<AiChatMessage> conversation;
    for (const AiChatMessage& m : messages) {
        if (m.role == QLatin1String("system")) {
            if (!jsTrimmed(m.content).isEmpty()) instructions.append(m.content);
        } else {
            conversation.append(m);
        }
    }
    QString input;
    // A single message goes as it is. Several are flattened into one text with speaker names, such
    // as "User: Hi", "Assistant: Hello", "User: Why?", with a blank line between them, so the
    // earlier turns stay readable as context.
    if (conversation.size() == 1) {
        input = conversation.first().content;
    } else {
        QStringList parts;
        for (const AiChatMessage& m : conversation)
            parts.append((m.role == QLatin1String("assistant") ? QStringLiteral("Assistant") : QStringLiteral("User")) +
                         QStringLiteral(": ") + m.content);
        input = parts.join(QStringLiteral("\n\n"));
    }
    static const QHash<QString, QString> presets{{QStringLiteral("sonar"), QStringLiteral("fast")},
                                                 {QStringLiteral("sonar-pro"), QStringLiteral("low")},
                                                 {QStringLiteral("sonar-reasoning"), QStringLiteral("medium")},
                                                 {QStringLiteral("sonar-reasoning-pro"), QStringLiteral("medium")},
                                                 {QStringLiteral("sonar-deep-research"), QStringLiteral("high")}};
    static const QSet<QString> presetWords{QStringLiteral("fast"), QStringLiteral("low"), QStringLiteral("medium"),
                                           QStringLiteral("high"), QStringLiteral("xhigh")};
    const QString trimmedModel = jsTrimmed(model);
    // Names missing from the table stay as they are. "sonar-pro" becomes "low" and is sent as a
    // preset, an unlisted name is sent as the model, and "high" entered directly also counts as a
    // preset.
    const QString value = presets.value(trimmedModel, trimmedModel);
    nlohmann::ordered_json body;
    body[presetWords.contains(value) ? "preset" : "model"] = JsonText::str(value);
    body["input"] = JsonText::str(input);
    if (!instructions.isEmpty()) body["instructions"] = JsonText::str(instructions.join(QStringLiteral("\n\n")));

    _stopRequested = false;
    ClientScope scope{this, new HttpAnswerClient(), _client};
    _client = scope.client;
    QPointer<HttpAnswerClient> client = scope.client;
    auto send = client->post(url, requestHeaders(key), jsonBytes(body));
    const int status = co_await std::move(send);
    if (status != 200) {
        auto head = client->readHead(AiHttp::kErrorBodyBytes);
        throw ChatFailure(AiHttp::statusError(status, QString::fromUtf8(co_await std::move(head))));
    }
    auto whole = client->readAll(AiHttp::kMaxBodyBytes);
    const QString text = QString::fromUtf8(co_await std::move(whole));
    const nlohmann::ordered_json json = JsonText::parse(text);
    if (json.is_null()) throw StateError(l10n.tr(QStringLiteral("aiChatBadJson")));
    QString answer;
    if (json.is_object())
        if (const auto* out = member(json, "output_text"); out && out->is_string()) answer = JsonText::qstr(out->get<std::string>());
    // Used when the ready-made text is missing or blank: the text parts of all "message" items are
    // joined in order, and other item types are skipped. Parts "A" and "B" give "AB", with nothing
    // put between them.
    if (jsTrimmed(answer).isEmpty() && json.is_object()) {
        if (const auto* output = member(json, "output"); output && output->is_array()) {
            answer.clear();
            for (const auto& item : *output) {
                if (!item.is_object()) continue;
                const auto* type = member(item, "type");
                const auto* content = member(item, "content");
                if (!type || !type->is_string() || type->get<std::string>() != "message" || !content || !content->is_array()) continue;
                for (const auto& part : *content) {
                    const auto* t = part.is_object() ? member(part, "text") : nullptr;
                    if (t && t->is_string() && !t->get_ref<const std::string&>().empty()) answer += JsonText::qstr(t->get<std::string>());
                }
            }
        }
    }
    answer = jsTrimmed(answer);
    if (answer.isEmpty()) throw ChatFailure(noResponse());
    // Passed as the last call, so the text is taken at once, without the time limit and without a
    // separate notice.
    if (onDelta) onDelta(answer, true);
    co_return answer;
}

} // namespace zelvora

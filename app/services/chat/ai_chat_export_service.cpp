/*
 * Turns chat sessions into JSON or Markdown text and hands finished text to a save step. One
 * session goes through a JSON document that prettyJson can print, while the export of all sessions
 * writes its JSON directly as text, so the two paths must keep the same keys in the same order.
 * Markdown for all sessions is the single-session form repeated under a common heading. Null
 * sessions and messages are skipped throughout, and times pass through isoText.
 */
#include "services/chat/ai_chat_export_service.h"

#include "services/chat/chat_file_save.h"
#include "services/settings/l10n_service.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <cstdio>

namespace zelvora {

AiChatExportService& AiChatExportService::instance() {
    static AiChatExportService service;
    return service;
}

QString AiChatExportService::isoText(const QDateTime& t) {
    // An invalid time has no date or clock parts to print, so it is left to isoTime.
    if (!t.isValid()) return isoTime(t, 3);
    // Chat times hold milliseconds only, so the microsecond digits never apply. Written by hand:
    // an export of thousands of messages spent most of its time in the format parser.
    const QDateTime local = t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime();
    const QDate d = local.date();
    const QTime c = local.time();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), c.hour(), c.minute(),
                  c.second(), c.msec());
    return QString::fromLatin1(buf);
}

QString AiChatExportService::prettyJson(const nlohmann::ordered_json& value) {
    // Non-ASCII text is kept as it is. With the replace handler, malformed UTF-8 becomes U+FFFD;
    // the default handler would throw and lose the whole export.
    return JsonText::qstr(value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

nlohmann::ordered_json AiChatExportService::sessionToJson(const AiChatSession& session) const {
    // Starts as an array so that a session without messages gives [] and not null.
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
    // ordered_json keeps keys in the order they are added, so the order of these lines is the
    // order in the output. allSessionsToJson spells out the same keys by hand; change both
    // together.
    nlohmann::ordered_json s = nlohmann::ordered_json::object();
    s["id"] = JsonText::str(session.id);
    s["title"] = JsonText::str(session.title);
    s["updated_at"] = JsonText::str(isoText(session.updatedAt));
    s["messages"] = std::move(messages);
    return s;
}

namespace {

// A JSON string as Python's and nlohmann's encoders write it with non-ASCII kept: quotes,
// backslashes and control characters escaped; a lone surrogate becomes U+FFFD.
void appendJsonString(QString& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    out += QLatin1Char('"');
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        default:
            if (c < 0x20) {
                out += QLatin1String("\\u00");
                out += QLatin1Char(hex[c >> 4]);
                out += QLatin1Char(hex[c & 15]);
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                out += text.at(i);
                out += text.at(++i);
            } else if (QChar::isSurrogate(c)) {
                out += QChar(QChar::ReplacementCharacter);
            } else {
                out += QChar(c);
            }
        }
    }
    out += QLatin1Char('"');
}

} // namespace

// Written straight to text in the two-space form of the encoders: building the document first
// cost as much again as writing it.
QString AiChatExportService::allSessionsToJson(const ChatSessionList& sessions, std::optional<QDateTime> now) const {
    // Counted beforehand because the number is written ahead of the sessions; null entries are
    // left out so that it matches what follows.
    int count = 0;
    for (const auto& s : sessions) count += s ? 1 : 0;
    QString out;
    out += QLatin1String("{\n  \"exported_at\": ");
    appendJsonString(out, isoText(now.value_or(QDateTime::currentDateTime())));
    out += QLatin1String(",\n  \"count\": ") + QString::number(count) + QLatin1String(",\n  \"sessions\": ");
    // An empty array is written as [] on one line, as the encoder does. Past this point at least
    // one session exists, so the bracket opened next is sure to get an element.
    if (count == 0) return out + QLatin1String("[]\n}");
    out += QLatin1String("[");
    bool firstSession = true;
    for (const auto& s : sessions) {
        if (!s) continue;
        // The comma goes before each session but the first, so skipped null entries leave no stray
        // comma.
        out += firstSession ? QLatin1String("\n    {\n      \"id\": ") : QLatin1String(",\n    {\n      \"id\": ");
        firstSession = false;
        appendJsonString(out, s->id);
        out += QLatin1String(",\n      \"title\": ");
        appendJsonString(out, s->title);
        out += QLatin1String(",\n      \"updated_at\": ");
        appendJsonString(out, isoText(s->updatedAt));
        out += QLatin1String(",\n      \"messages\": ");
        bool firstMessage = true;
        for (const auto& m : s->messages) {
            if (!m) continue;
            // The opening bracket is written with the first message, so firstMessage still being
            // true after the loop means that no bracket is open.
            out += firstMessage ? QLatin1String("[\n        {\n          \"role\": ")
                                : QLatin1String(",\n        {\n          \"role\": ");
            firstMessage = false;
            appendJsonString(out, m->role);
            out += QLatin1String(",\n          \"content\": ");
            appendJsonString(out, m->content);
            out += m->isError ? QLatin1String(",\n          \"is_error\": true,\n          \"timestamp\": ")
                              : QLatin1String(",\n          \"is_error\": false,\n          \"timestamp\": ");
            appendJsonString(out, isoText(m->createdAt));
            out += QLatin1String("\n        }");
        }
        // A session whose messages are missing or all null gets the complete []; otherwise only
        // the closing bracket is due.
        out += firstMessage ? QLatin1String("[]\n    }") : QLatin1String("\n      ]\n    }");
    }
    out += QLatin1String("\n  ]\n}");
    return out;
}

QString AiChatExportService::sessionToMarkdown(const AiChatSession& session) const {
    QString out;
    out += QStringLiteral("# ") + session.title + QStringLiteral("\n\n");
    out += QStringLiteral("_Updated: ") + isoText(session.updatedAt) + QStringLiteral("_\n\n");
    for (const auto& m : session.messages) {
        if (!m) continue;
        if (m->isError) {
            // A failure is no answer, and its text (a server's page, say) is shown as it is.
            QString fence = QStringLiteral("```");
            while (m->content.contains(fence)) fence += QLatin1Char('`');
            out += QStringLiteral("## ⚠️ ") + L10nService::instance().tE(QStringLiteral("Error")) + QStringLiteral("\n\n") + fence +
                   QStringLiteral("text\n") + m->content + QLatin1Char('\n') + fence + QStringLiteral("\n\n---\n\n");
            // Errors are finished here and get no role heading, whatever role they carry.
            continue;
        }
        // Any role other than "user" is put under the assistant heading.
        out += m->role == QLatin1String("user") ? QStringLiteral("## 🙂 User\n\n") : QStringLiteral("## 🤖 Assistant\n\n");
        // Message text goes in unescaped, so its own Markdown takes effect in the exported
        // document.
        out += m->content + QStringLiteral("\n\n---\n\n");
    }
    return out;
}

QString AiChatExportService::allSessionsToMarkdown(const ChatSessionList& sessions, std::optional<QDateTime> now) const {
    int count = 0;
    for (const auto& s : sessions) count += s ? 1 : 0;
    QString out;
    out += QStringLiteral("# ") + L10nService::instance().tE(QStringLiteral("EI Chat Export")) + QStringLiteral("\n\n");
    // A time passed in replaces the clock, which lets a caller fix the export time.
    out += QStringLiteral("_") + isoText(now.value_or(QDateTime::currentDateTime())) + QStringLiteral(" • ") +
           QString::number(count) + QStringLiteral(" session(s)_\n\n");
    for (const auto& s : sessions)
        if (s) out += sessionToMarkdown(*s) + QLatin1Char('\n');
    return out;
}

// The texts are taken by value so that they live in the coroutine's frame; a reference could
// dangle once the coroutine suspends and the caller moves on.
QCoro::Task<std::optional<QString>> AiChatExportService::saveToUserChosenLocation(QString content,
                                                                                  QString suggestedName) const {
    const QString title = L10nService::instance().tr(QStringLiteral("aiChatSaveExportTitle"));
    auto save = saveChatBytes(content.toUtf8(), suggestedName, title);
    // The outcome of the save is passed on to the caller unchanged.
    co_return co_await std::move(save);
}

} // namespace zelvora

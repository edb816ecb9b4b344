/*
 * Runs one AI action on an agenda text: it picks the call, waits a limited time for it and checks
 * the answer before returning it. run lets route choose the call and its arguments, then starts
 * the call detached; the two share an AgendaAiOutcome, through which the answer or the error comes
 * back. The limit and the count of running calls are plain variables of the whole process without
 * a lock, so they rely on use from one thread.
 */
#include "services/agenda/agenda_ai_service.h"

#include "services/agenda/minutes_store.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/green_lang.h"
#include "services/ai/refine_prompt.h"
#include "services/ai/translation_prompt.h"
#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "util/locale_table.h"
#include "util/state_error.h"

#include <QUrl>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

namespace zelvora {

namespace {

std::chrono::milliseconds agendaAiLimit = AgendaAiService::kLimit;
// Includes calls whose waiter has already timed out, until they end by themselves.
int agendaAiRunning = 0;

// The outcome of a call that may end after its waiter gave up. The marker object is deleted when
// the call ends, which ends the wait on it.
struct AgendaAiOutcome {
    std::optional<QString> answer;
    std::exception_ptr error;
    // Null once the call has ended, which is how run sees that there is nothing left to wait for.
    QObject* ended = new QObject;
};

// Both parameters are taken by value so that they live in the coroutine's own frame, even after
// run has thrown its timeout. Exceptions are stored, because the returned task is dropped and
// nobody would receive them.
QCoro::Task<> agendaAiRunDetached(QCoro::Task<QString> call, std::shared_ptr<AgendaAiOutcome> outcome) {
    ++agendaAiRunning;
    try {
        QString answer = co_await std::move(call);
        outcome->answer = std::move(answer);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    // The answer or error has to be stored before this, since the deletion is what wakes the
    // waiter.
    delete outcome->ended;
    outcome->ended = nullptr;
    --agendaAiRunning;
}

QCoro::Task<QString> agendaAiCall(const AgendaAiRoute& r) {
    DeepSeekService& ai = DeepSeekService::instance();
    switch (r.call) {
    case AgendaAiRoute::Call::koreanToEnglish:
        return ai.translateKoreanToEnglish(r.text);
    case AgendaAiRoute::Call::englishToTarget:
        return TranslationPrompt::translateEnglishToTarget(r.text, r.target);
    case AgendaAiRoute::Call::refineKorean:
        return ai.refineKoreanText(r.text);
    case AgendaAiRoute::Call::refineInLanguage:
        return RefinePrompt::refineInLanguage(r.text, r.code, r.target);
    case AgendaAiRoute::Call::toLanguage:
        break;
    }
    return ai.translateToLanguage(r.text, r.target);
}

} // namespace

// Weighs Hangul, basic Latin letters and other non-ASCII characters; ASCII digits, blanks and
// punctuation do not count. Korean is tested first and with the lower bar: "회의록 agenda" has 3
// Hangul of 9, or 0.33, and gives "ko" although most letters are Latin. "회의 agenda" has 2 of 8, or
// 0.25, and gives "en" with 0.75 Latin.
QString AgendaAiService::detectLang(const QString& text) {
    qint64 hangul = 0, latin = 0, other = 0;
    // By code point, so a character stored as a surrogate pair counts once.
    for (const char32_t c : text.toUcs4()) {
        if ((c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F)) ++hangul;
        else if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) ++latin;
        else if (c > 0x7F) ++other;
    }
    const qint64 total = hangul + latin + other;
    // Empty text, or only digits and ASCII punctuation; the return also avoids dividing by zero.
    if (total == 0) return QStringLiteral("en");
    if (double(hangul) / double(total) > 0.3) return QStringLiteral("ko");
    if (double(latin) / double(total) > 0.6) return QStringLiteral("en");
    return QStringLiteral("other");
}

// Cuts at whichever separator comes first: "zh_Hant-TW" gives "zh". A code without one comes back
// whole.
QString AgendaAiService::primaryOf(const QString& code) {
    qsizetype cut = code.size();
    for (const QChar sep : {QLatin1Char('-'), QLatin1Char('_')}) {
        const qsizetype at = code.indexOf(sep);
        if (at >= 0 && at < cut) cut = at;
    }
    return code.left(cut);
}

QString AgendaAiService::eraToEnglish(QString text) {
    return text.replace(QStringLiteral("성력"), QStringLiteral("T.E."));
}

// The "#" is part of the search, so the same words in running text stay as they are.
QString AgendaAiService::minutesTagsToEnglish(QString text) {
    for (const MinutesTagPair& pair : minutesBuiltInTags())
        text.replace(QLatin1Char('#') + minutesTagNorm(pair.ko), QLatin1Char('#') + minutesTagNorm(pair.en));
    return text;
}

// Only toEn and toKo look at the guessed language; the other actions depend on the request's
// fields alone.
AgendaAiRoute AgendaAiService::route(const AgendaAiRequest& q) {
    using Call = AgendaAiRoute::Call;
    const bool koUi = q.uiLang == QLatin1String("ko");
    const QString guess = detectLang(q.source);
    AgendaAiRoute r;
    if (q.action == QLatin1String("toEn")) {
        if (guess == QLatin1String("ko")) {
            // Built-in tags are turned into English before the call, and only for minutes whose
            // text is taken for Korean.
            const QString converted = q.kind == QLatin1String("minutes") ? minutesTagsToEnglish(q.source) : q.source;
            r = {Call::koreanToEnglish, eraToEnglish(converted), {}, {}, true, false};
        } else {
            r = {Call::toLanguage, q.source, QStringLiteral("English"), {}, true, false};
        }
    } else if (q.action == QLatin1String("toKo")) {
        // Despite its name, toKo translates into the interface language; the target is Korean only
        // when that is "ko".
        if (!koUi) r = {Call::toLanguage, eraToEnglish(q.source), localeEnglishName(q.uiLang), {}, true, false};
        else if (guess == QLatin1String("en")) r = {Call::englishToTarget, q.source, q.uiLang, {}, false, false};
        else r = {Call::toLanguage, q.source, QStringLiteral("Korean"), {}, false, false};
    } else if (q.action == QLatin1String("toOther")) {
        r = {Call::toLanguage, eraToEnglish(q.source), greenOf(q.otherLang).name, {}, true, false};
    } else if (q.action == QLatin1String("proofEn")) {
        r = {Call::refineInLanguage, q.source, QStringLiteral("English"), QStringLiteral("en"), false, true};
    } else if (q.action == QLatin1String("refineKo")) {
        if (koUi) r = {Call::refineKorean, q.source, {}, {}, false, true};
        else r = {Call::refineInLanguage, q.source, localeEnglishName(q.uiLang), q.uiLang, false, true};
    } else {
        // Thrown before any call has started, so an unknown action leaves nothing running.
        throw StateError(QStringLiteral("unknown action ") + q.action);
    }
    return r;
}

// The request is taken by value because its source is still needed for the length check after the
// wait.
QCoro::Task<QString> AgendaAiService::run(AgendaAiRequest request) {
    if (request.source.trimmed().isEmpty()) throw StateError(emptySourceError());
    const AgendaAiRoute r = route(request);
    auto outcome = std::make_shared<AgendaAiOutcome>();
    // Started first and left running: a call past the limit ends by itself, and its answer is dropped.
    QObject* ended = outcome->ended;
    (void)agendaAiRunDetached(agendaAiCall(r), outcome);
    // A call that ends without suspending has already deleted the marker, and the copied pointer
    // must then not be touched.
    if (outcome->ended) {
        SignalWait wait(agendaAiLimit);
        wait.endWhenGone(ended);
        if (co_await wait == SignalWait::End::timeout) throw StateError(timeoutError());
    }
    // The call's own error reaches the caller unchanged.
    if (outcome->error) std::rethrow_exception(outcome->error);
    QString answer = outcome->answer.value_or(QString()).trimmed();
    if (answer.isEmpty()) throw StateError(emptyAnswerError());
    // The floor leaves room for short sources, whose translation can be many times longer; beyond
    // it the limit grows with the source.
    if (answer.size() > std::max(kAnswerFloor, request.source.size() * kAnswerGrowth)) throw StateError(tooLongError(answer.size()));
    if (r.eraOnAnswer) answer = eraToEnglish(answer);
    co_return answer;
}

// Joins only scheme, host, port and path, so user name, password, query and fragment stay out of
// the log. Without a host, just the scheme and a colon remain, or "-" without a scheme.
QString AgendaAiService::logUrl(const QString& url) {
    const QUrl u(url.trimmed());
    if (!u.isValid() || u.host().isEmpty()) return u.scheme().isEmpty() ? QStringLiteral("-") : u.scheme() + QStringLiteral(":");
    QString out = u.scheme() + QStringLiteral("://") + u.host(QUrl::FullyEncoded);
    if (u.port() >= 0) out += QLatin1Char(':') + QString::number(u.port());
    return out + u.path(QUrl::FullyEncoded);
}

QString AgendaAiService::emptySourceError() {
    return QStringLiteral("Exception: ") + l10n().tr(QStringLiteral("wqmEmptySource"));
}

QString AgendaAiService::emptyAnswerError() {
    return QStringLiteral("Exception: EI returned empty text");
}

// Names kLimit, also while setLimitForTests has another limit in force.
QString AgendaAiService::timeoutError() {
    return koOrE("EI가 %1초 안에 답하지 않았습니다", "EI did not answer within %1 seconds")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(kLimit).count());
}

QString AgendaAiService::tooLongError(qsizetype length) {
    return koOrE("EI 답이 원문보다 지나치게 깁니다(%1자). 넣지 않았습니다", "The EI answer is far longer than the source (%1 characters) and was not applied")
        .arg(length);
}

std::chrono::milliseconds AgendaAiService::limit() {
    return agendaAiLimit;
}

// Zero or a negative limit restores kLimit.
void AgendaAiService::setLimitForTests(std::chrono::milliseconds limit) {
    agendaAiLimit = limit.count() > 0 ? limit : kLimit;
}

int AgendaAiService::callsStillRunning() { return agendaAiRunning; }

} // namespace zelvora

/*
 * Re-analyses one research card after its Korean text changed and stores the result as an overlay
 * row, leaving the card itself as it is. srCardRefresh finds the card's uid and cell, and
 * _refreshResolved picks a path: glossaryOnly corrects terms locally, while enginePath asks an AI
 * engine, checks the reply and allows one repair round. Both paths end in _glossFix and, when
 * there is something to store, in writeRow. Progress goes through the srCardState notifier as
 * "busy", then "ok", "same", "noai" or "fail:" plus a text; srCardGlossFixed carries the glossary
 * result. Failures inside the paths are thrown and become a state in _refreshResolved.
 */
#include "services/research/cards/sr_card_refresh.h"

#include "models/app_database.h"
#include "services/ai/ai_setup.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_engine.h"
#include "services/analysis/rev_plan.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/cards/sr_card_auto.h"
#include "services/research/grid/sr_overlay.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/debug_log.h"
#include "util/kill_point.h"

#include <QDateTime>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// A failure of the run: its text becomes the card's state after "fail:".
struct RefreshFail : std::runtime_error {
    // The text is kept as UTF-8, which failText relies on when it turns what() back into a
    // QString.
    explicit RefreshFail(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Returns a shared null for a missing key or a non-object, so lookups can be nested without
// checks, as in field(field(answer, "meaning"), "en"). The result is a reference into the
// argument: do not pass a temporary object whose value is needed later.
const Json& field(const Json& object, const char* key) {
    static const Json none;
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

std::string u8s(const QString& s) { return s.toStdString(); }

Json textsJson(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(u8s(s));
    return out;
}

// The user's own note wins over the card's Korean. Both are trimmed, so outer whitespace alone
// changes neither the comparison nor the hash that decide whether an engine is needed.
QString finalKoOf(qint64 pid, const SrCell& card) {
    const QString own = ParagraphExtrasService::instance().userNoteOf(pid).trimmed();
    return own.isEmpty() ? card.ko.trimmed() : own;
}

QString nowMs() { return QString::number(QDateTime::currentMSecsSinceEpoch()); }

// A fraction is cut toward zero, so 4096.7 gives 4096. A number written as a string gives nothing.
std::optional<qint64> intOf(const Json& v) {
    if (v.is_number_integer() || v.is_number_unsigned()) return v.get<qint64>();
    if (v.is_number_float()) return qint64(v.get<double>());
    return std::nullopt;
}

// Adds what the glossary fix left to the fields, as the overlay stores it.
void addGlossFields(Json& fields, const SrGlossFix& fix) {
    // A key is written only for a non-zero count or a non-empty list.
    if (fix.fixedCount > 0) fields["gloss_fixed"] = fix.fixedCount;
    if (!fix.oldTextTerms.isEmpty()) fields["gloss_old_text"] = textsJson(fix.oldTextTerms);
    if (!fix.mismatchTerms.isEmpty()) fields["gloss_mismatch"] = textsJson(fix.mismatchTerms);
}

void publishFix(const QString& uid, const SrGlossFix& fix) {
    // Works on a copy and hands it over with set(), so the change passes through the notifier
    // instead of happening behind it.
    QHash<QString, SrGlossFix> next = srCardGlossFixed().value();
    next.insert(uid, fix);
    srCardGlossFixed().set(std::move(next));
}

std::optional<SrOverlayRow> rowOf(AppDatabase& db, const QString& uid) {
    const QHash<QString, SrOverlayRow> rows = SrOverlay::forUids(db, {uid});
    const auto it = rows.constFind(uid);
    if (it == rows.constEnd()) return std::nullopt;
    return *it;
}

} // namespace

// Builds one line per theme for the prompt: an object with en "Grace" and ko "은혜" becomes "Grace |
// 은혜", any other element its plain text. A value that is not an array gives an empty string.
QString srThemesText(const Json& themes) {
    QStringList lines;
    if (themes.is_array())
        for (const Json& t : themes) {
            if (t.is_object())
                lines << srJsonText(field(t, "en")) + QStringLiteral(" | ") + srJsonText(field(t, "ko"));
            else
                lines << srJsonText(t);
        }
    return lines.join(QLatin1Char('\n'));
}

QString srWorkHits(const Json& works, const QString& source) {
    QStringList lines;
    if (works.is_object())
        for (const auto& [key, value] : works.items()) {
            // The cap counts lines kept, not entries looked at, which bounds the prompt's size;
            // entries later in the pack's order lose out.
            if (lines.size() >= 40) break;
            if (!value.is_object()) continue;
            const Json& en = field(value, "en");
            if (!en.is_string()) continue;
            const QString name = srJsonText(en);
            // Names under four characters are skipped because the plain substring test would find
            // them inside other words: "Job" is dropped, "Acts" is kept. The test is
            // case-sensitive.
            if (name.size() < 4 || !source.contains(name)) continue;
            lines << name + QStringLiteral(" = ") + srJsonText(field(value, "ko"));
        }
    return lines.isEmpty() ? QStringLiteral("(없음)") : lines.join(QLatin1Char('\n'));
}

// For providers other than anthropic the profile's limit can raise the entry's: entry 4000 and
// profile 8000 give 8000. For anthropic the profile is ignored, so the same numbers give 4000, and
// no entry value means no limit is passed.
std::optional<int> srMaxTokens(const Json& entry, const QString& provider, std::optional<qint64> profileMax) {
    const std::optional<qint64> e = intOf(field(entry, "max_tokens"));
    if (provider != u"anthropic" && profileMax) return int(e ? std::max(*e, *profileMax) : *profileMax);
    if (e) return int(*e);
    return std::nullopt;
}

namespace {

// Makes a complete field set in which list keys are present even when the answer lacks them, as
// empty arrays. The note is left out when blank.
Json buildFields(const Json& answer) {
    const Json& keywords = field(answer, "keywords");
    const Json& meaning = field(answer, "meaning");
    const Json& themes = field(answer, "themes");
    auto listOr = [](const Json& v) { return v.is_array() ? v : Json::array(); };
    Json f = Json::object();
    f["mode"] = "build";
    f["keywords_en"] = listOr(field(keywords, "en"));
    f["keywords_ko"] = listOr(field(keywords, "ko"));
    f["keywords_detail"] = listOr(field(answer, "keywords_detail"));
    f["meaning_en"] = u8s(srJsonText(field(meaning, "en")));
    f["meaning_ko"] = u8s(srJsonText(field(meaning, "ko")));
    f["people"] = listOr(field(answer, "people"));
    f["themes_en"] = listOr(field(themes, "en"));
    f["themes_ko"] = listOr(field(themes, "ko"));
    f["crossrefs"] = listOr(field(answer, "crossrefs"));
    if (const QString note = srJsonText(field(answer, "note")); !note.trimmed().isEmpty()) f["note"] = u8s(note);
    return f;
}

// Carries the Korean side only; the English fields are not part of a refresh. Keywords and meaning
// fall back to the card's present values when the answer has none of the right type, whereas
// keywords_detail and people become empty lists.
Json refreshFields(const Json& answer, const SrCell& card) {
    auto listOr = [](const Json& v) { return v.is_array() ? v : Json::array(); };
    Json f = Json::object();
    const Json& ko = field(answer, "keywords_ko");
    f["keywords_ko"] = ko.is_array() ? ko : textsJson(card.keywordsKo);
    f["keywords_detail"] = listOr(field(answer, "keywords_detail"));
    const Json& meaning = field(answer, "meaning_ko");
    f["meaning_ko"] = meaning.is_string() ? meaning : Json(u8s(card.meaningKo));
    f["people"] = listOr(field(answer, "people"));
    if (const QString note = srJsonText(field(answer, "note")); !note.trimmed().isEmpty()) f["note"] = u8s(note);
    return f;
}

} // namespace

Json srAnswerFields(const Json& answer, const SrCell& card, bool build) {
    return build ? buildFields(answer) : refreshFields(answer, card);
}

namespace {

// Handed to the coroutines by value, so each keeps its own card and options across suspensions,
// and the shared pointer keeps the database alive until the run ends.
struct RunContext {
    std::shared_ptr<AppDatabase> db;
    SrCell card;
    qint64 pid = 0;
    SrRefreshOptions options;
};

// The run's one write: the card's overlay row, its replaced fields kept for the undo.
void writeRow(const RunContext& ctx, const Json& fields, const QString& finalKo, const QString& model, const QString& runPrefix,
              const std::optional<SrOverlayRow>& row) {
    killPoint("srCard.put");
    // The stored hash is that of the Korean text these fields were made for; _refreshResolved
    // compares it on the next run. With no earlier row there are no previous fields to pass.
    SrOverlay::put(*ctx.db, ctx.card.paraUid, ctx.card.version, fields, _hash(finalKo), model, runPrefix + nowMs(),
                   row ? std::optional<Json>(row->fields) : std::nullopt);
    killPoint("srCard.written");
    // Set only after the write: if put throws, the card ends in a "fail:" state and never shows
    // "ok".
    _setState(ctx.card.paraUid, QStringLiteral("ok"));
}

// Corrects terms without asking an engine. It starts from the stored overlay fields, or from the
// card's own Korean values when there is no row yet. A missing plan is tolerated here, unlike in
// enginePath; the fix then runs with an empty language pack.
QCoro::Task<bool> glossaryOnly(RunContext ctx, std::optional<SrOverlayRow> row, QString finalKo) {
    const std::optional<RevPlan> plan = co_await revMakePlan();
    Json fields = Json::object();
    if (row) {
        fields = row->fields;
    } else {
        fields["keywords_ko"] = textsJson(ctx.card.keywordsKo);
        fields["keywords_detail"] = srTermsJson(ctx.card.terms);
        fields["meaning_ko"] = u8s(ctx.card.meaningKo);
        fields["people"] = srPeopleJson(ctx.card.people);
    }
    const SrGlossFix fix = _glossFix(fields, ctx.card.keywordsEn, finalKo, plan ? plan->pack : Json::object());
    // Published before the early return, so unsettled terms are reported even when nothing was
    // corrected and no row is written.
    publishFix(ctx.card.paraUid, fix);
    if (fix.fixedCount == 0) {
        _setState(ctx.card.paraUid, QStringLiteral("same"));
        co_return true;
    }
    addGlossFields(fields, fix);
    // Keeps the model that produced the existing fields, since this pass only adjusts terms in
    // them.
    const QString model = row && !row->model.isEmpty() ? row->model : QStringLiteral("local/glossary");
    writeRow(ctx, fields, finalKo, model, QStringLiteral("srgloss-"), row);
    co_return true;
}

// Asks the engine for a new analysis and stores it. Preconditions are checked before the call, so
// a missing text or rule entry costs no request. The references to the card and the rules point
// into this coroutine's own parameters and therefore stay valid across co_await.
QCoro::Task<bool> enginePath(RunContext ctx, RevRules rules) {
    const SrCell& card = ctx.card;
    // This one flag selects the rule entry, templates, label, answer checks and field mapping;
    // they must all agree on it.
    const bool build = srNeedsBuild(card);
    const char* entryKey = build ? "sr_card_build" : "sr_card_refresh";
    const Json& entry = field(rules.data(), entryKey);
    if (!entry.is_object())
        throw RefreshFail(QStringLiteral("규칙 팩에 ") + QString::fromLatin1(entryKey) + QStringLiteral(" 없음(팩 새 판 필요)"));
    const QList<RevEngine> engines = revEngines(rules);
    // Has its own exception type so that the card shows "noai" instead of a failure.
    if (engines.isEmpty()) throw AiNotSetUp();
    const std::pair<QString, QString> choice = srCardEngine();
    const QString engineId = choice.first;
    const QString model = choice.second;
    const auto found = std::find_if(engines.begin(), engines.end(), [&](const RevEngine& e) { return e.id == engineId; });
    if (found == engines.end()) throw RefreshFail(srEngineWhy(engineId));
    const RevEngine engine = found->withModel(model);
    const QString finalKo = finalKoOf(ctx.pid, card);
    if (finalKo.isEmpty()) throw RefreshFail(QStringLiteral("최종본 없음"));
    if (card.en.trimmed().isEmpty()) throw RefreshFail(QStringLiteral("영어 원문 없음"));
    std::optional<RevPlan> plan = co_await revMakePlan();
    if (!plan) throw RefreshFail(QStringLiteral("규칙 팩 계획 실패"));
    const QString hits = revGlossaryHits(*plan, card.en);
    QString system, user;
    if (build) {
        system = _fill(srJsonText(field(entry, "system_template")),
                       {{QStringLiteral("book_instructions"), srBookInstructions(card.bookUid)},
                        {QStringLiteral("themes"), srThemesText(field(rules.data(), "sr_themes"))},
                        {QStringLiteral("output"), srJsonText(field(entry, "output"))}});
        user = _fill(srJsonText(field(entry, "user_template")),
                     {{QStringLiteral("book_title"), ctx.options.bookTitle},
                      {QStringLiteral("chapter_title"), ctx.options.chapterTitle},
                      {QStringLiteral("num"), card.num},
                      {QStringLiteral("source"), card.en},
                      {QStringLiteral("final"), finalKo},
                      {QStringLiteral("glossary_hits"), hits},
                      {QStringLiteral("work_hits"), srWorkHits(field(rules.data(), "sr_work_names"), card.en)}});
    } else {
        // A refresh sends the existing card for the engine to revise, whereas a build sends book
        // instructions, themes and titles to start from.
        system = _fill(srJsonText(field(entry, "system_template")), {{QStringLiteral("output"), srJsonText(field(entry, "output"))}});
        user = _fill(srJsonText(field(entry, "user_template")),
                     {{QStringLiteral("source"), card.en},
                      {QStringLiteral("final"), finalKo},
                      {QStringLiteral("card"), QString::fromStdString(_cardJson(card).dump(1))},
                      {QStringLiteral("glossary_hits"), hits}});
    }
    // The checks below get this plan with the final system text, while the glossary fix uses the
    // pack of the plan it was made from.
    const RevPlan sent = plan->withSystem(system);
    RevCallOptions options;
    options.alsoCount = ctx.options.usage;
    options.maxTokens = srMaxTokens(entry, engine.provider, engine.profile ? engine.profile->maxTokens() : std::nullopt);
    // A missing or empty effort leaves the option at its default.
    if (const Json& eff = field(entry, "effort"); eff.is_string() && !eff.get<std::string>().empty())
        options.effort = srJsonText(eff);
    const Json& rol = field(entry, "retry_on_length");
    options.retryOnLength = rol.is_boolean() && rol.get<bool>();
    const QString label = build ? QStringLiteral("sr_build") : QStringLiteral("sr_card");
    const Json& validateEntry = field(entry, "validate");
    // The checks always receive an object, empty when the entry has no validate section.
    const Json validate = validateEntry.is_object() ? validateEntry : Json::object();

    Json messages = Json::array({{{"role", "user"}, {"content", u8s(user)}}});
    std::optional<Json> answer;
    // Also stores the parsed reply in answer, so after the last call answer belongs to the last
    // reply. The order matters: parsing first, then value types, then the named checks, each stage
    // running only if the one before passed.
    auto errorsOf = [&](const QString& text) {
        answer = _parseJson(text);
        if (!answer)
            return QStringList{QStringLiteral("JSON 을 읽지 못함(출력이 한도 ") +
                               (options.maxTokens ? QString::number(*options.maxTokens) : QStringLiteral("-")) +
                               QStringLiteral(" 토큰에서 잘렸을 수 있음 — 엔진 바꾸기 또는 한도 올리기)")};
        // A value of the wrong type is never stored: the loader could not apply it.
        if (const auto shape = srAnswerShapeError(*answer, build)) return QStringList{*shape};
        return build ? _checkBuild(*answer, card, finalKo, sent, validate) : _check(*answer, card, finalKo, sent, validate);
    };
    QString reply = co_await revCallEngine(engine.target, sent, messages, label, options);
    QStringList errors = errorsOf(reply);
    // One repair round: the engine sees its own reply and the list of errors, and the new reply
    // goes through the same checks in full. If errors remain, nothing is stored and they become
    // the failure text, joined by " · ".
    if (!errors.isEmpty()) {
        messages.push_back({{"role", "assistant"}, {"content", u8s(reply)}});
        messages.push_back({{"role", "user"},
                            {"content", u8s(QStringLiteral("다음 오류를 고쳐 같은 형식의 JSON 하나만 다시 내라:\n- ") +
                                            errors.join(QStringLiteral("\n- ")))}});
        reply = co_await revCallEngine(engine.target, sent, messages, label, options);
        errors = errorsOf(reply);
        if (!errors.isEmpty()) throw RefreshFail(errors.join(QStringLiteral(" · ")));
    }
    // Read after the engine calls, not before, so the fields kept for the undo are those in the
    // database just before this write.
    const std::optional<SrOverlayRow> row = rowOf(*ctx.db, card.paraUid);
    // The answer holds a value here, because an unparsed reply counts as an error and has already
    // thrown.
    Json fields = srAnswerFields(*answer, card, build);
    // Changes the fields in place, so it has to run before the write. Unlike glossaryOnly, this
    // path stores the row even when nothing was corrected.
    const SrGlossFix fix = _glossFix(fields, card.keywordsEn, finalKo, plan->pack);
    publishFix(card.paraUid, fix);
    addGlossFields(fields, fix);
    writeRow(ctx, fields, finalKo, engine.provider + QLatin1Char('/') + engine.target.model, QStringLiteral("srcard-"), row);
    co_return true;
}

// Removes the first "Exception: " (11 characters), so "Exception: timeout" is shown as "timeout".
QString failText(const char* what) {
    QString text = QString::fromUtf8(what);
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0) text.remove(at, 11);
    return text;
}

} // namespace

ValueNotifier<QHash<QString, QString>>& srCardState() {
    static ValueNotifier<QHash<QString, QString>> v;
    return v;
}

ValueNotifier<QHash<QString, SrGlossFix>>& srCardGlossFixed() {
    static ValueNotifier<QHash<QString, SrGlossFix>> v;
    return v;
}

// Replaces the state of one card and leaves the others alone. Listeners can tell a failure by its
// "fail:" prefix, the rest being the text to show.
void _setState(const QString& paraUid, const QString& state) {
    QHash<QString, QString> next = srCardState().value();
    next.insert(paraUid, state);
    srCardState().set(std::move(next));
}

// 32-bit FNV-1a over the UTF-8 bytes, as lowercase hex without padding. Overlay rows keep this
// value, so any change to the algorithm or the format makes stored hashes mismatch and sends
// unchanged cards to the engine again.
QString _hash(const QString& text) {
    quint32 h = 2166136261u;
    for (const char c : text.toUtf8()) {
        // The cast matters for Korean text: where char is signed, bytes from 0x80 up would
        // sign-extend and flip the upper 24 bits too.
        h ^= quint8(c);
        h *= 16777619u;
    }
    return QString::number(h, 16);
}

Json _cardJson(const SrCell& card) {
    Json out = Json::object();
    out["keywords_en"] = textsJson(card.keywordsEn);
    out["keywords_ko"] = textsJson(card.keywordsKo);
    out["keywords_detail"] = srTermsJson(card.terms);
    out["meaning_en"] = u8s(card.meaningEn);
    out["meaning_ko"] = u8s(card.meaningKo);
    out["people"] = srPeopleJson(card.people);
    return out;
}

// Finds the uid in three steps: the caller's option, the pid map, then the database. Returns false
// without touching any state when none gives one.
QCoro::Task<bool> srCardRefresh(qint64 pid, SrRefreshOptions options) {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    std::optional<QString> uid = options.paraUid;
    // True when the uid came from the caller or the map. Only then is a missing card shown as a
    // failure; a uid found through the database may belong to a paragraph with no card, and that
    // case ends quietly.
    bool named = uid.has_value();
    if (!uid) {
        const auto it = srParaUidByPid().constFind(pid);
        if (it != srParaUidByPid().constEnd()) {
            uid = *it;
            named = true;
        }
    }
    if (!uid && db) {
        try {
            uid = KqzBridge::uidOf(*db, QStringLiteral("para"), pid);
        } catch (const std::exception& e) {
            debugLog("SRCARD", QStringLiteral("no uid for %1: %2").arg(pid).arg(QString::fromUtf8(e.what())));
        }
    }
    if (!uid || uid->isEmpty()) co_return false;
    std::optional<SrCell> card;
    try {
        card = ScriptureResearch::instance().cellByUid(*uid);
    } catch (const std::exception& e) {
        debugLog("SRCARD", QStringLiteral("card %1 not read: %2").arg(*uid, QString::fromUtf8(e.what())));
    }
    if (!card) {
        if (named) _setState(*uid, QStringLiteral("fail:경전 연구 DB 에서 이 셀 카드를 찾지 못함(DB 판·연결 확인)"));
        co_return false;
    }
    // State, overlay row and glossary result are all keyed by this uid, so it is set to the one
    // that was looked up.
    card->paraUid = *uid;
    const bool ok = co_await _refreshResolved(pid, *card, std::move(options));
    co_return ok;
}

QCoro::Task<bool> _refreshResolved(qint64 pid, SrCell card, SrRefreshOptions options) {
    RunContext ctx;
    ctx.pid = pid;
    ctx.options = options;
    ctx.db = sessionDatabase();
    // Copied before the card is moved into the context, because the handlers below still need it.
    const QString uid = card.paraUid;
    _setState(uid, QStringLiteral("busy"));
    if (card.pid < 1) card.pid = pid;
    ctx.card = std::move(card);
    try {
        if (!ctx.db) throw RefreshFail(QStringLiteral("작업 공간 DB 없음"));
        const std::optional<RevRules> rules = revisionRules().ensure();
        if (!rules) throw RefreshFail(QStringLiteral("규칙 팩 없음"));
        // Without force, the engine is skipped when the analysis already fits the Korean text.
        if (!options.force) {
            const QString finalKo = finalKoOf(pid, ctx.card);
            const std::optional<SrOverlayRow> row = rowOf(*ctx.db, uid);
            // With a hashed row, the test is whether the final text still has that hash. Otherwise
            // the final text must equal the card's own Korean, and the card must neither need a
            // build nor be stale. For example, a card with "A" and a user note "B" goes to the
            // engine first; the row then holds the hash of "B", and the next run only checks the
            // glossary.
            bool glossOnly;
            if (row && !row->baseKoHash.isEmpty())
                glossOnly = _hash(finalKo) == row->baseKoHash;
            else
                glossOnly = finalKo == ctx.card.ko.trimmed() && !srNeedsBuild(ctx.card) && !srCardStale(ctx.card);
            if (glossOnly) {
                const bool ok = co_await glossaryOnly(ctx, row, finalKo);
                co_return ok;
            }
        }
        const bool ok = co_await enginePath(ctx, *rules);
        co_return ok;
    } catch (const AiNotSetUp&) {
        // Nothing failed in the card: the analysis has no AI to ask until one is set up.
        _setState(uid, QStringLiteral("noai"));
    } catch (const std::exception& e) {
        // Takes every other standard exception, including those from awaited calls, so the card
        // does not stay "busy" after one.
        _setState(uid, QStringLiteral("fail:") + failText(e.what()));
    }
    co_return false;
}

// Runs after a text is accepted, if automatic refresh is on. Exceptions are logged here and not
// passed on, so a failed analysis does not disturb the accepting flow.
QCoro::Task<> srCardAfterAccept(qint64 pid) {
    try {
        if (!srCardAutoOn()) co_return;
        co_await srCardRefresh(pid);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("srCardAfterAccept"), e);
    }
}

QCoro::Task<> srCardAfterUndo(qint64 pid) {
    try {
        const std::shared_ptr<AppDatabase> db = sessionDatabase();
        if (!db) co_return;
        const std::optional<QString> uid = KqzBridge::uidOf(*db, QStringLiteral("para"), pid);
        if (!uid || uid->isEmpty()) co_return;
        // The state changes only when restore reports that it put something back; otherwise the
        // card keeps the state it had.
        if (SrOverlay::restore(*db, *uid)) _setState(*uid, QStringLiteral("ok"));
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("srCardAfterUndo"), e);
    }
    co_return;
}

} // namespace zelvora

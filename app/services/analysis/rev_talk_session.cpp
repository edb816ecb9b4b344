/*
 * Runs a question-and-answer talk with an engine about a paragraph's analysis and carries agreed
 * changes back into the suggestion. load() has to run first, because send() refuses until it has
 * set _ready. send() stores and shows the question, then _ask() sends the whole history, stores
 * the reply and, in a desktop talk, applies the agreement found in it; applyAt() does that on
 * demand, and _took() records the outcome. _applying holds positions in _messages, and changed()
 * tells listeners to read the state again. The coroutines may outlive the session, so they work on
 * copies and test a QPointer before touching it after a wait.
 */
#include "services/analysis/rev_talk_session.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/library/bilingual_text.h"
#include "services/ai/deep_seek_service.h"
#include "services/analysis/rev_talk_apply.h"
#include "services/analysis/rev_talk_store.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <QPointer>
#include <QRegularExpression>

namespace zelvora {

namespace {

// Starting from an explicit array makes an empty list come out as [] and not as null.
nlohmann::ordered_json messagesJson(const QList<std::pair<QString, QString>>& messages) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& [role, content] : messages) {
        nlohmann::ordered_json m = nlohmann::ordered_json::object();
        m["role"] = role.toStdString();
        m["content"] = content.toStdString();
        out.push_back(std::move(m));
    }
    return out;
}

// Gives "provider/model", the form kept in the engine column of a stored answer.
QString engineLabel(const RevEngine& engine) {
    return engine.provider + u'/' + engine.target.model;
}

} // namespace

RevTalkSession::RevTalkSession(RevTalkRoom room, QObject* parent) : QObject(parent), _room(std::move(room)) {}

void RevTalkSession::reloadEngines() {
    _loadEnginesOrNone();
    emit changed();
}

// Both load() and reloadEngines() come through here, so a failed listing never escapes to the
// caller. The chosen id is cleared with the list, which makes chosen() empty and send() report
// that there is no engine.
void RevTalkSession::_loadEnginesOrNone() {
    try {
        _loadEngines();
    } catch (const std::exception& e) {
        // Engines that cannot be listed leave none to choose; the talk still shows its history.
        _engines.clear();
        _chosenId.clear();
        _error = engineError(QString::fromUtf8(e.what()));
    }
}

// Picks in order: the desktop's own saved engine (desktop talk only), the shared default, the
// first engine listed, and an empty id when the list is empty. A saved id counts only while it is
// still in the list. With engines A and B, default B and a desktop pick C that is gone, B is
// chosen.
void RevTalkSession::_loadEngines() {
    _engines = revEngines(revisionRules().ensure());
    const auto has = [this](const QString& id) {
        for (const RevEngine& e : _engines)
            if (e.id == id) return true;
        return false;
    };
    const auto [defaultId, defaultModel] = revDefaultEngine();
    // The default's model is put into this session's copy of the list, so chosen() later hands out
    // the engine with that model already set. The other engines keep the model they were listed
    // with.
    if (!defaultModel.trimmed().isEmpty()) {
        for (RevEngine& e : _engines)
            if (e.id == defaultId) e = e.withModel(defaultModel);
    }
    const QString deskPick = Preferences::instance().getString(kDeskEnginePref).value_or(QString());
    if (_room.kind == RevTalkRoom::Kind::desk && has(deskPick))
        _chosenId = deskPick;
    else if (has(defaultId))
        _chosenId = defaultId;
    else
        _chosenId = _engines.isEmpty() ? QString() : _engines.first().id;
}

// Replaces whatever the session held, then sets _ready even when the history could not be read, so
// that a question can still be sent. The database may also be absent, which leaves an empty
// history without an error.
void RevTalkSession::load() {
    _loadEnginesOrNone();
    _messages.clear();
    try {
        if (const std::shared_ptr<AppDatabase> db = sessionDatabase()) {
            const QList<RevTalkRow> rows = _room.kind == RevTalkRoom::Kind::desk
                                               ? RevTalkStore::room(*db, _room.sid, _room.idx, _room.pid)
                                               : RevTalkStore::mobileHistory(*db, _room.sid, _room.pid);
            for (const RevTalkRow& r : rows)
                _messages.append({r.role, r.content, r.at, r.usd, r.id, r.applied});
            // A desktop room that has no rows yet takes in its older talk file.
            if (rows.isEmpty() && _room.kind == RevTalkRoom::Kind::desk) {
                RevTalkRow templ = RevTalkStore::rowOf(_room);
                // The label goes into the template that migrateRoomFile() copies for each message;
                // it is kept there for assistant rows only.
                if (const std::optional<RevEngine> engine = chosen()) templ.engine = engineLabel(*engine);
                // The rows are read back after the move so that each message carries its row id,
                // which applying needs, and stands in the stored order.
                if (RevTalkStore::migrateRoomFile(*db, revDataDir(), templ) > 0)
                    for (const RevTalkRow& r : RevTalkStore::room(*db, _room.sid, _room.idx, _room.pid))
                        _messages.append({r.role, r.content, r.at, r.usd, r.id, r.applied});
            }
        }
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("talk history not read: ") + QString::fromUtf8(e.what()));
        _messages.clear();
    }
    _ready = true;
    emit changed();
}

// Looks the id up again on each call and returns a copy, so an id that is no longer listed gives
// no engine.
std::optional<RevEngine> RevTalkSession::chosen() const {
    for (const RevEngine& e : _engines)
        if (e.id == _chosenId) return e;
    return std::nullopt;
}

double RevTalkSession::totalUsd() const {
    double sum = 0;
    for (const RevTalkMessage& m : _messages)
        sum += m.usd;
    return sum;
}

void RevTalkSession::clearError() {
    if (_error.isEmpty()) return;
    _error.clear();
    emit changed();
}

// The id is not checked against the list. One that is not there makes chosen() empty, and the next
// send() then sets the error line. A desktop pick stays in its own preference, while a reader's
// pick changes the shared default.
void RevTalkSession::pickEngine(const QString& id) {
    _chosenId = id;
    if (_room.kind == RevTalkRoom::Kind::desk)
        Preferences::instance().setString(kDeskEnginePref, id);
    else
        revSetDefaultEngine(id);
    emit changed();
}

// Every check comes before anything is stored, so a refusal leaves the history as it was. Once
// accepted, the question is stored and appended before _ask() starts, because _ask() takes its
// history from _messages.
bool RevTalkSession::send(const QString& input) {
    const QString text = input.trimmed();
    // Blank input, an answer still awaited and a session not yet loaded are refused without an
    // error line; the two engine refusals below set one.
    if (text.isEmpty() || _busy || !_ready) return false;
    const std::optional<RevEngine> engine = chosen();
    if (!engine) {
        _error = koOrE("엔진이 없습니다 — 설정 › EI 에서 키를 넣으세요", "No engine — add a key in Settings › EI");
        emit changed();
        return false;
    }
    if (_room.kind == RevTalkRoom::Kind::reader && engine->target.url.contains(QLatin1String("/v1/agent"))) {
        _error = koOrE("이 엔진(Perplexity Agent)은 분석 검증에 쓸 수 없습니다 — 다른 엔진을 고르세요",
                       "This engine cannot be used here — pick another");
        emit changed();
        return false;
    }
    RevTalkMessage question{QStringLiteral("user"), text, isoLocalNow(), 0, 0, false};
    // Stored before it is appended, so that the copy in the list already has its row id. The
    // engine stays empty because a person wrote this message.
    _store(question, QString());
    _messages.append(question);
    _busy = true;
    _error.clear();
    emit changed();
    // A QCoro task starts running at once and goes on after its handle is destroyed, so the handle
    // can be dropped here. _ask() catches its own failures, as nobody awaits it.
    auto task = _ask(*engine);
    Q_UNUSED(task);
    return true;
}

void RevTalkSession::_store(RevTalkMessage& message, const QString& engine) {
    RevTalkStore::_dbAdd(_room, message, engine);
}

bool RevTalkSession::applying(int index) const {
    return _applying.contains(index);
}

void RevTalkSession::applyAt(int index) {
    // The index may come from a view that is out of date, so the range is tested first. The other
    // two tests keep one agreement from being applied twice, also while the first apply is still
    // waiting.
    if (index < 0 || index >= _messages.size() || _messages[index].applied || _applying.contains(index)) return;
    if (_messages[index].role != u"assistant") return;
    auto task = _applyButton(index);
    Q_UNUSED(task);
}

// Takes the room and the message by value before the wait, since the session may be destroyed or
// its list refilled meanwhile. An answer without an agreement ends here with no note and no
// signal.
QCoro::Task<> RevTalkSession::_applyButton(int index) {
    const QPointer<RevTalkSession> self(this);
    const RevTalkRoom room = _room;
    const RevTalkMessage message = _messages[index];
    const std::optional<nlohmann::ordered_json> update = RevTalkApply::_splitUpdate(message.content).update;
    if (!update) co_return;
    // Marked before the first wait, so that a second press finds the index in the set and
    // applyAt() returns.
    _applying.insert(index);
    emit changed();
    RevApplyResult result;
    try {
        QCoro::Task<RevApplyResult> applying = RevTalkApply::_apply(room, message.id, *update);
        result = co_await applying;
    } catch (const std::exception& e) {
        // A failed apply from the button is said, not dropped.
        result.note = RevTalkApply::_say(room, QString::fromUtf8(e.what()));
    } catch (...) {
        result.note = RevTalkApply::_say(room, engineError(QStringLiteral("?")));
    }
    // The apply itself has finished by now and its note is stored; only the session's view of it
    // is skipped when the session is gone.
    if (!self) co_return;
    self->_applying.remove(index);
    self->_took(index, result);
}

// Takes over the result of an apply, from the button or from _ask(). The note is appended for
// success and warning alike, but the answer is marked only on success. The range is tested again
// because load() can refill the list during the wait.
void RevTalkSession::_took(int index, const RevApplyResult& result) {
    if (result.applied && index >= 0 && index < _messages.size()) _messages[index].applied = true;
    if (result.itemNew) {
        // Both places hold the item's wording and must change together: new rows are stamped from
        // itemNew, and the next apply is given the whole room.
        _room.itemNew = *result.itemNew;
        _room.item["new"] = result.itemNew->toStdString();
    }
    _messages.append(result.note);
    emit changed();
}

// Handles one question from consent to the applied agreement. _busy stays set through the apply as
// well, so no new question can start between the reply and its note. Failures are collected in
// `failure` and shown once at the end.
QCoro::Task<> RevTalkSession::_ask(RevEngine engine) {
    const QPointer<RevTalkSession> self(this);
    const RevTalkRoom room = _room;
    // The coroutine runs this far within send(), after the question was appended, so the copy ends
    // with that question.
    const QList<RevTalkMessage> history = _messages;
    QString failure;
    int index = -1;
    try {
        // Consent is asked before the plan so that nothing is prepared for a refused request.
        AiConsent::check();
        QCoro::Task<std::optional<RevPlan>> making = revMakePlan();
        const std::optional<RevPlan> plan = co_await making;
        if (!plan) throw RevDrop(L10nService::instance().tr(QStringLiteral("rev_noRulesPack")));
        // The talk's instructions follow the plan's own system text because they refer to it as
        // the rules above and replace its output format.
        const RevPlan talkPlan = plan->withSystem(plan->system + QStringLiteral("\n\n") + room.systemText);
        const QString glossary = room.glossarySource.isEmpty() ? QString() : revGlossaryHits(*plan, room.glossarySource);
        const nlohmann::ordered_json request =
            messagesJson(requestMessages(history, room.material + glossary + room.materialTail));
        // The price of a reply is the growth of the usage counter over the call: 0.10 before and
        // 0.13 after gives a reply of 0.03.
        const double before = revUsage().usd;
        RevCallOptions options;
        options.json = false;
        QCoro::Task<QString> call =
            revCallEngine(engine.target, talkPlan, request, QStringLiteral("talk ") + room.cell, options);
        const QString answer = (co_await call).trimmed();
        if (answer.isEmpty()) throw RevDrop(koOrE("빈 응답", "Empty response"));
        RevTalkMessage reply{QStringLiteral("assistant"), answer, isoLocalNow(), revUsage().usd - before, 0, false};
        // A talk closed while the engine answered keeps and applies the answer all the same.
        RevTalkRoom current = self ? self->_room : room;
        // Storing fills in reply.id. It has to come before the append and before the apply, which
        // both use that id.
        RevTalkStore::_dbAdd(current, reply, engineLabel(engine));
        if (self) {
            index = int(self->_messages.size());
            self->_messages.append(reply);
            emit self->changed();
        }
        if (room.kind == RevTalkRoom::Kind::desk) {
            if (const std::optional<nlohmann::ordered_json> update = RevTalkApply::_splitUpdate(answer).update) {
                // Listeners of changed() have run since the room was copied, so the room is read
                // again; the apply then works with the item wording that stands now.
                if (self) current = self->_room;
                if (self) self->_applying.insert(index);
                QCoro::Task<RevApplyResult> applying = RevTalkApply::_apply(current, reply.id, *update);
                const RevApplyResult result = co_await applying;
                if (self) {
                    self->_applying.remove(index);
                    self->_took(index, result);
                }
            }
        }
    } catch (const std::exception& e) {
        failure = engineError(QString::fromUtf8(e.what()));
    } catch (...) {
        failure = engineError(QStringLiteral("?"));
    }
    if (!self) co_return;
    // Reached after success and failure alike. The index is still -1 when no reply was shown, and
    // removing -1 from the set does nothing.
    self->_applying.remove(index);
    self->_busy = false;
    // A failed automatic apply also ends here, as an error line under a reply that stays in the
    // history; a failed apply from the button becomes a note.
    if (!failure.isEmpty()) self->_error = failure;
    emit self->changed();
}

QList<std::pair<QString, QString>> RevTalkSession::requestMessages(const QList<RevTalkMessage>& messages,
                                                                   const QString& material) {
    QList<std::pair<QString, QString>> out;
    for (const RevTalkMessage& m : messages) {
        // Apply notes and other roles are for the reader of the talk and are not sent. The
        // material goes before the first message that passes this test, so a skipped one at the
        // front does not swallow it.
        if (m.role != u"user" && m.role != u"assistant") continue;
        out.append({m.role, out.isEmpty() ? material + m.content : m.content});
    }
    return out;
}

QString RevTalkSession::correctedParagraph(const QString& answer) {
    // The lazy capture stops at the nearest closing fence, so two blocks give two matches and not
    // one long one. The word text after the opening fence may be missing.
    static const QRegularExpression block(QStringLiteral("```(?:text)?\\s*\\n([\\s\\S]*?)```"));
    QString last;
    bool found = false;
    for (QRegularExpressionMatchIterator it = block.globalMatch(answer); it.hasNext();) {
        last = it.next().captured(1);
        found = true;
    }
    // No block and an empty block both give an empty string, so a caller cannot tell them apart.
    return found ? last.trimmed() : QString();
}

QString RevTalkSession::engineError(const QString& failure) {
    QString text = failure;
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    // 11 is the length of "Exception: ". "Exception: timeout" becomes "Engine error: timeout";
    // only the first occurrence is cut.
    if (at >= 0) text.remove(at, 11);
    return koOrE("엔진 오류", "Engine error") + QStringLiteral(": ") + text;
}

QString RevTalkSession::readerSystemText() {
    return QStringLiteral(
        "[토론 모드 — 위 규칙은 참고만 한다. 위의 출력 형식(JSON 개정안) 대신 아래대로 답한다]\n"
        "- 너는 QRV Intelligence, 타비르 경전 번역의 상세 분석을 낸 검토자다. 대화 첫머리의 [셀 자료]를 이미 모두 보았다.\n"
        "- 사용자는 번역 책임자다. 질문·반론에 원문 낱말·용어집·규칙을 근거로 짧고 분명하게 한국어로 답한다. 용어는 타비르 공식 표기를 지킨다.\n"
        "- 사용자의 지적이 옳으면 솔직히 인정하고 고친 안을 낸다. 틀렸다고 보면 까닭을 대고 정중히 유지한다.\n"
        "- 사용자가 고치라고 하면 고친 한국어 문단 전체를 답 끝에 ```text 블록 하나로 준다(고치지 않는 부분은 글자 하나 바꾸지 않는다).");
}

// Ends with the user heading because requestMessages() puts this text directly before the first
// message, which then reads as the words under that heading.
QString RevTalkSession::readerMaterial(const QString& cell, const QString& english, const QString& finalText,
                                       const QString& proposal, const QString& items) {
    return QStringLiteral("[셀 자료] 셀 ") + cell + QStringLiteral("\n[영어 원문]\n") + english +
           QStringLiteral("\n\n[지금 최종본]\n") + finalText + QStringLiteral("\n\n[상세 분석 제안]\n") + proposal +
           QStringLiteral("\n\n[근거]\n") + items + QStringLiteral("\n\n[사용자]\n");
}

// The block asked for here has the shape that _splitUpdate() reads: an "update" object with "new"
// for an item or "text" for the whole paragraph. A changed key here needs the same change there,
// or agreements are no longer found.
QString RevTalkSession::deskSystemText() {
    return QStringLiteral(
        "[토론 모드 — 위 규칙은 참고만 한다. 위의 출력 형식(JSON 개정안) 대신 아래대로 답한다]\n"
        "- 너는 QRV Intelligence, 상세 분석을 낸 검토자다. 대화 첫머리의 [셀 자료](와 [이 근거 항목])를 이미 모두 보았다.\n"
        "- 사용자는 번역 책임자다. 사용자의 반론·질문에 원문 낱말·용어집·규칙을 근거로 짧고 분명하게 한국어로 답한다.\n"
        "- 사용자의 지적이 옳으면 솔직히 인정하고 고친 안을 낸다. 틀렸다고 보면 까닭을 대고 정중히 유지한다.\n"
        "- 고칠 안에 합의했거나 사용자가 고치라고 하면, 답 끝에 꼭 아래 JSON 하나를 ```json 블록으로 붙인다(고칠 것이 없으면 붙이지 않는다).\n"
        "- [이 근거 항목]이 있는 토론방(근거 한 줄):\n"
        "```json\n"
        "{\"update\": {\"new\": \"<제안 문장에서 지금 [이 근거 항목]의 제안(new) 글이 있는 자리에 그대로 들어갈 글(조사 포함, 앞뒤와 이어지게)>\", \"reason\": \"<고친 까닭 한두 문장>\"}}\n"
        "```\n"
        "- [셀 전체 토론방](문단 전체를 고칠 수 있음): text = 고친 한국어 문단 전체. 대기 중인 상세 분석 제안이 있으면 그것을, 없으면 지금 최종본을 바탕으로 고친다. 고치지 않는 부분은 글자 하나 바꾸지 않는다:\n"
        "```json\n"
        "{\"update\": {\"text\": \"<고친 한국어 문단 전체>\", \"reason\": \"<고친 까닭 한두 문장>\"}}\n"
        "```");
}

} // namespace zelvora

#pragma once

#include "services/ai/revision_rules/rev_rules.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "util/state_error.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// A pack value of the wrong kind where a plan needs it; the message names the key.
class RevPlanError : public StateError {
  public:
    using StateError::StateError;
};

// One prepared analysis request: the filled system text and what callers need for the user
// message. Each caller owns its copy; nothing is cached between requests.
struct RevPlan {
    using Json = nlohmann::ordered_json;

    std::optional<RevRules> rules;
    // The pack's language entry for Korean ("ko", else "_default").
    Json pack = Json::object();
    // "en" with the "_default" entry: the words the plan adds follow it.
    QString promptLang = QStringLiteral("ko");
    QString system;
    QList<LexRow> lexRows;
    // The lexicon terms folded once per plan, in the order of `lexRows`.
    std::shared_ptr<const QStringList> foldedTerms;

    QString authorName() const;
    QString authorId() const;
    Json call() const;
    RevPlan withSystem(const QString& text) const;
};

// A plan from the loaded pack; none without one. Throws RevPlanError for a value of the wrong kind.
QCoro::Task<std::optional<RevPlan>> revMakePlan();
// The same from a given pack and lexicon rows (the caller has read them).
RevPlan revPlanOf(const RevRules& rules, QList<LexRow> lexRows);

// Every "{name}" of lower-case letters and underscores that is a key of `vars`; others stay.
QString _fill(const QString& templ, const QHash<QString, QString>& vars);
QString _fixedTerms(const nlohmann::ordered_json& entry, const QString& promptLang);
QString revLangName(const QString& code, const QString& promptLang);
QString revFold(const QString& text);
// Whole-word occurrence in folded, lower-case texts; letters outside a-z count as boundaries.
bool _wordHit(const QString& text, const QString& term, bool plural, bool possessive);
QString revGlossaryHits(const RevPlan& plan, const QString& source);
bool _hasBanned(const RevPlan& plan, const QString& text);
// The JSON object between the first "{" and the last "}"; none for anything else.
std::optional<nlohmann::ordered_json> _parseJson(const QString& answer);

} // namespace zelvora

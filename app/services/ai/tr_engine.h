#pragma once

#include "services/ai/ai_request_rules.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace zelvora {

// The chosen first-pass engine ("tr_engine", "tr_engine_model").
struct TrEngineState {
    QString engine;
    QString model;
    QString label;
    bool loaded = false;
};
TrEngineState& trEngine();

// The resolved override of one request.
struct EngineTarget {
    QString url;
    QString key;
    QString model;
    bool anthropic = false;
    QString name;
};

void _readPrefs();
// The override of the next request, resolved from the saved settings; none when there is none
// or it cannot be used (the primary target answers then).
std::optional<EngineTarget> trEngineTarget();
// Stores the engine choice and sets the label.
void trEngineSet(const QString& engine, const QString& model);
void trEngineLoad();

// One entry of the first-pass engine list.
struct TrEngineChoice {
    QString id;
    QString label;
    bool operator==(const TrEngineChoice&) const = default;
};
// Ready profiles ("prof:" + id), "anthropic" with a revision-check key, then the ready AI targets
// but the primary; from the open settings dialog's draft when there is one.
QList<TrEngineChoice> trEngineChoices();

// One request to the override in its format, shaped by the profile or the request rules; repeats
// once after a refused effort or parameter and once after an answer cut at the token limit.
// Every answer with usage is logged in "translation_usage.csv".
QCoro::Task<QString> trEngineChat(EngineTarget target, QString system, QString user, double temperature,
                                  std::optional<qint64> maxTokens = std::nullopt, OaiFixes fixes = {});
// The Anthropic request without the effort setting; never repeats.
QCoro::Task<QString> _plain(EngineTarget target, QString system, QString user, qint64 maxTokens);

// Tests shorten the 300-second wait.
void setTrEngineTimeoutForTests(std::optional<std::chrono::milliseconds> limit);

} // namespace zelvora

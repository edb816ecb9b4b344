#pragma once

#include "services/research/cards/sr_card_checks.h"
#include "services/writing/ref_tray_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <nlohmann/json.hpp>
#include <memory>
#include <optional>

namespace zelvora {

struct RevUsage;

struct SrRefreshOptions {
    QString bookTitle;
    QString chapterTitle;
    bool force = false;
    std::optional<QString> paraUid;
    // A batch's own counters: its cards' engine calls add to them besides the shared ones.
    std::shared_ptr<RevUsage> usage;
};

// Per para uid: "busy", "ok", "same" or "fail:" and the reason. Every update installs a new map.
ValueNotifier<QHash<QString, QString>>& srCardState();
// Per para uid: the glossary fix of the card's latest run.
ValueNotifier<QHash<QString, SrGlossFix>>& srCardGlossFixed();

// Brings the card of paragraph pid up to date with the final Korean text: the glossary fix alone
// when that text is the one the card was made for, else the card engine. Never throws; true when
// the card is up to date.
QCoro::Task<bool> srCardRefresh(qint64 pid, SrRefreshOptions options = {});
// The refresh from step R3 on, for a card already looked up (its para uid set).
QCoro::Task<bool> _refreshResolved(qint64 pid, SrCell card, SrRefreshOptions options);
// Called by the revision flow, never awaited by it; failures are logged, never raised.
QCoro::Task<> srCardAfterAccept(qint64 pid);
QCoro::Task<> srCardAfterUndo(qint64 pid);

// The overlay fields of a checked engine answer, before the glossary fix.
nlohmann::ordered_json srAnswerFields(const nlohmann::ordered_json& answer, const SrCell& card, bool build);

// The build prompt's themes lines, and its lines of the works whose English name (4 characters
// or more) the source names, at most 40, "(없음)" when none.
QString srThemesText(const nlohmann::ordered_json& themes);
QString srWorkHits(const nlohmann::ordered_json& works, const QString& source);
// The request's token limit: the larger of the entry's and the profile's, except for Anthropic
// engines, which take the entry's; none leaves it to the engine call.
std::optional<int> srMaxTokens(const nlohmann::ordered_json& entry, const QString& provider, std::optional<qint64> profileMax);

// 32-bit FNV-1a over the UTF-8 bytes, lower-case hexadecimal without leading zeros.
QString _hash(const QString& text);
nlohmann::ordered_json _cardJson(const SrCell& card);
void _setState(const QString& paraUid, const QString& state);

} // namespace zelvora

#pragma once

#include "services/analysis/paragraph_suggestion_store.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

class AppDatabase;

// One earlier text of an analysis proposal, as the review shows it: what it removed and added
// on the way to the next version.
struct KeptVersion {
    QString label;
    QDateTime at; // local time; invalid when the sid carries no time
    QString removed;
    QString added;
};

// The reading and writing side of the reader's review of analysis proposals: the proposal's note
// (summary and items), decisions, saves of a new text with its kept earlier version, and new
// proposals. Every write goes to the given database with plain statements; errors reach the caller.
class AnalysisReview {
  public:
    static inline const QString kSaveFromTalk = QStringLiteral("분석 토론 반영");
    static inline const QString kSaveEdit = QStringLiteral("모바일에서 고침");
    static inline const QString kSaveEditAccept = QStringLiteral("모바일에서 고쳐서 수락");

    // The note before the items mark (the whole note without one).
    static QString humanPart(const QString& note);
    // The summary as shown: the human part without engine tags and a trailing middle dot, trimmed.
    static QString cleanSummary(const QString& note);
    // The object items of the note; none without the mark or when the list does not decode.
    static QList<nlohmann::ordered_json> itemsOf(const QString& note);
    // The item's type as an integer (from a number or a text holding one), else 0.
    static int typeOf(const nlohmann::ordered_json& item);
    // A field as shown: text, "Vesk 판단" read as "번역가 판단", trimmed.
    static QString field(const nlohmann::ordered_json& item, const char* key);
    // "- old → new — reason" per item, joined by line breaks; empty without items.
    static QString itemsSummary(const QString& note);
    // The middles of two texts once their common prefix and suffix are taken off, trimmed.
    static std::pair<QString, QString> changedMiddle(const QString& oldText, const QString& newText);

    // The decider of this device: the author id, else "me"; the display name, else the author id.
    static std::pair<QString, QString> decider(AppDatabase& db);

    // Accepting writes the user's translation (the given text, else the proposal's, trimmed), a
    // history row (its failure ignored) and the decision with `previousFinal` as base; any other
    // status only the decision.
    static void decide(AppDatabase& db, const ParagraphSuggestion& row, const QString& status,
                       const std::optional<QString>& text, const QString& previousFinal);
    // Keeps the current version as a "kept" row, adds a polish item and reopens the proposal with
    // the new text (based on `currentFinal` when it was decided). False, with nothing written,
    // for an empty text or one equal to the trimmed proposal.
    static bool save(AppDatabase& db, const ParagraphSuggestion& row, const QString& newText, const QString& reason,
                     const QString& currentFinal);
    // A new open suggestion of this device; a blank text stands as one zero-width space. False
    // when the same suggestion exists already.
    static bool propose(AppDatabase& db, qint64 paragraphId, const QString& text, const QString& base);

    // The kept versions of a proposal, newest first; equal neighbours give no entry.
    static QList<KeptVersion> keptVersions(AppDatabase& db, const ParagraphSuggestion& row);
    // The same from the open workspace; none while no workspace is open.
    static QList<KeptVersion> keptVersions(const ParagraphSuggestion& row);
};

} // namespace zelvora

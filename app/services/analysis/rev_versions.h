#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

class AppDatabase;

// Every change of an analysis suggestion first keeps it as it stood: a "kept" row whose sid is
// the suggestion's, "v" and the time in microseconds, and whose note names the occasion.

// Keeps the row of `sid` under `label`; nothing when there is no such row. Throws what SQL throws.
void revKeepVersion(AppDatabase& db, const QString& sid, const QString& label);
// The same for a row the caller has just read whole (SELECT *) in the same transaction.
void revKeepVersion(AppDatabase& db, const QVariantMap& row, const QString& label);
// The same on the open workspace; never throws.
QCoro::Task<> revArchiveVersion(QString sid, QString label);
// Keeps the latest accepted analysis suggestion of the paragraph and reopens it with `text` and
// `base`, its items followed by `items`; the sid, or none without such a suggestion or on failure.
// Throws the owner's refusal of a partner's book.
QCoro::Task<std::optional<QString>> revReopenLatest(qint64 paragraphId, nlohmann::ordered_json items, QString base,
                                                    QString text, QString label);
// The same on `db`, for a caller's transaction: every failure is raised, the refusal and a kept
// version that cannot be written among them.
std::optional<QString> revReopenLatestIn(AppDatabase& db, qint64 paragraphId, const nlohmann::ordered_json& items,
                                         const QString& base, const QString& text, const QString& label);
// The paragraph's own translation when it is not blank, else its Korean text; empty on failure.
QString revCurrentIn(AppDatabase& db, qint64 paragraphId);
QCoro::Task<QString> revCurrentOf(qint64 paragraphId);

} // namespace zelvora

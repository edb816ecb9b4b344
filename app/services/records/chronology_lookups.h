#pragma once

#include "services/records/chrono_lite.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>

namespace zelvora {

// What other screens ask of the chronology without opening it.

using ChronoLiteList = std::shared_ptr<const QList<ChronoLite>>;

// The merged events of the built-in document, the research files that are on and the user's
// entries, in merge order (not sorted). Two calls without a change of the user's entries or the
// research files in between give the same list object; callers must not change it. Never fails.
QCoro::Task<ChronoLiteList> chronologyLite();

// Paragraph id -> the events whose source references point at that paragraph, in event order;
// paragraphs without events have no entry. Kept per book in the session database while the library
// and the number of events stay the same. Empty when the book does not exist. Never fails.
QCoro::Task<QHash<qint64, QList<ChronoLite>>> chronologyEventsForBook(qint64 bookId);

// The chronology screen's remembered view, kept in memory for the process: "group", "multi",
// "mSel", "era", "q", "sel", "scroll".
QVariantMap& chronoMemo();

// Replaces the remembered view so that the chronology opens on event `id` with `query` searched,
// in all groups and all eras.
void chronologyFocus(const QString& id, const QString& query);

} // namespace zelvora

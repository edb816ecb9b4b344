// The user's columns and the column order, as another device's copies reach the list store.
#include "support/fuzz_support.h"

#include "models/app_database.h"
#include "services/research/board/research_col_order.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/research_store.h"
#include "services/research/board/research_tracks.h"
#include "services/sync/adapters/list_db_sync_service.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

using namespace zelvora;

namespace {

void runNow(QCoro::Task<> task) {
    // Nothing here suspends: the list store answers at once.
    fuzz::runToEnd(std::move(task));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    static const std::unique_ptr<AppDatabase> db = [] {
        auto d = std::make_unique<AppDatabase>(Database::openInMemory());
        listDbSyncService().ensureTableAndReload(*d);
        return d;
    }();
    ListDbSyncService& lists = listDbSyncService();
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QString userKey = QString::fromLatin1(kRsUserTracksKey);
    const QString orderKey = QString::fromLatin1(kRsColOrderKey);
    lists.put(userKey, text);
    lists.put(orderKey, text);
    lists.put(QString::fromLatin1(kRsColOrderMovedKey), QStringLiteral("0"));
    researchStore()._reset();

    runNow(rsUserTracksLoad());
    QSet<QString> seen;
    for (const QString& t : rsUserTracks()) {
        if (t.isEmpty() || t != t.trimmed() || rsIsBuiltinTrack(t) || seen.contains(t)) __builtin_trap();
        seen.insert(t);
    }
    if (rsUserMade() != seen) __builtin_trap();

    // A value that is no list is never overwritten by a change of the columns. Its stored bytes
    // are compared, not the input: SQLite reads U+FFFE and U+FFFF back as U+FFFD.
    nlohmann::ordered_json stored;
    const RsStoredList read = rsReadStoredList(userKey, stored);
    const std::optional<QByteArray> before = lists.getUtf8(userKey);
    runNow(rsUserTrackAdd(QStringLiteral("fuzz column")));
    if ((read == RsStoredList::notJson || read == RsStoredList::notArray) && lists.getUtf8(userKey) != before)
        __builtin_trap();
    if (!rsUserTracks().contains(QStringLiteral("fuzz column"))) __builtin_trap();

    rsColOrder() = {QStringLiteral("before")};
    runNow(rsColOrderLoad());
    if (read == RsStoredList::notJson && rsColOrder() != QStringList{QStringLiteral("before")}) __builtin_trap();
    if (read == RsStoredList::array && !rsColOrder().isEmpty() && rsColOrder().first() != QString::fromUtf16(kRsWritCol))
        __builtin_trap();
    (void)kRsVisibleCols();
    runNow(rsUserTrackRemove(QStringLiteral("fuzz column")));
    return 0;
}

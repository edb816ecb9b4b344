/*
 * Turns a paragraph uid into this device's own row in two steps: the uid map gives a local id,
 * then the repository gives the paragraph and its book. A miss at any step ends in nullopt, so
 * callers cannot tell which one it was.
 */
#include "services/journeys/journey_library.h"

#include "models/app_database.h"
#include "repositories/scripture_repository.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "util/debug_log.h"

namespace zelvora {

std::optional<JourneyLibraryPara> journeyLibraryPara(const QString& paraUid) {
    if (paraUid.trimmed().isEmpty()) return std::nullopt;
    try {
        const std::shared_ptr<AppDatabase> db = sessionDatabase();
        if (!db) return std::nullopt;
        const std::optional<QString> local = KqzBridge::localOf(*db, QStringLiteral("para"), paraUid);
        if (!local) return std::nullopt;
        bool ok = false;
        // The map holds local ids as text, so "12a", "0" and "-3" are turned away before the
        // repository is asked.
        const qint64 id = local->trimmed().toLongLong(&ok);
        if (!ok || id <= 0) return std::nullopt;
        const QList<Paragraph> paras = ScriptureRepository::instance().getParagraphsByIds({id});
        if (paras.isEmpty()) return std::nullopt;
        const std::optional<Book> book = ScriptureRepository::instance().getBook(paras.first().bookId);
        if (!book) return std::nullopt;
        return JourneyLibraryPara{book->code, id, paras.first().number.value_or(QString()).trimmed()};
    } catch (const std::exception& e) {
        // Only the log tells a failed lookup from an unmapped uid.
        debugLog("JRN", QStringLiteral("library lookup failed: uid=%1 error=%2").arg(paraUid, QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

} // namespace zelvora

/*
 * Drives the hub through an import and through a reopen, reporting the outcome as one line of
 * text. Both probes work on the single hub that researchDbHub() returns, and they take their
 * strings by value because a coroutine may outlive its caller's arguments.
 */
#include "services/research/hub/research_self_probes.h"

#include "services/research/hub/research_db_hub.h"

#include <stdexcept>

namespace zelvora {

QCoro::Task<QString> rdbProbeImportCopy(QString documents, QString home) {
    ResearchDbHub& hub = researchDbHub();
    hub.init(documents);
    const std::optional<RdbFile> file = co_await hub.importFile(home + QStringLiteral("/tmp/sbxt_korea.qrvr"));
    if (!file) throw std::runtime_error("import failed");
    // A mere prefix test on the path, reported in the text; a "false" does not fail the probe.
    const bool inside = file->path.startsWith(documents);
    co_return QStringLiteral("attached ") + file->path.section(QLatin1Char('/'), -1) +
        QStringLiteral(" · copied into container=") + (inside ? QStringLiteral("true") : QStringLiteral("false")) +
        QStringLiteral(" · files=") + QString::number(hub.openFiles().size());
}

QCoro::Task<QString> rdbProbeReopen(QString documents) {
    ResearchDbHub& hub = researchDbHub();
    hub.init(documents);
    const QList<RdbFile>& files = hub.openFiles();
    const bool attached = std::any_of(files.cbegin(), files.cend(),
                                      [](const RdbFile& f) { return f.uuid() == QLatin1String("qrv-research-korea"); });
    if (!attached) throw std::runtime_error("not attached after reopen");
    const std::optional<nlohmann::ordered_json> doc = co_await hub.loadDocMapAsync();
    // Points into doc, which lives until the coroutine ends. A missing map or member is reported
    // as "null" instead of throwing.
    const nlohmann::ordered_json* events = doc && doc->is_object() && doc->contains("events") ? &(*doc)["events"] : nullptr;
    co_return QStringLiteral("after reopen: korea attached · events=") +
        (events && events->is_array() ? QString::number(events->size()) : QStringLiteral("null"));
}

} // namespace zelvora

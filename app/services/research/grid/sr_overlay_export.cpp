/*
 * Turns the card overlay rows of a workspace database into one indented JSON file and gives back
 * the path written. The export task picks the database and the folder, then hands both with the
 * current local time to the plain function, which gathers all rows in memory before it opens the
 * file. A row whose fields text does not decode therefore ends the export before the disk is
 * touched.
 */
#include "services/research/grid/sr_overlay_export.h"

#include "models/app_database.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/sr_overlay.h"
#include "util/json_text.h"

#include <QDir>
#include <QSaveFile>
#include <stdexcept>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// A null or invalid column becomes JSON null, while an empty text still goes out as text.
Json textOrNull(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return nullptr;
    return JsonText::str(v.toString());
}

Json fieldsOf(const QVariant& v, const QString& uid) {
    const QString text = v.isNull() ? QString() : v.toString();
    if (text.trimmed().isEmpty()) return Json::object();
    try {
        return Json::parse(text.toStdString());
    } catch (const std::exception&) {
        // The parser's message gives way to one that names the card, and the throw ends the whole
        // export.
        throw std::runtime_error(("card fields of " + uid + " do not decode").toStdString());
    }
}

} // namespace

QString srOverlayFileName(const QDateTime& local) {
    return QStringLiteral("sr_overlay_") + local.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".json");
}

QString srOverlayExportTo(AppDatabase& db, const QString& folder, const QDateTime& local) {
    Json items = Json::array();
    for (const QVariantMap& row : SrOverlay::all(db)) {
        Json item = Json::object();
        item["para_uid"] = textOrNull(row.value(QStringLiteral("para_uid")));
        item["db_version"] = textOrNull(row.value(QStringLiteral("db_version")));
        item["fields"] = fieldsOf(row.value(QStringLiteral("fields_json")), row.value(QStringLiteral("para_uid")).toString());
        item["base_ko_hash"] = textOrNull(row.value(QStringLiteral("base_ko_hash")));
        item["model"] = textOrNull(row.value(QStringLiteral("model")));
        item["at"] = textOrNull(row.value(QStringLiteral("at")));
        items.push_back(std::move(item));
    }
    Json out = Json::object();
    out["format"] = "qrv_sr_overlay";
    out["version"] = 1;
    // Counted before the move on the next line takes the array away.
    out["count"] = items.size();
    out["items"] = std::move(items);

    // The folder and the name joined with this platform's separator, not a literal backslash.
    const QString path = QDir(folder).filePath(srOverlayFileName(local));
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed export
    // leaves an earlier file of the same name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
    // Invalid UTF-8 is replaced here, where the default handler would throw. A failed write is
    // remembered by QSaveFile and makes commit() fail.
    file.write(QByteArray::fromStdString(out.dump(1, ' ', false, Json::error_handler_t::replace)));
    if (!file.commit()) throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
    return QDir::toNativeSeparators(path);
}

QCoro::Task<QString> srOverlayExport() {
    // Holding the shared pointer keeps the database alive while the export uses it by reference.
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) throw std::runtime_error("no workspace database");
    const std::optional<QString> hub = ResearchDbHub::instance().hubFolder();
    const QString folder = hub && !hub->isEmpty() ? *hub : revisionRules().dataDir();
    co_return srOverlayExportTo(*db, folder, QDateTime::currentDateTime());
}

} // namespace zelvora

#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

namespace zelvora {

class AppDatabase;

// "sr_overlay_20261218_0925.json" for that local time.
QString srOverlayFileName(const QDateTime& local);

// Writes every card overlay row of the session's workspace database to one JSON file
// (format "qrv_sr_overlay") in the research hub's folder, else the revision data folder, and gives
// its full path. A fields text that does not decode or a folder that cannot be written throws.
QCoro::Task<QString> srOverlayExport();
// The same over the given database into the given folder.
QString srOverlayExportTo(AppDatabase& db, const QString& folder, const QDateTime& local);

} // namespace zelvora

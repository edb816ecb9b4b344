#pragma once

#include "services/research/grid/scripture_research_types.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

namespace zelvora {

// One user research book ready to be written.
struct SrUserExportFile {
    QString name;
    // Shown in a failure's message.
    QString title;
    nlohmann::ordered_json doc;
};

// "sr_user_" + the code (the uid when the code is empty) with every character outside A–Z, a–z,
// 0–9, "_", "." and "-" made "_", then "_" and the stamp, ".json".
QString srUserExportName(const SrBook& book, const QDateTime& at);
nlohmann::ordered_json srUserExportDoc(const SrBook& book, const QString& instructions, const QList<SrCell>& cells);
// Writes each file whole into `folder`, in order, and gives the paths. A file that cannot be
// written leaves the earlier file of its name as it was and ends the run with a message naming
// the book. Safe on a worker.
QStringList srUserExportWrite(const QString& folder, const QList<SrUserExportFile>& files);

// Every user research book with its cards, one file each, into the hub's folder (else the
// revision data folder). The cards are read here; the writing runs on a worker.
QCoro::Task<QStringList> srUserExport();

} // namespace zelvora

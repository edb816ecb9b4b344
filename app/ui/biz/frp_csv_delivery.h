#pragma once

#include "services/finance/frp_records.h"

#include <QByteArray>
#include <QString>

class QWidget;

namespace zelvora {

// Asks where to save, writes the file whole or not at all, offers to open it and shows its folder;
// every failure ends in a message, never an exception. Returns the written path, empty otherwise.
QString _deliver(QWidget* context, const QByteArray& bytes, const QString& suggestedName);
QString exportFinanceReportCsv(QWidget* context, const FrpReport& report, const QString& currency);

} // namespace zelvora

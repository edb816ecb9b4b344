#pragma once

#include "services/finance/frp_records.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace zelvora {

// A field as a spreadsheet reads it back: text that would start a formula gets an apostrophe,
// and a field holding a separator, a quote or a line break is quoted.
QString esc(const QString& field, bool text);
// "Tavir_Finance_Report_<type>_<yyyyMMdd>.csv"
QString _fileStem(const QString& type, const QDate& today);
// The report's lines in their raw cells: UTF-8 with a byte order mark, rows ending in CR LF.
QByteArray buildFinanceReportCsv(const FrpReport& report, const QString& currency);

} // namespace zelvora

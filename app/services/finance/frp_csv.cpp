#include "services/finance/frp_csv.h"

#include "services/finance/frp_cells.h"
#include "services/settings/l10n_service.h"

namespace zelvora {

QString esc(const QString& field, bool text) {
    QString out = field;
    if (text && !out.isEmpty()) {
        const QChar c = out.front();
        if (c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('@') || c == QLatin1Char('-'))
            out.prepend(QLatin1Char('\''));
    }
    if (out.contains(QLatin1Char(',')) || out.contains(QLatin1Char('"')) || out.contains(QLatin1Char('\n')) ||
        out.contains(QLatin1Char('\r'))) {
        out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        out = QLatin1Char('"') + out + QLatin1Char('"');
    }
    return out;
}

QString _fileStem(const QString& type, const QDate& today) {
    return QStringLiteral("Tavir_Finance_Report_") + type + QLatin1Char('_') + today.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".csv");
}

QByteArray buildFinanceReportCsv(const FrpReport& report, const QString& currency) {
    const QStringList& columns = report.options.columns;
    // The receipts column reads "2/3": kept as text, not as a number.
    const auto isText = [](const QString& id) { return !frpIsNumberColumn(id) || id == QLatin1String("receipts"); };
    QString out;
    const auto row = [&out](const QStringList& fields) {
        out += fields.join(QLatin1Char(','));
        out += QStringLiteral("\r\n");
    };
    QStringList head;
    if (report.grouped) {
        const QString typeKey = QStringLiteral("frp_type_") + report.options.type;
        const QString typeName = l10n().tr(typeKey);
        head.append(esc(l10n().t(QStringLiteral("srp_csvGroup"), {{QStringLiteral("t"), typeName}}), true));
    }
    for (const QString& id : columns) head.append(esc(frpColumnLabel(id, currency), true));
    row(head);
    for (const FrpGroup& g : report.groups) {
        const QString groupLabel = report.grouped ? esc(frpGroupLabel(report, g), true) : QString();
        for (const FrpLine& line : g.lines) {
            QStringList fields;
            fields.reserve(columns.size() + 1);
            if (report.grouped) fields.append(groupLabel);
            for (const QString& id : columns) fields.append(esc(frpCell(report, g, line, id, true), isText(id)));
            row(fields);
        }
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace zelvora

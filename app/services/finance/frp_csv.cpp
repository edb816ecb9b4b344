#include "services/finance/frp_csv.h"

#include "services/finance/frp_cells.h"
#include "services/settings/l10n_service.h"

namespace zelvora {

QString esc(const QString& field, bool text) {
    bool guard = false;
    if (text && !field.isEmpty()) {
        const QChar c = field.front();
        guard = c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('@') || c == QLatin1Char('-');
    }
    bool quote = false;
    for (QChar c : field)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            quote = true;
            break;
        }
    if (!guard && !quote) return field;
    QString out = guard ? QLatin1Char('\'') + field : field;
    if (quote) {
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
    QList<bool> text;
    for (const QString& id : columns) text.append(!frpIsNumberColumn(id) || id == QLatin1String("receipts"));
    QString out;
    out.reserve(qsizetype(report.totals.lines + 1) * 16 * (columns.size() + 1));
    const auto field = [&out](const QString& value, bool first) {
        if (!first) out += QLatin1Char(',');
        out += value;
    };
    if (report.grouped) {
        const QString typeKey = QStringLiteral("frp_type_") + report.options.type;
        field(esc(l10n().t(QStringLiteral("srp_csvGroup"), {{QStringLiteral("t"), l10n().tr(typeKey)}}), true), true);
    }
    for (qsizetype c = 0; c < columns.size(); ++c)
        field(esc(frpColumnLabel(columns[c], currency), true), c == 0 && !report.grouped);
    out += QStringLiteral("\r\n");
    for (const FrpGroup& g : report.groups) {
        const QString groupLabel = report.grouped ? esc(frpGroupLabel(report, g), true) : QString();
        for (const FrpLine& line : g.lines) {
            if (report.grouped) field(groupLabel, true);
            for (qsizetype c = 0; c < columns.size(); ++c)
                field(esc(frpCell(report, g, line, columns[c], true), text[c]), c == 0 && !report.grouped);
            out += QStringLiteral("\r\n");
        }
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace zelvora

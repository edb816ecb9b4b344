/*
 * Turns a finished report into CSV bytes: one header row, then one row for each line of each
 * group. Every text goes through one escaping routine and lands in a single growing string, which
 * is encoded once at the end. A grouped report gets an extra leading column that repeats the
 * group's label on its rows.
 */
#include "services/finance/frp_csv.h"

#include "services/finance/frp_cells.h"
#include "services/settings/l10n_service.h"

namespace zelvora {

namespace {

// `field` as `esc` gives it, appended to `out` in one pass over the field.
void escTo(QString& out, const QString& field, bool text) {
    bool guard = false;
    // Only text gets the apostrophe: a memo "-5" becomes "'-5", while a number -5 stays a number
    // the spreadsheet can add up.
    if (text && !field.isEmpty()) {
        const QChar c = field.front();
        guard = c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('@') || c == QLatin1Char('-');
    }
    qsizetype first = -1;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char16_t c = field[i].unicode();
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r') {
            first = i;
            break;
        }
    }
    if (first < 0) {
        if (guard) out += QLatin1Char('\'');
        out += field;
        return;
    }
    out += QLatin1Char('"');
    if (guard) out += QLatin1Char('\'');
    qsizetype from = 0;
    // Each quote is copied with the stretch before it and then doubled, so a"b comes out as
    // "a""b". The loop can start at `first` because no quote comes before it.
    for (qsizetype i = first; i < field.size(); ++i)
        if (field[i] == QLatin1Char('"')) {
            out += QStringView(field).mid(from, i + 1 - from);
            out += QLatin1Char('"');
            from = i + 1;
        }
    out += QStringView(field).mid(from);
    out += QLatin1Char('"');
}

} // namespace

QString esc(const QString& field, bool text) {
    QString out;
    escTo(out, field, text);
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
    // One flag per column, in the same order as `columns` and `ids`, since the row loop reads all
    // three by one index.
    for (const QString& id : columns) text.append(!frpIsNumberColumn(id) || id == QLatin1String("receipts"));
    QString out;
    out.reserve(qsizetype(report.totals.lines + 1) * 16 * (columns.size() + 1));
    const auto field = [&out](const QString& value, bool first, bool asText) {
        if (!first) out += QLatin1Char(',');
        escTo(out, value, asText);
    };
    if (report.grouped) {
        const QString typeKey = QStringLiteral("frp_type_") + report.options.type;
        field(l10n().t(QStringLiteral("srp_csvGroup"), {{QStringLiteral("t"), l10n().tr(typeKey)}}), true, true);
    }
    for (qsizetype c = 0; c < columns.size(); ++c) field(frpColumnLabel(columns[c], currency), c == 0 && !report.grouped, true);
    out += QStringLiteral("\r\n");
    // Each column's id looked up once, not once a cell.
    QList<FrpColumn> ids;
    for (const QString& id : columns) ids.append(frpColumnOf(id));
    for (const FrpGroup& g : report.groups) {
        // Escaped here once per group. The rows append it directly, because passing it through
        // `field` would escape it twice.
        const QString groupLabel = report.grouped ? esc(frpGroupLabel(report, g), true) : QString();
        for (const FrpLine& line : g.lines) {
            if (report.grouped) out += groupLabel;
            const bool edge = line.isEdge();
            // In a grouped report the label already opened the row, so the first cell needs its
            // comma too.
            for (qsizetype c = 0; c < columns.size(); ++c)
                field(edge ? frpCell(report, g, line, columns[c], true) : frpCell(report, g, line, ids[c], true),
                      c == 0 && !report.grouped, text[c]);
            out += QStringLiteral("\r\n");
        }
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace zelvora

/*
 * Checks the CSV export by writing it to disk, letting Python's csv module parse it and comparing
 * the result with rows assembled from the report's own cells. A separate reader is used so that a
 * quoting mistake cannot cancel itself out. Further tests pin the escaping of single fields, the
 * file name and the shape of a detail and an empty report. The round trip needs python3 on the
 * path and fails without it.
 */
#include "finance/finance_report/frp_ui_env.h"
#include "services/finance/frp_cells.h"
#include "services/finance/frp_csv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace zelvora::test {
namespace {

using FrpCsv = FrpScreens;

// What python's csv module reads from the file, row by row.
std::optional<QList<QStringList>> frpPythonRows(const QByteArray& bytes) {
    // The directory is deleted when this function returns, so it has to stay in scope until the
    // process has finished reading.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.csv"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return std::nullopt;
    // Closing flushes the buffered bytes; Python could otherwise open an incomplete file.
    f.close();
    QProcess py;
    // newline='' keeps line breaks inside quoted fields as written, so a CRLF in a memo survives,
    // and utf-8-sig drops the byte order mark that would otherwise stick to the first header. JSON
    // carries the rows back without a second round of CSV quoting.
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import csv, json, sys\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                             "    print(json.dumps(list(csv.reader(f))))\n"),
              path});
    // waitForFinished also returns false when python3 cannot be started, so a missing interpreter,
    // a timeout after 60 seconds and a script error all end as nullopt.
    if (!py.waitForFinished(60000) || py.exitCode() != 0) return std::nullopt;
    QList<QStringList> rows;
    for (const QJsonValue& r : QJsonDocument::fromJson(py.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue& v : r.toArray()) fields.append(v.toString());
        rows.append(fields);
    }
    return rows;
}

// Expected form of a cell after parsing: text starting with =, +, @ or - gains a leading
// apostrophe, so a spreadsheet does not take it for a formula. Numbers pass unchanged, so an
// amount of -5 stays -5 while a memo "-5 back" becomes "'-5 back".
QString frpGuarded(const QString& raw, bool text) {
    if (text && !raw.isEmpty() && QStringLiteral("=+@-").contains(raw.front())) return QLatin1Char('\'') + raw;
    return raw;
}

// Each entry brings a difficulty: a formula, a memo with comma, quotes and CRLF, mixed scripts
// with an emoji, a repeating entry, a posted entry whose series is not in the list, and an
// impossible date. In the third memo @ and + stand inside the text, where the guard must leave
// them alone. The date strings run in descending order.
QList<FinanceEntry> frpCsvEntries() {
    FinanceEntry formula = frpUiEntry("f", "2025-04-08", "expense", 300, "rent");
    formula.memo = QStringLiteral("=HYPERLINK(\"x\")");
    FinanceEntry dash = frpUiEntry("d", "2025-04-09", "income", 50, "salary");
    dash.memo = QStringLiteral("-5 back, \"kept\"\r\nsecond line");
    FinanceEntry world = frpUiEntry("w", "2025-05-01", "expense", 7, "food");
    world.memo = QStringLiteral("한글 memo שלום 🙂 @home +1");
    world.receipts = QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.pdf")};
    FinanceEntry origin = frpUiEntry("o", "2025-05-02", "expense", 20, "rent");
    origin.repeat = QStringLiteral("monthly");
    FinanceEntry posted = frpUiEntry("p", "2025-06-02", "expense", 20, "rent", "recur");
    posted.seriesId = QStringLiteral("gone");
    FinanceEntry badDate = frpUiEntry("b", "2025-13-40", "expense", 1, "food");
    badDate.fundAccount = QStringLiteral("facc-removed");
    return {badDate, posted, origin, world, dash, formula};
}

TEST_F(FrpCsv, PythonReadsEveryTypeBackAsTheRawCells) {
    const QList<FinanceEntry> entries = frpCsvEntries();
    for (const QString& type : frpTypeIds()) {
        SCOPED_TRACE(type.toStdString());
        FrpReport r = frpUiReport(entries, type.toLatin1().constData(), frpColumnIds());
        const QByteArray bytes = buildFinanceReportCsv(r, QStringLiteral("KRW"));
        // The file must open with the three UTF-8 byte order mark bytes and end its last row with
        // CRLF.
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        ASSERT_TRUE(bytes.endsWith("\r\n"));
        const auto rows = frpPythonRows(bytes);
        ASSERT_TRUE(rows.has_value()) << "python3 read the file";
        QList<QStringList> want;
        QStringList head;
        if (r.grouped)
            head.append(l10n().t(QStringLiteral("srp_csvGroup"), {{QStringLiteral("t"), l10n().tr(QStringLiteral("frp_type_") + type)}}));
        for (const QString& id : r.options.columns) head.append(frpColumnLabel(id, QStringLiteral("KRW")));
        want.append(head);
        for (const FrpGroup& g : r.groups)
            for (const FrpLine& line : g.lines) {
                QStringList fields;
                if (r.grouped) fields.append(frpGuarded(frpGroupLabel(r, g), true));
                for (const QString& id : r.options.columns) {
                    // Receipts are guarded as text even if the column counts as numeric.
                    const bool text = !frpIsNumberColumn(id) || id == QLatin1String("receipts");
                    fields.append(frpGuarded(frpCell(r, g, line, id, true), text));
                }
                want.append(fields);
            }
        EXPECT_EQ(*rows, want);
        // Rules out a pass in which both sides hold nothing but the header.
        EXPECT_GT(rows->size(), 1);
    }
}

// The guard is applied before the quoting, so "=a,b" turns into '=a,b and is then wrapped in
// quotes because of the comma. Commas, quotes and a lone CR or LF each force quoting, and inner
// quotes are doubled. An empty field stays empty, without quotes.
TEST_F(FrpCsv, EscapingAndTheGuard) {
    const struct {
        const char* field;
        bool text;
        const char* want;
    } cases[] = {{"=1+2", true, "'=1+2"},       {"-5", true, "'-5"},        {"-5", false, "-5"},
                 {"@x", true, "'@x"},           {"+1", true, "'+1"},        {"a,b", true, "\"a,b\""},
                 {"say \"hi\"", true, "\"say \"\"hi\"\"\""}, {"a\nb", true, "\"a\nb\""}, {"a\rb", true, "\"a\rb\""},
                 {"=a,b", true, "\"'=a,b\""},  {"2/3", true, "2/3"},       {"", true, ""},
                 {"a, \"b\" c\"", true, "\"a, \"\"b\"\" c\"\"\""}};
    for (const auto& c : cases)
        EXPECT_EQ(esc(QString::fromUtf8(c.field), c.text), QString::fromUtf8(c.want)) << c.field;
    EXPECT_EQ(_fileStem(QStringLiteral("detail"), QDate(2026, 1, 5)), QStringLiteral("Tavir_Finance_Report_detail_20260105.csv"));
}

TEST_F(FrpCsv, DetailHasNoGroupColumnAndAnEmptyGroupedReportIsItsHeader) {
    const FrpReport detail = frpUiReport(frpCsvEntries(), "detail");
    const QByteArray d = buildFinanceReportCsv(detail, QStringLiteral("USD"));
    // mid(3) skips the byte order mark, so the comparison starts at the first header cell: date
    // for a detail report, the group heading for a grouped one.
    EXPECT_TRUE(d.mid(3).startsWith(frpColumnLabel(QStringLiteral("date"), QStringLiteral("USD")).toUtf8()));
    const FrpReport empty = frpUiReport({}, "category");
    const QByteArray e = buildFinanceReportCsv(empty, QStringLiteral("USD"));
    // One CRLF in the whole file means one row, the header.
    EXPECT_EQ(e.count("\r\n"), 1);
    EXPECT_TRUE(QString::fromUtf8(e.mid(3)).startsWith(
        l10n().t(QStringLiteral("srp_csvGroup"), {{QStringLiteral("t"), tr("frp_type_category")}})));
}

} // namespace
} // namespace zelvora::test

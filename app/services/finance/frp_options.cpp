/*
 * Keeps the choices behind a report consistent: which columns a type shows, which dates it covers,
 * and how the choices are stored as JSON and read back. Reading checks each choice against its
 * allowed ids and falls back to a default, so later code can compare ids directly. Column lists
 * changed by toggling or read from JSON pass through the canonical list, which fixes their order.
 * The default columns depend on type and basis, so both must be settled before the columns are.
 */
#include "services/finance/frp_options.h"

#include "services/calendar/tavir_era.h"
#include "services/finance/biz_format.h"

#include <QDateTime>

namespace zelvora {

namespace {

QStringList frpLatinList(std::initializer_list<const char*> ids) {
    QStringList out;
    for (const char* id : ids) out.append(QString::fromLatin1(id));
    return out;
}

// The canonical list filtered to the given ids; unknown ids fall away.
QStringList frpCanonicalColumns(const QStringList& ids) {
    QStringList out;
    // Walking the canonical list rather than `ids` is what fixes the order and drops repeats:
    // "net, date, net" comes out as "date, net".
    for (const QString& id : frpColumnIds())
        if (ids.contains(id)) out.append(id);
    return out;
}

bool frpOneOf(const QString& v, std::initializer_list<const char*> allowed) {
    for (const char* a : allowed)
        if (v == QLatin1String(a)) return true;
    return false;
}

// Null reads as empty text, and a value that is no string as its compact JSON, so the number 5
// becomes "5". The replace handler matters: by default dump throws on text that is not valid
// UTF-8.
template <class Json>
QString frpTextOf(const Json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return QString::fromStdString(v.template get<std::string>());
    return QString::fromStdString(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

template <class Json>
QString frpTextAt(const Json& map, const char* key) {
    const auto it = map.find(key);
    return it == map.end() ? QString() : frpTextOf(*it);
}

// Only a JSON true switches a flag on; 1 or the text "true" reads as off.
template <class Json>
bool frpFlagAt(const Json& map, const char* key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->template get<bool>();
}

// Anything but an array gives an empty list. Repeats are judged after conversion to text, so 5 and
// "5" count as one, and the first keeps its place.
template <class Json>
QStringList frpSetAt(const Json& map, const char* key) {
    QStringList out;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_array()) return out;
    for (const auto& v : *it) {
        const QString text = frpTextOf(v);
        if (!out.contains(text)) out.append(text);
    }
    return out;
}

// A template so that the plain and the ordered JSON type share one set of rules. Anything but an
// object gives the default options.
template <class Json>
FrpOptions frpOptionsFrom(const Json& map) {
    FrpOptions o;
    if (!map.is_object()) return o;
    const QString type = frpTextAt(map, "type");
    o.type = frpTypeIds().contains(type) ? type : QStringLiteral("category");
    const QString basis = frpTextAt(map, "yoyBy");
    o.yoyBy = frpOneOf(basis, {"period", "category"}) ? basis : QStringLiteral("period");
    o.columns = frpCanonicalColumns(frpSetAt(map, "cols"));
    // Reached when "cols" is missing or names no known column. The defaults come from `type` and
    // `yoyBy`, which is why those two are read first.
    if (o.columns.isEmpty()) o.columns = o.defaultColumns();
    const QString range = frpTextAt(map, "range");
    o.range = frpOneOf(range, {"all", "thisYear", "lastYear", "last12m", "custom"}) ? range : QStringLiteral("thisYear");
    o.from = frpTextAt(map, "from");
    // The parse is only a test: a readable text is kept as it was written, an unreadable one
    // becomes an open bound.
    if (!frpParseDay(o.from).isValid()) o.from.clear();
    o.to = frpTextAt(map, "to");
    if (!frpParseDay(o.to).isValid()) o.to.clear();
    const QString gran = frpTextAt(map, "gran");
    o.gran = frpOneOf(gran, {"month", "year"}) ? gran : QStringLiteral("month");
    const QString kind = frpTextAt(map, "kind");
    o.kind = frpOneOf(kind, {"both", "income", "expense"}) ? kind : QStringLiteral("both");
    o.includeForecast = frpFlagAt(map, "fc");
    o.includeRecurPlan = frpFlagAt(map, "plan");
    o.hideZero = frpFlagAt(map, "zero");
    o.attachReceipts = frpFlagAt(map, "rcpt");
    o.categories = frpSetAt(map, "cats");
    o.funds = frpSetAt(map, "funds");
    o.accounts = frpSetAt(map, "accts");
    return o;
}

nlohmann::ordered_json frpJsonList(const QStringList& list) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

} // namespace

const QStringList& frpTypeIds() {
    static const QStringList ids =
        frpLatinList({"category", "period", "fund", "yoy", "cashflow", "forecast", "receipts", "recurring", "detail"});
    return ids;
}

const QStringList& frpColumnIds() {
    static const QStringList ids = frpLatinList({"date", "period", "kind", "category", "fundAccount", "memo", "source",
                                                 "count", "income", "expense", "net", "amount", "share", "lastYear",
                                                 "change", "changePct", "forecast", "recurring", "expected", "balance",
                                                 "receipts"});
    return ids;
}

QStringList frpDefaultColumnsFor(const QString& type, const QString& yoyBy) {
    // Only "yoy" takes the basis into its key, giving "yoy_period" or "yoy_category". A key that
    // matches none of the tests below falls through to the last list.
    const QString key = type == QLatin1String("yoy") ? QStringLiteral("yoy_") + yoyBy : type;
    if (key == QLatin1String("period")) return frpLatinList({"period", "count", "income", "expense", "net", "balance"});
    if (key == QLatin1String("fund"))
        return frpLatinList({"fundAccount", "count", "income", "expense", "net", "share"});
    if (key == QLatin1String("yoy_period"))
        return frpLatinList({"period", "income", "expense", "amount", "lastYear", "change", "changePct"});
    if (key == QLatin1String("yoy_category"))
        return frpLatinList({"category", "amount", "lastYear", "change", "changePct"});
    if (key == QLatin1String("cashflow"))
        return frpLatinList({"category", "count", "income", "expense", "share", "balance"});
    if (key == QLatin1String("forecast")) return frpLatinList({"period", "income", "recurring", "expected", "balance"});
    if (key == QLatin1String("receipts"))
        return frpLatinList({"date", "category", "fundAccount", "memo", "expense", "receipts"});
    if (key == QLatin1String("recurring"))
        return frpLatinList({"date", "category", "memo", "source", "income", "expense", "recurring"});
    if (key == QLatin1String("detail"))
        return frpLatinList(
            {"date", "kind", "category", "fundAccount", "memo", "income", "expense", "balance", "receipts"});
    return frpLatinList({"category", "count", "income", "expense", "share"});
}

bool _sameList(const QStringList& a, const QStringList& b) {
    return a == b;
}

// The date counts as written, with no shift to local time: "2024-03-05T23:30:00Z" is 5 March
// everywhere.
QDate frpParseDay(const QString& text) {
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (d.isValid()) return d;
    const QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    return t.isValid() ? t.date() : QDate();
}

void FrpOptions::setType(const QString& id) {
    if (!frpTypeIds().contains(id)) return;
    // Must be asked before `type` changes, because the defaults are worked out from the current
    // type. Asked afterwards, untouched columns would look like the user's own choice and stay
    // behind.
    const bool atDefaults = _sameList(columns, defaultColumns());
    type = id;
    if (atDefaults) resetColumns();
}

void FrpOptions::setYoyBy(const QString& basis) {
    if (!frpOneOf(basis, {"period", "category"})) return;
    // As in setType, the comparison needs the old basis. For types other than "yoy" the basis has
    // no effect on the defaults, so the columns come out the same.
    const bool atDefaults = _sameList(columns, defaultColumns());
    yoyBy = basis;
    if (atDefaults) resetColumns();
}

void FrpOptions::toggleColumn(const QString& id, bool on) {
    QStringList set;
    // Repeats go first so that the size test below counts distinct columns; a list holding "net"
    // twice could otherwise be emptied.
    for (const QString& c : columns)
        if (!set.contains(c)) set.append(c);
    if (on) {
        if (!set.contains(id)) set.append(id);
    } else {
        if (set.size() <= 1) return;
        set.removeAll(id);
    }
    // Also drops an id that names no column, so switching on an unknown one adds nothing.
    columns = frpCanonicalColumns(set);
}

std::pair<QString, QString> FrpOptions::window(const QDate& today) const {
    const int y = teYearOf(today);
    const int m = teMonthOf(today);
    if (range == QLatin1String("thisYear")) return {bizDate(teYearStart(y)), bizDate(teYearStart(y + 1))};
    if (range == QLatin1String("lastYear")) return {bizDate(teYearStart(y - 1)), bizDate(teYearStart(y))};
    // Runs from the start of this month a year ago to the end of the current month, so this month
    // and its counterpart of last year are both inside.
    if (range == QLatin1String("last12m")) return {bizDate(teMonthStart(y - 1, m)), bizDate(teMonthEndEx(y, m))};
    // "all" ends here with both bounds open.
    if (range != QLatin1String("custom")) return {};
    QString a = from.trimmed();
    QString b = to.trimmed();
    // yyyy-MM-dd texts sort like their dates, so bounds given in the wrong order can be swapped as
    // text. With one side empty there is nothing to swap, as the empty text means an open bound.
    if (!a.isEmpty() && !b.isEmpty() && a > b) std::swap(a, b);
    const QDate last = frpParseDay(b);
    if (!last.isValid()) return {a, QString()};
    // The user's last day belongs to the range, but the returned end is exclusive: a `to` of
    // 2024-05-10 gives 2024-05-11.
    return {a, bizDate(last.addDays(1))};
}

// The keys are the ones frpOptionsFrom reads, so a renamed key must change in both places or the
// stored choice falls back to its default.
nlohmann::ordered_json FrpOptions::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["type"] = type.toStdString();
    j["yoyBy"] = yoyBy.toStdString();
    j["cols"] = frpJsonList(columns);
    j["range"] = range.toStdString();
    j["from"] = from.toStdString();
    j["to"] = to.toStdString();
    j["gran"] = gran.toStdString();
    j["kind"] = kind.toStdString();
    j["fc"] = includeForecast;
    j["plan"] = includeRecurPlan;
    j["zero"] = hideZero;
    j["rcpt"] = attachReceipts;
    j["cats"] = frpJsonList(categories);
    j["funds"] = frpJsonList(funds);
    j["accts"] = frpJsonList(accounts);
    return j;
}

FrpOptions FrpOptions::fromJson(const nlohmann::json& map) {
    return frpOptionsFrom(map);
}

FrpOptions FrpOptions::fromJson(const nlohmann::ordered_json& map) {
    return frpOptionsFrom(map);
}

} // namespace zelvora

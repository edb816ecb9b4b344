// The dashboard's service, study and meeting records and prayer marks as another device may have
// stored them: a JSON list of anything. Every figure read from them keeps to its bounds, sums never
// wrap, and what an editor would store from them keeps its clamps.
#include "support/fuzz_support.h"

#include "services/records/reflection/reflection_figures.h"
#include "util/json_text.h"

#include <QDate>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    using Json = nlohmann::ordered_json;
    const Json input = JsonText::parse(QString::fromUtf8(fuzz::bytesOf(data, size)));
    if (!input.is_array()) return 0;
    const std::vector<Json> items(input.begin(), input.end());
    const QString now = QStringLiteral("2026-01-15T10:00:00.000");

    QList<ContributionRow> rows;
    for (const Json& item : items) {
        const auto pages = ReflectionFigures::bookOf(item);
        if (pages.read < 0) __builtin_trap();
        if (pages.total >= 1 && (pages.read > pages.total || pages.percent < 0 || pages.percent > 100)) __builtin_trap();
        if (pages.progress < 0 || pages.progress > 1) __builtin_trap();
        if (const auto stored = ReflectionRecords::book(item, item, now)) {
            const qint64 total = ReflectionFigures::intOf(JsonText::member(*stored, "total"));
            const qint64 read = ReflectionFigures::intOf(JsonText::member(*stored, "read"));
            if (read < 0 || read > (total >= 1 ? total : ReflectionRecords::kMaxPages)) __builtin_trap();
            const Json* log = JsonText::member(*stored, "log");
            if (!log || !log->is_array() || log->empty()) __builtin_trap();
        }
        (void)ReflectionRecords::service(item, item);
        (void)ReflectionRecords::meet(item, item, now);
        if (item.is_string()) {
            const auto day = ReflectionFigures::prayDate(JsonText::qstr(item.get<std::string>()));
            if (day && (!day->isValid() || day->year() < 1 || day->year() > 9999)) __builtin_trap();
        }
        const qint64 amount = ReflectionFigures::intOf(JsonText::member(item, "amount"));
        if (const auto at = ReflectionFigures::timeOf(JsonText::member(item, "d")))
            rows << ContributionRow{amount, JsonText::field(item, "cat"), *at};
    }
    const auto study = ReflectionFigures::study(items, QDate(2026, 1, 15));
    for (qint64 p : study.pages)
        if (p < 0) __builtin_trap();
    if (study.scale < 1) __builtin_trap();
    if (ReflectionFigures::serviceOrder(items).size() != items.size()) __builtin_trap();
    if (ReflectionFigures::meetsOrder(items).size() != items.size()) __builtin_trap();
    for (const int year : {2025, 2026}) {
        const auto y = ReflectionFigures::finYear(rows, year);
        qint64 sum = 0;
        for (qint64 m : y.months)
            if (__builtin_add_overflow(sum, m, &sum)) __builtin_trap();
        if (sum != y.total || y.scale < 1) __builtin_trap();
    }
    return 0;
}

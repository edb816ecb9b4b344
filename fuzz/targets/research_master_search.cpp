// Text from outside the page: a search query and year text over a small board, the year picker's
// typed year, and synced search-history entries as the history menu reads them.
#include "support/fuzz_support.h"

#include "services/research/board/rs_master_filter.h"
#include "ui/research/board/views/rs_year_jump.h"

#include <nlohmann/json.hpp>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString text = QString::fromUtf8(bytes);

    ResearchStore store;
    auto events = std::make_shared<RsEventList>();
    for (int i = 0; i < 3; ++i) {
        auto e = std::make_shared<ResearchEvent>(QStringLiteral("e%1").arg(i), QString(), QStringLiteral("T"));
        e->title = i == 0 ? text : QStringLiteral("plain");
        e->year = i == 1 ? text : QStringLiteral("1850");
        events->append(e);
    }
    store.events = events;
    RsMasterFilter filter;
    const RsMvCondition cond{text, {}, {QStringLiteral("event")}, {}, false};
    const auto hits = filter.events(store, {}, cond);
    // An empty query hits all; otherwise the event that holds the text itself always hits.
    const QString q = rsMvNormQuery(text);
    if (q.isEmpty() && hits->size() != 3) __builtin_trap();
    if (!q.isEmpty() && (hits->isEmpty() || hits->first()->id != QLatin1String("e0"))) __builtin_trap();
    if (filter.events(store, {}, cond).get() != hits.get()) __builtin_trap();

    if (const std::optional<int> y = rsYjFirstInt(text)) (void)rsYjLabel(*y);
    (void)rsYjSorted({rsYjFirstInt(text).value_or(0)});

    const auto doc = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!doc.is_discarded() && doc.is_array()) {
        std::vector<nlohmann::ordered_json> items(doc.begin(), doc.end());
        const QList<RsHistRow> rows = rsMvHistoryRows(items);
        if (rows.size() > 20) __builtin_trap();
        for (const RsHistRow& r : rows)
            if (r.count < 1 || r.q.trimmed().isEmpty()) __builtin_trap();
    }
    return 0;
}

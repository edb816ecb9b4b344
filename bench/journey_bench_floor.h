#pragma once

// The floor of a journey screen's first frame: the journey parsed and a bare list of the same
// rows laid out and painted once.

#include "services/records/journey_data.h"

#include <QListView>
#include <QStringListModel>
#include <benchmark/benchmark.h>

namespace zelvora::bench {

inline bool journeyParseAndRows(const QByteArray& text) {
    const std::optional<JourneyData> j = JourneyData::fromText(text);
    if (!j) return false;
    QStringList rows;
    for (const JourneyStop& s : j->stops()) rows << s.name() + u'\n' + s.dates() + u'\n' + s.event();
    QStringListModel model(rows);
    QListView list;
    list.setModel(&model);
    list.resize(420, 540);
    benchmark::DoNotOptimize(list.grab());
    return true;
}

} // namespace zelvora::bench

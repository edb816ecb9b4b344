#pragma once

#include "services/research/board/research_store.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace zelvora::test {

// A research board as a user's grows it: events and stories over many tracks, with Korean and
// English texts, grades, kinds, people, places, pictures, links, undated and odd years. The same
// sizes give the same board on every run.
struct RsBoardFixture {
    int events = 10000;
    int stories = 2000;
    // Tracks in use: the four faith tracks, then built-in ones, then user columns.
    int tracks = 30;

    // The tracks the events are spread over, in that order.
    QStringList trackNames() const;
    nlohmann::ordered_json json() const;
    QString text() const;

    // Into the store in memory, as a load would leave it (the lists replaced whole).
    void adopt() const;
    // Into the bound list store under the board key, then loaded by the store as the program
    // does: the board of a real workspace.
    void writeAndLoad() const;
};

} // namespace zelvora::test

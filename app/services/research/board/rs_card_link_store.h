#pragma once

#include "services/research/board/research_col_order.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <nlohmann/json.hpp>

namespace zelvora {

inline constexpr const char* kRsCardLinksKey = "research_card_links_v1";

// Two cards joined with a note. A card is named by its event id, or "st:" and the story id.
struct RsCardLink {
    QString id;   // "l" and the creation time in ms
    QString a;    // where the link was started
    QString b;    // where it was finished
    QString memo;
    qint64 ts = 0; // the last change in ms
    // Members another version wrote beside ours, kept as they came and written after ours.
    nlohmann::ordered_json rest = nlohmann::ordered_json::object();

    bool operator==(const RsCardLink& o) const {
        return id == o.id && a == o.a && b == o.b && memo == o.memo && ts == o.ts && rest == o.rest;
    }
};
using RsCardLinkList = QList<RsCardLink>;

// A new link made now from `a` to `b`, with an empty memo.
RsCardLink rsNewCardLink(const QString& a, const QString& b, qint64 nowMs);

// The stored text as links: array when it is a JSON array whose elements are all objects ("a",
// "b" and "id" by their text form, a missing memo empty, a "ts" that is no number 0); notArray
// for any other JSON, notJson for text that does not parse. `out` is set only for array.
RsStoredList rsDecodeCardLinks(const QByteArray& text, RsCardLinkList& out);
// The JSON text of the whole list, keys "id", "a", "b", "memo", "ts" first.
QString rsEncodeCardLinks(const RsCardLinkList& links);

// Reads the stored list; failed when the store is not ready or could not be read.
RsStoredList rsReadCardLinks(RsCardLinkList& out);
// Writes the whole list; nothing while the store is not ready.
void rsPutCardLinks(const RsCardLinkList& links);

// What a page writes when the store holds `stored` now: its own list, where an id is in both the
// record with the greater "ts" (its own on a tie), then the stored records of ids it neither has
// nor removed, in their stored order.
RsCardLinkList rsMergeCardLinks(const RsCardLinkList& mine, const RsCardLinkList& stored, const QSet<QString>& removed);

} // namespace zelvora

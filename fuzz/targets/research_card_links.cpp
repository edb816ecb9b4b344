// A synced card-link list as the page reads it: decoding never throws, a list it accepts is
// written back and read again unchanged, and a merge with it keeps every id of both sides.
#include "support/fuzz_support.h"

#include "services/research/board/rs_card_link_store.h"

#include <QSet>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    RsCardLinkList links;
    if (rsDecodeCardLinks(bytes, links) != RsStoredList::array) {
        if (!links.isEmpty()) __builtin_trap();
        return 0;
    }
    RsCardLinkList again;
    if (rsDecodeCardLinks(rsEncodeCardLinks(links).toUtf8(), again) != RsStoredList::array || again != links) __builtin_trap();

    const RsCardLinkList mine = {rsNewCardLink(QStringLiteral("e1"), QStringLiteral("st:s1"), 7)};
    const RsCardLinkList merged = rsMergeCardLinks(mine, links, {});
    QSet<QString> ids;
    for (const RsCardLink& l : merged) ids.insert(l.id);
    for (const RsCardLink& l : links)
        if (!ids.contains(l.id)) __builtin_trap();
    if (!ids.contains(mine.first().id)) __builtin_trap();
    return 0;
}

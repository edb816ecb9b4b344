// The photo and video boards over a board document as a peer or a research database hands it
// over: picture references, video numbers, chapter times and transcription lists of any shape.
#include "support/fuzz_support.h"

#include "services/research/board/research_store.h"
#include "ui/research/board/views/rs_photo_board.h"
#include "ui/research/board/views/rs_video_board.h"
#include "util/json_text.h"
#include "util/state_error.h"

#include <QRegularExpression>
#include <limits>

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    ResearchStore& store = ResearchStore::instance();
    store._reset();
    try {
        store._adopt(QString::fromUtf8(fuzz::bytesOf(data, size)));
    } catch (const StateError&) {
        return 0;
    }
    const RsEventList& events = *store.events;

    // Every distinct picture once, in groups that are never empty, the biggest first.
    const auto index = rsBuildMediaIndex(events, RsMediaKey{});
    QSet<QString> refs;
    for (const auto& e : events)
        for (const QString& r : e->images) refs.insert(r);
    qsizetype listed = 0;
    qsizetype last = std::numeric_limits<qsizetype>::max();
    for (const RsMediaGroup& g : index->groups) {
        if (g.entries.isEmpty() || g.entries.size() > last) __builtin_trap();
        last = g.entries.size();
        listed += g.entries.size();
        for (const RsMediaEntry& m : g.entries)
            if (_photoCat(m.reference) != g.category) __builtin_trap();
    }
    if (listed != refs.size() || index->total != refs.size()) __builtin_trap();

    // Times are a clock text or nothing.
    static const QRegularExpression clock(QStringLiteral("^(\\d{2}:\\d{2}|\\d+:\\d{2}:\\d{2})$"));
    for (const auto& e : events)
        for (const char* key : {"timeStart", "timeEnd", "videoId"}) {
            const QString t = _mmss(JsonText::member(e->extra, key));
            if (!t.isEmpty() && !clock.match(t).hasMatch()) __builtin_trap();
        }

    // A selection exists whenever there are videos, and never on a switched-off track.
    QSet<QString> hidden;
    for (const auto& e : events) hidden.insert(e->track);
    hidden.insert(QStringLiteral("gone"));
    const std::optional<QString> sel = events.isEmpty() ? std::nullopt : std::optional<QString>(events.last()->id);
    const RsVideoPrep p = rsPrepareVideos(events, *store.stories, hidden, sel);
    if (p.videos.isEmpty()) return 0;
    if (!p.selected || hidden.contains(p.selected->track) || p.shownGroups.isEmpty()) __builtin_trap();
    if (hidden.contains(QStringLiteral("gone"))) __builtin_trap();
    for (const auto& c : p.selectedChapters) (void)rsAsrUncertain(*c);
    return 0;
}

/*
 * Decides which columns the board shows, combining the fixed built-in tracks, the user's own
 * columns and the tracks that events and research databases mention. The user columns live in two
 * function-local statics, an ordered list and a set of the stored names, which load, add and
 * remove keep in step with the JSON list in the list store. rsUserTracksLoad reads the store's
 * events, so it has to run after they are loaded, as ResearchStore::load does. The set of present
 * tracks is memoized, and kRsVisibleTracks filters the built-in ones through it.
 */
#include "services/research/board/research_tracks.h"

#include "services/research/board/research_col_order.h"
#include "services/research/board/research_store.h"
#include "services/research/hub/research_db_hub.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/json_text.h"

#include <memory>

namespace zelvora {
namespace {

struct RsPresMemo {
    QSet<QString> pres;
    // Weak, so a list that died and a new one at its address never count as the same.
    std::weak_ptr<RsEventList> list;
    qint64 n = -1;
    qint64 rev = -1;
    bool built = false;
};

// Created on first use and shared by all callers, so the reference rsPresentTracks returns points
// into it and its contents change at the next rebuild.
RsPresMemo& presMemo() {
    static RsPresMemo memo;
    return memo;
}

// The "tracks" info value is text that itself holds a JSON list; an empty value or one that is no
// list adds nothing.
void addDeclaredTracks(const RdbFile& file, QSet<QString>& into) {
    const QString declared = file.info.value(QStringLiteral("tracks"));
    if (declared.isEmpty()) return;
    nlohmann::ordered_json list;
    if (rsDecodeList(declared.toUtf8(), list) != RsStoredList::array) return;
    for (const QString& t : rsListTexts(list)) into.insert(t);
}

// The stored user columns as JSON for a change; false when the stored value must not be
// replaced: the store cannot be read, or it holds something other than a list, which a write
// would lose.
bool storedUserTracks(nlohmann::ordered_json& out) {
    const QString key = QString::fromLatin1(kRsUserTracksKey);
    switch (rsReadStoredList(key, out)) {
    case RsStoredList::array:
        return true;
    // Nothing stored yet counts as an empty list, so the first added column can be pushed and
    // written.
    case RsStoredList::absent:
        out = nlohmann::ordered_json::array();
        return true;
    case RsStoredList::notArray:
    case RsStoredList::notJson:
        debugLog("RSC", QStringLiteral("user columns not rewritten: the stored value is no list"));
        return false;
    case RsStoredList::failed:
        return false;
    }
    return false;
}

} // namespace

// Events refer to a track by this exact text. Changing an entry would make events that carry the
// old text count as using a user column at the next load.
const QStringList& kRsTracks() {
    static const QStringList tracks = {
        QStringLiteral("솔바르 생애"),
        QStringLiteral("오케브 생애"),
        QStringLiteral("메로넬 생애"),
        QStringLiteral("솔바르의 저작"),
        QString::fromUtf16(kRsKoreaTrack),
        QStringLiteral("세계 타비르 역사"),
        QStringLiteral("오케브의 일대기"),
        QStringLiteral("솔바르의 유배"),
        QStringLiteral("솔바르의 저작 — 계시된 곳과 때"),
        QStringLiteral("메로넬의 서방 여행"),
        QStringLiteral("메로넬의 런던"),
        QStringLiteral("메로넬의 파리"),
        QStringLiteral("메로넬의 유럽·이집트 여행"),
        QStringLiteral("수호자 단노르의 일대기"),
        QStringLiteral("10년 세계 성전 목표 (1953–1963)"),
        QStringLiteral("세계 정치"),
        QStringLiteral("경제"),
        QStringLiteral("과학"),
        QStringLiteral("한국사"),
        QStringLiteral("중동사"),
        QStringLiteral("유럽사"),
        QStringLiteral("기타 대륙사"),
        QStringLiteral("철학사"),
        QStringLiteral("종교사"),
        QStringLiteral("법·제도"),
        QStringLiteral("사회·문화"),
        QStringLiteral("인류 문명사"),
    };
    return tracks;
}

bool rsIsBuiltinTrack(const QString& track) {
    static const QSet<QString> set(kRsTracks().cbegin(), kRsTracks().cend());
    return set.contains(track);
}

QStringList& rsUserTracks() {
    static QStringList tracks;
    return tracks;
}

QSet<QString>& rsUserMade() {
    static QSet<QString> made;
    return made;
}

const QSet<QString>& rsPresentTracks() {
    RsPresMemo& memo = presMemo();
    const ResearchStore& store = researchStore();
    ResearchDbHub& hub = ResearchDbHub::instance();
    const qint64 n = store.events->size();
    const qint64 rev = hub.generation();
    // The length alone would miss an adoption that swaps 40 events for another 40; the list
    // pointer differs then and forces a rebuild.
    if (memo.built && memo.list.lock() == store.events && memo.n == n && memo.rev == rev) return memo.pres;
    memo.list = store.events;
    memo.n = n;
    memo.rev = rev;
    memo.built = true;
    QSet<QString> pres;
    for (const auto& e : *store.events) pres.insert(e->track);
    // A declared track keeps a built-in column visible even when no event uses it. A declared name
    // that is not built in gets no column from this alone, since kRsVisibleTracks takes other
    // names only from rsUserTracks.
    for (const RdbFile& f : hub.onFiles()) addDeclaredTracks(f, pres);
    memo.pres = std::move(pres);
    return memo.pres;
}

QStringList kRsVisibleTracks() {
    const QSet<QString>& present = rsPresentTracks();
    const bool korean = l10n().uiLanguage() == u"ko";
    const QString korea = QString::fromUtf16(kRsKoreaTrack);
    QStringList out;
    for (const QString& t : kRsTracks())
        if (present.contains(t) && (korean || t != korea)) out.append(t);
    // User columns are not checked against the present tracks, so a freshly added one shows before
    // any event uses it.
    for (const QString& t : rsUserTracks())
        if (!rsIsBuiltinTrack(t)) out.append(t);
    return out;
}

// With "A", "B", " A" stored and events on "C" and "B", rsUserTracks becomes A, B, C while
// rsUserMade holds only A and B.
QCoro::Task<> rsUserTracksLoad() {
    QStringList list;
    QSet<QString>& made = rsUserMade();
    made.clear();
    nlohmann::ordered_json stored;
    if (rsReadStoredList(QString::fromLatin1(kRsUserTracksKey), stored) == RsStoredList::array) {
        for (const QString& text : rsListTexts(stored)) {
            const QString name = text.trimmed();
            if (name.isEmpty() || rsIsBuiltinTrack(name)) continue;
            if (!list.contains(name)) list.append(name);
            made.insert(name);
        }
    }
    for (const auto& e : *researchStore().events) {
        const QString name = e->track.trimmed();
        if (!name.isEmpty() && !rsIsBuiltinTrack(name) && !list.contains(name)) list.append(name);
    }
    rsUserTracks() = std::move(list);
    co_return;
}

QCoro::Task<> rsUserTrackAdd(QString name) {
    name = name.trimmed();
    if (name.isEmpty() || rsIsBuiltinTrack(name)) co_return;
    // Memory changes before the store is read, so a failed read still leaves the column on the
    // board. A name known only from events keeps its place in the list and now becomes deletable.
    rsUserMade().insert(name);
    if (!rsUserTracks().contains(name)) rsUserTracks().append(name);
    nlohmann::ordered_json stored;
    if (!storedUserTracks(stored)) co_return;
    if (rsListTexts(stored).contains(name)) co_return;
    // Elements of other kinds stay as they were stored.
    stored.push_back(JsonText::str(name));
    listDbSyncService().put(QString::fromLatin1(kRsUserTracksKey), JsonText::dump(stored));
}

// Events keep their track, so a removed column that some event still uses returns at the next
// load, this time outside rsUserMade.
QCoro::Task<> rsUserTrackRemove(QString name) {
    rsUserTracks().removeOne(name);
    rsUserMade().remove(name);
    rsColOrder().removeOne(name);
    // Without a ready list store the removal stays in memory, and neither the column list nor the
    // order is written.
    if (!listDbSyncService().isReady()) co_return;
    nlohmann::ordered_json stored;
    if (storedUserTracks(stored)) {
        const qsizetype at = rsListTexts(stored).indexOf(name);
        if (at >= 0) {
            stored.erase(stored.begin() + at);
            listDbSyncService().put(QString::fromLatin1(kRsUserTracksKey), JsonText::dump(stored));
        }
    }
    // Runs even when the stored list lacked the name or could not be rewritten, because the column
    // order was changed above.
    auto saving = rsColOrderSave();
    co_await std::move(saving);
}

} // namespace zelvora

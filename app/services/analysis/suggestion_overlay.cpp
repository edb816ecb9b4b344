/*
 * Keeps an in-memory picture of which paragraphs have open or decided suggestions, read from the
 * session database. A workspace switch empties it, and the next accessor call reads it again. A
 * reload notifies listeners only when its result differs from what was held.
 */
#include "services/analysis/suggestion_overlay.h"

#include "models/app_database.h"
#include "services/analysis/paragraph_suggestion_store.h"
#include "services/workspace/workspace_participants.h"
#include "util/debug_log.h"

namespace zelvora {

SuggestionOverlay& suggestionOverlay() {
    static SuggestionOverlay overlay;
    return overlay;
}

void SuggestionOverlay::reload() {
    // Reached when a listener of changed() asks for a reload, since _reloadOnce emits while _busy
    // is set; the loop below then makes another pass instead of recursing.
    if (_busy) {
        _rerun = true;
        return;
    }
    do {
        _rerun = false;
        _busy = true;
        _reloadOnce();
        _busy = false;
    } while (_rerun);
}

void SuggestionOverlay::resetForWorkspace() {
    const bool had = !_open.isEmpty() || !_decided.isEmpty();
    _open.clear();
    _decided.clear();
    _loaded = false;
    // The new workspace is read at the next use: the switch at start-up shows no suggestion.
    if (_busy) _rerun = true;
    if (had) Q_EMIT changed();
}

namespace {

[[maybe_unused]] const bool overlayFollowsSwitches = [] {
    WorkspaceParticipants::instance().add({QStringLiteral("suggestion overlay"), 95,
                                           [](AppDatabase&) { suggestionOverlay().resetForWorkspace(); }, false,
                                           WorkspaceParticipant::When::AfterSwitch});
    return true;
}();

} // namespace

void SuggestionOverlay::_reloadOnce() {
    // Filled as locals so that a throw from either query leaves the members, and _loaded,
    // untouched.
    QHash<qint64, QString> open;
    QSet<qint64> decided;
    try {
        AppDatabase& db = database();
        for (const OpenSuggestionRow& row : ParagraphSuggestionStore::openSuggestionList(db))
            open.insert(row.pid, row.sug);
        decided = ParagraphSuggestionStore::decidedParaIds(db);
    } catch (const std::exception& e) {
        debugLog("SUG", QStringLiteral("overlay reload failed: ") + QString::fromUtf8(e.what()));
        return;
    }
    // Set even when nothing differs; otherwise a library without suggestions would be queried at
    // every access.
    _loaded = true;
    if (open == _open && decided == _decided) return;
    _open = std::move(open);
    _decided = std::move(decided);
    Q_EMIT changed();
}

} // namespace zelvora

/*
 * Keeps the participants sorted by their order number at insertion, so the two run methods simply
 * walk the list and pick by phase. bindAll handles the phases during the switch and settleAll the
 * one after it.
 */
#include "services/workspace/workspace_participants.h"

#include "util/run_logged.h"

#include <algorithm>

namespace zelvora {

WorkspaceParticipants& WorkspaceParticipants::instance() {
    static WorkspaceParticipants s;
    return s;
}

void WorkspaceParticipants::add(WorkspaceParticipant participant) {
    remove(participant.name);
    // The first place with a greater order: adding 20 to 10, 20, 30 inserts before the 30, after
    // the earlier 20. A replaced name is removed first, so it moves to the place its new order
    // gives.
    const auto at = std::upper_bound(_participants.begin(), _participants.end(), participant.order,
                                     [](int order, const WorkspaceParticipant& p) { return order < p.order; });
    _participants.insert(at, std::move(participant));
}

bool WorkspaceParticipants::remove(const QString& name) {
    return _participants.removeIf([&](const WorkspaceParticipant& p) { return p.name == name; }) > 0;
}

void WorkspaceParticipants::bindAll(AppDatabase& db, bool seed, bool guarded) const {
    // A copy: a participant may register another while the switch runs.
    const QList<WorkspaceParticipant> list = _participants;
    for (const WorkspaceParticipant& p : list) {
        if (p.when == WorkspaceParticipant::When::AfterSwitch) continue;
        if (p.when == WorkspaceParticipant::When::SeededBind && !seed) continue;
        // Called directly, so an exception leaves the loop and later participants are not bound.
        if (p.endsSwitch && !guarded)
            p.bind(db);
        else
            runLogged(p.name, [&] { p.bind(db); });
    }
}

void WorkspaceParticipants::settleAll(AppDatabase& db) const {
    // Copied as in bindAll, so a change to the list while it runs counts from the next call.
    // endsSwitch has no effect here.
    const QList<WorkspaceParticipant> list = _participants;
    for (const WorkspaceParticipant& p : list)
        if (p.when == WorkspaceParticipant::When::AfterSwitch) runLogged(p.name, [&] { p.bind(db); });
}

} // namespace zelvora

#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace zelvora {

class AppDatabase;

// A per-database service the workspace switch binds to the database it opens.
struct WorkspaceParticipant {
    enum class When {
        Bind,        // every bind, in order
        SeededBind,  // a bind of a workspace opened with its seed documents
        AfterSwitch, // once the switch has succeeded and the old database is closed
    };

    QString name; // also the step name its logged errors carry
    int order = 0;
    std::function<void(AppDatabase& db)> bind;
    // Its error ends the switch (a rebind after a failed switch only logs it); the others log theirs.
    bool endsSwitch = false;
    When when = When::Bind;
};

// The participants of the workspace switch in their order, so the switch needs none of their
// headers. Start-up fills the shared instance.
class WorkspaceParticipants {
  public:
    static WorkspaceParticipants& instance();

    // Equal orders keep the order they were added in; a name already there is replaced.
    void add(WorkspaceParticipant participant);
    bool remove(const QString& name);
    const QList<WorkspaceParticipant>& participants() const { return _participants; }

    // The bind participants (and, when seeded, the seeded ones) in order. With `guarded` every
    // error is only logged; otherwise an ending participant's error escapes and stops the rest.
    void bindAll(AppDatabase& db, bool seed, bool guarded) const;
    // The after-switch participants in order; their errors are only logged.
    void settleAll(AppDatabase& db) const;

  private:
    QList<WorkspaceParticipant> _participants;
};

} // namespace zelvora

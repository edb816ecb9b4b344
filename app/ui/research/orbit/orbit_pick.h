#pragma once

#include "ui/research/orbit/orbit_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace zelvora {

// A set of texts that remembers the order its members came in, so the saved lists keep it.
class RsOrderedSet {
  public:
    RsOrderedSet() = default;
    explicit RsOrderedSet(const QStringList& members);
    bool contains(const QString& v) const { return _has.contains(v); }
    // False when already a member.
    bool insert(const QString& v);
    bool remove(const QString& v);
    void clear();
    qsizetype size() const { return _order.size(); }
    bool isEmpty() const { return _order.isEmpty(); }
    const QStringList& members() const { return _order; }
    const QSet<QString>& set() const { return _has; }

  private:
    QStringList _order;
    QSet<QString> _has;
};

inline constexpr const char* kRsOrbPickKey = "rs_orbit_pick_v1";

// The pick every picking orbit of the process shares. The switched-off columns stay absent until
// the first picking orbit is used.
std::optional<RsOrderedSet>& orbPickOff();
RsOrderedSet& orbPickKinds();
bool& orbPickPlace();
bool& orbPickLoaded();
// Raised when the saved pick is read and after every change of the pick.
int& orbPickRev();

// True when a saved pick was read and applied; reads at most once per process.
QCoro::Task<bool> rsOrbitPickLoad();
// The same, answered at once: the preferences store reads synchronously.
bool _rsOrbitPickRead();
QCoro::Task<> rsOrbitPickSave();
// The saved form: "off", "kinds", "place" in this order, lists in the order members came.
QByteArray rsOrbitPickJson();

// The column pick over one orbit state.
struct _OrbitPickUi {
    _RsOrbitViewState& s;

    // What the orbit shows: the picked cards of a picking view, else its cards de-duplicated.
    std::shared_ptr<RsEventList> _evsIn();
    std::shared_ptr<RsEventList> _pickEvents();
    // Makes the pick at its first use and starts reading the saved one.
    void _pickInit();
    void _pickCounts();
    // Moves the column at `from` of `section` to `to` (its place once taken out) and makes that
    // the board's column order.
    void _pickReorder(const QStringList& section, int from, int to);
    // Runs `change` as one edit of the pick: the orbit lays out again and the pick is saved.
    void _pickChanged(const std::function<void()>& change);
    // The panel's sections for a picking view, in order; none for any other view. `onResized` is
    // told when the sections open or close; edits of the pick rebuild the orbit through `changed`.
    // `flyRow` makes the fly-in settings row, which stands between the column buttons and the lists.
    QList<QWidget*> _pickSlivers(bool dark, const std::function<void()>& onResized,
                                 const std::function<QWidget*()>& flyRow = {});
    // What the sections are built from; the same key keeps them.
    QString sliverKey();
    // "Cards in the orbit  n  (k/M)".
    QString header() const;
    // The main and "Others" column lists.
    QStringList mainCols() const;
    QStringList otherCols() const;
};

// The identity key of a column row: "orbcol:" + section + ":" + column.
QString orbColRowKey(const QString& section, const QString& column);

} // namespace zelvora

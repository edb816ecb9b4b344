#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

namespace zelvora {

// One anthology pair of the study page; `id` names the dataset it came from (empty for a stored
// pair written without one).
struct GuardianPair {
    QString term;
    QString rendering;
    QString id;

    bool operator==(const GuardianPair&) const = default;
};

// The anthology of term pairs sent from the study datasets. Kept in the preferences store and in
// the synced list store under one key; the first load in a process merges both copies.
class GuardianAnthologyStore {
  public:
    static GuardianAnthologyStore& instance();

    QCoro::Task<> ensureLoaded();
    // Replaces the pairs of one dataset: the other datasets' pairs keep their order, the new
    // ones follow.
    QCoro::Task<> setFrom(const QString& datasetId, const QList<GuardianPair>& pairs);
    QList<GuardianPair> pairs() const { return _pairs; }

    static QString key();
    static QString encodePairs(const QList<GuardianPair>& pairs);
    // Appends the well-formed pairs of one stored text whose lower-case term is not yet in `seen`.
    static void readPairs(const QString& text, QList<GuardianPair>& into, QSet<QString>& seen);
    // Forgets the loaded pairs, so that tests sharing one process each load their own stores.
    void resetForTests() {
        _pairs.clear();
        _loaded = false;
    }

  private:
    GuardianAnthologyStore() = default;
    void _load();
    void _save();

    QList<GuardianPair> _pairs;
    bool _loaded = false;
};

GuardianAnthologyStore& guardianAnthology();

} // namespace zelvora

#pragma once

#include "services/records/chronology_events.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <utility>

namespace zelvora {

// The filter choices of the chronology's list pane.
struct ChronoChoices {
    QString singleGroup = QStringLiteral("전체");
    bool multiMode = false;
    QSet<QString> multiGroups;
    int eraIndex = -1;
    QString query;
};

// Which events the chronology shows for the chosen groups, era and search, the group chips in
// their order and the count on each chip.
class ChronologyFilter {
  public:
    static inline const QString all = QStringLiteral("전체");
    static inline const QString koreaGroup = QStringLiteral("한국 타비르");

    // The built-in groups in chip order with the tracks each stands for.
    static const QList<std::pair<QString, QSet<QString>>>& groupTracks();
    static const QHash<QString, QString>& groupLabelsEn();
    // The journey keys that a built-in group lists, so they get no chip of their own.
    static const QSet<QString>& journeysInGroups();
    static bool inBook(const Ev& e, const QString& code);

    EvList events = std::make_shared<const QList<EvPtr>>();
    EvList journeyEvents = std::make_shared<const QList<EvPtr>>();
    QStringList journeyGroups;
    QStringList userCats;
    QStringList chipOrder;
    bool ko = true;
    bool koreaOn = false;

    bool _koShow() const { return ko && koreaOn; }
    QSet<QString> _dSet(const ChronoChoices& c) const;
    QStringList _groupKeys() const;
    QStringList _ordered(const QStringList& keys) const;
    // Drops a Korean-history choice the UI cannot offer, as a lasting change of `c`.
    QList<EvPtr> _shown(ChronoChoices& c) const;
    int _chipCnt(const QString& group);
    // The chip order after dragging `dragged` onto `target`; none when either is the "all" chip.
    std::optional<QStringList> _moveChip(const QString& dragged, const QString& target) const;
    // The era of a dated year as the filter reads it; -1 for an undated one.
    static int eraOfYear(qint64 year);

  private:
    bool _ok(const Ev& e, int eraIndex, const QString& q) const;
    QSet<QString> _tracksOf(const QString& group) const;

    quint64 _cntKey = 0;
    QHash<QString, int> _cnt;
};

} // namespace zelvora

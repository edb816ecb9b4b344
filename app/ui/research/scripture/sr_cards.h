#pragma once

#include "services/research/grid/scripture_research_types.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <functional>
#include <optional>

class QWidget;

namespace zelvora {

class SrPageState;
struct SrGlossTriple;

// Mismatched and open-revision cards per chapter of a card list, and in the whole list.
struct SrCardCounts {
    QHash<QString, int> stale;
    QHash<QString, int> revOpen;
    int staleAll = 0;
    int revOpenAll = 0;
};
// One pass over the cards: `srCardStale` and an open analysis suggestion per card.
SrCardCounts srCountCards(const QList<SrCell>& cells);

// Done marks per research book (book uid -> paragraph uids, in the order they were marked), for
// the whole process.
struct SrDoneMarks {
    QHash<QString, QStringList> books;
    bool loaded = false;
};
SrDoneMarks& srDoneMarks();
// Reads the stored marks once per process. A member that is no array is skipped and logged; a
// stored value that does not decode as an object is kept aside before the first write.
void srDoneLoad();
// Writes every book's marks; a failed write leaves them in memory only.
void srDoneSave();
inline const QString kSrDonePref = QStringLiteral("sr_done_v1");
inline const QString kSrDoneBadPref = QStringLiteral("sr_done_v1.bad");

// The longest reason a message bar shows; the failure dialog shows it whole.
inline constexpr int kSrReasonBarMax = 300;
// A failure reason cut for a message bar.
QString srReasonForBar(const QString& reason);
// " · 3-7 09:05" for an ISO-8601 time, in local time; empty when it cannot be read.
QString srMarkTime(const QString& iso);

// Shows `message` as plain text in a message bar over `host`.
void srPlainSnack(QWidget* host, const QString& message, std::optional<std::pair<QString, std::function<void()>>> action = {});

// The research card's actions and marks of the Scripture Research grid.
class SrCards : public QObject {
    Q_OBJECT
  public:
    explicit SrCards(SrPageState* page);

    // Action bar above a joined card's text, and its right-aligned controls.
    QWidget* _reanalyzeBar(const SrCell& cell, QWidget* tools, QWidget* parent);
    QWidget* _reanalyzeWrap(const SrCell& cell, QWidget* parent);
    QWidget* _engineChip(QWidget* parent);
    QCoro::Task<> _reanalyzeCell(SrCell cell);
    QCoro::Task<> _refreshCell(SrCell cell, bool force = false, bool quietSame = false);
    void _showCardFail(const QString& reason);
    QWidget* _flashChip(const SrCell& cell, const QString& kind, const QString& label,
                        const QList<SrGlossTriple>& entries, QColor background, QColor ink, QWidget* parent);
    bool _flashOn(qint64 pid, const QString& text) const;
    QTextCharFormat _flashSt(QTextCharFormat style, qint64 pid, const QString& text) const;

    // Marks of a card row.
    QWidget* _anaMark(const SrCell& cell, QWidget* parent);
    QWidget* _cardMark(const SrCell& cell, QWidget* parent);
    QWidget* _revDot(const SrCell& cell, QWidget* parent);
    QWidget* _doneMark(const SrCell& cell, QWidget* parent);
    void _doneToggle(const SrCell& cell);
    void _doneLoad();
    void _doneJump();
    bool _isDone(const SrCell& cell) const;

    // Puts the marks and the action bar into the cell of column `col` of a card row.
    void decorate(const SrCell& cell, int col, QWidget* box);
    // The mismatch badge and open-revision pill of a contents entry; none when both are 0.
    QWidget* tocBadges(const std::optional<QString>& ch, QWidget* parent);

    // Counts of the screen's cards, for one chapter or the whole book; counted once per rebuild.
    int _staleIn(const std::optional<QString>& ch);
    int _revOpenIn(const std::optional<QString>& ch);

  Q_SIGNALS:
    // A re-analysis or refresh started from the grid ended.
    void refreshEnded(const QString& paraUid, bool ok);
    void doneJumped(const QString& paraUid);

  private:
    const SrCardCounts& _counts();
    SrPageState* _page;
    // The screen as a widget: what messages and dialogs show over.
    QPointer<QWidget> _host;
    SrCardCounts _cached;
    std::optional<int> _countedAt;
};

} // namespace zelvora

#pragma once

#include "services/analysis/revision_overlay.h"
#include "services/records/chrono_lite.h"
#include "services/research/grid/scripture_research_types.h"
#include "ui/common/kept_picture.h"
#include "ui/research/scripture/sr_judge_items.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace zelvora {

class SrPageState;

// The chronology's events per paragraph as the grid's events: the event's id, its English title
// (else its title), its title, and its year ("" when unknown).
QHash<qint64, QList<SrEvent>> srEventsOfChrono(const QHash<qint64, QList<ChronoLite>>& byPara);

// Where the screen reads a book's chronology events; tests put a gate here.
using SrChronoSource = std::function<QCoro::Task<QHash<qint64, QList<ChronoLite>>>(qint64 bookId)>;
SrChronoSource& srChronoSource();

// The bodies of the revision columns; an empty box for a card without a library paragraph.
QWidget* srRevRecord(const SrCell& card, QWidget* parent);
QWidget* srJudgeNotes(const SrCell& card, QWidget* parent);
// None when the paragraph has no open or shown accepted proposal.
QWidget* srRevBox(SrPageState* page, const SrCell& card, double size, QWidget* parent);
QWidget* srSugHist(const SrCell& card, QWidget* parent);
// Starts reading what the revision columns among `cols` will show of the card, for a row about to
// be made: the row then takes it ready.
void srRevReadAhead(const SrCell& card, const QList<int>& cols);
// `history` under the paragraph's edit log when it has edit steps, else `history` alone.
QWidget* srWithEditLog(qint64 pid, QWidget* history, QWidget* parent);
// Column 10 to 13 of a card; none for another column.
QWidget* srRevColumn(SrPageState* page, const SrCell& card, int col, QWidget* parent);

// The note boxes' texts and the edit log's change lines are laid out once for all the boxes and
// lines showing them; this forgets what was laid out (tests start from nothing laid out).
void srForgetRevLayouts();

// One translator-note item of a card: its status, wording, glossary and note; a press opens the
// note window at the pointer.
class SrJudgeNoteBox : public QWidget {
    Q_OBJECT
  public:
    SrJudgeNoteBox(const SrJudgeItem& item, QWidget* parent = nullptr);
    bool hasNote() const { return !_note.isEmpty(); }
    QString note() const { return _note; }
    // The lines as plain text, top to bottom.
    QStringList texts() const;
    QColor ground() const;
    double outlineOpacity() const { return hasNote() ? 0.55 : 0.25; }
    // How many times the outline was drawn anew.
    int drawings() const { return _kept.drawings(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    SrJudgeItem _item;
    QString _note;
    QStringList _lines;
    KeptPicture<bool> _kept;
};

// The edit steps of a paragraph, newest first, redrawn whenever the overlay reloads.
class RevEditLog : public QWidget {
    Q_OBJECT
  public:
    RevEditLog(qint64 pid, double size, QWidget* parent = nullptr);
    qint64 paragraphId() const { return _pid; }
    // Header and change lines of every step, as plain text.
    QStringList texts() const;
    // "M-d HH:mm · N changes" of one step in the UI language.
    static QString stamp(const RevEditStep& step);
    // The change line as rich text.
    static QString changeHtml(const QString& oldText, const QString& newText);

  private:
    void _rebuild();

    qint64 _pid;
    double _size;
    QVBoxLayout* _column = nullptr;
    QStringList _texts;
};

} // namespace zelvora

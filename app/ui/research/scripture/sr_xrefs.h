#pragma once

#include "services/research/grid/scripture_research_types.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;
class QWidget;

namespace zelvora {

class SrPageState;

// The label of a cross-reference kind in the UI language; unknown kinds as they stand.
QString srKindLabel(const QString& kind, bool ko);
// A quotation cut to 160 characters, with "…" when it was longer.
QString srQuoteShown(const QString& quote);
// The link line's text of a target: its title, a blank and its number, " · candidate" unless sure.
QString srTargetLine(const SrRef& ref, bool ko);
// The card's own events, then the chronology's events of its paragraph that none of them has.
QList<SrEvent> srEvsOf(const SrCell& cell, const QHash<qint64, QList<SrEvent>>& evMap);

// Column 7 (cross-references) of a card.
QWidget* srXrefsBody(const SrCell& cell, SrPageState* page, QWidget* parent);
// Column 8 (related events) of a card; a tap opens the event in the detail pane.
QWidget* srEventsBody(const SrCell& cell, SrPageState* page, QWidget* parent);

// Resolves the reference's target and opens the reader there with the reference as the source
// focus, or tells in `screen` that the book is missing. Nothing happens once `screen` is gone.
QCoro::Task<> srOpenTarget(QPointer<QWidget> screen, SrRef ref);

// The detail pane beside the grid: the event of `_detailEv` in the chronology's or the research
// board's single-event view, as far as the navigator offers them.
class SrEventsCtl : public QObject {
    Q_OBJECT
  public:
    explicit SrEventsCtl(SrPageState* page);
    // `main` is the card column beside the pane, which a phone-wide pane covers.
    void addDetail(QHBoxLayout* area, QWidget* parent, QWidget* main = nullptr);
    void refresh();
    // The segments offered now: 0 chronology, 1 research.
    static QList<int> segments();
    // Opens `ev` in the pane; with `tab` that segment, else the last one chosen.
    void openEvent(const SrEvent& ev, std::optional<int> tab = std::nullopt);
    void close();

    QWidget* pane() const { return _pane; }
    QWidget* view() const { return _view; }
    QToolButton* segment(int i) const { return i == 0 ? _seg0 : _seg1; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    SrPageState* _page;
    QWidget* _handle = nullptr;
    QWidget* _main = nullptr;
    QWidget* _pane = nullptr;
    QToolButton* _seg0 = nullptr;
    QToolButton* _seg1 = nullptr;
    QPointer<QWidget> _view;
    QString _viewKey;
    std::optional<double> _dragX;
};

} // namespace zelvora

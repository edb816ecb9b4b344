#pragma once

#include "services/records/life_link_analysis.h"

#include <QList>
#include <QScrollArea>

class QLabel;
class QToolButton;

namespace zelvora {

class LifeInsightFoundList;
class LifeInsightHost;

// What the user collected and whether each is quoted in the user's writings, filtered by use and
// by kind.
class LifeInsightFoundTab : public QScrollArea {
    Q_OBJECT
  public:
    LifeInsightFoundTab(LifeInsightHost* screen, const LinkReport& report);

    static constexpr int kRowCap = 150;

    // Shows the items the screen's filters keep, without building the tab again.
    void refilter();
    // Opens or closes a row in place.
    void setOpen(const QString& key, bool open);
    LifeInsightFoundList* list() const { return _list; }

  private:
    void _foundTab(const LinkReport& r);

    LifeInsightHost* _screen;
    const LinkReport& _report;
    LifeInsightFoundList* _list = nullptr;
    QLabel* _count = nullptr;
    QLabel* _capped = nullptr;
    QList<QToolButton*> _useChips, _kindChips;
};

// A centred grey text filling a tab with nothing to show.
QWidget* _empty(const QString& text);

} // namespace zelvora

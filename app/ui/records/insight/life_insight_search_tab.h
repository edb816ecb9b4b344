#pragma once

#include "services/records/life_link_analysis.h"

#include <QScrollArea>

class QVBoxLayout;

namespace zelvora {

class LifeInsightHost;

// What the user searched for: by month, by mode and by query, with the writings that hold it.
class LifeInsightSearchTab : public QScrollArea {
    Q_OBJECT
  public:
    LifeInsightSearchTab(LifeInsightHost* screen, const LinkReport& report);

    static constexpr int kRowCap = 60;
    static constexpr int kMonthCap = 12;

  private:
    void _searchTab();
    // The queries card's rows, again on every change of the filter without remaking the field.
    void _fillQueries();
    QWidget* _searchRow(const SearchStat& e, qint64 maxCount);

    LifeInsightHost* _screen;
    LinkReport _report;
    QVBoxLayout* _queries = nullptr;
};

} // namespace zelvora

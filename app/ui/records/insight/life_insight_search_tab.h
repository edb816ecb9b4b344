#pragma once

#include "services/records/life_link_analysis.h"

#include <QScrollArea>

class QLabel;

namespace zelvora {

class LifeInsightHost;
class LifeInsightQueryList;

// What the user searched for: by month, by mode and by query, with the writings that hold it.
class LifeInsightSearchTab : public QScrollArea {
    Q_OBJECT
  public:
    LifeInsightSearchTab(LifeInsightHost* screen, const LinkReport& report);

    static constexpr int kRowCap = 60;
    static constexpr int kMonthCap = 12;

    // Opens or closes a row in place.
    void setOpen(const QString& key, bool open);
    LifeInsightQueryList* list() const { return _queries; }

  private:
    void _searchTab();
    // The queries card's rows, again on every change of the filter without remaking the field.
    void _fillQueries();

    LifeInsightHost* _screen;
    LinkReport _report;
    LifeInsightQueryList* _queries = nullptr;
    QLabel* _more = nullptr;
};

} // namespace zelvora

#pragma once

#include "services/records/life_link_analysis.h"

#include <QFrame>

class QVBoxLayout;

namespace zelvora {

class LifeInsightHost;

// The full list behind a summary tile, shown above the tab content: the search terms, the found
// items by kind, the cited items with their citing documents, or the life areas.
class LifeInsightPanel : public QFrame {
    Q_OBJECT
  public:
    LifeInsightPanel(LifeInsightHost* screen, const LinkReport& report, const QString& kind);

    QSize sizeHint() const override;

  private:
    void _sumPanel(const LinkReport& r, const QString& kind);
    QWidget* _pSearchRow(int rank, const SearchStat& e);
    QWidget* _pGroupHead(const QString& icon, const QString& name, int count, const QColor& colour);
    QWidget* _pFoundRow(const FoundItem& item, bool withDocuments);
    QWidget* _pAreaRow(const AreaStat& a);
    QWidget* _panelEmpty(const QString& text);

    LifeInsightHost* _screen;
    QVBoxLayout* _rows = nullptr;
    QWidget* _list = nullptr;
};

} // namespace zelvora

#pragma once

#include "services/records/life_link_analysis.h"

#include <QScrollArea>

namespace zelvora {

class LifeInsightHost;

// What the user collected and whether each is quoted in the user's writings, filtered by use and
// by kind.
class LifeInsightFoundTab : public QScrollArea {
    Q_OBJECT
  public:
    LifeInsightFoundTab(LifeInsightHost* screen, const LinkReport& report);

    static constexpr int kRowCap = 150;
    static constexpr int kDocCap = 12;

  private:
    void _foundTab(const LinkReport& r);
    QWidget* _foundRow(const FoundItem& item);

    LifeInsightHost* _screen;
};

// A centred grey text filling a tab with nothing to show.
QWidget* _empty(const QString& text);

} // namespace zelvora

#include "ui/research/tavir_research_page.h"

#include "ui/records/insight/life_insight_screen.h"

namespace zelvora {

namespace {

// The insights sheet shows the life link analysis; registered when the library loads.
const bool kInsightRegistered = [] {
    TavirResearchPage::insightContent() = [] { return static_cast<QWidget*>(new LifeInsightScreen); };
    return true;
}();

} // namespace

} // namespace zelvora

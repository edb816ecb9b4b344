#pragma once

#include "services/shell/desk_tab_opener.h"

#include <QString>
#include <QWidget>
#include <functional>

namespace zelvora {

// The pages the desk's web and journey tabs push. The in-app browser and the journey screen are
// screens of their own subsystems, which fill these in; while one is empty its tab is still
// added and selected but no page opens, as when the desk navigator is not there yet.
struct VqDeskPages {
    std::function<QWidget*(const QString& address, const QString& title)> inAppBrowser;
    std::function<QWidget*(const DeskJourney& journey, int stopIndex)> journey;
};
VqDeskPages& vqDeskPages();

} // namespace zelvora

#pragma once

#include "services/shell/desk_tab_opener.h"
#include "ui/desk/vq_desk_pages.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>

namespace zelvora {

inline const QColor kVqWebTabColor = QColor(0x15, 0x65, 0xC0);
inline const QColor kVqJourneyTabColor = QColor(0x00, 0x69, 0x5C);

// Adds and selects a web tab, then pushes its page on the desk navigator.
void vqDeskOpenWebTab(const QString& address, const QString& title);
// Adds and selects a journey tab (which reopens at stop 0), then pushes the journey at `stopIndex`.
void vqDeskOpenJourneyTab(const DeskJourney& journey, int stopIndex);
// openInAppBrowser, an empty title standing for none.
void vqDeskOpenInAppBrowser(QWidget* context, const QString& address, const QString& title);

// The desk frame's desk-tab opener: web and journey tabs through the two openers above, links
// in the in-app browser on the desk navigator's top page (or the fallback context).
class VqDeskTabOpener : public DeskTabOpener {
  protected:
    void deskOpenWebTab(const QString& address, const QString& title) override;
    void deskOpenJourneyTab(const DeskJourney& journey, int stopIndex) override;
    void deskOpenLink(const QString& address, const QString& title) override;
};
VqDeskTabOpener& vqDeskTabOpener();

// Makes the desk the current desk-tab opener and offers links; the first `fallbackContext`
// serves when the desk navigator has no page to open on.
void vqDeskOfferLink(QWidget* fallbackContext);
// Offers web and journey tabs as well (again: nothing changes).
void vqDeskOfferTabs();

} // namespace zelvora

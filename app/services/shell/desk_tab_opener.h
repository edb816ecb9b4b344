#pragma once

#include <QString>

namespace zelvora {

// What the desk needs of a journey to give it a tab and open it again: its id and its two titles.
struct DeskJourney {
    QString id;
    QString titleKo;
    QString titleEn;
    bool operator==(const DeskJourney&) const = default;
};

// The journey's title in the UI language: the Korean one in Korean when it is not empty, else
// the English one through the UI-text table.
QString deskJourneyTitle(const DeskJourney& journey);

// What the desk frame lets others open: web addresses and journeys as tabs, and addresses in the
// in-app browser on the desk navigator.
enum class DeskReach { webTab, journeyTab, link };

// How services and screens open desk tabs without knowing the desk frame. The desk frame is the
// current one from the first show of its side panel and offers each reach from then on. Without
// a current one that offers the reach a call does nothing, and so it does while the application
// is locked.
class DeskTabOpener {
  public:
    virtual ~DeskTabOpener();

    static DeskTabOpener* current();
    static void setCurrent(DeskTabOpener* opener);
    // Clears the current one only when it is `opener`.
    static void clearCurrent(DeskTabOpener* opener);

    // Whether the current opener offers `reach`, locked or not.
    static bool offers(DeskReach reach);
    static void openWebTab(const QString& address, const QString& title);
    static void openJourneyTab(const DeskJourney& journey, int stopIndex);
    static void openLink(const QString& address, const QString& title);

    bool offersReach(DeskReach reach) const;
    void offer(DeskReach reach);
    // Forgets every reach offered, as before the side panel was first shown.
    void withdrawAll() { _offered = 0; }

  protected:
    virtual void deskOpenWebTab(const QString& address, const QString& title) = 0;
    virtual void deskOpenJourneyTab(const DeskJourney& journey, int stopIndex) = 0;
    virtual void deskOpenLink(const QString& address, const QString& title) = 0;

  private:
    unsigned _offered = 0;
};

} // namespace zelvora

#pragma once

#include "models/agenda_doc.h"
#include "models/library_tables.h"
#include "services/shell/desk_tab_opener.h"
#include "services/shell/shell_opener.h"
#include "ui/shell/home_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

namespace zelvora {

class HomeAppLock;
class WqmReaderChrome;

// How a screen reaches the application's other screens and the home page's shared state without
// knowing the home page. The home page implements it and makes itself the current one while it
// lives. The openers that return a task complete when their page is closed.
class Navigator {
  public:
    virtual ~Navigator();

    // The navigator of the home page that lives now; null before it is built and after it goes.
    static Navigator* current();
    static void setCurrent(Navigator* navigator);
    // Clears the current one only when it is `navigator`.
    static void clearCurrent(Navigator* navigator);

    // The page that implements it: the parent for messages, overlays and opened pages.
    virtual QWidget* navigatorWidget() = 0;

    // ---- the home page's state and its faces ----
    virtual const HomeState& state() const = 0;
    virtual HomeState& homeState() = 0;
    virtual void rebuild() = 0;
    virtual void scheduleRebuild() = 0;
    virtual WqmReaderChrome* readerChrome() const = 0;
    virtual void wakeChrome() = 0;
    virtual void deskSideShow(bool show) = 0;
    virtual void setMinutesShown(bool shown) = 0;
    virtual HomeAppLock* appLock() const = 0;
    // From now on the agenda list and editor reach the search, the scripture face, home and the
    // gem panel (ShellReach::agenda).
    virtual void offerAgendaReach() = 0;

    // ---- books on the scripture face ----
    virtual void goScripture() = 0;
    virtual bool returnsToPilgrim() const = 0;
    virtual void backToPilgrim() = 0;
    virtual void closeBook() = 0;
    virtual void openBookFromBrowser(const Book& book) = 0;
    virtual void openBookAtChapter(const Book& book, std::optional<qint64> chapterId) = 0;
    virtual void openForReview(const Book& book, qint64 paragraphId, bool forgetSearch) = 0;
    virtual void leaveReview() = 0;
    virtual QCoro::Task<> openDailyPara(QString bookCode, qint64 paraId, QString paraNumber) = 0;
    virtual void openScriptureSearch(std::optional<QString> initialQuery) = 0;
    virtual QCoro::Task<> importFiles(QString folderId) = 0;
    virtual QCoro::Task<> importBook(QString folderId) = 0;
    virtual QCoro::Task<> dropIntoLibrary(QStringList paths, QString folderId) = 0;

    // ---- other screens ----
    virtual QCoro::Task<> openCalendar() = 0;
    virtual QCoro::Task<> openChronology() = 0;
    virtual QCoro::Task<> openAgenda(QString kind) = 0;
    virtual QCoro::Task<> openContacts() = 0;
    virtual QCoro::Task<> openMail() = 0;
    virtual QCoro::Task<> openSpiritualReflection() = 0;
    virtual QCoro::Task<> openPilgrimage(std::optional<QString> placeId) = 0;
    virtual QCoro::Task<> openPrayerMeditation(int tab) = 0;
    virtual QCoro::Task<> openDailyReading() = 0;
    virtual QCoro::Task<> openTavirLinks() = 0;
    virtual QCoro::Task<> openAiChat() = 0;
    virtual QCoro::Task<> openFinance() = 0;
    virtual QCoro::Task<> openDocsFolder() = 0;
    virtual QCoro::Task<> openPhotoAlbum() = 0;
    virtual QCoro::Task<> openMap() = 0;
    virtual QCoro::Task<> openQiblih() = 0;
    // The screen a title key names: the settings sheet for "homeScreenSettings", else a plain page
    // under that title for an entry without a screen of its own (the original-file export).
    virtual void openPlain(const QString& titleKey) = 0;

    // ---- what other screens open; as through ShellOpener and DeskTabOpener, each does nothing
    //      until the home page (or the desk) offers it, nor while the application is locked ----
    // Whether the openers of `reach` below open now, the lock aside.
    virtual bool opens(ShellReach reach) const = 0;
    virtual QCoro::Task<> openBookAtPara(QString bookCode, qint64 paraId, QString paraNumber) = 0;
    virtual QCoro::Task<> openBookById(qint64 bookId) = 0;
    virtual QCoro::Task<> openBookByIdAtPara(qint64 bookId, QString paraNumber) = 0;
    // Completes when the editor is closed.
    virtual QCoro::Task<> openWriting(AgendaDoc doc, bool panel) = 0;
    virtual QCoro::Task<> openChronologyEntry(std::optional<QString> id, std::optional<QString> query) = 0;
    virtual void openDeskWebTab(const QString& address, const QString& title) = 0;
    virtual void openDeskJourneyTab(const DeskJourney& journey, int stopIndex) = 0;
    // None before the home page knows it.
    virtual std::optional<QString> documentsFolder() const = 0;
    // A single-event view of the chronology or of the research board, for the event `id`; none
    // while the screen that draws it offers none (the default).
    enum class EventView { chronology, research };
    virtual bool offersEventView(EventView kind) const {
        (void)kind;
        return false;
    }
    virtual QWidget* eventView(EventView kind, const QString& id, QWidget* parent) {
        (void)kind, (void)id, (void)parent;
        return nullptr;
    }

    // ---- settings ----
    virtual void openUnifiedSettings() = 0;
    // "ai", "glossary" or "domain".
    virtual void openSettingsPage(const QString& which) = 0;
    virtual void openViewerSettings() = 0;
    virtual QCoro::Task<> openAbout() = 0;
    virtual void pickLanguage() = 0;

    // Expires with the navigator, before the page's widget tears down its children.
    std::weak_ptr<const int> lifetime() const { return _lifetime; }

  private:
    std::shared_ptr<const int> _lifetime = std::make_shared<const int>(0);
};

// A navigator held by a screen that may outlive the page behind it: null once the page is going
// (also while its widget deletes its children), and the page itself wherever a widget is wanted.
class NavigatorRef {
  public:
    NavigatorRef() = default;
    NavigatorRef(Navigator* navigator)
        : _page(navigator ? navigator->navigatorWidget() : nullptr), _navigator(navigator),
          _alive(navigator ? navigator->lifetime() : std::weak_ptr<const int>()) {}

    Navigator* get() const { return _page && !_alive.expired() ? _navigator : nullptr; }
    Navigator* operator->() const { return get(); }
    QWidget* widget() const { return get() ? _page.data() : nullptr; }
    operator QWidget*() const { return widget(); }

  private:
    QPointer<QWidget> _page;
    Navigator* _navigator = nullptr;
    std::weak_ptr<const int> _alive;
};

} // namespace zelvora

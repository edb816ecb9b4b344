/*
 * Lets code that opens books, tabs, links or agenda pages run without the real shell, by turning
 * its calls into callbacks a test supplies. Control comes in through the current opener, navigator
 * or listener, passes an overridden virtual and ends in a std::function. The shell, desk and
 * navigator fakes skip a callback that is empty, while the ask, inserter and listener fakes call
 * theirs unchecked and need a real one. What is current is shared by the whole process, so the
 * lifetime of a fake decides which test sees it.
 */
#pragma once

// Stand-ins for the interfaces through which services and screens reach the UI. Each makes
// itself the current one while it lives; a test fills in the calls it watches.

#include "services/packages/same_book_ask.h"
#include "services/shell/desk_tab_opener.h"
#include "services/shell/shell_opener.h"
#include "services/writing/ref_tray_service.h"
#include "ui/shell/navigator.h"
#include "ui/shell/ref_card_inserter.h"

#include <functional>
#include <initializer_list>
#include <set>
#include <stdexcept>

namespace zelvora::test {

// Offering a reach and filling its callback are separate steps. The overrides here look only at
// the callback: with none set, a call finishes at once and does nothing.
class FakeShellOpener : public ShellOpener {
  public:
    explicit FakeShellOpener(std::initializer_list<ShellReach> offered = {}) {
        // The offers come first, so that whoever finds this opener as the current one finds its
        // reaches too.
        for (ShellReach r : offered) offer(r);
        ShellOpener::setCurrent(this);
    }
    ~FakeShellOpener() override { ShellOpener::clearCurrent(this); }
    using ShellOpener::offer;

    // The callbacks that return a task may be coroutines. The captures of a coroutine lambda live
    // in the function object stored here, so don't replace or clear a callback while a call to it
    // is suspended.
    std::function<QCoro::Task<>(QString, qint64, QString)> onPara;
    std::function<QCoro::Task<>(qint64)> onBook;
    std::function<QCoro::Task<>(qint64, QString)> onBookPara;
    std::function<QCoro::Task<>(AgendaDoc, bool)> onReflectWriting;
    std::function<QCoro::Task<>(std::optional<QString>, std::optional<QString>)> onChronology;
    std::function<void(const QString&)> onAgendaSearch;
    std::function<void()> onAgendaScripture, onAgendaHome, onAgendaGemPanel;
    std::function<std::optional<QString>()> onDocumentsFolder;

  protected:
    QCoro::Task<> shellOpenPara(QString code, qint64 id, QString number) override {
        // Calling an empty std::function throws, hence the test. The co_await keeps the caller
        // waiting until the test's own task ends, so a test can hold an opening half done, and an
        // error thrown there reaches the caller.
        if (onPara) co_await onPara(code, id, number);
    }
    QCoro::Task<> shellOpenBook(qint64 id) override {
        if (onBook) co_await onBook(id);
    }
    QCoro::Task<> shellOpenBookPara(qint64 id, QString number) override {
        if (onBookPara) co_await onBookPara(id, number);
    }
    QCoro::Task<> shellOpenReflectWriting(AgendaDoc doc, bool panel) override {
        if (onReflectWriting) co_await onReflectWriting(doc, panel);
    }
    QCoro::Task<> shellFocusChronology(std::optional<QString> id, std::optional<QString> query) override {
        if (onChronology) co_await onChronology(id, query);
    }
    void shellAgendaSearch(const QString& query) override {
        if (onAgendaSearch) onAgendaSearch(query);
    }
    void shellAgendaScripture() override {
        if (onAgendaScripture) onAgendaScripture();
    }
    void shellAgendaHome() override {
        if (onAgendaHome) onAgendaHome();
    }
    void shellAgendaGemPanel() override {
        if (onAgendaGemPanel) onAgendaGemPanel();
    }
    std::optional<QString> shellDocumentsFolder() const override {
        // Without a callback the answer is nullopt, the same as a callback that finds no folder.
        return onDocumentsFolder ? onDocumentsFolder() : std::nullopt;
    }
};

class FakeDeskTabOpener : public DeskTabOpener {
  public:
    FakeDeskTabOpener() {
        // These three reaches are offered whether or not a callback is set; a call without one is
        // dropped silently.
        for (DeskReach r : {DeskReach::webTab, DeskReach::journeyTab, DeskReach::link}) offer(r);
        DeskTabOpener::setCurrent(this);
    }
    ~FakeDeskTabOpener() override { DeskTabOpener::clearCurrent(this); }

    std::function<void(const QString&, const QString&)> onWebTab, onLink;
    std::function<void(const DeskJourney&, int)> onJourneyTab;

  protected:
    void deskOpenWebTab(const QString& address, const QString& title) override {
        if (onWebTab) onWebTab(address, title);
    }
    void deskOpenJourneyTab(const DeskJourney& journey, int stopIndex) override {
        if (onJourneyTab) onJourneyTab(journey, stopIndex);
    }
    void deskOpenLink(const QString& address, const QString& title) override {
        if (onLink) onLink(address, title);
    }
};

// The answer function is required, since ask() calls it without a check. It may suspend, which
// lets a test keep the question open while other things happen.
class FakeSameBookAsk : public SameBookAsk {
  public:
    explicit FakeSameBookAsk(std::function<QCoro::Task<QString>(QString, QString)> answer)
        : _answer(std::move(answer)) {
        SameBookAsk::setCurrent(this);
    }
    ~FakeSameBookAsk() override { SameBookAsk::clearCurrent(this); }
    // Not a coroutine itself: it hands on the task that the answer function returns. If that
    // function is a lambda with captures, this object must live until the task has ended.
    QCoro::Task<QString> ask(QString title, QString where) override { return _answer(title, where); }

  private:
    std::function<QCoro::Task<QString>(QString, QString)> _answer;
};

class FakeRefCardInserter : public RefCardInserter {
  public:
    // `insert` must not be empty: it runs directly inside insertRefCard, so its effects are there
    // when that call returns.
    explicit FakeRefCardInserter(std::function<void(const RefCard&)> insert) : _insert(std::move(insert)) {
        RefCardInserter::setCurrent(this);
    }
    void insertRefCard(const RefCard& card) override { _insert(card); }

  private:
    std::function<void(const RefCard&)> _insert;
};

// Registers with the RefTrayService singleton, which outlasts a single test, so the listener has
// to take itself out when it goes.
class FakeRefCardListener : public RefCardListener {
  public:
    explicit FakeRefCardListener(std::function<void(const RefCard&)> added) : _added(std::move(added)) {
        RefTrayService::instance().setCardListener(this);
    }
    ~FakeRefCardListener() override {
        // Only the listener still registered clears the slot. If A is made and then B, the end of
        // A leaves B in place; the end of B sets null and does not bring A back.
        if (RefTrayService::instance().cardListener() == this) RefTrayService::instance().setCardListener(nullptr);
    }
    void cardAdded(const RefCard& card) override { _added(card); }

  private:
    std::function<void(const RefCard&)> _added;
};

// A navigator for screens tested without a home page: the openers other screens use are watched,
// everything else does nothing.
class FakeNavigator : public Navigator {
  public:
    // The reaches go into a set that opens() reads, so naming one twice changes nothing.
    explicit FakeNavigator(std::initializer_list<ShellReach> offered = {}) : _offered(offered) {
        Navigator::setCurrent(this);
    }
    // This body runs before the members are destroyed, so the navigator is withdrawn while its
    // page and state still exist.
    ~FakeNavigator() override { Navigator::clearCurrent(this); }

    // Plain functions, not tasks: they run to their end inside the opening call, and a test cannot
    // suspend it here.
    std::function<void(QString, qint64, QString)> onBookAtPara;
    std::function<void(qint64)> onBookById;
    std::optional<QString> documents;

    QWidget* navigatorWidget() override { return &_page; }
    // state() and homeState() give the same object, so a change made through one is seen through
    // the other. No rebuild follows, as rebuild() and scheduleRebuild() are empty.
    const HomeState& state() const override { return _state; }
    HomeState& homeState() override { return _state; }
    void rebuild() override {}
    void scheduleRebuild() override {}
    WqmReaderChrome* readerChrome() const override { return nullptr; }
    void wakeChrome() override {}
    void deskSideShow(bool) override {}
    void setMinutesShown(bool) override {}
    HomeAppLock* appLock() const override { return nullptr; }
    void offerAgendaReach() override {}
    void goScripture() override {}
    bool returnsToPilgrim() const override { return false; }
    void backToPilgrim() override {}
    void closeBook() override {}
    void openBookFromBrowser(const Book&) override {}
    void openBookAtChapter(const Book&, std::optional<qint64>) override {}
    void openForReview(const Book&, qint64, bool) override {}
    void leaveReview() override {}
    // The co_return makes the empty body a coroutine, which supplies the task a caller can await;
    // with no co_return the function would end without returning one.
    QCoro::Task<> openDailyPara(QString, qint64, QString) override { co_return; }
    void openScriptureSearch(std::optional<QString>) override {}
    QCoro::Task<> importFiles(QString) override { co_return; }
    QCoro::Task<> importBook(QString) override { co_return; }
    QCoro::Task<> dropIntoLibrary(QStringList, QString) override { co_return; }
    QCoro::Task<> openCalendar() override { co_return; }
    QCoro::Task<> openChronology() override { co_return; }
    QCoro::Task<> openAgenda(QString) override { co_return; }
    QCoro::Task<> openContacts() override { co_return; }
    QCoro::Task<> openMail() override { co_return; }
    QCoro::Task<> openSpiritualReflection() override { co_return; }
    QCoro::Task<> openPilgrimage(std::optional<QString>) override { co_return; }
    QCoro::Task<> openPrayerMeditation(int) override { co_return; }
    QCoro::Task<> openDailyReading() override { co_return; }
    QCoro::Task<> openTavirLinks() override { co_return; }
    QCoro::Task<> openAiChat() override { co_return; }
    QCoro::Task<> openFinance() override { co_return; }
    QCoro::Task<> openDocsFolder() override { co_return; }
    QCoro::Task<> openPhotoAlbum() override { co_return; }
    QCoro::Task<> openMap() override { co_return; }
    QCoro::Task<> openQiblih() override { co_return; }
    void openPlain(const QString&) override {}
    // Made with {ShellReach::para}, this is true for para and false for book; made with no list,
    // it is false for every reach.
    bool opens(ShellReach reach) const override { return _offered.count(reach) != 0; }
    QCoro::Task<> openBookAtPara(QString code, qint64 id, QString number) override {
        // Both conditions must hold. With only ShellReach::book offered, a call here completes
        // normally but onBookAtPara is not run, so a test that expects it must offer para as well.
        if (opens(ShellReach::para) && onBookAtPara) onBookAtPara(code, id, number);
        co_return;
    }
    QCoro::Task<> openBookById(qint64 id) override {
        if (opens(ShellReach::book) && onBookById) onBookById(id);
        co_return;
    }
    // Reports to neither callback: a test watching onBookById or onBookAtPara sees nothing of a
    // call made this way.
    QCoro::Task<> openBookByIdAtPara(qint64, QString) override { co_return; }
    QCoro::Task<> openWriting(AgendaDoc, bool) override { co_return; }
    QCoro::Task<> openChronologyEntry(std::optional<QString>, std::optional<QString>) override { co_return; }
    void openDeskWebTab(const QString&, const QString&) override {}
    void openDeskJourneyTab(const DeskJourney&, int) override {}
    std::optional<QString> documentsFolder() const override { return documents; }
    void openUnifiedSettings() override {}
    void openSettingsPage(const QString&) override {}
    void openViewerSettings() override {}
    QCoro::Task<> openAbout() override { co_return; }
    void pickLanguage() override {}

  private:
    std::set<ShellReach> _offered;
    HomeState _state;
    // A widget held by value: the QApplication must exist before the navigator is made, and no
    // parent may be left to delete it. Widgets parented to it go when the navigator does.
    QWidget _page;
};

} // namespace zelvora::test

namespace zelvora::test {

// As in a fresh process: the current home page offers no reach yet and nothing is pending.
inline void forgetShellOffers() {
    // There may be no current opener, for example when no fake or home page is alive; the pending
    // values below are cleared in that case too.
    if (ShellOpener* shell = ShellOpener::current()) shell->withdrawAll();
    // Pending values are reached through the class, not through an opener, so the end of a fake is
    // no reason to expect them gone. Left set, they could carry one test's target into the next.
    ShellOpener::pendingSrcFocus().reset();
    ShellOpener::pendingReturnPlaceId().reset();
}

} // namespace zelvora::test

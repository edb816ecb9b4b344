#pragma once

#include "models/agenda_doc.h"
#include "services/reading/src_focus.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace zelvora {

// What the home page lets others open. It offers each from the moment one of its own screens
// first needs it, and keeps offering it while it lives.
enum class ShellReach { para, book, bookPara, chronology, reflectWriting, agenda };

// How services and screens open places on the home page without knowing it. The home page
// implements it and is the current one while it lives. With no current opener, or one that does
// not offer the reach, a call does nothing: the caller skips its action. While the application is
// locked the openers do nothing either and a task completes at once; the documents folder still
// answers, as it opens nothing.
class ShellOpener {
  public:
    virtual ~ShellOpener();

    static ShellOpener* current();
    static void setCurrent(ShellOpener* opener);
    // Clears the current one only when it is `opener`.
    static void clearCurrent(ShellOpener* opener);

    // Whether the current opener offers `reach`, locked or not.
    static bool offers(ShellReach reach);
    // The book with code `bookCode` at a paragraph (its id, else its number); takes the pending
    // source focus and return place whatever the outcome.
    static QCoro::Task<> openPara(QString bookCode, qint64 paraId, QString paraNumber);
    static QCoro::Task<> openBook(qint64 bookId);
    static QCoro::Task<> openBookPara(qint64 bookId, QString paraNumber);
    // The writing editor on a document, as a side panel when `panel` and the window is wide enough
    // (callers pass false for the page); completes when the editor is closed.
    static QCoro::Task<> openReflectWriting(AgendaDoc doc, bool panel);
    // The chronology, at the entry `id` (with `query` as its filter) when there is one.
    static QCoro::Task<> focusChronology(std::optional<QString> id, std::optional<QString> query);
    // What the agenda list and editor reach: the search, the scripture face, home, the gem panel.
    static void agendaSearch(const QString& query);
    static void agendaScripture();
    static void agendaHome();
    static void agendaGemPanel();
    // The home page's documents folder; none before it is known.
    static std::optional<QString> documentsFolder();
    // That folder when it is known and not empty, else the platform's.
    static QString documentsFolderOrPlatform();

    // Handed to the next open at a paragraph, which takes it whatever its outcome.
    static std::optional<SrcFocus>& pendingSrcFocus();
    static std::optional<QString>& pendingReturnPlaceId();

    bool offersReach(ShellReach reach) const;
    // Forgets every reach offered, as before the home page first needed any.
    void withdrawAll() { _offered = 0; }

  protected:
    void offer(ShellReach reach);

    virtual QCoro::Task<> shellOpenPara(QString bookCode, qint64 paraId, QString paraNumber) = 0;
    virtual QCoro::Task<> shellOpenBook(qint64 bookId) = 0;
    virtual QCoro::Task<> shellOpenBookPara(qint64 bookId, QString paraNumber) = 0;
    virtual QCoro::Task<> shellOpenReflectWriting(AgendaDoc doc, bool panel) = 0;
    virtual QCoro::Task<> shellFocusChronology(std::optional<QString> id, std::optional<QString> query) = 0;
    virtual void shellAgendaSearch(const QString& query) = 0;
    virtual void shellAgendaScripture() = 0;
    virtual void shellAgendaHome() = 0;
    virtual void shellAgendaGemPanel() = 0;
    virtual std::optional<QString> shellDocumentsFolder() const = 0;

  private:
    unsigned _offered = 0;
};

} // namespace zelvora

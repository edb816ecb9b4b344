/*
 * Routes static calls to the one current ShellOpener. Each opening call asks openerFor, which
 * yields the opener only when the reach is offered and the application is not locked, and then
 * forwards to the matching virtual method. The documents folder skips both checks and needs just a
 * current opener.
 */
#include "services/shell/shell_opener.h"

#include "platform/standard_folders.h"
#include "services/settings/app_lock_state.h"

namespace zelvora {

namespace {

// Not owned: the destructor of ShellOpener clears it, so it does not outlast the object.
ShellOpener* gCurrentShellOpener = nullptr;

// One bit for each reach by its place in the enum: para gives 1, book 2, bookPara 4, agenda 32.
unsigned reachBit(ShellReach reach) {
    return 1u << unsigned(reach);
}

// The current opener when it may open `reach` now.
ShellOpener* openerFor(ShellReach reach) {
    // offers() is false without a current opener, so the pointer returned below is not null.
    if (!ShellOpener::offers(reach) || appLocked()) return nullptr;
    return ShellOpener::current();
}

} // namespace

ShellOpener::~ShellOpener() {
    clearCurrent(this);
}

ShellOpener* ShellOpener::current() {
    return gCurrentShellOpener;
}

void ShellOpener::setCurrent(ShellOpener* opener) {
    gCurrentShellOpener = opener;
}

// The comparison matters when openers overlap: an old one destroyed after a new one was set leaves
// the new one in place.
void ShellOpener::clearCurrent(ShellOpener* opener) {
    if (gCurrentShellOpener == opener) gCurrentShellOpener = nullptr;
}

bool ShellOpener::offersReach(ShellReach reach) const {
    return (_offered & reachBit(reach)) != 0;
}

void ShellOpener::offer(ShellReach reach) {
    _offered |= reachBit(reach);
}

bool ShellOpener::offers(ShellReach reach) {
    return gCurrentShellOpener && gCurrentShellOpener->offersReach(reach);
}

// The arguments are taken by value so that they live in the coroutine's frame while the opener's
// task is awaited.
QCoro::Task<> ShellOpener::openPara(QString bookCode, qint64 paraId, QString paraNumber) {
    if (ShellOpener* o = openerFor(ShellReach::para)) co_await o->shellOpenPara(bookCode, paraId, paraNumber);
}

QCoro::Task<> ShellOpener::openBook(qint64 bookId) {
    if (ShellOpener* o = openerFor(ShellReach::book)) co_await o->shellOpenBook(bookId);
}

QCoro::Task<> ShellOpener::openBookPara(qint64 bookId, QString paraNumber) {
    if (ShellOpener* o = openerFor(ShellReach::bookPara)) co_await o->shellOpenBookPara(bookId, paraNumber);
}

QCoro::Task<> ShellOpener::openReflectWriting(AgendaDoc doc, bool panel) {
    if (ShellOpener* o = openerFor(ShellReach::reflectWriting)) co_await o->shellOpenReflectWriting(doc, panel);
}

QCoro::Task<> ShellOpener::focusChronology(std::optional<QString> id, std::optional<QString> query) {
    if (ShellOpener* o = openerFor(ShellReach::chronology)) co_await o->shellFocusChronology(id, query);
}

void ShellOpener::agendaSearch(const QString& query) {
    if (ShellOpener* o = openerFor(ShellReach::agenda)) o->shellAgendaSearch(query);
}

void ShellOpener::agendaScripture() {
    if (ShellOpener* o = openerFor(ShellReach::agenda)) o->shellAgendaScripture();
}

void ShellOpener::agendaHome() {
    if (ShellOpener* o = openerFor(ShellReach::agenda)) o->shellAgendaHome();
}

void ShellOpener::agendaGemPanel() {
    if (ShellOpener* o = openerFor(ShellReach::agenda)) o->shellAgendaGemPanel();
}

std::optional<QString> ShellOpener::documentsFolder() {
    if (!gCurrentShellOpener) return std::nullopt;
    return gCurrentShellOpener->shellDocumentsFolder();
}

QString ShellOpener::documentsFolderOrPlatform() {
    const std::optional<QString> docs = documentsFolder();
    return docs && !docs->isEmpty() ? *docs : StandardFolders::documents();
}

std::optional<SrcFocus>& ShellOpener::pendingSrcFocus() {
    // Kept apart from the opener, so a pending value outlives a change of the current one.
    static std::optional<SrcFocus> focus;
    return focus;
}

std::optional<QString>& ShellOpener::pendingReturnPlaceId() {
    static std::optional<QString> place;
    return place;
}

} // namespace zelvora

// The mail screen's two layouts: a window resize across the 900-pixel breakpoint (one crossing per
// iteration, narrow and wide in turn, painted) beside a bare widget tree of three panes resized
// and painted the same way; one frame of the folder drawer's slide beside a bare panel moved over
// a bare page and painted.
#include "bench_support.h"

#include "mail/mail_page/mail_page_fixture.h"

#include "platform/credential_store.h"
#include "repositories/email_account_repository.h"
#include "support/fake_credential_store.h"
#include "repositories/mail_draft_repository.h"
#include "ui/mail/mail_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace zelvora;

namespace {

constexpr int kWide = 1200;
constexpr int kNarrow = 800;

QTemporaryDir& mlbFolder() {
    static QTemporaryDir dir;
    return dir;
}

test::FakeMailSource& mlbSource() {
    static test::FakeMailSource source;
    return source;
}

void prepareLayout() {
    // With no keyring the account's password would be kept for the session only, and the page
    // would ask for it before it lists anything.
    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    bench::openEmptyWorkspace(mlbFolder());
    EmailAccount a;
    a.id = QStringLiteral("bench-a1");
    a.displayName = QStringLiteral("Bench");
    a.emailAddress = QStringLiteral("bench@example.org");
    a.incomingType = QStringLiteral("imap");
    a.username = QStringLiteral("u");
    a.incomingHost = QStringLiteral("127.0.0.1");
    a.outgoingHost = QStringLiteral("127.0.0.1");
    EmailAccountRepository::instance().upsert(a);
    EmailAccountRepository::instance().unload();
    mailDraftRepository().setServer(nullptr);
    QList<MailHeaderItem> rows;
    for (int i = 0; i < 30; ++i)
        rows << test::ms1Header(500 - i, QStringLiteral("Study notes %1 — 은혜의 말씀").arg(i), QStringLiteral("Sender %1").arg(i),
                                test::ms1Day(1 + i % 28, i % 24), i % 2 == 0);
    mlbSource().inbox[a.id].rows = rows;
    mlbSource().mailboxes[a.id] = MailAccountBoxes{};
    MailBody body;
    body.plain = QStringLiteral("Grace and peace.\n\nThe notes of Sunday's study.");
    for (int i = 0; i < 30; ++i) mlbSource().bodies[500 - i] = body;
}

// The screen on its inbox with a message open, shown at `width`.
MailPage* mlbPage(int width) {
    static MailPage* page = [] {
        auto* p = new MailPage([] {}, nullptr, &mlbSource());
        p->resize(kWide, 760);
        p->show();
        bench::atFinish([p] { delete p; });
        // A loaded machine may take its time; a page that never lists the messages is no page to measure.
        if (!QTest::qWaitFor([p] { return p->state()._messages.size() == 30; }, 300000)) return static_cast<MailPage*>(nullptr);
        p->_onMessageTap(3, p->state()._messages[3], p->state()._messages, {});
        if (!QTest::qWaitFor([p] { return p->state()._currentBody.has_value(); }, 300000)) return static_cast<MailPage*>(nullptr);
        QCoreApplication::processEvents();
        return p;
    }();
    if (page && page->width() != width) {
        page->resize(width, 760);
        QCoreApplication::processEvents();
    }
    return page;
}

// The floor: three panes (a list of 30 rows between two plain panes) that resize and paint.
QWidget* mlbBare() {
    static QWidget* bare = [] {
        auto* w = new QWidget;
        auto* row = new QHBoxLayout(w);
        auto* left = new QLabel(QStringLiteral("folders"), w);
        left->setFixedWidth(200);
        row->addWidget(left);
        auto* list = new QListView(w);
        QStringList labels;
        for (int i = 0; i < 30; ++i) labels << QStringLiteral("Study notes %1 — 은혜의 말씀").arg(i);
        list->setModel(new QStringListModel(labels, list));
        list->setFixedWidth(360);
        row->addWidget(list);
        row->addWidget(new QLabel(QStringLiteral("Grace and peace."), w), 1);
        w->resize(kWide, 760);
        w->show();
        QCoreApplication::processEvents();
        bench::atFinish([w] { delete w; });
        return w;
    }();
    return bare;
}

void BM_BareResizeAcross(benchmark::State& state) {
    QWidget* w = mlbBare();
    bool narrow = false;
    // A gesture: a resize across the breakpoint and back, as below.
    for (auto _ : bench::frames(state, 2)) {
        narrow = !narrow;
        w->resize(narrow ? kNarrow : kWide, 760);
        w->repaint();
    }
    w->resize(kWide, 760);
}
BENCHMARK(BM_BareResizeAcross)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CrossBreakpoint(benchmark::State& state) {
    MailPage* page = mlbPage(kWide);
    if (!page) {
        state.SkipWithError("the mail page did not show its messages");
        return;
    }
    bool narrow = false;
    // A gesture: a resize across the breakpoint and back (narrow, then wide).
    for (auto _ : bench::frames(state, 2)) {
        narrow = !narrow;
        page->resize(narrow ? kNarrow : kWide, 760);
        page->repaint();
    }
    if (page->state()._narrow != narrow) state.SkipWithError("the layout did not follow the width");
    mlbPage(kWide);
    bench::setTarget(state, "BM_BareResizeAcross", 0, 32, "crossing 900 px, painted");
}
BENCHMARK(BM_CrossBreakpoint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: a bare panel of the drawer's width moved over a bare page, painted.
void BM_BareSlideFrame(benchmark::State& state) {
    QWidget* w = mlbBare();
    w->resize(kNarrow, 760);
    auto* panel = new QLabel(QStringLiteral("folders"), w);
    panel->setAutoFillBackground(true);
    panel->resize(MailPage::kFolderDrawerW, 760);
    panel->show();
    int step = 0;
    // A gesture: one slide of 20 frames, as the drawer's below.
    for (auto _ : bench::frames(state, 20)) {
        step = (step + 1) % 20;
        panel->move(-MailPage::kFolderDrawerW + step * MailPage::kFolderDrawerW / 20, 0);
        w->repaint();
    }
    delete panel;
    w->resize(kWide, 760);
}
BENCHMARK(BM_BareSlideFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawerFrame(benchmark::State& state) {
    MailPage* page = mlbPage(kNarrow);
    if (!page) {
        state.SkipWithError("the mail page did not show its messages");
        return;
    }
    page->_openFolderDrawer();
    MailNarrowDrawer* drawer = page->folderDrawer();
    int step = 0;
    // A gesture: one slide of the drawer, 20 frames.
    for (auto _ : bench::frames(state, 20)) {
        step = (step + 1) % 20;
        drawer->setProgress(step / 20.0);
        page->repaint();
    }
    if (!drawer->isOpen()) state.SkipWithError("the drawer did not open");
    page->_narrowBack();
    (void)QTest::qWaitFor([drawer] { return !drawer->isVisible(); }, 10000);
    mlbPage(kWide);
    bench::setTarget(state, "BM_BareSlideFrame", 0, 16, "one frame of the folder drawer");
}
BENCHMARK(BM_DrawerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv, prepareLayout); }

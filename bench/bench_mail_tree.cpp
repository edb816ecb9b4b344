// The mail folder tree of three IMAP accounts with 300 server folders (ten parents of nine each,
// and ten top-level folders, per account): its first frame, a rebuild of the same rows after a
// state change and a fold of one account, each painted, beside a bare list view painting the same
// labels.
#include "bench_support.h"

#include "repositories/email_account_repository.h"
#include "ui/mail/mail_folder_tree.h"
#include "ui/mail/mail_page_state.h"

#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>

using namespace zelvora;

namespace {

// Each account gets 6 role folders, 10 top-level ones and 90 nested ones, 106 boxes, so three
// accounts hold 318. The ids run from b0 to b2, and BM_TreeFold relies on b0 being there.
constexpr int kTreeAccounts = 3;

// A function-local static, so the directory lives until the process exits and outlasts each
// benchmark that uses the workspace opened in it.
QTemporaryDir& mtbFolder() {
    static QTemporaryDir dir;
    return dir;
}

// The name is what follows the last slash: "Project 3/말씀 연구 4" gives "말씀 연구 4", while a path
// without a slash, such as "INBOX", is its own name.
MailboxInfo mtbBox(const QString& path, MailboxRole role = MailboxRole::other) {
    MailboxInfo b;
    b.path = path;
    b.name = path.section(u'/', -1);
    b.delimiter = QStringLiteral("/");
    b.role = role;
    return b;
}

// One state shared by the set-up, the trees and the benchmarks. What a benchmark changes here,
// such as the selected folder, is still set when the next one runs.
MailPageState& mtbState() {
    static MailPageState state;
    return state;
}

// Fills the repository and the shared state that the trees are built from, so it has to run before
// the first call of mtbShownTree().
void prepareTree() {
    bench::openEmptyWorkspace(mtbFolder());
    MailPageState& s = mtbState();
    for (int a = 0; a < kTreeAccounts; ++a) {
        EmailAccount account;
        account.id = QStringLiteral("b%1").arg(a);
        account.displayName = QStringLiteral("Bench %1").arg(a);
        account.emailAddress = QStringLiteral("bench%1@example.org").arg(a);
        account.incomingHost = QStringLiteral("127.0.0.1");
        EmailAccountRepository::instance().upsert(account);
        MailAccountBoxes boxes;
        boxes.inboxUnseen = 7 + a;
        boxes.boxes = {mtbBox(QStringLiteral("INBOX"), MailboxRole::inbox), mtbBox(QStringLiteral("Drafts"), MailboxRole::drafts),
                       mtbBox(QStringLiteral("Sent"), MailboxRole::sent), mtbBox(QStringLiteral("Junk"), MailboxRole::junk),
                       mtbBox(QStringLiteral("Trash"), MailboxRole::trash), mtbBox(QStringLiteral("Archive"), MailboxRole::archive)};
        // No box is made for "Project 0" to "Project 9" themselves: these parents exist only as
        // the first part of their children's paths.
        for (int p = 0; p < 10; ++p) {
            boxes.boxes << mtbBox(QStringLiteral("Top %1").arg(p));
            for (int c = 0; c < 9; ++c) boxes.boxes << mtbBox(QStringLiteral("Project %1/말씀 연구 %2").arg(p).arg(c));
        }
        s._boxesByAccount.insert(account.id, boxes);
    }
    // first() needs a non-empty list, so this stays after the loop that adds the accounts.
    s._account = EmailAccountRepository::instance().accounts().first();
}

// Built on the first call and then shared, so creation and first show stay outside the timed
// loops. The static is a bare pointer that nothing would free, hence the deletion handed to
// atFinish; the tree must not be used after that.
MailFolderTree* mtbShownTree() {
    static MailFolderTree* tree = [] {
        auto* t = new MailFolderTree(mtbState());
        t->resize(260, 900);
        t->show();
        QCoreApplication::processEvents();
        bench::atFinish([t] { delete t; });
        return t;
    }();
    return tree;
}

// The floor: a bare list view painting as many labels.
void BM_BareListOfTheRows(benchmark::State& state) {
    QStringList labels;
    for (const MailTreeRow& r : mtbShownTree()->rows()) labels << r.label;
    QListView view;
    QStringListModel model;
    view.setModel(&model);
    view.resize(260, 900);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // Setting the list resets the model, so each pass lays out and paints all the labels
        // again.
        model.setStringList(labels);
        view.doItemsLayout();
        view.viewport()->repaint();
    }
    state.counters["rows"] = double(labels.size());
}
BENCHMARK(BM_BareListOfTheRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TreeFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        auto* tree = new MailFolderTree(mtbState());
        tree->resize(260, 900);
        tree->show();
        // repaint() paints at once instead of queueing an update, which keeps the painting inside
        // the measured time.
        tree->rowsWidget()->repaint();
        state.PauseTiming();
        state.counters["rows"] = double(tree->rows().size());
        delete tree;
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_BareListOfTheRows", 0, 16, "first frame of the tree");
}
BENCHMARK(BM_TreeFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TreeRebuild(benchmark::State& state) {
    MailFolderTree* tree = mtbShownTree();
    MailPageState& s = mtbState();
    int i = 0;
    for (auto _ : state) {
        // Another folder opens: the same rows, another selection.
        s._view = QStringLiteral("IMAP_FOLDER");
        // The increment comes first, so the parents run 1, 2, … 9, 0, 1. Each pass selects another
        // folder than the one before, and child 3 exists under every parent.
        s._imapPath = QStringLiteral("Project %1/말씀 연구 3").arg(++i % 10);
        tree->_buildFolderTree();
        tree->rowsWidget()->repaint();
    }
    bench::setTarget(state, "BM_BareListOfTheRows", 0, 16, "rebuild after a state change");
}
BENCHMARK(BM_TreeRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TreeFold(benchmark::State& state) {
    MailFolderTree* tree = mtbShownTree();
    for (auto _ : state) {
        // Passes alternate between folding and unfolding, so the reported time is a mean of both.
        // An odd number of passes ends folded.
        tree->_toggleTree(QStringLiteral("acc:b0"));
        tree->rowsWidget()->repaint();
    }
    // Every repetition ends unfolded.
    if (mtbState()._collapsed.contains(QStringLiteral("acc:b0"))) tree->_toggleTree(QStringLiteral("acc:b0"));
    bench::setTarget(state, "BM_BareListOfTheRows", 0, 16, "fold or unfold an account");
}
BENCHMARK(BM_TreeFold)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv, prepareTree); }

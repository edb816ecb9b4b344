// The contacts screen over 10,000 contacts: opened and painted, one search keystroke, and the list
// after a store notification, each beside the store's own reload in the same run.
#include "bench_support.h"

#include "repositories/contact_repository.h"
#include "ui/contacts/contacts_page.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace zelvora;

namespace {

constexpr int kPageStored = 10000;

QTemporaryDir& cpFolder() {
    static QTemporaryDir dir;
    return dir;
}

void preparePage() {
    bench::openEmptyWorkspace(cpFolder());
    QList<Contact> list;
    for (int i = 0; i < kPageStored; ++i) {
        Contact c;
        c.displayName = QStringLiteral("Contact %1").arg(i);
        c.englishName = QStringLiteral("Person %1").arg(i);
        c.organization = QStringLiteral("Centre %1").arg(i % 97);
        c.emails = {{QStringLiteral("home"), QStringLiteral("p%1@example.org").arg(i)}};
        c.phones = {{QStringLiteral("cell"), QStringLiteral("010-%1").arg(1000 + i)}};
        c.note = QStringLiteral("met at the study circle");
        list << c;
    }
    ContactRepository::instance().insertContactsBulk(list);
}

void BM_ContactsPageReload(benchmark::State& state) {
    for (auto _ : state) ContactRepository::instance().reload();
}
BENCHMARK(BM_ContactsPageReload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContactsPageOpen(benchmark::State& state) {
    for (auto _ : state) {
        QWidget window;
        window.resize(1200, 900);
        auto* layout = new QVBoxLayout(&window);
        ContactRepository::instance().reload();
        layout->addWidget(new ContactsPage({}, &window));
        window.show();
        (void)window.grab();
    }
    bench::setFloor(state, "BM_ContactsPageReload", "target=floor+50ms");
}
BENCHMARK(BM_ContactsPageOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContactsPageKeystroke(benchmark::State& state) {
    QWidget window;
    window.resize(1200, 900);
    auto* layout = new QVBoxLayout(&window);
    auto* page = new ContactsPage({}, &window);
    layout->addWidget(page);
    window.show();
    auto* search = page->findChild<QLineEdit*>(QStringLiteral("ct-search"));
    const QStringList texts{QStringLiteral("p12"), QStringLiteral("p1"), QStringLiteral("centre 4"), QString()};
    int i = 0;
    // A gesture: the four texts, once.
    for (auto _ : bench::frames(state, int(texts.size()))) {
        search->setText(texts[i++ % texts.size()]);
        (void)window.grab();
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_ContactsPageKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContactsPageAfterSave(benchmark::State& state) {
    QWidget window;
    window.resize(1200, 900);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new ContactsPage({}, &window));
    window.show();
    for (auto _ : state) {
        // The reload notifies the page, which rebuilds its list.
        ContactRepository::instance().reload();
        (void)window.grab();
    }
    bench::setFloor(state, "BM_ContactsPageReload", "target=floor+16ms");
}
BENCHMARK(BM_ContactsPageAfterSave)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The figures and their floor in shuffled repetitions: a store reload of 10,000 contacts runs
    // at half speed for a whole repetition when the machine is busy, and a floor measured at
    // another moment than its figure made the ratio a matter of luck.
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, preparePage);
}

// The recipient field over 10,000 contacts: the suggestions of one keystroke in the field and the
// address book's filter after one keystroke in its search box, each beside the bare walk over the
// same rows in the same run.
#include "bench_support.h"

#include "repositories/contact_repository.h"
#include "ui/mail/compose/mail_address_book_panel.h"
#include "ui/mail/compose/mail_recipient_chips.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace zelvora;

namespace {

constexpr int kRcpStored = 10000;

QTemporaryDir& rcpFolder() {
    static QTemporaryDir dir;
    return dir;
}

void prepareRecipients() {
    bench::openEmptyWorkspace(rcpFolder());
    QRandomGenerator rng(131);
    QList<Contact> list;
    for (int i = 0; i < kRcpStored; ++i) {
        Contact c;
        c.displayName = bench::hangulSyllables(rng, 3) + QString::number(i);
        c.englishName = QStringLiteral("Person %1").arg(i);
        c.organization = QStringLiteral("Centre %1").arg(i % 97);
        c.emails = {{QStringLiteral("home"), QStringLiteral("p%1@example.org").arg(i)},
                    {QStringLiteral("work"), QStringLiteral("w%1@work.example").arg(i)}};
        list << c;
    }
    auto& store = ContactRepository::instance();
    const QStringList ids = store.insertContactsBulk(list);
    const ContactGroup g = store.createGroup(QStringLiteral("Study circle"));
    store.addMembersBulk({{g.id, ids.mid(0, kRcpStored / 2)}});
}

// The same walk with nothing around it: the contacts' e-mails and names tested for the token.
int bareScan(const QString& token, bool emails) {
    int hits = 0;
    for (const Contact& c : ContactRepository::instance().contacts()) {
        bool hit = c.displayName.contains(token, Qt::CaseInsensitive) || c.organization.contains(token, Qt::CaseInsensitive);
        if (emails)
            for (const ContactField& e : c.emails) hit = hit || e.value.contains(token, Qt::CaseInsensitive);
        hits += hit ? 1 : 0;
    }
    return hits;
}

void BM_RcpBareScan(benchmark::State& state) {
    // As many to a gesture as the field's keys below.
    for (auto _ : bench::frames(state, 10)) benchmark::DoNotOptimize(bareScan(QStringLiteral("zq"), true));
}
BENCHMARK(BM_RcpBareScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// One key typed into the field: the token's options and the list shown. The keys build a token
// that matches early, then one that matches nothing (the whole store is walked), then clear it.
void BM_RcpOptionsKeystroke(benchmark::State& state) {
    QWidget window;
    window.resize(900, 700);
    auto* layout = new QVBoxLayout(&window);
    auto* field = new ContactsAutocomplete(QStringLiteral("To"), {}, &window);
    layout->addWidget(field);
    layout->addStretch(1);
    window.show();
    field->lineEdit()->setFocus();
    const QList<int> keys{'p', '1', '2', Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace, 'z', 'q', Qt::Key_Backspace,
                          Qt::Key_Backspace};
    qsizetype i = 0;
    // A gesture: the ten keys, once.
    for (auto _ : bench::frames(state, int(keys.size()))) {
        const int key = keys[i++ % keys.size()];
        if (key == Qt::Key_Backspace) QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        else QTest::keyClick(field->lineEdit(), char(key));
        (void)window.grab();
    }
    bench::setTarget(state, "BM_RcpBareScan", 0, 16);
}
BENCHMARK(BM_RcpOptionsKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RcpBareNameScan(benchmark::State& state) {
    // As many to a gesture as the search's queries below.
    for (auto _ : bench::frames(state, 6)) benchmark::DoNotOptimize(bareScan(QStringLiteral("person 1"), true));
}
BENCHMARK(BM_RcpBareNameScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke in the address book's search: the whole store filtered and the list shown.
void BM_AbpFilterKeystroke(benchmark::State& state) {
    QWidget window;
    window.resize(420, 800);
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new AddressBookPanel(QStringLiteral("to"), &window);
    panel->onQuery = [panel](const QString& q) { panel->setQuery(q); };
    layout->addWidget(panel);
    window.show();
    const QStringList queries{QStringLiteral("p"), QStringLiteral("pe"), QStringLiteral("person 1"), QStringLiteral("centre 4"),
                              QStringLiteral("zq"), QString()};
    qsizetype i = 0;
    // A gesture: the six queries, once.
    for (auto _ : bench::frames(state, int(queries.size()))) {
        panel->setQuery(queries[i++ % queries.size()]);
        (void)window.grab();
    }
    bench::setTarget(state, "BM_RcpBareNameScan", 0, 16);
}
BENCHMARK(BM_AbpFilterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepareRecipients);
}

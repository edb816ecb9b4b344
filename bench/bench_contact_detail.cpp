// The contact detail pane: built and painted for another selected contact, in the read view and
// in the editor, over a store of 10,000 contacts.
#include "bench_support.h"

#include "repositories/contact_repository.h"
#include "ui/contacts/contact_detail_view.h"

#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace zelvora;

namespace {

constexpr int kDetailStored = 10000;

QTemporaryDir& cdFolder() {
    static QTemporaryDir dir;
    return dir;
}

void prepareDetail() {
    bench::openEmptyWorkspace(cdFolder());
    QImage face(1200, 1200, QImage::Format_RGB32);
    face.fill(QColor(0x5c, 0x6b, 0xc0));
    const QString photo = cdFolder().filePath(QStringLiteral("face.jpg"));
    face.save(photo, "JPG");
    QList<Contact> list;
    for (int i = 0; i < kDetailStored; ++i) {
        Contact c;
        c.displayName = QStringLiteral("Contact %1").arg(i);
        c.englishName = QStringLiteral("Person %1").arg(i);
        c.organization = QStringLiteral("Centre %1").arg(i % 97);
        c.country = QStringLiteral("South Korea");
        c.emails = {{QStringLiteral("home"), QStringLiteral("p%1@example.org").arg(i)}};
        c.phones = {{QStringLiteral("cell"), QStringLiteral("010-%1").arg(1000 + i)}, {QStringLiteral("work"), QStringLiteral("02-%1").arg(i)}};
        c.urls = {{QStringLiteral("work"), QStringLiteral("example.org/%1").arg(i)}};
        c.addresses = {ContactAddress{QStringLiteral("home"), QStringLiteral("%1 Jong-ro").arg(i), QStringLiteral("Seoul"), {},
                                      QStringLiteral("03000"), QStringLiteral("South Korea")}};
        c.note = QStringLiteral("met at the study circle");
        c.photoPath = photo;
        list << c;
    }
    ContactRepository::instance().insertContactsBulk(list);
}

void detailBuild(benchmark::State& state, bool editing) {
    const QList<Contact>& contacts = ContactRepository::instance().contacts();
    QWidget window;
    window.resize(520, 900);
    auto* layout = new QVBoxLayout(&window);
    window.show();
    ContactDetailView* view = nullptr;
    int i = 0;
    for (auto _ : state) {
        delete view;
        view = new ContactDetailView(contacts[i++ % contacts.size()], [](const Contact&) {}, [] {}, &window);
        if (editing) view->setEditing(true);
        layout->addWidget(view);
        // On screen at once, as the page's stack shows it: a view only added to a shown window
        // waits for a later turn of the event loop, and the grab would not draw it.
        view->show();
        (void)window.grab();
    }
    delete view;
    bench::setTimeTarget(state, 16);
}

void BM_ContactDetailRead(benchmark::State& state) { detailBuild(state, false); }
BENCHMARK(BM_ContactDetailRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContactDetailEdit(benchmark::State& state) { detailBuild(state, true); }
BENCHMARK(BM_ContactDetailEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepareDetail);
}

// The contacts screen's imports of large files, each through the screen's own entry with the
// contacts page shown: the longest time the UI thread went without an event-loop turn, beside
// the same measure of a bare event loop, and the import's whole time (the benchmark's time).
// The inputs are made in a temporary folder that goes when the program ends.
#include "bench_support.h"

#include "repositories/contact_repository.h"
#include "services/contacts/mgt_data_pack_service.h"
#include "support/fake_file_dialogs.h"
#include "ui/contacts/contact_import_picker.h"
#include "ui/contacts/contacts_import_export.h"
#include "ui/contacts/contacts_page.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "models/app_database.h"
#include "db/database.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

using namespace zelvora;
using zelvora::test::FakeFileDialogs;

namespace {

// The folder is created on the first call and is the same object from then on, so the inputs
// written at the start are found again under the same names by the benchmarks.
QTemporaryDir& ciFolder() {
    static QTemporaryDir dir;
    return dir;
}

QString ciPath(const char* name) {
    return ciFolder().filePath(QString::fromLatin1(name));
}

// The file is closed when f leaves scope, after body has returned, so the data is out of Qt's
// buffer before the next input is begun. An input that cannot be opened ends the program through
// qFatal.
void ciWrite(const char* name, const std::function<void(QFile&)>& body) {
    QFile f(ciPath(name));
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the input");
    body(f);
}

void prepareInputs() {
    bench::openEmptyWorkspace(ciFolder());
    ciWrite("cards.vcf", [](QFile& f) {
        QByteArray chunk;
        for (int i = 0; i < 300'000; ++i) {
            const QByteArray n = QByteArray::number(i);
            chunk += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + n + "\r\nN:" + n + ";Person;;;\r\nTEL;TYPE=CELL:010-" + n +
                     "\r\nEMAIL;TYPE=HOME:p" + n + "@example.org\r\nNOTE:met at the study circle\r\nEND:VCARD\r\n";
            // std::exchange hands the full buffer to write() and leaves chunk empty. Flushing once
            // it passes 1 MiB (1,048,576 bytes) keeps memory near that size, however large the
            // file grows.
            if (chunk.size() > (1 << 20)) f.write(std::exchange(chunk, {}));
        }
        // What gathered since the last flush is still in chunk; without this write the file would
        // lose its last cards.
        f.write(chunk);
    });
    ciWrite("rows.csv", [](QFile& f) {
        QByteArray chunk = "Name,Email,Phone,Note\n";
        for (int i = 0; i < 1'000'000; ++i) {
            const QByteArray n = QByteArray::number(i);
            chunk += "Person " + n + ",p" + n + "@ex.org,010-" + n + ",met\n";
            if (chunk.size() > (1 << 20)) f.write(std::exchange(chunk, {}));
        }
        f.write(chunk);
    });
    ciWrite("note.vcf", [](QFile& f) {
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Long note\r\nNOTE:");
        // A line that starts with a space continues the one before it in a vCard, so all of this
        // is a single NOTE value. One piece is 74 + 2 + 1 = 77 bytes, and the loop below adds
        // 2,597,403 of them to reach 200,000,000 bytes, of which about 192 million are note text.
        const QByteArray line = QByteArray(74, 'n') + "\r\n ";
        QByteArray chunk;
        for (qint64 written = 0; written < 200LL * 1000 * 1000; written += line.size()) {
            chunk += line;
            if (chunk.size() > (1 << 20)) f.write(std::exchange(chunk, {}));
        }
        // The text so far ends in a line break and a space, an empty continuation. The break
        // written here closes the note, so END:VCARD stands on a line of its own.
        f.write(chunk + "\r\nEND:VCARD\r\n");
    });
    QList<MgtDataPackService::ExportItem> items;
    for (int i = 0; i < 200'000; ++i) {
        Contact c;
        c.id = QStringLiteral("ct-pack-%1").arg(i);
        c.displayName = QStringLiteral("Member %1").arg(i);
        c.phones = {{QStringLiteral("cell"), QStringLiteral("011-%1").arg(i)}};
        c.emails = {{QStringLiteral("home"), QStringLiteral("m%1@example.org").arg(i)}};
        items << MgtDataPackService::ExportItem{c, {}};
    }
    MgtDataPackService::writePack(items, ciPath("pack.qrvcpkg"));
    // importThroughScreen casts the registered dialog plugin to this fake without a check, so the
    // fake has to be installed before an import runs.
    FakeFileDialogs::install();
}

// The page is a child of window and is destroyed with it; page is a plain pointer that must not be
// used after the Screen has gone.
struct Screen {
    QWidget window;
    ContactsPage* page = nullptr;
    Screen() {
        window.resize(1200, 900);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ContactsPage({}, &window);
        layout->addWidget(page);
        SnackBarHost::install(&window);
        window.show();
    }
};

// The rows are deleted by SQL, past the repository, so reload() has to follow or its list would
// still hold the previous import. The tables are ensured first so that the DELETE has one to work
// on.
void clearContacts() {
    ContactRepository::ensureTables(database().sql());
    database().sql().exec(QStringLiteral("DELETE FROM contacts"));
    ContactRepository::instance().reload();
}

// A run of the screen's entry `value` on `file`; the pickers that come are answered with Import.
void importThroughScreen(benchmark::State& state, const char* value, const char* file) {
    auto* dialogs = static_cast<FakeFileDialogs*>(PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs));
    dialogs->openAnswer = {ciPath(file)};
    Screen screen;
    double worst = 0;
    qint64 stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearContacts();
        state.ResumeTiming();
        bool done = false;
        // The lambda captures nothing: the closure is a temporary that is gone after this
        // statement, while the coroutine may still be suspended. Its parameters are kept in the
        // coroutine's own frame.
        auto task = [](QWidget* context, QString v, bool* flag) -> QCoro::Task<> {
            co_await ContactsImportExport::run(context, v, {});
            *flag = true;
        }(screen.page, QString::fromLatin1(value), &done);
        worst = std::max(worst, bench::longestGap([&] { return done; }, [&] {
            // The picker appears at some point during the import, so the button is looked up anew
            // on each call. Until it exists, is visible and is enabled, nothing is clicked.
            if (auto* import = screen.window.findChild<QPushButton*>(QStringLiteral("cti-import")); import && import->isVisible() && import->isEnabled())
                import->click();
        }));
        stored = ContactRepository::instance().contacts().size();
    }
    state.counters["stall_ms"] = worst;
    state.counters["stored"] = double(stored);
    bench::setFloor(state, "BM_BareLoop", "stall_ms beside BM_BareLoop's; time is the whole import");
}

// The floor of a stall: an event loop with nothing to do but turn, for a fixed number of turns.
void BM_BareLoop(benchmark::State& state) {
    Screen screen;
    double worst = 0;
    for (auto _ : state) {
        // The condition counts its own calls and turns true on the 20,000th.
        int turns = 0;
        worst = std::max(worst, bench::longestGap([&] { return ++turns >= 20'000; }));
    }
    state.counters["stall_ms"] = worst;
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ImportVcard300k(benchmark::State& state) {
    importThroughScreen(state, "import_vcf", "cards.vcf");
}
// The three large imports run tens of seconds each: one run stands for itself.
BENCHMARK(BM_ImportVcard300k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);

void BM_ImportCsv1M(benchmark::State& state) {
    importThroughScreen(state, "import_csv", "rows.csv");
}
BENCHMARK(BM_ImportCsv1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);

void BM_ImportVcardNote200MB(benchmark::State& state) {
    importThroughScreen(state, "import_vcf", "note.vcf");
}
// Repetitions are not pinned here as they are for the other imports, so the run's own setting
// applies.
BENCHMARK(BM_ImportVcardNote200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ImportPack200k(benchmark::State& state) {
    importThroughScreen(state, "import_pack", "pack.qrvcpkg");
}
BENCHMARK(BM_ImportPack200k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepareInputs);
}

// The ledger over 20,000 stored entries and 50 recurring origins: a search keystroke filters,
// sums, lays out and paints within a frame; saving an entry gets the form ready for the next one
// within the store's reload of the book plus a frame. Storing a 200 MB receipt beside cp of the
// same file on the same disk; paging the receipt viewer to a 24-megapixel JPEG beside
// QImageReader decoding it at the view's size alone.
#include "bench_support.h"
#include "repositories/biz_repository.h"
#include "services/finance/biz_format.h"
#include "support/await_task.h"
#include "ui/biz/biz_fields.h"
#include "ui/biz/finance_entry_form.h"
#include "ui/biz/finance_ledger.h"
#include "ui/biz/finance_ledger_filters.h"
#include "ui/biz/finance_page.h"
#include "ui/biz/receipt_viewer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>

using namespace zelvora;

namespace {

constexpr int kLedgerEntries = 20000;

QTemporaryDir& ledgerFolder() {
    static QTemporaryDir dir;
    return dir;
}

// Five faith years of entries ending today with memos, and 50 weekly and monthly origins.
void prepareLedger() {
    bench::openEmptyWorkspace(ledgerFolder());
    QRandomGenerator rng(23);
    Database& db = database().sql();
    BizRepository::ensureTables(db);
    const QStringList words = {QStringLiteral("hall"), QStringLiteral("feast"), QStringLiteral("books"), QStringLiteral("travel"),
                               QStringLiteral("print"), QStringLiteral("gift")};
    db.transaction([&] {
        for (int i = 0; i < kLedgerEntries; ++i)
            db.exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, category, amount, memo, fund_account) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {QStringLiteral("fin-%1").arg(i), BizRepository::_ymd(QDate::currentDate().addDays(-rng.bounded(5 * 365))),
                     i % 3 ? QStringLiteral("expense") : QStringLiteral("income"), QStringLiteral("cat-%1").arg(rng.bounded(12)),
                     QVariant::fromValue<qint64>(rng.bounded(1, 500000)),
                     words.at(rng.bounded(words.size())) + QLatin1Char(' ') + QString::number(i), i % 4 ? QStringLiteral("bank") : QString()});
        for (int i = 0; i < 50; ++i)
            db.exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, category, amount, memo, repeat_rule) "
                                   "VALUES (?, ?, 'expense', 'huququllah', 100, ?, ?)"),
                    {QStringLiteral("fin-o%1").arg(i), BizRepository::_ymd(QDate::currentDate().addDays(-1 - i)),
                     QStringLiteral("origin %1").arg(i), i % 2 ? QStringLiteral("weekly") : QStringLiteral("monthly")});
    });
    BizRepository::instance().reload();
}

FinancePage& ledgerPage() {
    static FinancePage* page = [] {
        auto* p = new FinancePage({});
        p->resize(1240, 900);
        p->show();
        p->tabs()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        bench::finishSteps().push_back([p] { delete p; });
        return p;
    }();
    return *page;
}

void settleLedger() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void BM_LedgerSearchKeystroke(benchmark::State& state) {
    FinancePage& page = ledgerPage();
    QLineEdit* search = page.ledgerFilters()->desktopSearch();
    if (!search) {
        state.SkipWithError("no search field");
        return;
    }
    QImage target(page.size(), QImage::Format_ARGB32_Premultiplied);
    // A gesture: ten keystrokes, a word typed into the empty field and taken back letter by
    // letter, so that it holds the first letter's filtering of the whole year and the last
    // letter's return to it as well as the narrowing ones.
    const QString word = QStringLiteral("feast");
    int n = 0;
    for (auto _ : bench::frames(state, 10)) {
        const int k = n++ % 10;
        const QString text = word.left(k < 5 ? k + 1 : 9 - k);
        search->setText(text);
        emit search->textEdited(text);
        settleLedger();
        page.render(&target);
    }
    search->setText(QString());
    emit search->textEdited(QString());
    settleLedger();
    bench::setTimeTarget(state, 16);
}
// Whole gestures, and enough of them that their median is not one hiccup of a busy machine: a
// short run would hold a single gesture whose slowest frame is the figure.
BENCHMARK(BM_LedgerSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10 * 10);

// The store's reload of the book alone, which every save waits for: the save's floor.
double reloadMedianMs() {
    static double ms = [] {
        std::vector<double> runs;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            BizRepository::instance().reload();
            runs.push_back(t.nsecsElapsed() / 1e6);
            settleLedger();
        }
        std::sort(runs.begin(), runs.end());
        return runs.at(runs.size() / 2);
    }();
    return ms;
}

void BM_StoreReload(benchmark::State& state) {
    ledgerPage();
    for (auto _ : state) {
        state.PauseTiming();
        settleLedger();
        state.ResumeTiming();
        // The page's rebuild on the notification is not the store's part.
        QSignalBlocker quiet(&BizRepository::instance());
        BizRepository::instance().reload();
    }
    bench::setFloor(state, "BM_StoreReload");
}
BENCHMARK(BM_StoreReload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LedgerSaveEntry(benchmark::State& state) {
    FinancePage& page = ledgerPage();
    const double reload = reloadMedianMs();
    FinanceEntryForm* form = page.form();
    for (auto _ : state) {
        form->amountField()->edit()->setText(QStringLiteral("1234"));
        form->memoField()->edit()->setText(QStringLiteral("bench save"));
        test::awaitTask(form->_saveForm());
        settleLedger();
        state.PauseTiming();
        for (const FinanceEntry& e : BizRepository::instance().entries())
            if (e.memo == QLatin1String("bench save")) {
                const QString id = e.id;
                BizRepository::instance().deleteEntry(id);
                break;
            }
        settleLedger();
        state.ResumeTiming();
    }
    bench::setTimeTarget(state, reload + 16, "reload=" + std::to_string(int(reload)) + "ms+16");
}
BENCHMARK(BM_LedgerSaveEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- receipts ------------------------------------------------------------------------------

QString bigReceipt() {
    static QString path = [] {
        const QString p = ledgerFolder().filePath(QStringLiteral("big scan.pdf"));
        QFile f(p);
        if (f.open(QIODevice::WriteOnly)) {
            QByteArray chunk(1 << 20, Qt::Uninitialized);
            for (int i = 0; i < chunk.size(); ++i) chunk[i] = char(i * 7);
            for (int i = 0; i < 200; ++i) f.write(chunk);
        }
        return p;
    }();
    return path;
}

void BM_CpReceipt(benchmark::State& state) {
    const QString source = bigReceipt();
    const QString folder = ledgerFolder().filePath(QStringLiteral("ws/receipts"));
    QDir().mkpath(folder);
    for (auto _ : state) {
        const QString target = bench::freshPath(folder, QStringLiteral("cp-%1.pdf"));
        if (QProcess::execute(QStringLiteral("cp"), {source, target}) != 0) state.SkipWithError("cp failed");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    bench::setFloor(state, "BM_CpReceipt", "cp of 200 MB");
}
BENCHMARK(BM_CpReceipt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_StoreReceipt(benchmark::State& state) {
    const QString source = bigReceipt();
    for (auto _ : state) {
        const QString copy = test::awaitTask(BizRepository::instance().storeReceipt(source), 120000);
        state.PauseTiming();
        QFile::remove(copy);
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_CpReceipt", 1.2);
}
BENCHMARK(BM_StoreReceipt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

QString bigPhoto() {
    static QString path = [] {
        const QString p = ledgerFolder().filePath(QStringLiteral("photo.jpg"));
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&image);
        for (int y = 0; y < 4000; y += 200)
            for (int x = 0; x < 6000; x += 200) painter.fillRect(x, y, 200, 200, QColor::fromHsv((x / 200 * 13 + y / 200 * 7) % 360, 160, 220));
        painter.end();
        image.save(p, "JPEG", 85);
        return p;
    }();
    return path;
}

constexpr QSize kViewerSize(1032, 774); // 86 % of a 1200 by 900 window

void BM_ReaderDecodeAtViewSize(benchmark::State& state) {
    const QString path = bigPhoto();
    for (auto _ : state) {
        QImageReader reader(path);
        QSize size = reader.size();
        size.scale(kViewerSize, Qt::KeepAspectRatio);
        reader.setScaledSize(size);
        benchmark::DoNotOptimize(reader.read().width());
    }
    bench::setFloor(state, "BM_ReaderDecodeAtViewSize");
}
// A repetition is a tenth of a second, five or six pages; with three of each, one busy moment of
// a shared machine set a median. Nine of each, figure right after floor.
BENCHMARK(BM_ReaderDecodeAtViewSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

void BM_ViewerPageToPhoto(benchmark::State& state) {
    const QString photo = test::awaitTask(BizRepository::instance().storeReceipt(bigPhoto()), 60000);
    QFile note(ledgerFolder().filePath(QStringLiteral("note.txt")));
    if (note.open(QIODevice::WriteOnly)) note.write("a note");
    note.close();
    const QString other = test::awaitTask(BizRepository::instance().storeReceipt(note.fileName()), 60000);
    ReceiptViewer viewer({other, photo}, QStringLiteral("bench"), 0, false);
    viewer.setFixedSize(kViewerSize);
    viewer.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        viewer._go(1);
        auto* image = qobject_cast<ReceiptImageView*>(viewer.body());
        if (!image) {
            state.SkipWithError("no picture view");
            break;
        }
        if (!image->isDecoded()) {
            QEventLoop loop;
            QObject::connect(image, &ReceiptImageView::decoded, &loop, &QEventLoop::quit);
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (image->image().isNull()) {
            state.SkipWithError("the picture did not show");
            break;
        }
        QImage shot(viewer.size(), QImage::Format_ARGB32_Premultiplied);
        viewer.render(&shot);
        state.PauseTiming();
        viewer._go(-1);
        settleLedger();
        state.ResumeTiming();
    }
    QFile::remove(photo);
    QFile::remove(other);
    bench::setTarget(state, "BM_ReaderDecodeAtViewSize", 1.5);
}
BENCHMARK(BM_ViewerPageToPhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepareLedger);
}

// My Research side panels: the reference panel over 10,000 cards against a bare QListView over a
// model of as many rows, a search keystroke's filter against a raw contains loop over the same
// texts and the lines' rebuild, a level button, a year chip removed, a group tapped, a tray change
// with 1,000 tray cards, thumbnails in view against decoding the same files scaled, a scroll step,
// the people picker's keystroke over 5,000 names, and the send-box panel with 1,000 items against
// a bare QListView and a delete.
#include "bench_support.h"
#include "services/research/grid/sr_send_box.h"
#include "services/research/tree/my_research_store.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/writing/ref_tray_service.h"
#include "support/session_workspace.h"
#include "ui/study/mr_ref_panel.h"
#include "ui/study/mr_sr_panel.h"

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

// bigBoard and the bare list of BM_BareListFloor both take their size from this, so a change keeps
// the two comparable. The cycles inside bigBoard (5 kinds, 50 tracks, 200 years, 5,000 names) are
// literals and do not follow it.
constexpr int kCards = 10'000;
constexpr int kPictures = 12;

// The static holds a reference for the rest of the process, so the database object outlives each
// benchmark's panels. It is null until prepare() fills it.
std::shared_ptr<AppDatabase>& workspace() {
    static std::shared_ptr<AppDatabase> db;
    return db;
}

// Empty until prepare() appends the paths in index order. bigBoard and the thumbnail benchmarks
// read it by position, so prepare() has to run before them.
QStringList& pictures() {
    static QStringList paths;
    return paths;
}

// 10,000 cards: both groups, five kinds, 50 tracks, years over two centuries, 5,000 names; the
// first cards carry the pictures.
QList<MrCard> bigBoard() {
    // Since 5 divides 50, a track holds cards of one kind only: track 7 takes cards 7, 57, 107 and
    // so on, and each of them is an "insight".
    static const char* kinds[] = {"event", "story", "insight", "person", "photo"};
    QList<MrCard> out;
    out.reserve(kCards);
    for (int i = 0; i < kCards; ++i) {
        MrCard c;
        c.id = QStringLiteral("c%1").arg(i);
        c.title = QStringLiteral("카드 %1 card title about something").arg(i);
        c.note = QStringLiteral("A note that says a little more about card %1 and its day").arg(i);
        c.kind = QString::fromLatin1(kinds[i % 5]);
        c.kindLabel = MrCard::kindLabelOf(c.kind);
        c.kindColor = MrCard::kindColorOf(c.kind);
        c.trackLabel = QStringLiteral("Track %1").arg(i % 50);
        // The largest hue is 49 * 7 = 343, inside the 0 to 359 that fromHsv accepts.
        c.trackColor = QColor::fromHsv((i % 50) * 7, 160, 180);
        // Cards whose number divides by 3 go to "other", 3,334 of them, and the remaining 6,666 to
        // "tavir".
        c.group = i % 3 ? QStringLiteral("tavir") : QStringLiteral("other");
        // Years run from 1800 to 1999, with 50 cards in each.
        c.year = 1800 + i % 200;
        c.dateTrack = QStringLiteral("%1 · %2").arg(c.year).arg(c.trackLabel);
        // 7 shares no factor with 5,000, so the second name also runs through all 5,000, only in
        // another order. Card 1 gets Person 1 and Person 7; cards 0, 2500, 5000 and 7500 get the
        // same name twice.
        c.people = {QStringLiteral("Person %1").arg(i % 5000), QStringLiteral("Person %1").arg((i * 7) % 5000)};
        // The index is evaluated only for the first kPictures cards, so the list needs exactly
        // that many paths and the other cards carry no image.
        const QStringList images = i < kPictures ? QStringList{pictures()[i]} : QStringList();
        // Captured by value, because the local list is gone once this turn of the loop ends while
        // the card keeps the function.
        c.images = [images] { return images; };
        out << std::move(c);
    }
    return out;
}

// Fills the shared state the benchmarks start from. The test home must already exist, since its
// path is read first, and the database must be open before it is handed to the session and to the
// sync service.
void prepare() {
    const QString home = test::TempHome::current()->path();
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().ensureLoaded();
    workspace() = AppDatabase::openForPath(QDir(home).filePath(QStringLiteral("ws/db/tavir_scripture.sqlite")));
    setSessionDatabase(workspace());
    ListDbSyncService::instance().ensureTableAndReload(*workspace());
    // One image is refilled for each file, with hues from 0 to 275. A flat colour makes a small
    // PNG, yet a decode still has to go through 6 million pixels.
    QImage image(3000, 2000, QImage::Format_RGB32);
    for (int i = 0; i < kPictures; ++i) {
        image.fill(QColor::fromHsv(i * 25, 150, 200));
        const QString path = QDir(home).filePath(QStringLiteral("pics/p%1.png").arg(i));
        // QImage::save does not create missing folders, so the folder has to exist first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        image.save(path, "PNG");
        pictures() << path;
    }
    QList<RefTrayService::Record> tray;
    // The tags run #c0, #c10, up to #c9990, which are the ids of every tenth card that bigBoard
    // makes.
    for (int i = 0; i < 1000; ++i)
        tray << RefTrayService::Record{QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("Deep Research · x #c%1").arg(i * 10), {}};
    RefTrayService::instance().addMany(tray);
}

void settle() {
    // Handling one event can post others, so a single pass may leave some behind. The passes are
    // bounded and do not wait for work still running on another thread.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The floor: a bare list over as many rows, shown and painted.
void BM_BareListFloor(benchmark::State& state) {
    QStringList rows;
    for (int i = 0; i < kCards; ++i) rows << QStringLiteral("카드 %1 card title about something").arg(i);
    for (auto _ : state) {
        // View and model are made and destroyed inside the loop, so both ends of their life are
        // timed, as they are for the panel in BM_RefPanelFirstPaint. The model is declared last
        // and goes first, which QListView copes with.
        QListView view;
        QStringListModel model(rows);
        view.setModel(&model);
        view.resize(360, 800);
        view.show();
        // repaint() paints at once, where update() would only queue the paint for a later event.
        view.repaint();
        settle();
    }
}
BENCHMARK(BM_BareListFloor)->Unit(benchmark::kMillisecond);

void BM_RefPanelFirstPaint(benchmark::State& state) {
    const QList<MrCard> cards = bigBoard();
    for (auto _ : state) {
        // The loader returns a copy of the list, but QList shares its data implicitly, so the copy
        // costs a reference count and not 10,000 cards.
        MrRefPanel panel([&cards] { return cards; }, {});
        panel._level(3);
        panel.resize(360, 800);
        panel.show();
        panel.repaint();
        settle();
    }
}
BENCHMARK(BM_RefPanelFirstPaint)->Unit(benchmark::kMillisecond);

void BM_ContainsFloor(benchmark::State& state) {
    const QList<MrCard> cards = bigBoard();
    // One pass ahead of the timing, so that whatever hay() does only on a first call stays out of
    // the measured loop.
    for (const MrCard& c : cards) (void)c.hay();
    // In the notes this text occurs for cards 12, 120 to 129 and 1200 to 1299, which makes 111 of
    // them.
    const QString q = QStringLiteral("card 12");
    for (auto _ : state) {
        int n = 0;
        for (const MrCard& c : cards) n += c.hay().contains(q);
        // Without a use of n the compiler could drop the whole search loop.
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ContainsFloor)->Unit(benchmark::kMillisecond);

// The cards are declared before the panel, so they are built by the time its loader can be called.
// The loader captures this, so a Panel must not be copied or moved.
struct Panel {
    QList<MrCard> cards = bigBoard();
    MrRefPanel panel{[this] { return cards; }, {}};
    Panel() {
        // Set before show(), so the first paint already runs without thumbnails and no picture
        // decoding mixes into the timings.
        panel.setThumbs(false);
        panel.resize(360, 800);
        panel.show();
        settle();
    }
};

// A gesture of typing: twenty keystrokes; of scrolling or ticking: a second of frames.
constexpr int kTypingGesture = 20;
constexpr int kFrameGesture = 60;

void BM_SearchFilter(benchmark::State& state) {
    Panel p;
    for (const MrCard& c : p.panel.all()) (void)c.hay();
    // The text alternates so that each step filters by something other than the step before. "card
    // 12" and "card 13" each occur in 111 notes, which keeps the two directions equal in work.
    bool flip = false;
    for (auto _ : bench::frames(state, kTypingGesture)) {
        // The filter alone: the rows come after.
        p.panel.search()->blockSignals(true);
        p.panel.search()->setText(flip ? QStringLiteral("card 12") : QStringLiteral("card 13"));
        p.panel.search()->blockSignals(false);
        flip = !flip;
        // Called directly, because with the signals blocked the panel hears nothing of the new
        // text.
        p.panel._applyFilter();
    }
}
BENCHMARK(BM_SearchFilter)->Unit(benchmark::kMillisecond);

void BM_SearchKeystrokeRows(benchmark::State& state) {
    Panel p;
    bool flip = false;
    for (auto _ : bench::frames(state, kTypingGesture)) {
        // Signals stay on here, so the panel reacts to the text as it does to typing. QLineEdit
        // sends textChanged only when the text differs, so a repeated text would measure nothing.
        p.panel.search()->setText(flip ? QStringLiteral("card 1") : QStringLiteral("card 2"));
        flip = !flip;
        p.panel.list()->viewport()->repaint();
    }
}
// A fixed count of 100 iterations gives five whole gestures of twenty keystrokes.
BENCHMARK(BM_SearchKeystrokeRows)->Unit(benchmark::kMillisecond)->Iterations(5 * kTypingGesture);

void BM_LevelButton(benchmark::State& state) {
    Panel p;
    int n = 1;
    for (auto _ : state) {
        // Steps 2, 3, 1, 2 and so on, so each press changes the level and the result averages all
        // three.
        p.panel._level(n = n % 3 + 1);
        p.panel.list()->viewport()->repaint();
    }
}
BENCHMARK(BM_LevelButton)->Unit(benchmark::kMillisecond);

void BM_YearChipRemoved(benchmark::State& state) {
    Panel p;
    for (auto _ : state) {
        state.PauseTiming();
        // Putting the second year back is setup and stays untimed. With 50 cards a year, the timed
        // call goes from 100 matching cards to 50.
        p.panel.setYears({1850, 1851});
        state.ResumeTiming();
        p.panel.setYears({1850});
        p.panel.list()->viewport()->repaint();
    }
}
BENCHMARK(BM_YearChipRemoved)->Unit(benchmark::kMillisecond);

void BM_GroupTapped(benchmark::State& state) {
    Panel p;
    p.panel._level(3);
    for (auto _ : state) {
        // Each iteration flips the group of 6,666 cards, so openings and closings alternate and
        // the reported time is their mean.
        p.panel.toggleOpen(QStringLiteral("tavir"));
        p.panel.list()->viewport()->repaint();
    }
}
BENCHMARK(BM_GroupTapped)->Unit(benchmark::kMillisecond);

void BM_TrayTick(benchmark::State& state) {
    Panel p;
    p.panel._level(3);
    bench::GestureFrames frames(kFrameGesture);
    for (auto _ : state) {
        // One card more into a tray of 1,000: the marks are made again and the rows repainted.
        state.PauseTiming();
        // Taking a card out first, untimed, keeps the tray from growing with each iteration. The
        // index needs a tray that is not empty, which prepare() provides.
        RefTrayService::instance().removeAt(int(RefTrayService::instance().cards().size()) - 1);
        state.ResumeTiming();
        // A timer of its own, started after the untimed removal, gives each frame's time in
        // milliseconds, which the benchmark's total cannot show.
        QElapsedTimer frame;
        frame.start();
        // Card c5 is not among the ids prepare() put in the tray, since those are multiples of
        // ten.
        RefTrayService::instance().addMany({RefTrayService::Record{QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("x #c5"), {}}});
        p.panel.list()->viewport()->repaint();
        frames.add(double(frame.nsecsElapsed()) / 1e6);
    }
    frames.report(state);
}
BENCHMARK(BM_TrayTick)->Unit(benchmark::kMillisecond)->Iterations(5 * kFrameGesture);

void BM_ScaledDecodeFloor(benchmark::State& state) {
    for (auto _ : state) {
        for (const QString& path : pictures()) {
            QImageReader reader(path);
            const QSize s = reader.size();
            // The scaled size must be set before read(). The height follows the picture's shape,
            // two thirds of the width for 3000 x 2000, and the lower bound of 1 keeps an
            // unreadable size from dividing by zero.
            reader.setScaledSize(QSize(MrRefPanel::kThumbWidth, s.height() * MrRefPanel::kThumbWidth / std::max(1, s.width())));
            benchmark::DoNotOptimize(reader.read());
        }
    }
}
BENCHMARK(BM_ScaledDecodeFloor)->Unit(benchmark::kMillisecond);

void BM_ThumbnailsInView(benchmark::State& state) {
    // The twelve picture cards alone in one track, all of them in view: the same files as the floor.
    QList<MrCard> cards = bigBoard().mid(0, kPictures);
    // Group, kind and track are made equal so that the cards stand together; bigBoard would spread
    // them over two groups and twelve tracks.
    for (MrCard& c : cards) {
        c.group = QStringLiteral("tavir");
        c.kind = QStringLiteral("photo");
        c.trackLabel = QStringLiteral("Pictures");
    }
    for (auto _ : state) {
        MrRefPanel panel([&cards] { return cards; }, {});
        panel._level(3);
        panel.resize(360, 1000);
        panel.show();
        settle();
        QEventLoop loop;
        QObject::connect(&panel, &MrRefPanel::imagesDecoded, &loop, &QEventLoop::quit);
        // The decoding may already have finished inside settle(). Waiting then would hang, as no
        // further signal would come to end the loop.
        if (panel.decoding() > 0) loop.exec();
        // A run that left pictures undecoded would look fast, so it is reported as an error
        // instead of a time.
        if (panel.decoding() != 0 || !panel.image(pictures().last(), MrRefPanel::kThumbWidth)) state.SkipWithError("not every picture in view");
    }
}
BENCHMARK(BM_ThumbnailsInView)->Unit(benchmark::kMillisecond);

void BM_ScrollStepThumbs(benchmark::State& state) {
    const QList<MrCard> cards = bigBoard();
    MrRefPanel panel([&cards] { return cards; }, {});
    panel._level(3);
    panel.resize(360, 800);
    panel.show();
    settle();
    QScrollBar* bar = panel.list()->verticalScrollBar();
    int step = 0;
    for (auto _ : bench::frames(state, kFrameGesture)) {
        // Positions go 0, 40, up to 7,960 and then back to 0, so one step in 200 is a long jump.
        // QScrollBar clamps a value beyond its range.
        bar->setValue((step++ % 200) * 40);
        panel.list()->viewport()->repaint();
    }
}
BENCHMARK(BM_ScrollStepThumbs)->Unit(benchmark::kMillisecond)->Iterations(5 * kFrameGesture);

void BM_PeoplePickerKeystroke(benchmark::State& state) {
    Panel p;
    // Counted once outside the loop, so the timing holds the name filter and the chips but not the
    // count over all cards.
    const QList<QPair<QString, int>> counts = p.panel.peopleCounts();
    QWidget chips;
    bool flip = false;
    for (auto _ : bench::frames(state, kTypingGesture)) {
        // What a keystroke does: pick the shown names and make their chips.
        const auto shown = MrRefPanel::peopleShown(counts, flip ? QStringLiteral("person 1") : QStringLiteral("person 2"));
        flip = !flip;
        QList<QWidget*> made;
        made.reserve(shown.size());
        for (const auto& s : shown) made << new QPushButton(s.first + QStringLiteral(" · ") + QString::number(s.second), &chips);
        // The buttons are children of a widget that lives through the whole run. Without this they
        // would pile up there with each keystroke.
        qDeleteAll(made);
    }
}
BENCHMARK(BM_PeoplePickerKeystroke)->Unit(benchmark::kMillisecond);

// Starts from a reset box, so it can be called again in the middle of a run to refill it. The
// number goes into the first argument, the verse and both texts, so no two items are alike.
void fillBox() {
    SrSendBox& box = SrSendBox::instance();
    box.resetForTests();
    box.load();
    for (int i = 0; i < 1000; ++i)
        box.add(SrSentItem::make(QStringLiteral("p%1").arg(i), QStringLiteral("Genesis"), QStringLiteral("1"), QString::number(i),
                                 QStringLiteral("In the beginning was the word, and the word went on for a while %1").arg(i),
                                 QStringLiteral("태초에 말씀이 계시니라 %1").arg(i), QString(), QString(), {}));
}

void BM_BareSrListFloor(benchmark::State& state) {
    fillBox();
    QStringList rows;
    // The rows are the titles of the items the panel shows, so both lists work on the same texts.
    for (const SrSentItem& i : SrSendBox::instance().items()) rows << i.title();
    for (auto _ : state) {
        QListView view;
        QStringListModel model(rows);
        view.setModel(&model);
        view.resize(340, 800);
        view.show();
        view.repaint();
        settle();
    }
}
BENCHMARK(BM_BareSrListFloor)->Unit(benchmark::kMillisecond);

void BM_SrPanelFirstPaint(benchmark::State& state) {
    fillBox();
    for (auto _ : state) {
        MrSrPanel panel({});
        panel.resize(340, 800);
        panel.show();
        panel.repaint();
        settle();
    }
}
BENCHMARK(BM_SrPanelFirstPaint)->Unit(benchmark::kMillisecond);

void BM_SrDelete(benchmark::State& state) {
    fillBox();
    MrSrPanel panel({});
    panel.resize(340, 800);
    panel.show();
    settle();
    for (auto _ : state) {
        state.PauseTiming();
        // The box shrinks by one per iteration, so timed deletes run on 1,000 items down to 10,
        // and then it is refilled untimed. This also means first() never meets an empty list.
        if (SrSendBox::instance().items().size() < 10) fillBox();
        const QString id = SrSendBox::instance().items().first().id;
        state.ResumeTiming();
        SrSendBox::instance().remove(id);
        panel.list()->viewport()->repaint();
    }
}
BENCHMARK(BM_SrDelete)->Unit(benchmark::kMillisecond);

// The box's own part of a delete: its save of 999 items to both stores.
void BM_SrRemoveFloor(benchmark::State& state) {
    // No panel exists in this function, so the gap between this time and BM_SrDelete is the
    // panel's share. The refill rule is the same, which keeps the box sizes alike.
    fillBox();
    for (auto _ : state) {
        state.PauseTiming();
        if (SrSendBox::instance().items().size() < 10) fillBox();
        const QString id = SrSendBox::instance().items().first().id;
        state.ResumeTiming();
        SrSendBox::instance().remove(id);
    }
}
BENCHMARK(BM_SrRemoveFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}

// The pilgrimage journal: photos dropped on a place, the grid of a place's photos, the bookmark
// pick list opened and keystrokes in it, each beside its bare form.

#include "bench_support.h"
#include "wheel_steps.h"

#include "models/app_database.h"
#include "services/records/pilgrimage_store.h"
#include "support/await_task.h"
#include "ui/pilgrimage/journal_media.h"
#include "ui/pilgrimage/photo_grid_screen.h"
#include "ui/pilgrimage/reading_panel.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <sqlite3.h>

namespace {

using namespace zelvora;

constexpr int kPilDropFiles = 20;
constexpr qint64 kPilDropBytes = 8 * 1024 * 1024;
constexpr int kPilGridPhotos = 500;
constexpr int kPilBookmarks = 5000;

QTemporaryDir& pilBenchDir() {
    static QTemporaryDir dir;
    return dir;
}
QString pilSources() { return pilBenchDir().filePath(QStringLiteral("drop")); }
QString pilJournal() { return pilBenchDir().filePath(QStringLiteral("journal")); }
QString pilDb() { return pilBenchDir().filePath(QStringLiteral("ws/db/tavir_scripture.sqlite")); }

void preparePilBench() {
    QDir().mkpath(pilSources());
    QByteArray data(kPilDropBytes, Qt::Uninitialized);
    for (qint64 i = 0; i < data.size(); ++i) data[i] = char((i * 7919) >> 5);
    for (int i = 0; i < kPilDropFiles; ++i) {
        QFile f(pilSources() + QStringLiteral("/photo%1.jpg").arg(i));
        if (f.open(QIODevice::WriteOnly)) f.write(data);
    }
    // The grid's photos: 500 pictures of a phone's size.
    QDir().mkpath(pilJournal());
    QImage pic(1600, 1200, QImage::Format_RGB32);
    QPainter p(&pic);
    QLinearGradient g(0, 0, 1600, 1200);
    g.setColorAt(0, Qt::darkCyan);
    g.setColorAt(1, Qt::yellow);
    p.fillRect(pic.rect(), g);
    p.end();
    pic.save(pilJournal() + QStringLiteral("/tile.jpg"), "JPEG", 85);
    PilgrimageStore& store = PilgrimageStore::instance();
    store.dir = pilJournal();
    for (int i = 0; i < kPilGridPhotos; ++i) {
        const QString name = QStringLiteral("ph_%1.jpg").arg(i);
        QFile::copy(pilJournal() + QStringLiteral("/tile.jpg"), pilJournal() + QLatin1Char('/') + name);
        JEntry e;
        e.id = QString::number(i);
        e.placeId = QStringLiteral("grid");
        e.kind = QStringLiteral("photo");
        e.file = name;
        e.time = 1700000000000 + i;
        store.entries << e;
    }
    // 5,000 bookmarked paragraphs over 50 books.
    auto db = AppDatabase::openForPath(pilDb());
    setSessionDatabase(db);
    auto& sql = db->sql();
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
    sql.transaction([&] {
        for (int b = 1; b <= 50; ++b)
            sql.exec(QStringLiteral("INSERT INTO books (id, code, title_en, title_ko, author, order_index) VALUES (?, ?, ?, ?, 'A', ?)"),
                     {b, QStringLiteral("B%1").arg(b), QStringLiteral("Book %1").arg(b), QStringLiteral("책 %1").arg(b), b});
        for (int i = 0; i < kPilBookmarks; ++i) {
            sql.exec(QStringLiteral("INSERT INTO paragraphs (id, book_id, number, body_en, body_ko, order_index) VALUES (?, ?, ?, ?, ?, ?)"),
                     {i + 1, i % 50 + 1, QString::number(i), QStringLiteral("English passage %1 of the garden and the light").arg(i),
                      QStringLiteral("한국어 구절 %1 정원과 빛").arg(i), i});
            sql.exec(QStringLiteral("INSERT INTO para_extras (k, v) VALUES (?, ?)"), {QStringLiteral("bookmark:%1").arg(i + 1), QStringLiteral("label %1").arg(i)});
        }
    });
}

void BM_PilDrop20Photos(benchmark::State& state) {
    for (auto _ : state) {
        const QString out = bench::freshPath(pilBenchDir().path(), QStringLiteral("journal-drop-%1"));
        QDir().mkpath(out);
        // As the add does: a name, the copy on a worker, awaited, one after another.
        for (int i = 0; i < kPilDropFiles; ++i) {
            const QString name = JournalMedia::reserveName(out, QStringLiteral("ph"), QStringLiteral(".jpg"));
            QFuture<QString> f = JournalMedia::copy(pilSources() + QStringLiteral("/photo%1.jpg").arg(i), out, name);
            f.waitForFinished();
            JournalMedia::release(out, name);
            if (!f.result().isEmpty()) state.SkipWithError("copy failed");
        }
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
    // Each copy is synced before it is named (QSaveFile), as after cp and sync --data.
    bench::setTarget(state, "BM_FloorCpSync20Photos", 1.3, 0, "synced as the floor is");
}

// The longest the UI thread waits between two turns while the 20 photos copy on workers.
void BM_PilUiFrameDuringDrop(benchmark::State& state) {
    for (auto _ : state) {
        const QString out = bench::freshPath(pilBenchDir().path(), QStringLiteral("journal-ui-%1"));
        QDir().mkpath(out);
        qint64 worst = 0;
        QElapsedTimer turn;
        turn.start();
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worst = std::max(worst, turn.nsecsElapsed());
            turn.restart();
        });
        tick.start();
        for (int i = 0; i < kPilDropFiles; ++i) {
            const QString name = JournalMedia::reserveName(out, QStringLiteral("ph"), QStringLiteral(".jpg"));
            QFuture<QString> f = JournalMedia::copy(pilSources() + QStringLiteral("/photo%1.jpg").arg(i), out, name);
            while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            JournalMedia::release(out, name);
        }
        tick.stop();
        state.SetIterationTime(double(worst) / 1e9);
        QDir(out).removeRecursively();
    }
    bench::setTimeTarget(state, 16);
}

// `cp` of the same files, and with `sync --data` of the copies after it when `synced`: the drop's
// copies are on the disk when it reports, cp's are in the page cache.
void pilCp20Photos(benchmark::State& state, bool synced) {
    for (auto _ : state) {
        const QString out = bench::freshPath(pilBenchDir().path(), QStringLiteral("cp-drop-%1"));
        QDir().mkpath(out);
        QStringList args, copies;
        for (int i = 0; i < kPilDropFiles; ++i) {
            args << pilSources() + QStringLiteral("/photo%1.jpg").arg(i);
            copies << out + QStringLiteral("/photo%1.jpg").arg(i);
        }
        args << out;
        QProcess p;
        p.start(QStringLiteral("cp"), args);
        p.waitForFinished(-1);
        if (synced) QProcess::execute(QStringLiteral("sync"), QStringList{QStringLiteral("--data")} + copies);
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
}

void BM_FloorCp20Photos(benchmark::State& state) {
    pilCp20Photos(state, false);
    state.SetLabel("cp of the same files");
}

void BM_FloorCpSync20Photos(benchmark::State& state) {
    pilCp20Photos(state, true);
    state.SetLabel("cp of the same files and sync --data of the copies");
}

void BM_PilGridFirstPaint500(benchmark::State& state) {
    const HolyPlace place(nlohmann::ordered_json{{"id", "grid"}, {"name_en", "Grid"}, {"name_ko", "그리드"}});
    for (auto _ : state) {
        PhotoGridScreen grid(place, false);
        grid.resize(420, 800);
        // A first paint, thumbnails decoded as the cells come into view.
        QImage frame = grid.grab().toImage();
        benchmark::DoNotOptimize(frame);
    }
    bench::setTarget(state, "BM_FloorDrawVisible360", 1.5);
}

// The grid's first frame with bare Qt: the thumbnails in view decoded at 360 px as the grid
// decodes them, each drawn cropped into its rounded cell of a page-sized picture.
void BM_FloorDrawVisible360(benchmark::State& state) {
    const HolyPlace place(nlohmann::ordered_json{{"id", "grid"}, {"name_en", "Grid"}, {"name_ko", "그리드"}});
    QList<QRect> cells;
    {
        PhotoGridScreen grid(place, false);
        grid.resize(420, 800);
        (void)grid.grab();
        for (int i = 0; i < grid.decoded(); ++i) cells << grid.cellRect(i);
    }
    QImage page(420, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        page.fill(QColor(0xFB, 0xF8, 0xF1));
        QPainter p(&page);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < cells.size(); ++i) {
            QImageReader r(pilJournal() + QStringLiteral("/ph_%1.jpg").arg(i));
            r.setAutoTransform(true);
            const QSize size = r.size();
            r.setScaledSize(QSize(360, size.height() * 360 / std::max(1, size.width())));
            const QImage img = r.read();
            QPainterPath clip;
            clip.addRoundedRect(QRectF(cells[i]), 8, 8);
            p.save();
            p.setClipPath(clip);
            QRect target(QPoint(), img.size().scaled(cells[i].size(), Qt::KeepAspectRatioByExpanding));
            target.moveCenter(cells[i].center());
            p.drawImage(target, img);
            p.restore();
        }
    }
    state.SetLabel("the visible thumbnails at 360 px, drawn into their cells");
    state.counters["thumbs"] = double(cells.size());
}

// One frame of a quick scroll down the shown grid: two notches of the mouse wheel delivered (some
// 120 px), one turn of the event loop and the paint the step asked for, thumbnails decoded as
// their cells come in.
void BM_PilGridScrollFrame(benchmark::State& state) {
    const HolyPlace place(nlohmann::ordered_json{{"id", "grid"}, {"name_en", "Grid"}, {"name_ko", "그리드"}});
    PhotoGridScreen grid(place, false);
    grid.resize(420, 800);
    grid.show();
    if (!QTest::qWaitForWindowExposed(&grid)) state.SkipWithError("the grid did not show");
    QCoreApplication::processEvents();
    QScrollBar* bar = grid.scrollArea()->verticalScrollBar();
    {
        bench::WheelSteps wheel(*grid.scrollArea()->viewport(), grid.scrollArea()->widget());
        for (auto _ : bench::frames(state)) {
            if (bar->value() >= bar->maximum()) bar->setValue(0);
            wheel.notchesDown(2);
        }
        if (!wheel.everyStepPainted()) state.SkipWithError("a step did not paint");
    }
    bench::setTimeTarget(state, 16);
}

// Two queries in turn, so that each iteration changes what the list shows: no bookmark, then one
// (the benchmark's language is Korean: the rows show and search the Korean texts).
const QString kPilQueries[] = {QStringLiteral("GARDEN 12"), QStringLiteral("구절 12 정원")};

// A keystroke in the open bookmark list: its field's new text filtered and the rows shown.
void BM_PilBookmarkKeystroke5000(benchmark::State& state) {
    PickList list(QStringLiteral("bookmarks"), bookmarkPickLoader());
    list.resize(440, 900);
    bool done = false;
    QObject::connect(&list, &PickList::reloaded, [&] { done = true; });
    const auto type = [&](const QString& text) {
        done = false;
        list.searchField()->setText(text);
        if (done) return true;
        QEventLoop loop;
        QObject::connect(&list, &PickList::reloaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return done;
    };
    // The list as it opens: every bookmark read and shown; then one keystroke takes them down.
    if (!QTest::qWaitFor([&] { return list.rows().has_value(); }, 60000) || list.rows()->size() != kPilBookmarks ||
        !type(kPilQueries[1]) || list.rows()->size() != 1) {
        state.SkipWithError("the bookmarks did not load");
        return;
    }
    int n = 0;
    // Two queries in turn have no length of their own: a gesture is sixty keystrokes, here and in
    // the floor.
    for (auto _ : bench::frames(state)) {
        if (!type(kPilQueries[n++ % 2])) {
            state.SkipWithError("the keystroke did not load");
            break;
        }
        // What the keystroke posted is delivered, as the next turn of the loop would: left
        // queued, the events would pile up over the iterations and slow each later one.
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(list.rows()->size());
    }
    bench::setTarget(state, "BM_FloorBookmarkFilter5000", 1.5);
}

// The same search texts lower-cased once, each query filtered over them into a bare list model.
void BM_FloorBookmarkFilter5000(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(pilDb()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const char* sql =
        "SELECT p.number AS num, p.body_ko AS ko, b.title_ko AS tko, x.v AS label FROM para_extras x JOIN paragraphs p ON x.k = 'bookmark:' || p.id "
        "JOIN books b ON b.id = p.book_id WHERE x.k LIKE 'bookmark:%' ORDER BY b.id, p.order_index";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    QStringList titles, lowered;
    const auto col = [&](int c) { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))); };
    while (sqlite3_step(st) == SQLITE_ROW) {
        titles << col(2) + QStringLiteral(" \u00A7") + col(0);
        lowered << (col(2) + QLatin1Char(' ') + col(0) + QLatin1Char(' ') + col(1) + QLatin1Char(' ') + col(3)).toLower();
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    QStringListModel model;
    int n = 0;
    for (auto _ : bench::frames(state)) {
        const QString q = kPilQueries[n++ % 2].toLower();
        QStringList shown;
        for (qsizetype i = 0; i < lowered.size(); ++i)
            if (lowered.at(i).contains(q)) shown << titles.at(i);
        model.setStringList(shown);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetLabel("the same texts lower-cased once, filtered into a list model");
}

// Turns the event loop until the list's first rows came, asleep until the next event: polling,
// as QTest::qWaitFor does in steps of 10 ms, would count the steps' sleep as the list's, and more
// of it the busier the machine. False when none came within a minute.
bool awaitFirstRows(PickList& list) {
    if (list.rows()) return true;
    QEventLoop loop;
    QObject::connect(&list, &PickList::reloaded, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return list.rows().has_value();
}

// The bookmark list opened: every bookmark read from the store, made into rows and the first
// frame of the list painted.
void BM_PilBookmarkListOpen5000(benchmark::State& state) {
    for (auto _ : state) {
        PickList list(QStringLiteral("bookmarks"), bookmarkPickLoader());
        list.resize(440, 900);
        if (!awaitFirstRows(list) || list.rows()->size() != kPilBookmarks) {
            state.SkipWithError("the bookmarks did not load");
            break;
        }
        QImage frame = list.grab().toImage();
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        // What the closed list posted is delivered outside the timed part, as between two opens.
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_FloorBookmarkListOpen5000", 1.5);
}

// The same bookmarks read by a raw SQLite loop with the store's query, each row's title and
// passage as one text, shown by a bare list view over a string list model at the list's size, its
// first frame painted.
QStringList pilFloorRows(const QString& lowerQuery = {}) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(pilDb()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const char* sql =
        "SELECT p.number AS num, p.body_en AS en, p.body_ko AS ko2, u.v AS fin, "
        "COALESCE(NULLIF((SELECT v FROM para_extras WHERE k = 'bookcode:' || b.id), ''), b.code) AS code, "
        "b.title_en AS ten, b.title_ko AS tko, x.v AS label FROM para_extras x JOIN paragraphs p ON x.k = 'bookmark:' || p.id "
        "JOIN books b ON b.id = p.book_id LEFT JOIN para_extras u ON u.k = 'userNote:' || p.id "
        "WHERE x.k LIKE 'bookmark:%' ORDER BY b.id, p.order_index";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    QStringList rows;
    const auto col = [&](int c) { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))); };
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString text = col(6) + QStringLiteral(" \u00A7") + col(0) + QLatin1Char('\n') + col(2);
        if (lowerQuery.isEmpty() || (col(6) + QLatin1Char(' ') + col(0) + QLatin1Char(' ') + col(2) + QLatin1Char(' ') + col(7)).toLower().contains(lowerQuery))
            rows << text;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

void BM_FloorBookmarkListOpen5000(benchmark::State& state) {
    for (auto _ : state) {
        QStringListModel model(pilFloorRows());
        QListView view;
        view.setModel(&model);
        view.resize(416, 820);
        QImage frame = view.grab().toImage();
        benchmark::DoNotOptimize(frame);
    }
    state.SetLabel("raw SQLite rows in a bare list view, first frame");
}

// About a hundred rows each keystroke: "구절 12" and "구절 13" each match 111 bookmarks.
const QString kPilHundredQueries[] = {QStringLiteral("구절 12"), QStringLiteral("구절 13")};

// A keystroke in the open bookmark list whose query still shows 111 rows: filtered, shown and
// the list's next frame painted.
void BM_PilBookmarkKeystroke111(benchmark::State& state) {
    PickList list(QStringLiteral("bookmarks"), bookmarkPickLoader());
    list.resize(440, 900);
    bool done = false;
    QObject::connect(&list, &PickList::reloaded, [&] { done = true; });
    const auto type = [&](const QString& text) {
        done = false;
        list.searchField()->setText(text);
        if (done) return true;
        QEventLoop loop;
        QObject::connect(&list, &PickList::reloaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return done;
    };
    if (!QTest::qWaitFor([&] { return list.rows().has_value(); }, 60000) || list.rows()->size() != kPilBookmarks ||
        !type(kPilHundredQueries[1]) || list.rows()->size() != 111) {
        state.SkipWithError("the bookmarks did not load");
        return;
    }
    (void)list.grab();
    int n = 0;
    for (auto _ : bench::frames(state)) {
        if (!type(kPilHundredQueries[n++ % 2])) {
            state.SkipWithError("the keystroke did not load");
            break;
        }
        QImage frame = list.grab().toImage();
        benchmark::DoNotOptimize(frame);
        QCoreApplication::sendPostedEvents();
    }
    bench::setTarget(state, "BM_FloorBookmarkKeystroke111", 1.5);
}

// The same texts lower-cased once, each query filtered over them into a bare list view's string
// list model, its next frame painted.
void BM_FloorBookmarkKeystroke111(benchmark::State& state) {
    const QStringList rows = pilFloorRows();
    QStringList lowered;
    for (const QString& r : rows) lowered << QString(r).replace(QLatin1Char('\n'), QLatin1Char(' ')).toLower();
    QStringListModel model;
    QListView view;
    view.setModel(&model);
    view.resize(416, 820);
    (void)view.grab();
    int n = 0;
    for (auto _ : bench::frames(state)) {
        const QString q = kPilHundredQueries[n++ % 2].toLower();
        QStringList shown;
        for (qsizetype i = 0; i < lowered.size(); ++i)
            if (lowered.at(i).contains(q)) shown << rows.at(i);
        model.setStringList(shown);
        QImage frame = view.grab().toImage();
        benchmark::DoNotOptimize(frame);
        QCoreApplication::sendPostedEvents();
    }
    state.SetLabel("the same texts lower-cased once, filtered into a bare list view");
}

} // namespace

BENCHMARK(BM_PilDrop20Photos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PilUiFrameDuringDrop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_FloorCp20Photos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FloorCpSync20Photos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PilGridFirstPaint500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorDrawVisible360)->Unit(benchmark::kMillisecond)->UseRealTime();
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_PilGridScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_PilBookmarkKeystroke5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_FloorBookmarkFilter5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
// Ten opens a repetition: two opens of some 60 ms met one hiccup of the machine with nothing to
// even it out.
BENCHMARK(BM_PilBookmarkListOpen5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FloorBookmarkListOpen5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_PilBookmarkKeystroke111)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_FloorBookmarkKeystroke111)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

int main(int argc, char** argv) {
    // The list's read waits on a worker, whose turn a busy machine delays by the moment: the
    // repetitions of a figure and of its floor are shuffled, each meeting the machine alike.
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, preparePilBench);
}

// The research page's photo and video boards: the photo groups over 10,000 events with 30,000
// pictures against a bare QSet insert of the same references; a thumbnail decoded at 380 pixels
// against a bare QImageReader at that size; one frame of a wheel scroll of the photo grid; the video
// board's preparation for 500 videos and 10,000 chapters against a plain grouping and sort of the
// same cards.
#include "bench_support.h"
#include "services/research/board/research_store.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/research/board/cards/card_picture_view.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_photo_board.h"
#include "ui/research/board/views/rs_video_board.h"
#include "util/json_text.h"
#include "wheel_steps.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {
using Json = nlohmann::ordered_json;

// Events times pictures gives the 30,000 references; the counts below size the video cards and the
// grid's files.
constexpr int kEvents = 10000;
constexpr int kPicturesPerEvent = 3;
constexpr int kVideos = 500;
constexpr int kChapters = 10000;
constexpr int kGridFiles = 600;

QTemporaryDir& mediaDir() {
    static QTemporaryDir dir;
    return dir;
}

// 30,000 references of every category, a tenth of them shared with the event before.
const RsEventList& photoEvents() {
    static const RsEventList events = [] {
        RsEventList out;
        static const char* dbs[] = {"korea-main", "velmar-lectures", "world-history", "tavir"};
        for (int i = 0; i < kEvents; ++i) {
            auto e = std::make_shared<ResearchEvent>(QStringLiteral("e%1").arg(i), QString(), QStringLiteral("솔바르 생애"));
            for (int k = 0; k < kPicturesPerEvent; ++k) {
                // The first picture of events 1, 11, 21 and so on takes the number of the first
                // picture of the event before: event 11 gets 30 instead of 33. That makes 1,000
                // repeats and leaves 29,000 different references. The repeated numbers are
                // multiples of 30, so they all fall in case 0.
                const int n = (k == 0 && i % 10 == 1) ? (i - 1) * kPicturesPerEvent : i * kPicturesPerEvent + k;
                switch (n % 6) {
                // Because 6 and 4 are both even, the form of a reference limits its database:
                // cases 0 and 2 meet only the first and third names, cases 1 and 5 only the second
                // and fourth.
                case 0: e->images << QStringLiteral("rdb:%1/kwhp_%2").arg(QString::fromLatin1(dbs[n % 4])).arg(n); break;
                case 1: e->images << QStringLiteral("rdb:%1/m%2").arg(QString::fromLatin1(dbs[n % 4])).arg(n); break;
                case 2: e->images << QStringLiteral("rdb:%1/twp_%2").arg(QString::fromLatin1(dbs[n % 4])).arg(n); break;
                case 3: e->images << QStringLiteral("assets/photos/p%1.jpg").arg(n); break;
                case 4: e->images << QStringLiteral("/home/me/Pictures/research/p%1.jpg").arg(n); break;
                default: e->images << QStringLiteral("rdb:%1/twb%2").arg(QString::fromLatin1(dbs[n % 4])).arg(n); break;
                }
            }
            out.append(e);
        }
        return out;
    }();
    return events;
}

void BM_PhotoIndexFloor_QSetInsert(benchmark::State& state) {
    const RsEventList& events = photoEvents();
    for (auto _ : state) {
        // The set starts empty in each pass, so its growth and its freeing are part of the floor,
        // and repeated references cost a lookup without adding an entry.
        QSet<QString> seen;
        for (const auto& e : events)
            for (const QString& ref : e->images) seen.insert(ref);
        benchmark::DoNotOptimize(seen.size());
    }
}

void BM_PhotoIndex(benchmark::State& state) {
    const RsEventList& events = photoEvents();
    for (auto _ : state) {
        // The index is built from nothing in each pass, with a default key; reading its total
        // keeps the result in use.
        auto index = rsBuildMediaIndex(events, RsMediaKey{});
        benchmark::DoNotOptimize(index->total);
    }
    bench::setTarget(state, "BM_PhotoIndexFloor_QSetInsert", 2.0);
}

// A camera-sized picture: what a thumbnail is cut down from.
const QString& bigPicture() {
    static const QString path = [] {
        QImage img(3000, 2000, QImage::Format_RGB32);
        QPainter p(&img);
        // Forty bands of 50 pixels, each 17 degrees of hue further on and wrapped at 360: the band
        // at y = 1100 is number 22, and 374 becomes 14.
        for (int y = 0; y < 2000; y += 50)
            p.fillRect(0, y, 3000, 50, QColor::fromHsv((y / 50 * 17) % 360, 160, 200));
        // The painter has to be finished with the image before the image is read for saving.
        p.end();
        const QString file = mediaDir().filePath(QStringLiteral("big.jpg"));
        img.save(file, "JPEG", 85);
        return file;
    }();
    return path;
}

void BM_Thumb380Floor_QImageReader(benchmark::State& state) {
    const QString& path = bigPicture();
    for (auto _ : state) {
        QImageReader reader(path);
        // 253 is 2000 * 380 / 3000 rounded down. It is written out, so it must follow if the size
        // of bigPicture() changes.
        reader.setScaledSize(QSize(380, 253));
        QImage img = reader.read();
        benchmark::DoNotOptimize(img.width());
    }
}

void BM_Thumb380(benchmark::State& state) {
    const QString& path = bigPicture();
    for (auto _ : state) {
        QImage img = rsDecodePicture(path, 380);
        benchmark::DoNotOptimize(img.width());
    }
    bench::setTarget(state, "BM_Thumb380Floor_QImageReader", 1.3);
}

// With no event loop running, processEvents() alone leaves objects given to deleteLater() alive,
// so their deletion is asked for first.
void settleMedia() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// One frame of a steady scroll of the photo grid through rows never shown before: a touchpad's
// 40 pixels down delivered, one turn of the event loop and the paint the step asked for. The
// decodes run on workers and land in the frames in which they end, as on screen.
void BM_PhotoGridScrollFrame(benchmark::State& state) {
    QStringList files;
    for (int i = 0; i < kGridFiles; ++i) {
        QImage img(400, 300, QImage::Format_RGB32);
        // The hues repeat after 360 files, but each file has its own path, so no two cells ask for
        // the same picture.
        img.fill(QColor::fromHsv(i * 7 % 360, 120, 210));
        const QString file = mediaDir().filePath(QStringLiteral("g%1.jpg").arg(i));
        img.save(file, "JPEG", 80);
        files << file;
    }
    auto events = std::make_shared<RsEventList>();
    for (int i = 0; i < kGridFiles; ++i) {
        auto e = std::make_shared<ResearchEvent>(QStringLiteral("g%1").arg(i), QString(), QString());
        e->year = QString::number(1850 + i % 100);
        e->title = e->year + QStringLiteral("년, 모임과 여정의 기록 %1").arg(i);
        e->images << files[i];
        events->append(e);
    }
    // The board works on the shared store, so the cards go in before it is built, and the store is
    // reset at the end to leave nothing for the benchmarks that follow.
    researchStore().events = events;
    QWidget window;
    window.resize(1200, 800);
    auto* s = new TavirResearchPageState(&window);
    auto* board = new RsPhotoBoard(s, &window);
    board->setGeometry(window.rect());
    window.show();
    settleMedia();
    ParagraphListView* grid = board->grid();
    grid->viewport()->repaint();
    settleMedia();
    {
        bench::WheelSteps wheel(*grid->viewport());
        // A gesture: a second of the scroll.
        for (auto _ : bench::frames(state, 60)) {
            // At the bottom a further step would move nothing and so have nothing to paint, which
            // the check after the loop would count as a failure. Going back to the top keeps each
            // step moving.
            if (grid->scrollOffset() >= grid->maxScrollOffset()) grid->setScrollOffset(0);
            wheel.pixelsDown(40);
        }
        if (!wheel.everyStepPainted()) state.SkipWithError("a step did not paint");
    }
    state.counters["columns"] = board->columns();
    bench::setTimeTarget(state, 16);
    // The board goes before the store it was built on is reset. The window is its parent, and
    // deleting a child takes it off the parent's list, so the window doesn't delete it again; the
    // page state is left to the window.
    delete board;
    researchStore()._reset();
}

// 500 videos on 20 tracks, numbers shuffled, and 10,000 chapters with shuffled starts.
const RsEventList& videoCards() {
    static const RsEventList cards = [] {
        RsEventList out;
        QRandomGenerator rng(11);
        for (int v = 0; v < kVideos; ++v) {
            auto e = std::make_shared<ResearchEvent>(QStringLiteral("v%1").arg(v), QString(), QStringLiteral("Track %1").arg(v % 20));
            e->extra["cardKind"] = "video";
            // Numbers are drawn without a check for repeats, so two videos may share one, and then
            // they share their chapters too.
            e->extra["videoId"] = int(rng.bounded(100000));
            out.append(e);
        }
        for (int c = 0; c < kChapters; ++c) {
            auto e = std::make_shared<ResearchEvent>(QStringLiteral("c%1").arg(c), QString(), QStringLiteral("Track %1").arg(c % 20));
            e->extra["cardKind"] = "chapter";
            // Chapters are inserted anywhere, so the first 500 places soon hold chapters as well
            // as videos. The number is still that of a real video, since a chapter found there
            // carries one copied the same way.
            e->extra["videoId"] = out[rng.bounded(kVideos)]->extra["videoId"];
            const int start = int(rng.bounded(7200));
            e->extra["timeStart"] = start;
            e->extra["timeEnd"] = start + 120;
            // The upper bound of bounded() is left out, so size + 1 lets a card land at the very
            // end as well.
            out.insert(rng.bounded(int(out.size()) + 1), e);
        }
        return out;
    }();
    return cards;
}

// The same grouping with nothing around it: videos by track sorted by number, chapters by video
// sorted by start.
void BM_VideoPrepFloor_GroupAndSort(benchmark::State& state) {
    const RsEventList& cards = videoCards();
    for (auto _ : state) {
        // The lists hold bare pointers, which stay valid because the static card list owns the
        // events.
        QHash<QString, QList<std::pair<qint64, ResearchEvent*>>> chapters;
        QHash<QString, QList<std::pair<qint64, ResearchEvent*>>> tracks;
        for (const auto& e : cards) {
            const std::string kind = e->extra.value("cardKind", std::string());
            if (kind == "video") {
                tracks[e->track].append({e->extra.value("videoId", qint64(0)), e.get()});
            } else if (kind == "chapter") {
                // Chapters are keyed by the video's number as text, and a card without a start
                // would sort as 0.
                chapters[QString::number(e->extra.value("videoId", qint64(0)))].append({e->extra.value("timeStart", qint64(0)), e.get()});
            }
        }
        // The stable sort leaves cards with equal starts or numbers in the order of the board.
        for (auto& list : chapters) std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (auto& list : tracks) std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(chapters.size() + tracks.size());
    }
}

void BM_VideoPrep(benchmark::State& state) {
    const RsEventList& cards = videoCards();
    const RsStoryList stories = {std::make_shared<ResearchStory>(QStringLiteral("v3_story"))};
    for (auto _ : state) {
        // Made anew in each pass, so every call starts from the same hidden tracks. Track 0 hides
        // 25 of the 500 videos (v0, v20, v40 and so on); the selected v3 is on Track 3 and stays
        // visible.
        QSet<QString> hidden = {QStringLiteral("Track 0")};
        RsVideoPrep p = rsPrepareVideos(cards, stories, hidden, QStringLiteral("v3"));
        benchmark::DoNotOptimize(p.selectedChapters.size());
    }
    bench::setTarget(state, "BM_VideoPrepFloor_GroupAndSort", 2.0, 16);
}

// Five repetitions are run and only their summary figures, such as mean and median, are printed.
BENCHMARK(BM_PhotoIndexFloor_QSetInsert)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PhotoIndex)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Thumb380Floor_QImageReader)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Thumb380)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
// Wall time is what counts here, since decoding runs on workers whose work the main thread's CPU
// time would miss. The 300 passes make five gestures of 60 frames.
BENCHMARK(BM_PhotoGridScrollFrame)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(300);
BENCHMARK(BM_VideoPrepFloor_GroupAndSort)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_VideoPrep)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // The shared cards and the big picture are made here, so no timed pass pays for building them.
    // The grid's files are written by its own benchmark, ahead of its loop. The language is fixed
    // to English, whatever the machine's own.
    return bench::runBenchmarks(argc, argv, [] {
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        photoEvents();
        bigPicture();
        videoCards();
    });
}

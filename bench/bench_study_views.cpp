// The study page's scripture views over a 2 MB text scripture of 10,000 paragraphs: its first
// frame against a bare read and nlohmann parse of the file, a search keystroke against a bare
// lower-case contains loop over "en", "done" and "term", a scroll frame and a column-drag frame,
// the immersive reader scrolling with its stars out, and the e-book view scrolling over images.
// The two scroll figures are a user's wheel steps beside a bare table of the same texts scrolled
// by the same wheel.
#include "bench_support.h"
#include "paint_count.h"
#include "wheel_steps.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/study/study_four_col_view.h"
#include "ui/study/study_reader_views.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QWheelEvent>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <vector>

using namespace zelvora;

namespace {

constexpr int kParas = 10'000;

QString& scripturePath() {
    static QString path;
    return path;
}

QStringList& imagePaths() {
    static QStringList paths;
    return paths;
}

void settleViews() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void prepareViews() {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    appSettings().load();
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const QString home = test::TempHome::current()->path();
    QRandomGenerator rng(11);
    QJsonArray paras;
    for (int i = 0; i < kParas; ++i) {
        paras.append(QJsonObject{
            {"num", QString::number(i + 1)},
            {"en", QStringLiteral("And the %1 light of the morning came over the hills, word %2 of the text, as it "
                                  "was told.")
                       .arg(i % 7 ? QStringLiteral("pale") : QStringLiteral("golden"))
                       .arg(i)},
            {"done", bench::hangulSyllables(rng, 18)},
            {"term", QStringLiteral("light=빛; hill=언덕 %1").arg(i % 100)},
        });
    }
    const QByteArray bytes = QJsonDocument(QJsonObject{{"title", "Bench scripture"}, {"paragraphs", paras}}).toJson(QJsonDocument::Compact);
    scripturePath() = QDir(home).filePath(QStringLiteral("TavirScripture/bench/Bench.json"));
    QDir().mkpath(QFileInfo(scripturePath()).absolutePath());
    QFile f(scripturePath());
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    QImage image(1600, 1000, QImage::Format_RGB32);
    for (int i = 0; i < 6; ++i) {
        image.fill(QColor::fromHsv(i * 40, 140, 200));
        const QString path = QDir(home).filePath(QStringLiteral("pics/e%1.png").arg(i));
        QDir().mkpath(QFileInfo(path).absolutePath());
        image.save(path, "PNG");
        imagePaths() << path;
    }
}

// The bench file in a four-column view of its own page, shown.
struct ShownFourCol {
    QWidget page;
    StudyFourColView* view = nullptr;
    ShownFourCol() {
        page.resize(1200, 800);
        view = qobject_cast<StudyFourColView*>(studyFourColView(scripturePath(), &page));
        view->resize(1200, 800);
        page.show();
        settleViews();
    }
};

// The floor of opening: the bytes read and parsed, nothing shown.
void BM_OpenFloorReadAndParse(benchmark::State& state) {
    for (auto _ : state) {
        QFile f(scripturePath());
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        benchmark::DoNotOptimize(json);
    }
    state.counters["MB"] = double(QFileInfo(scripturePath()).size()) / 1e6;
}
BENCHMARK(BM_OpenFloorReadAndParse)->Unit(benchmark::kMillisecond);

void BM_OpenFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        ShownFourCol shown;
        shown.page.repaint();
        settleViews();
    }
}
BENCHMARK(BM_OpenFirstFrame)->Unit(benchmark::kMillisecond);

// The floor of a search: the three texts of every paragraph lower-cased and searched.
void BM_SearchFloorContains(benchmark::State& state) {
    QFile f(scripturePath());
    f.open(QIODevice::ReadOnly);
    const QJsonArray paras = QJsonDocument::fromJson(f.readAll()).object().value("paragraphs").toArray();
    std::vector<std::array<QString, 3>> texts;
    for (const QJsonValue& v : paras) {
        const QJsonObject p = v.toObject();
        texts.push_back({p.value("en").toString(), p.value("done").toString(), p.value("term").toString()});
    }
    const QString q = QStringLiteral("golden");
    for (auto _ : state) {
        int hits = 0;
        for (const auto& t : texts)
            hits += t[0].toLower().contains(q) || t[1].toLower().contains(q) || t[2].toLower().contains(q);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_SearchFloorContains)->Unit(benchmark::kMillisecond);

// A gesture of typing: twenty keystrokes; of scrolling or dragging: a second of frames.
constexpr int kTypingGesture = 20;
constexpr int kFrameGesture = 60;

// A keystroke in the search field: the filter over the file's map, the rows on screen built
// and painted.
void BM_SearchKeystroke(benchmark::State& state) {
    ShownFourCol shown;
    StudyFourColView* view = shown.view;
    bool flip = false;
    for (auto _ : bench::frames(state, kTypingGesture)) {
        view->searchField()->setText(flip ? QStringLiteral("golden") : QStringLiteral("golde"));
        flip = !flip;
        view->repaint();
    }
    state.counters["rows"] = double(view->shownRows().size());
    // The keystrokes left the events they posted queued, no event loop turning between them: a
    // widget deleted with them queued searches the whole queue for its own, and the page's rows
    // going one by one took seconds. Delivered first, they go at once.
    settleViews();
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5 * kTypingGesture);

// The filter alone, over the file's map as the view keeps it.
void BM_SearchFilterOnly(benchmark::State& state) {
    QFile f(scripturePath());
    f.open(QIODevice::ReadOnly);
    const QJsonArray paras = QJsonDocument::fromJson(f.readAll()).object().value("paragraphs").toArray();
    for (auto _ : state) benchmark::DoNotOptimize(fourcol::visibleRows(paras, QString(), QStringLiteral("golden")));
}
BENCHMARK(BM_SearchFilterOnly)->Unit(benchmark::kMillisecond);

// The scrolled list of a view: the wheel over its middle, paints of its viewport.
struct ListWheel {
    ParagraphListView* list;
    bench::WheelSteps wheel;
    int moves = 0;
    explicit ListWheel(ParagraphListView* l) : list(l), wheel(*l->viewport()) {
        QObject::connect(list, &ParagraphListView::scrollOffsetChanged, list, [this] { ++moves; });
    }
    // An error when a step painted nothing or some step left the list where it was.
    void check(benchmark::State& state, int steps) const {
        if (!wheel.everyStepPainted()) state.SkipWithError("a step did not paint");
        else if (moves < steps) state.SkipWithError("a step did not scroll");
    }
};

// A scroll step: a touchpad's 120 pixels delivered under the pointer, the event loop turned until
// the list has painted the rows it brought in.
void BM_ScrollFrame(benchmark::State& state) {
    ShownFourCol shown;
    ListWheel wheel(shown.view->list());
    int steps = 0;
    for (auto _ : bench::frames(state, kFrameGesture)) {
        wheel.wheel.pixelsDown(120);
        ++steps;
    }
    wheel.check(state, steps);
    bench::setTarget(state, "BM_ScrollFloorBareTable", 0, 16);
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(5 * kFrameGesture);

// The bare form of a scrolled list of wrapped texts: a table whose rows were measured once, moved
// by the wheel's pixels as the list is, its viewport blitted and the rows brought in painted.
class BareTable : public QTableView {
  public:
    // When set, drawn under the rows on every paint, as a layer beneath the list.
    std::function<void(QPainter&, const QSizeF&)> behind;

  protected:
    void wheelEvent(QWheelEvent* event) override {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - event->pixelDelta().y());
        event->accept();
    }
    void paintEvent(QPaintEvent* event) override {
        if (behind) {
            QPainter p(viewport());
            behind(p, QSizeF(viewport()->size()));
        }
        QTableView::paintEvent(event);
    }
};

struct ShownBareTable {
    QStandardItemModel model;
    BareTable table;
    ShownBareTable(const QList<QStringList>& rows, const QList<int>& widths) {
        model.setColumnCount(int(widths.size()));
        for (const QStringList& texts : rows) {
            QList<QStandardItem*> items;
            for (const QString& t : texts) items << new QStandardItem(t);
            model.appendRow(items);
        }
        table.setModel(&model);
        table.setWordWrap(true);
        table.setShowGrid(false);
        table.horizontalHeader()->hide();
        table.verticalHeader()->hide();
        table.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        for (int c = 0; c < widths.size(); ++c) table.setColumnWidth(c, widths.at(c));
        QFont font = table.font();
        font.setPixelSize(15);
        table.setFont(font);
        table.resize(1200, 800);
        table.resizeRowsToContents();
        table.show();
        settleViews();
    }
    // An error when a step painted nothing or the steps did not move the table by all their pixels.
    void check(benchmark::State& state, const bench::WheelSteps& wheel, int pixels) const {
        if (!wheel.everyStepPainted()) state.SkipWithError("a step did not paint");
        else if (table.verticalScrollBar()->value() != pixels) state.SkipWithError("a step did not scroll");
    }
};

QList<QStringList> fourColTexts() {
    QFile f(scripturePath());
    f.open(QIODevice::ReadOnly);
    const QJsonArray paras = QJsonDocument::fromJson(f.readAll()).object().value("paragraphs").toArray();
    QList<QStringList> rows;
    for (const QJsonValue& v : paras) {
        const QJsonObject p = v.toObject();
        rows << QStringList{QStringLiteral("§") + p.value("num").toString(), p.value("en").toString(),
                            p.value("done").toString(), p.value("term").toString()};
    }
    return rows;
}

void BM_ScrollFloorBareTable(benchmark::State& state) {
    ShownBareTable shown(fourColTexts(), {68, 340, 340, 420});
    bench::WheelSteps wheel(*shown.table.viewport());
    int steps = 0;
    for (auto _ : bench::frames(state, kFrameGesture)) {
        wheel.pixelsDown(120);
        ++steps;
    }
    shown.check(state, wheel, 120 * steps);
}
BENCHMARK(BM_ScrollFloorBareTable)->Unit(benchmark::kMillisecond)->Iterations(5 * kFrameGesture);

void BM_ColumnDragFrame(benchmark::State& state) {
    ShownFourCol shown;
    StudyFourColView* view = shown.view;
    QWidget* handle = view->findChildren<QWidget*>(QStringLiteral("studyColHandle")).at(1);
    const QPointF local(4, 4);
    QPointF global = handle->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &press);
    double dx = 2;
    for (auto _ : bench::frames(state, kFrameGesture)) {
        if (view->state().enColW >= 700) dx = -2;
        if (view->state().enColW <= 200) dx = 2;
        global += QPointF(dx, 0);
        QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        view->repaint();
    }
}
BENCHMARK(BM_ColumnDragFrame)->Unit(benchmark::kMillisecond)->Iterations(5 * kFrameGesture);

QList<StudyReaderPara> benchRecords(bool images) {
    QFile f(scripturePath());
    f.open(QIODevice::ReadOnly);
    const QJsonArray paras = QJsonDocument::fromJson(f.readAll()).object().value("paragraphs").toArray();
    QList<StudyReaderPara> out;
    int i = 0;
    for (const QJsonValue& v : paras) {
        const QJsonObject p = v.toObject();
        StudyReaderPara r{p.value("num").toString(), p.value("en").toString(), p.value("done").toString(), {}};
        if (images && i % 5 == 0) r.images << imagePaths().at((i / 5) % imagePaths().size());
        out << r;
        ++i;
    }
    return out;
}

// A scroll step of the reader while the stars are out: the star clock's tick, a touchpad's 90
// pixels under the pointer, the event loop turned until the list has painted, faded, over the stars.
void BM_ReaderScrollWithStars(benchmark::State& state) {
    ScriptureReaderView reader(benchRecords(false), "EN", "KO", "Bench");
    reader.resize(1200, 800);
    reader.show();
    settleViews();
    ListWheel wheel(reader.list());
    int steps = 0;
    double t = 0;
    for (auto _ : bench::frames(state, kFrameGesture)) {
        t = t + 0.001 > 1 ? 0 : t + 0.001;
        reader.setClockValue(t);
        wheel.wheel.pixelsDown(90);
        ++steps;
    }
    wheel.check(state, steps);
    state.counters["starFrames"] = reader.starFrames();
    bench::setTarget(state, "BM_ReaderScrollFloorBareTable", 0, 16);
}
BENCHMARK(BM_ReaderScrollWithStars)->Unit(benchmark::kMillisecond)->Iterations(5 * kFrameGesture);

// Its bare form: the two texts of each paragraph in a table at the dimmed text's opacity, over
// the same eighteen falling stars drawn on every paint as the clock moves.
void BM_ReaderScrollFloorBareTable(benchmark::State& state) {
    QList<QStringList> rows;
    for (const StudyReaderPara& p : benchRecords(false)) rows << QStringList{p.left, p.right};
    ShownBareTable shown(rows, {580, 580});
    QPalette pal = shown.table.palette();
    pal.setColor(QPalette::Base, QColor(0x07, 0x0B, 0x14));
    pal.setColor(QPalette::Text, QColor(255, 255, 255, int(ScriptureReaderView::kDimmed * 255)));
    shown.table.setPalette(pal);
    QList<FallingStar> stars;
    QRandomGenerator rng(5);
    for (int i = 0; i < ScriptureReaderView::kStarCount; ++i)
        stars << FallingStar{rng.generateDouble(), rng.generateDouble(), 0.25 + 0.75 * rng.generateDouble(),
                             0.7 + 1.8 * rng.generateDouble()};
    double t = 0;
    shown.table.behind = [&stars, &t](QPainter& p, const QSizeF& size) {
        p.setRenderHint(QPainter::Antialiasing);
        for (const FallingStar& star : stars) {
            const QPointF at = StarFallPainter::starPoint(star, t, size);
            p.setPen(QPen(QColor(0x7F, 0xB7, 0xFF, 46), 1));
            p.drawLine(at, QPointF(at.x(), at.y() - 7 * star.size));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 191));
            p.drawEllipse(at, star.size, star.size);
        }
    };
    settleViews();
    bench::WheelSteps wheel(*shown.table.viewport());
    int steps = 0;
    for (auto _ : bench::frames(state, kFrameGesture)) {
        t = t + 0.001 > 1 ? 0 : t + 0.001;
        shown.table.viewport()->update();
        wheel.pixelsDown(90);
        ++steps;
    }
    shown.check(state, wheel, 90 * steps);
}
BENCHMARK(BM_ReaderScrollFloorBareTable)->Unit(benchmark::kMillisecond)->Iterations(5 * kFrameGesture);

void BM_EbookScrollWithImages(benchmark::State& state) {
    ScriptureEbookView ebook(benchRecords(true), "EN", "KO", "Bench");
    ebook.resize(1200, 800);
    ebook.show();
    settleViews();
    int offset = 0;
    for (auto _ : bench::frames(state, kFrameGesture)) {
        offset = (offset + 90) % 400'000;
        ebook.list()->setScrollOffset(offset);
        ebook.repaint();
    }
}
BENCHMARK(BM_EbookScrollWithImages)->Unit(benchmark::kMillisecond)->Iterations(5 * kFrameGesture);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepareViews);
}

// The study page's figures tab over 20,000 inventory entries: one scroll frame of the list, which
// keeps cells only for the rows near the view.
#include "bench_support.h"
#include "platform/standard_folders.h"
#include "services/workspace/index_db.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/study/tavir_study_page.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <memory>

using namespace zelvora;

namespace {

// Sets the number of inserted rows, the number the count label must show and the length of the
// floor's scroll range.
constexpr int kEntries = 20000;

QTemporaryDir& benchDir() {
    static QTemporaryDir dir;
    return dir;
}

// An index database of `kEntries` figures, written through the C API and attached.
bool attachIndex() {
    const QString path = benchDir().filePath(QStringLiteral("index.qrvi"));
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) return false;
    // The script ends with BEGIN, so the 20,000 inserts below form one transaction that is closed
    // by the COMMIT after the loop. Without it, each insert would be a transaction of its own with
    // its own disk write.
    sqlite3_exec(db,
                 "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                 "CREATE TABLE ix_entry (code TEXT PRIMARY KEY, figure TEXT, json TEXT, base_ver INTEGER, deleted INTEGER);"
                 "CREATE TABLE ix_ref_link (token TEXT, url TEXT);"
                 "CREATE TABLE ix_meta (k TEXT PRIMARY KEY, v TEXT);"
                 "CREATE TABLE ix_edit (code TEXT PRIMARY KEY, fields TEXT, updated_at TEXT, author TEXT);"
                 "INSERT INTO db_info VALUES ('kind', 'index'), ('version', '1'), ('uuid', 'bench-figures');"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    // Only the code and the JSON are bound; figure, base version and deleted flag are the same for
    // all rows.
    sqlite3_prepare_v2(db, "INSERT INTO ix_entry VALUES (?, 'OK', ?, 1, 0)", -1, &ins, nullptr);
    for (int i = 0; i < kEntries; ++i) {
        // Padding to five digits turns 42 into OK00042. The codes are unique, as the primary key
        // demands, and their text order is also their number order up to OK19999.
        const QByteArray code = QStringLiteral("OK%1").arg(i, 5, 10, QLatin1Char('0')).toUtf8();
        const QJsonObject e{{QStringLiteral("c"), QString::fromUtf8(code)},
                            {QStringLiteral("f"), QStringLiteral("OK")},
                            {QStringLiteral("te"), QStringLiteral("Work %1 on the towns and their letters").arg(i)},
                            {QStringLiteral("tk"), QStringLiteral("작품 %1").arg(i)}};
        const QByteArray json = QJsonDocument(e).toJson(QJsonDocument::Compact);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as both buffers live for one pass only.
        // The lengths are UTF-8 bytes and not characters; a Korean syllable takes three.
        sqlite3_bind_text(ins, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, json.constData(), int(json.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        // A stepped statement has to be reset before it can be bound and run again.
        sqlite3_reset(ins);
    }
    // The statement must be finalized first, since sqlite3_close refuses a connection that still
    // has one. The file is closed before the import reads it.
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    IndexDb::instance().init(StandardFolders::documents());
    if (!IndexDb::instance().importFile(path)) return false;
    // Success of the import is not taken as ready: the database is polled until it reports itself
    // open, for at most 60 seconds.
    return QTest::qWaitFor([] { return IndexDb::instance().isOpen(); }, 60000);
}

// The visible count label serves as the sign that the tab is up. It is false while the label does
// not exist yet.
bool figuresShown(const TavirStudyPage& page) {
    const auto* count = page.findChild<QLabel*>(QStringLiteral("studyFiguresCount"));
    return count && count->isVisible();
}

void prepare() {
    bench::openEmptyWorkspace(benchDir());
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // A failure here only warns. The benchmark checks the shown count itself and skips with an
    // error if the entries are not there.
    if (!attachIndex()) qWarning("the index database was not attached");
}

// A gesture: a second of scrolling.
constexpr int kScrollGesture = 60;

void BM_FiguresListScrollFrame(benchmark::State& state) {
    TavirStudyPage page({}, 3);
    page.resize(1100, 700);
    page.show();
    if (!QTest::qWaitFor([&] { return figuresShown(page); }, 60000)) {
        state.SkipWithError("the figures tab did not show");
        return;
    }
    auto* list = page.findChild<ParagraphListView*>(QStringLiteral("studyFiguresList"));
    if (!list) {
        state.SkipWithError("no figures list");
        return;
    }
    const QString count = page.findChild<QLabel*>(QStringLiteral("studyFiguresCount"))->text();
    // The label has to begin with the plain digits 20000, without a thousands separator. This
    // keeps a partly filled or empty list from being timed as if it were full.
    if (!count.startsWith(QString::number(kEntries))) {
        state.SkipWithError(("the list holds " + count).toStdString().c_str());
        return;
    }
    QScrollBar* bar = list->verticalScrollBar();
    // Successive frames overlap by two thirds of the view, so a frame brings in a third of new
    // rows and not a whole page.
    const int step = list->viewport()->height() / 3;
    for (auto _ : bench::frames(state, kScrollGesture)) {
        // Down the list and back up from near its end, one frame per step.
        bar->setValue(bar->value() + step >= bar->maximum() ? 0 : bar->value() + step);
        QCoreApplication::processEvents();
        page.repaint();
    }
    // Read after the scrolling, so it shows how many cells the list still holds out of 20,000
    // entries.
    state.counters["rows_live"] = double(list->liveCellCount());
    // The name includes "/iterations:300", which the library appends because of the fixed count in
    // the floor's registration. The two have to change together.
    bench::setTarget(state, "BM_FloorPaintOfTheShownRows/iterations:300", 0, 16);
}
BENCHMARK(BM_FiguresListScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

// The floor: a bare widget of the same size painting the texts of the rows a frame shows (a code,
// a title and a Korean title each), moved by the same step.
class FloorRows : public QWidget {
  public:
    // Scroll offset in pixels from the start of the whole list, not a row number.
    int top = 0;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Base));
        const int rowHeight = 48;
        // Starts at the row cut by the upper edge. With top = 213, 213 % 48 = 21 and 213 / 48 = 4,
        // so row 4 is drawn from y = -21, and 14 rows cover a height of 640.
        for (int y = -(top % rowHeight), i = top / rowHeight; y < height(); y += rowHeight, ++i) {
            p.drawText(QPoint(4, y + 16), QStringLiteral("OK%1").arg(i, 5, 10, QLatin1Char('0')));
            p.drawText(QPoint(80, y + 16), QStringLiteral("Work %1 on the towns and their letters  ·  작품 %1").arg(i));
            p.drawLine(0, y + rowHeight - 1, width(), y + rowHeight - 1);
        }
    }
};

void BM_FloorPaintOfTheShownRows(benchmark::State& state) {
    FloorRows rows;
    rows.resize(1100, 640);
    rows.show();
    const int step = 640 / 3;
    for (auto _ : bench::frames(state, kScrollGesture)) {
        // The 48 repeats the row height in paintEvent. The range is 20,000 * 48 = 960,000 pixels,
        // and 300 frames of 213 pixels cover 63,900, so the return to the top is not reached at
        // these settings.
        rows.top = rows.top + step >= kEntries * 48 ? 0 : rows.top + step;
        rows.repaint();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_FloorPaintOfTheShownRows)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}

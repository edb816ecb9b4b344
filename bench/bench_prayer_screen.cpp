// The prayer screen over 1,000 documents, 5,000 gems, 5,000 bookmarks and 500 intentions: opening
// it to its first filled tab beside a floor of the same reads with the C API (the two document
// kinds and the bookmarks' stored list text, which an opening reads again to find it unchanged: a
// list is parsed once a run while its text stays as it was) and the same screen built, shown and
// painted in plain widgets; a search keystroke on the gem tab, with untagged gems and with gems of
// two or three topics each; a month step of the calendar (42 cells through intentsOn). The loading
// steps' fixed 300 ms pause is left out of the opening.
#include "bench_support.h"

#include "repositories/agenda_doc_repository.h"
#include "services/library/bilingual_text.h"
#include "services/records/json_list_store.h"
#include "services/records/prayer_collections.h"
#include "services/records/reflection_tag_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "ui/icons/icon_painter.h"
#include "ui/prayer/prayer_meditation_screen.h"
#include "util/json_text.h"

#include <QCoro/QCoroTask>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

using namespace zelvora;

namespace {

struct PrayerScreenBench {
    QTemporaryDir dir;
    QString dbPath;
};

PrayerScreenBench& prayerBench() {
    static PrayerScreenBench b;
    return b;
}

void preparePrayerScreen() {
    PrayerScreenBench& b = prayerBench();
    bench::openEmptyWorkspace(b.dir);
    b.dbPath = bench::workspaceDatabasePath(b.dir);
    agendaDocRepository().ensureTables();
    Database& sql = database().sql();
    sql.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < 1000; ++i)
        sql.exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?,?,?,?,?,?)"),
                 {QStringLiteral("ag-%1").arg(1700000000000000LL + i), i % 2 ? QStringLiteral("prayer") : QStringLiteral("meditation"),
                  QStringLiteral("Prayer %1").arg(i),
                  QStringLiteral("[{\"insert\":\"O God, my God! Illumine my heart, number %1\\n\"}]").arg(i), QString(),
                  QStringLiteral("2025-01-01T00:00:%1.000").arg(i % 60, 2, 10, QLatin1Char('0'))});
    sql.exec(QStringLiteral("COMMIT"));
    std::vector<nlohmann::ordered_json> gems, marks, intents;
    for (int i = 0; i < 5000; ++i) {
        const std::string n = std::to_string(i);
        gems.push_back({{"id", "g" + n}, {"text", "gem passage " + n}, {"textEn", "gem text " + n}, {"source", "Book " + n},
                        {"fullSource", "Book " + n}, {"at", "2024-01-01T00:00:00." + n}, {"origin", "tray"}});
        marks.push_back({{"id", "HP|" + n}, {"code", "HP"}, {"book", "숨은 진주"}, {"bookEn", "Hidden Pearls"}, {"num", n},
                         {"pid", i}, {"text", "paragraph " + n}, {"textEn", "paragraph en " + n}, {"label", ""}, {"at", "2024-01-01"}});
    }
    const char* rules[] = {"none", "daily", "weekly", "monthly"};
    for (int i = 0; i < 500; ++i)
        intents.push_back({{"id", "i" + std::to_string(i)}, {"who", "Someone " + std::to_string(i)}, {"note", ""},
                           {"date", ymd(QDate(2025, 1 + i % 12, 1 + i % 28)).toStdString()}, {"repeat", rules[i % 4]},
                           {"done", nlohmann::ordered_json::object()}});
    gemLibrary().items() = std::move(gems);
    gemLibrary().save();
    bookmarkLibrary().items() = std::move(marks);
    bookmarkLibrary().save();
    prayerIntents().items() = std::move(intents);
    prayerIntents().save();
    QCoro::waitFor(initPrayerCollections());
    PrayerMeditationScreen::setInitPauseForTests(std::chrono::milliseconds(0));
    // What opening the workspace queued (the user dictionaries' seed, whose writes have every list
    // store check its list again) runs before a screen can be opened in the program; left queued,
    // it ran inside the first timed open, at one repetition most of the figure.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void settle(PrayerMeditationScreen& screen) {
    bool done = false;
    auto c = QObject::connect(&screen, &PrayerMeditationScreen::rebuilt, [&] { done = true; });
    while (!done)
        QCoreApplication::processEvents();
    QObject::disconnect(c);
}

std::unique_ptr<PrayerMeditationScreen> openScreen(int tab) {
    auto screen = std::make_unique<PrayerMeditationScreen>(tab);
    screen->resize(1200, 1200);
    screen->show();
    settle(*screen);
    // The layout the filled list asked for (its scroll bar comes with it) before the frame is
    // painted: left queued, the frame was painted without it and again a turn later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    screen->repaint();
    return screen;
}

void BM_PrayerScreenOpen(benchmark::State& st) {
    for (auto _ : st) {
        auto screen = openScreen(PrayerMeditationScreen::gemsTab);
        st.PauseTiming();
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        st.ResumeTiming();
    }
    bench::setTarget(st, "BM_FloorRawReadsAndBareScreen", 1.5);
}

// What a screen shows, in a fixed order: the size and text of each label, button and tab and the
// search field's placeholder, of the widgets on show. The floor's screen must show the opening's.
QStringList shownTexts(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        const QString size = QStringLiteral(" %1x%2 ").arg(w->width()).arg(w->height());
        if (auto* l = qobject_cast<QLabel*>(w))
            out << QStringLiteral("label:") + size + (l->pixmap().isNull() ? l->text() : QStringLiteral("<picture %1>").arg(l->pixmap().width()));
        else if (auto* b = qobject_cast<QAbstractButton*>(w); b && !qobject_cast<QScrollBar*>(w->parentWidget()))
            out << QStringLiteral("button:") + size + b->text() + QStringLiteral("|") + QString::number(b->iconSize().width() * !b->icon().isNull());
        else if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) out << QStringLiteral("tab:") + size + t->tabText(i);
        else if (auto* bar = qobject_cast<QScrollBar*>(w))
            out << QStringLiteral("scroll bar:") + size + QString::number(bar->maximum());
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            out << QStringLiteral("field:") + size + e->placeholderText();
    }
    out.sort();
    const QWidget* focus = QApplication::focusWidget();
    out << QStringLiteral("focus:") + (focus == root ? QStringLiteral("screen") : focus ? QString::fromLatin1(focus->metaObject()->className()) : QString());
    return out;
}

// The card a bare Qt program would paint: a white rounded panel with a thin border.
class BareCard : public QFrame {
  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xE4, 0xE0, 0xEC), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// What the floor's screen shows, found before it is timed: the texts of the opening's first batch
// of gems (newest first) and the pictures, which the product keeps drawn from one opening to the next.
struct BareScreenParts {
    bool ko = false;
    QStringList tabs;
    struct Gem {
        QString source, date, passage;
    };
    std::vector<Gem> gems;
    QIcon back, backup, search;
    QPixmap gemMark;
};

QLabel* bareLabel(QWidget* parent, const QString& text, int px, bool bold, const QColor& colour, bool wrap) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->setText(text);
    l->setWordWrap(wrap);
    return l;
}

QPushButton* bareButton(QWidget* parent, const QString& text, bool filled) {
    const QColor accent(0x6A, 0x5A, 0x8E);
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, filled ? QColor(Qt::white) : accent);
    pal.setColor(QPalette::Button, filled ? accent : QColor(Qt::white));
    b->setPalette(pal);
    b->setFlat(!filled);
    b->setAutoFillBackground(filled);
    return b;
}

// The opening's screen in plain widgets: header, tab bar, search field and, into the scroll area
// once the screen is on show (as the opening fills it once its reads are done), the gem tab's first
// batch of cards, each of its head, passage and four buttons.
struct BareScreen {
    std::unique_ptr<QWidget> screen;
    QScrollArea* scroll = nullptr;
    QWidget* list = nullptr;
};

BareScreen bareScreen(const BareScreenParts& parts) {
    const QColor accent(0x6A, 0x5A, 0x8E), ink(0x26, 0x32, 0x38), grey(0x6B, 0x7C, 0x85);
    const bool ko = parts.ko;
    const auto t = [ko](const char* k, const char* e) { return ko ? QString::fromUtf8(k) : QString::fromUtf8(e); };
    auto screen = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(screen.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(screen.get());
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(12, 10, 12, 6);
    h->setSpacing(8);
    for (const QIcon* icon : {&parts.back, &parts.backup}) {
        auto* b = new QToolButton(header);
        b->setIcon(*icon);
        b->setIconSize(icon == &parts.back ? QSize(24, 24) : QSize(22, 22));
        b->setAutoRaise(true);
        h->addWidget(b);
        if (icon == &parts.back) h->addWidget(bareLabel(header, t("나의 기도와 명상", "My Prayers & Meditation"), 20, true, ink, false), 1);
    }
    column->addWidget(header);
    auto* tabs = new QTabBar(screen.get());
    tabs->setUsesScrollButtons(true);
    tabs->setExpanding(false);
    tabs->setDrawBase(false);
    for (const QString& name : parts.tabs) tabs->addTab(name);
    tabs->setCurrentIndex(1);
    column->addWidget(tabs);
    auto* searchRow = new QWidget(screen.get());
    auto* sh = new QHBoxLayout(searchRow);
    sh->setContentsMargins(16, 8, 16, 4);
    auto* search = new QLineEdit(searchRow);
    search->setPlaceholderText(t("찾기", "Search"));
    search->addAction(parts.search, QLineEdit::LeadingPosition);
    search->setClearButtonEnabled(true);
    sh->addWidget(search);
    column->addWidget(searchRow);
    auto* scroll = new QScrollArea(screen.get());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 6, 16, 16);
    v->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->addWidget(bareLabel(box, t("편집기 글감 박스에서 지워도 여기 원본은 남습니다", "Removing a gem from the writing tray keeps it here"), 12,
                             false, grey, true),
                   1);
    top->addWidget(bareButton(box, t("직접 넣기", "Add"), true));
    v->addLayout(top);
    for (const BareScreenParts::Gem& gem : parts.gems) {
        auto* card = new BareCard;
        auto* cv = new QVBoxLayout(card);
        cv->setContentsMargins(14, 10, 14, 8);
        cv->setSpacing(6);
        auto* head = new QHBoxLayout;
        auto* mark = new QLabel(card);
        mark->setPixmap(parts.gemMark);
        head->addWidget(mark);
        QLabel* source = bareLabel(card, gem.source, 12, true, accent, false);
        source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        head->addWidget(source, 1);
        head->addWidget(bareLabel(card, gem.date, 11, false, grey, false));
        cv->addLayout(head);
        QLabel* passage = bareLabel(card, gem.passage, 14, false, ink, true);
        passage->setMaximumHeight(passage->fontMetrics().lineSpacing() * 6 + 2);
        cv->addWidget(passage);
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        for (const QString& name : {t("태그", "Tags"), t("글감 박스로 보내기", "Send to writing tray"), t("고치기", "Edit"),
                                    t("보석글 DB 에서 지우기", "Delete from gem library")})
            actions->addWidget(bareButton(card, name, false));
        cv->addLayout(actions);
        v->addWidget(card);
    }
    v->addStretch(1);
    column->addWidget(scroll, 1);
    return {std::move(screen), scroll, box};
}

BareScreenParts bareScreenParts() {
    BareScreenParts parts;
    parts.ko = koreanUi();
    const auto& gems = std::as_const(gemLibrary()).items();
    // Newest first by the entries' times, as the gem tab lists them.
    std::vector<size_t> order(gems.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return gems[a].value("at", std::string()) > gems[b].value("at", std::string());
    });
    for (size_t i = 0; i < std::min<size_t>(12, order.size()); ++i) {
        const auto& g = gems[order[i]];
        const QString at = QString::fromStdString(g.value("at", std::string()));
        parts.gems.push_back({QString::fromStdString(g.value("source", std::string())),
                              at.left(10).replace(QLatin1Char('-'), QLatin1Char('.')),
                              QString::fromStdString(g.value(parts.ko ? "text" : "textEn", std::string()))});
    }
    const auto n = [](size_t k) { return QString::number(qulonglong(k)); };
    const size_t prayers = size_t(agendaDocRepository().byKind(QStringLiteral("prayer")).size());
    const size_t notes = size_t(agendaDocRepository().byKind(QStringLiteral("meditation")).size());
    parts.tabs = parts.ko ? QStringList{QStringLiteral("기도 달력"), QStringLiteral("보석글 ") + n(gems.size()),
                                        QStringLiteral("책갈피 ") + n(std::as_const(bookmarkLibrary()).items().size()),
                                        QStringLiteral("내 기도문 ") + n(prayers), QStringLiteral("명상 노트 ") + n(notes)}
                          : QStringList{QStringLiteral("Prayer calendar"), QStringLiteral("Gems ") + n(gems.size()),
                                        QStringLiteral("Bookmarks ") + n(std::as_const(bookmarkLibrary()).items().size()),
                                        QStringLiteral("My prayers ") + n(prayers), QStringLiteral("Meditation notes ") + n(notes)};
    const QColor accent(0x6A, 0x5A, 0x8E), ink(0x26, 0x32, 0x38), grey(0x6B, 0x7C, 0x85);
    parts.back = IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), ink, 24, 2);
    parts.backup = IconPainter::icon(IconFamily::line, QStringLiteral("settings_backup_restore"), accent, 22, 2);
    parts.search = IconPainter::icon(IconFamily::compact, QStringLiteral("search"), grey, 18, 2);
    parts.gemMark = IconPainter::icon(IconFamily::line, QStringLiteral("diamond"), accent, 18, 2).pixmap(18, 18);
    return parts;
}

std::unique_ptr<QWidget> openBareScreen(const BareScreenParts& parts) {
    BareScreen bare = bareScreen(parts);
    bare.screen->resize(1200, 1200);
    bare.screen->show();
    // Filled, as the opening is, on the event loop's first turn after its showing, which then
    // paints what the window's exposure asks for; then, as it, the filled list's layout (with its
    // scroll bar) before the frame is painted.
    QMetaObject::invokeMethod(bare.scroll, [&bare] { bare.scroll->setWidget(bare.list); }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    bare.screen->repaint();
    return std::move(bare.screen);
}

// The opening's reads with the C API (the two kinds of documents and the bookmarks' stored text,
// compared with the text their list was read from) and its screen built, shown and painted in
// plain widgets.
void BM_FloorRawReadsAndBareScreen(benchmark::State& st) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(prayerBench().dbPath).constData(), &db);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, kind, title, delta_ko, delta_en, updated_at FROM agenda_docs WHERE kind = ? ORDER BY updated_at DESC",
                       -1, &q, nullptr);
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db, "SELECT v FROM app_lists WHERE k = ?", -1, &list, nullptr);
    if (!q || !list) st.SkipWithError(sqlite3_errmsg(db));
    // No list text is parsed: the collections are parsed once a run, before the first opening, and
    // each opening reads the bookmarks' bytes again to see they are the ones it parsed.
    const std::string marksKey = bookmarkLibrary().key().toStdString();
    const std::string marksText = bookmarkLibrary().lastText().value_or(QString()).toStdString();
    const BareScreenParts parts = bareScreenParts();
    {
        // Each as its frame was painted, before anything else runs.
        auto opened = openScreen(PrayerMeditationScreen::gemsTab);
        const QStringList a = shownTexts(opened.get());
        opened.reset();
        auto bare = openBareScreen(parts);
        const QStringList b = shownTexts(bare.get());
        for (int i = 0; i < std::max(a.size(), b.size()); ++i)
            if (a.value(i) != b.value(i)) {
                std::fprintf(stderr, "opening: %s, floor: %s\n", qPrintable(a.value(i)), qPrintable(b.value(i)));
                break;
            }
        if (a != b) st.SkipWithError("the floor's screen does not show what the opening shows");
        bare.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    for (auto _ : st) {
        size_t rows = 0;
        for (const char* kind : {"prayer", "meditation"}) {
            sqlite3_bind_text(q, 1, kind, -1, SQLITE_STATIC);
            while (q && sqlite3_step(q) == SQLITE_ROW) {
                for (int c = 0; c < 6; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(q, c));
                ++rows;
            }
            sqlite3_reset(q);
        }
        bool same = false;
        if (list) {
            sqlite3_bind_text(list, 1, marksKey.c_str(), int(marksKey.size()), SQLITE_STATIC);
            if (sqlite3_step(list) == SQLITE_ROW) {
                const auto* v = static_cast<const char*>(sqlite3_column_blob(list, 0));
                const size_t n = size_t(sqlite3_column_bytes(list, 0));
                same = n == marksText.size() && std::memcmp(v, marksText.data(), n) == 0;
            }
            sqlite3_reset(list);
        }
        if (!same) st.SkipWithError("the bookmarks' stored text is not the one parsed");
        benchmark::DoNotOptimize(rows);
        auto screen = openBareScreen(parts);
        st.PauseTiming();
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        st.ResumeTiming();
    }
    sqlite3_finalize(list);
    sqlite3_finalize(q);
    sqlite3_close(db);
}

// A gesture: ten keystrokes, a word's typing, in the gems tab's search.
void typeInGemSearch(benchmark::State& st) {
    auto screen = openScreen(PrayerMeditationScreen::gemsTab);
    bool flip = false;
    for (auto _ : bench::frames(st, 10)) {
        screen->searchField()->setText(flip ? QStringLiteral("gem text 12") : QStringLiteral("gem text 1"));
        flip = !flip;
        settle(*screen);
        screen->repaint();
    }
}

void BM_PrayerSearchKeystroke(benchmark::State& st) {
    typeInGemSearch(st);
    bench::setTimeTarget(st, 16);
}

// The store's text as one write (a save per link would take minutes): eight topics, and every gem
// linked to two or three of them.
QString taggedGemsText() {
    using Json = nlohmann::ordered_json;
    constexpr int kTopics = 8;
    Json tags = Json::array();
    QStringList ids;
    for (int t = 0; t < kTopics; ++t) {
        ids << QStringLiteral("t-prayer-%1").arg(t);
        tags.push_back(ReflectTag(ids.back(), QStringLiteral("기도 주제 %1").arg(t), 0xFF55705F + t * 0x010203).toJson());
    }
    Json links = Json::object();
    for (const Json& gem : gemLibrary().items()) {
        const int i = JsonText::field(gem, "id").mid(1).toInt();
        Json linked = Json::array({ids[i % kTopics].toStdString(), ids[(i + 3) % kTopics].toStdString()});
        if (i % 2) linked.push_back(ids[(i + 5) % kTopics].toStdString());
        links["gem:" + JsonText::field(gem, "id").toStdString()] = std::move(linked);
    }
    return QString::fromStdString(Json{{"tags", tags}, {"links", links}, {"pairs", Json::object()}}.dump());
}

// The same keystrokes over gems that carry topics: each card's chips follow its new gem.
void BM_PrayerSearchKeystrokeTagged(benchmark::State& st) {
    const QString key = QStringLiteral("reflect_tags_v1");
    const std::optional<QString> before = ListDbSyncService::instance().get(key);
    ListDbSyncService::instance().put(key, taggedGemsText());
    reflectTags().load();
    typeInGemSearch(st);
    // The benchmarks after this one see the store as it was.
    ListDbSyncService::instance().put(key, before.value_or(QString()));
    reflectTags().load();
    bench::setTimeTarget(st, 16);
}

void BM_PrayerMonthStep(benchmark::State& st) {
    auto screen = openScreen(PrayerMeditationScreen::calendarTab);
    int step = 1;
    // A gesture: a year stepped through, a month a frame (forth and back in turns).
    for (auto _ : bench::frames(st, 12)) {
        screen->_stepMonth(step);
        step = -step;
        settle(*screen);
        screen->repaint();
    }
    bench::setTimeTarget(st, 16);
}

// The month's 42 cells through intentsOn alone, without the widgets.
void BM_IntentsOn42Days(benchmark::State& st) {
    const QDateTime start(QDate(2025, 3, 1), QTime(0, 0));
    // As many month steps to a gesture as the screen's above.
    for (auto _ : bench::frames(st, 12))
        for (int d = 0; d < 42; ++d)
            benchmark::DoNotOptimize(intentsOn(start.addDays(d)).size());
    bench::setTimeTarget(st, 16);
}

} // namespace

BENCHMARK(BM_IntentsOn42Days)->Unit(benchmark::kMillisecond);
// Three repetitions of five opens, then three of the floor a moment later, met different
// neighbours on a busy machine (each varied by a seventh from one repetition to the next), and
// the first open of the program pays for what every later one finds made: the two read from 1.0x
// to 1.5x of each other. Nine of each, shuffled in with each other (main).
BENCHMARK(BM_PrayerScreenOpen)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(9);
BENCHMARK(BM_FloorRawReadsAndBareScreen)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(9);
BENCHMARK(BM_PrayerSearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrayerSearchKeystrokeTagged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrayerMonthStep)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Each repetition at a moment of its own, not all of one benchmark's together.
    return bench::runBenchmarksInterleaved(argc, argv, preparePrayerScreen);
}

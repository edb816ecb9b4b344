// The research page's stories: one keystroke in the story board's search over 3,000 stories
// against a plain loop joining, lower-casing and searching the same texts; the board's first
// paint with 12 era groups of 60 cards against a bare QPainter loop drawing the same cards'
// boxes and texts; the names found in a 20 KB body among 5,000 listed names against a plain
// QString::contains loop over the same names, alone and as a keystroke in the open story; opening a story with a 1 MB body of one line, and
// one with 10,000 people, in the split view against setPlainText of the same text into a bare
// QPlainTextEdit of the editor's size.
#include "bench_support.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_story_split.h"
#include "ui/research/tavir_research_page.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_store.h"
#include "services/research/board/translit_names.h"
#include "support/research_board_fixture.h"
#include "ui/research/board/views/rs_story_board.h"
#include "ui/research/board/views/rs_story_editor.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

constexpr int kSearchStories = 3000;
constexpr int kPerEra = 60;
constexpr int kNames = 5000;
constexpr int kBodyChars = 20000;

// What a user types into the search box, letter by letter, then a miss.
const QStringList& typedQueries() {
    static const QStringList q{QStringLiteral("사"), QStringLiteral("사막"), QStringLiteral("journey"), QStringLiteral("이야기 12"),
                               QStringLiteral("zzzz")};
    return q;
}

// A gesture: the queries typed, one after another.
const int kSearchGesture = int(typedQueries().size());
// A gesture of typing into a body: twenty keystrokes.
constexpr int kTypingGesture = 20;

// The fixture's stories as the store holds them after a load.
void useSearchStories() {
    test::RsBoardFixture f;
    f.events = 0;
    f.stories = kSearchStories;
    f.adopt();
}

void BM_StorySearchFloor_JoinLowerContains(benchmark::State& state) {
    useSearchStories();
    const RsStoryList& stories = *researchStore().stories;
    int i = 0;
    for (auto _ : bench::frames(state, kSearchGesture)) {
        const QString q = typedQueries()[i++ % typedQueries().size()];
        int hits = 0;
        for (const auto& s : stories) {
            const QString hay = QStringList{s->title, s->year, s->period, s->body, s->people.join(u' '), s->places.join(u' ')}.join(u' ');
            if (hay.toLower().contains(q)) ++hits;
        }
        benchmark::DoNotOptimize(hits);
    }
}

void BM_StorySearchKeystroke(benchmark::State& state) {
    useSearchStories();
    const QList<Book> books;
    rsSb() = RsSbVars{};
    benchmark::DoNotOptimize(_sbList(books).size());
    int i = 0;
    for (auto _ : bench::frames(state, kSearchGesture)) {
        rsSb().query = typedQueries()[i++ % typedQueries().size()];
        benchmark::DoNotOptimize(_sbList(books).size());
    }
    rsSb() = RsSbVars{};
    bench::setTarget(state, "BM_StorySearchFloor_JoinLowerContains", 2.0, 16);
}

// Twelve era groups of 60 stories: the first day of each dated era, and undated ones.
void useBoardStories() {
    researchStore()._reset();
    RsStoryList& out = *researchStore().stories;
    for (int era = 0; era < kRsPhaseCount; ++era) {
        for (int k = 0; k < kPerEra; ++k) {
            auto s = std::make_shared<ResearchStory>(QStringLiteral("p%1_%2").arg(era).arg(k));
            s->title = QStringLiteral("이야기 %1-%2 — 사막을 건너는 여정").arg(era).arg(k);
            if (era < kRsPhaseCount - 1) {
                const RsDate d = era == 0 ? RsDate{kRsPhaseBounds[0].y - 1, 6, 1} : kRsPhaseBounds[era - 1];
                s->year = QString::number(d.y);
                s->mon = QString::number(d.m);
                s->day = QString::number(d.d);
            }
            s->body = QStringLiteral("그날 아침 순례자들은 길을 떠났다. ").repeated(20);
            s->images = {QStringLiteral("a.jpg")};
            out.append(s);
        }
    }
}

void settleStories() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void BM_StoryBoardPaintFloor_QPainter(benchmark::State& state) {
    useBoardStories();
    const RsStoryList& stories = *researchStore().stories;
    QImage canvas(260, 150, QImage::Format_ARGB32_Premultiplied);
    QFont titleFont;
    titleFont.setBold(true);
    const QFont plain;
    const QFontMetrics fm(plain);
    for (auto _ : state) {
        for (const auto& s : stories) {
            canvas.fill(Qt::transparent);
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath box;
            box.addRoundedRect(QRectF(0.5, 0.5, 259, 149), 10, 10);
            p.fillPath(box, Qt::white);
            p.setPen(QColor(0xCF, 0xD8, 0xDC));
            p.drawPath(box);
            p.fillRect(QRect(0, 0, 260, 4), QColor(0x4A, 0x14, 0x8C));
            p.setPen(Qt::black);
            p.setFont(titleFont);
            p.drawText(QRect(12, 10, 236, 40), Qt::TextWordWrap, s->title);
            p.setFont(plain);
            p.drawText(QRect(12, 52, 236, 16), Qt::AlignLeft, s->year);
            const QString body = fm.elidedText(s->body.left(2000).simplified(), Qt::ElideRight, 236 * 3 - 20);
            p.drawText(QRect(12, 70, 236, 50), Qt::TextWordWrap, body);
            p.drawText(QRect(12, 126, 236, 16), Qt::AlignLeft, QStringLiteral("▣ 1   ▶ 0   ❑ 0"));
        }
        benchmark::DoNotOptimize(canvas.constBits());
    }
}

void BM_StoryBoardFirstPaint(benchmark::State& state) {
    useBoardStories();
    rsSb() = RsSbVars{};
    for (auto _ : state) {
        RsStoryBoard board(nullptr);
        board.resize(1200, 800);
        if (board.cardsBuilt() != kRsPhaseCount * kPerEra) state.SkipWithError("the board did not build every card");
        QPixmap shown = board.grab();
        benchmark::DoNotOptimize(shown.cacheKey());
        state.PauseTiming();
        settleStories();
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_StoryBoardPaintFloor_QPainter", 3.0);
}

// 5,000 two- to four-syllable names and a 20 KB body that mentions every hundredth one.
struct SuggestData {
    QStringList names;
    QString body;
    ResearchStory story{QStringLiteral("sg")};
};

const SuggestData& suggestData() {
    static const SuggestData d = [] {
        SuggestData out;
        QRandomGenerator rng(11);
        for (int i = 0; i < kNames; ++i) {
            const QString n = bench::hangulSyllables(rng, 2 + int(rng.bounded(3)));
            out.names << n;
            TranslitNames::add(n);
        }
        QString body;
        int next = 0;
        while (body.size() < kBodyChars) {
            body += bench::hangulSyllables(rng, 40) + QLatin1Char(' ');
            if (next < out.names.size()) body += out.names[next] + QLatin1Char(' ');
            next += 100;
        }
        out.body = body.left(kBodyChars);
        return out;
    }();
    return d;
}

// A shown research page reads the names of its glossaries afresh, which leaves out the listed
// ones: each benchmark of the strip lists them again before it starts.
void listSuggestNames() {
    for (const QString& n : suggestData().names)
        TranslitNames::add(n);
}

// The floor: the listed names in the strip's order, each looked for with QString::contains in
// the body with one letter typed, until the strip's fourteen are found.
void BM_StorySuggestFloor_Contains(benchmark::State& state) {
    const SuggestData& d = suggestData();
    listSuggestNames();
    const QStringList names = TranslitNames::ko();
    int i = 0;
    int found = 0;
    for (auto _ : bench::frames(state, kTypingGesture)) {
        const QString body = d.body + QChar(char16_t(0xAC00 + (i++ % 100)));
        found = 0;
        for (const QString& n : names)
            if (body.contains(n) && ++found == 14) break;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
}

// The names alone, as the strip finds them.
void BM_StorySuggestNames(benchmark::State& state) {
    const SuggestData& d = suggestData();
    listSuggestNames();
    int i = 0;
    qsizetype found = 0;
    for (auto _ : bench::frames(state, kTypingGesture)) {
        const QString body = d.body + QChar(char16_t(0xAC00 + (i++ % 100)));
        found = rsStSuggestions(body, d.story).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
    bench::setTarget(state, "BM_StorySuggestFloor_Contains", 1.2, 16, "the strip's names only");
}

// The two big stories: 0 has a body of one line of 1 MB, 1 has 10,000 people.
struct BigStory {
    std::shared_ptr<ResearchStory> story;
    QString text; // what the floor puts into its field
};
BigStory bigStory(int which) {
    auto s = std::make_shared<ResearchStory>(QStringLiteral("big%1").arg(which));
    s->title = QStringLiteral("큰 이야기 %1").arg(which);
    s->year = QStringLiteral("1863");
    if (which == 0) {
        s->body = QStringLiteral("순례자들이 사막을 건넜다 https://example.org/a ").repeated(30000).left(1 << 20);
        // The field holds a long line as blocks of a few thousand characters; the floor lays out
        // the same blocks, not one line of 1 MB that no screen here lays out.
        const QList<qsizetype> starts = RsStBodyField::chunkStarts(s->body);
        QStringList blocks;
        for (qsizetype i = 0; i < starts.size(); ++i)
            blocks << s->body.mid(starts[i], (i + 1 < starts.size() ? starts[i + 1] : s->body.size()) - starts[i]);
        return {s, blocks.join(u'\n')};
    }
    for (int i = 0; i < 10000; ++i) s->people << QStringLiteral("사람%1").arg(i);
    s->body = QStringLiteral("그날 아침 순례자들은 길을 떠났다.");
    return {s, s->people.join(u' ')};
}

void settleOpen() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void BM_StoryOpenFloor_SetPlainText(benchmark::State& state) {
    const BigStory big = bigStory(int(state.range(0)));
    QPlainTextEdit field;
    field.resize(580, 700);
    field.show();
    settleOpen();
    for (auto _ : state) {
        field.setPlainText(big.text);
        field.viewport()->repaint();
        state.PauseTiming();
        field.clear();
        settleOpen();
        state.ResumeTiming();
    }
}

// A research page over a list store of its own in a shown window of 1200 × 800.
struct OpenPage {
    std::unique_ptr<AppDatabase> db;
    QWidget window;
    TavirResearchPage* page = nullptr;
    OpenPage() {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        db = std::make_unique<AppDatabase>(Database::openInMemory());
        listDbSyncService().ensureTableAndReload(*db);
        researchStore()._reset();
        rsPage() = RsPageVars{};
        rsPage().view = 1;
        window.resize(1200, 800);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new TavirResearchPage();
        layout->addWidget(page);
        window.show();
        while (!researchStore().loaded) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        settleOpen();
    }
    ~OpenPage() {
        delete page;
        settleOpen();
        researchStore()._reset();
    }
};

void BM_StoryOpen(benchmark::State& state) {
    const BigStory big = bigStory(int(state.range(0)));
    OpenPage shown;
    researchStore().stories->append(big.story);
    for (auto _ : state) {
        shown.page->_openDetail(big.story);
        settleOpen();
        auto* split = shown.window.findChild<RsStorySplit*>();
        if (!split || !split->isVisible()) {
            state.SkipWithError("the split view did not open");
            break;
        }
        shown.window.repaint();
        state.PauseTiming();
        TavirResearchPageState* st = shown.page->state();
        st->rebuild([st] { st->_openStoryId.reset(); });
        settleOpen();
        state.ResumeTiming();
    }
    bench::setFloor(state, "BM_StoryOpenFloor_SetPlainText/" + std::to_string(state.range(0)),
                    state.range(0) == 0 ? "a 1 MB body of one line" : "10,000 people");
}

// One letter typed at the end of the open story's body field, until the page has followed.
void BM_StoryBodyKeystroke(benchmark::State& state) {
    const BigStory big = bigStory(int(state.range(0)));
    OpenPage shown;
    researchStore().stories->append(big.story);
    shown.page->_openDetail(big.story);
    settleOpen();
    auto* field = shown.window.findChild<QPlainTextEdit*>(QStringLiteral("rsStBody"));
    if (!field) {
        state.SkipWithError("no body field");
        return;
    }
    QTextCursor end = field->textCursor();
    end.movePosition(QTextCursor::End);
    field->setTextCursor(end);
    for (auto _ : bench::frames(state, kTypingGesture)) {
        field->textCursor().insertText(QStringLiteral("가"));
        settleOpen();
        shown.window.repaint();
    }
    bench::setTimeTarget(state, 16, state.range(0) == 0 ? "a 1 MB body of one line" : "10,000 people");
}

// One letter typed into the open story's 20 KB body among 5,000 listed names, until the split has
// followed: the editor with its strip of names found and the viewer pane, painted.
void BM_StorySuggestKeystroke(benchmark::State& state) {
    const SuggestData& d = suggestData();
    auto story = std::make_shared<ResearchStory>(QStringLiteral("sg"));
    story->title = QStringLiteral("이름 이야기");
    story->body = d.body;
    OpenPage shown;
    listSuggestNames();
    researchStore().stories->append(story);
    shown.page->_openDetail(story);
    settleOpen();
    auto* field = shown.window.findChild<QPlainTextEdit*>(QStringLiteral("rsStBody"));
    if (!field || !shown.window.findChild<QWidget*>(QStringLiteral("rsStViewer"))) {
        state.SkipWithError("no body field or viewer pane");
        return;
    }
    if (shown.window.findChildren<QWidget*>(QStringLiteral("rsStSuggestion")).size() != 14) {
        state.SkipWithError("the strip shows no fourteen names found");
        return;
    }
    QTextCursor end = field->textCursor();
    end.movePosition(QTextCursor::End);
    field->setTextCursor(end);
    int typed = 0;
    for (auto _ : bench::frames(state, kTypingGesture)) {
        // A letter, then its removal: the body stays at 20 KB.
        QTextCursor at = field->textCursor();
        if (++typed % 2) at.insertText(QStringLiteral("가"));
        else at.deletePreviousChar();
        settleOpen();
        shown.window.repaint();
    }
    bench::setTarget(state, "BM_StorySuggestFloor_Contains", 0, 16, "the editor, its strip and the viewer pane");
}

} // namespace

BENCHMARK(BM_StoryBodyKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5 * kTypingGesture);
BENCHMARK(BM_StoryOpenFloor_SetPlainText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoryOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorySearchFloor_JoinLowerContains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorySearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoryBoardPaintFloor_QPainter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoryBoardFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorySuggestFloor_Contains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorySuggestNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorySuggestKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5 * kTypingGesture);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, [] {
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        suggestData();
        TranslitNames::ensure();
    });
}

// The topic suggestions over 5,000 topic-map terms, 2,000 searches and a 1 MB term file beside a
// bare nlohmann-json parse of the same file inserting the same terms into a QSet (aim: at most
// 1.5 times); the topic panel with 200 topics of 50 items and 1,000 suggested terms opening beside
// the same number of bare QLabel rows in one layout (aim: at most 3 times); a keystroke in the
// suggestion filter and a chip toggle, each repainted (aim: at most 16 ms).
#include "bench_support.h"

#include "services/records/json_list_store.h"
#include "services/records/reflection_tag_service.h"
#include "services/records/tag_suggestions.h"
#include "services/research/study/topic_map_service.h"
#include "platform/standard_folders.h"
#include "services/shell/shell_opener.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/common/reflect_tag_picker.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace zelvora {
namespace {

constexpr int kMapTerms = 5000;
constexpr int kHistory = 2000;
constexpr int kTopics = 200;
constexpr int kItemsPerTopic = 50;
constexpr int kSuggested = 1000;
constexpr int kPanelWidth = 560;
constexpr int kPanelHeight = 900;

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

using Json = nlohmann::ordered_json;

struct Data {
    QString termFile;
    QByteArray termText;
    QStringList mapTerms;
    QStringList historyTerms;
};

Data& data() {
    static Data d;
    return d;
}

// About 1 MB of term groups, as a user would collect them.
QByteArray termFileText() {
    Json root = Json::array();
    for (size_t bytes = 0; bytes < 1'000'000;) {
        Json terms = Json::array();
        for (int t = 0; t < 400; ++t) terms.push_back(QStringLiteral("용어 %1-%2 term").arg(root.size()).arg(t).toStdString());
        Json group{{"group", QStringLiteral("모음 %1").arg(root.size()).toStdString()}, {"terms", std::move(terms)}};
        bytes += group.dump().size() + 1;
        root.push_back(std::move(group));
    }
    return QByteArray::fromStdString(root.dump());
}

void prepare() {
    bench::openEmptyWorkspace(scratch());
    Data& d = data();
    // The user's topics are the map's terms here: the shipped map is small.
    Json user = Json::array();
    for (int i = 0; i < kMapTerms; ++i) {
        const std::string name = QStringLiteral("주제 %1").arg(i).toStdString();
        user.push_back(Json{{"n", name}, {"g", QStringLiteral("무리 %1").arg(i % 40).toStdString()}, {"w", Json::array({name})}});
        d.mapTerms << QString::fromStdString(name);
    }
    Preferences::instance().setString(QStringLiteral("topic_map_user_v1"), QString::fromStdString(user.dump()));
    searchHistory().load();
    searchHistory().items().clear();
    for (int i = 0; i < kHistory; ++i) {
        const QString q = QStringLiteral("검색 %1").arg(i);
        searchHistory().items().push_back(Json{{"id", QStringLiteral("h%1").arg(i).toStdString()},
                                              {"q", q.toStdString()},
                                              {"cat", i % 3 ? QStringLiteral("말씀 %1").arg(i % 5).toStdString() : std::string()}});
        d.historyTerms << q;
    }
    searchHistory().save();
    const QString docs = StandardFolders::documents();
    QDir().mkpath(docs + QStringLiteral("/tag_terms"));
    d.termFile = docs + QStringLiteral("/tag_terms/extra_terms.json");
    d.termText = termFileText();
    QFile f(d.termFile);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(d.termText);
    f.close();

    // The store's text written at once: a save per link would take minutes.
    Json tags = Json::array();
    Json links = Json::object();
    for (int t = 0; t < kTopics; ++t) {
        const QString id = QStringLiteral("t-bench-%1").arg(t);
        tags.push_back(ReflectTag(id, QStringLiteral("성찰 주제 %1").arg(t), 0xFF55705F + t * 0x010203).toJson());
        for (int i = 0; i < kItemsPerTopic; ++i)
            links[QStringLiteral("cell:B%1|%2").arg(t).arg(i).toStdString()] = Json::array({id.toStdString()});
    }
    const QString text = QString::fromStdString(Json{{"tags", tags}, {"links", links}, {"pairs", Json::object()}}.dump());
    ListDbSyncService::instance().put(QStringLiteral("reflect_tags_v1"), text);
    reflectTags().load();
}

void BM_TagSuggestions(benchmark::State& state) {
    qsizetype terms = 0;
    for (auto _ : state) {
        terms = 0;
        for (const SuggestionGroup& g : tagSuggestions()) terms += g.terms.size();
    }
    state.counters["terms"] = double(terms);
    state.counters["file_bytes"] = double(data().termText.size());
    bench::setTarget(state, "BM_FloorParseTermFileIntoQSet", 1.5);
}
BENCHMARK(BM_TagSuggestions)->Unit(benchmark::kMillisecond);

void BM_FloorParseTermFileIntoQSet(benchmark::State& state) {
    const Data& d = data();
    qsizetype terms = 0;
    for (auto _ : state) {
        QSet<QString> set;
        for (const QString& t : d.mapTerms) set.insert(t);
        for (const QString& t : d.historyTerms) set.insert(t);
        QFile f(d.termFile);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        const Json root = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        for (const Json& group : root)
            for (const Json& term : group["terms"]) set.insert(QString::fromStdString(term.get_ref<const std::string&>()));
        terms = set.size();
    }
    state.counters["terms"] = double(terms);
}
BENCHMARK(BM_FloorParseTermFileIntoQSet)->Unit(benchmark::kMillisecond);

// --- the panel ---------------------------------------------------------------------------------

QList<SuggestionGroup> panelSuggestions() {
    QList<SuggestionGroup> out;
    for (int g = 0; g < 10; ++g) {
        SuggestionGroup group{QStringLiteral("모음 %1").arg(g), {}};
        for (int t = 0; t < kSuggested / 10; ++t) group.terms << QStringLiteral("추천 %1-%2").arg(g).arg(t);
        out << group;
    }
    return out;
}

// What the panel shows as rows: a chip, a card head and eight item rows per topic, and the terms.
constexpr int kRows = kTopics * (1 + 1 + ReflectTagPicker::kFoldedItems) + kSuggested;

struct Host {
    QWidget window;
    Host() {
        window.resize(1280, kPanelHeight);
        window.show();
        QCoreApplication::processEvents();
    }
};

void dispose(QWidget* w) {
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each round makes the widget where the panel stands and takes its first frame as it reaches the
// screen: laid out and painted once.
void timeFirstFrames(benchmark::State& state, const std::function<QWidget*(QWidget*)>& make) {
    Host host;
    for (auto _ : state) {
        QWidget* w = make(&host.window);
        w->setGeometry(1280 - kPanelWidth, 0, kPanelWidth, kPanelHeight);
        w->show();
        const QImage frame = w->grab().toImage();
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        dispose(w);
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
}

void BM_TopicPanelOpen(benchmark::State& state) {
    ReflectTagPicker::setSuggestionSourceForTests(panelSuggestions);
    timeFirstFrames(state, [](QWidget* parent) {
        return new ReflectTagPicker(QStringLiteral("cell:B0|0"), QStringLiteral("An item"), {}, parent);
    });
    ReflectTagPicker::setSuggestionSourceForTests({});
    bench::setTarget(state, "BM_FloorBareLabelRows", 3);
}
BENCHMARK(BM_TopicPanelOpen)->Unit(benchmark::kMillisecond);

void BM_FloorBareLabelRows(benchmark::State& state) {
    timeFirstFrames(state, [](QWidget* parent) {
        auto* scroll = new QScrollArea(parent);
        scroll->setWidgetResizable(true);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        for (int i = 0; i < kRows; ++i) column->addWidget(new QLabel(QStringLiteral("행 %1").arg(i), body));
        scroll->setWidget(body);
        return scroll;
    });
}
BENCHMARK(BM_FloorBareLabelRows)->Unit(benchmark::kMillisecond);

struct OpenPanel {
    Host host;
    ReflectTagPicker* panel;
    OpenPanel() {
        ReflectTagPicker::setSuggestionSourceForTests(panelSuggestions);
        panel = new ReflectTagPicker(QStringLiteral("cell:B0|0"), QStringLiteral("An item"), {}, &host.window);
        panel->setGeometry(1280 - kPanelWidth, 0, kPanelWidth, kPanelHeight);
        panel->show();
        QCoreApplication::processEvents();
    }
    ~OpenPanel() {
        dispose(panel);
        ReflectTagPicker::setSuggestionSourceForTests({});
    }
    // Layout requests and deletions the change posted, then the paint.
    void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        host.window.repaint();
    }
};

void BM_TopicPanelFilterKeystroke(benchmark::State& state) {
    OpenPanel o;
    auto* filter = o.panel->findChild<QLineEdit*>(QStringLiteral("tagSugFilter"));
    if (!filter) {
        state.SkipWithError("no filter");
        return;
    }
    filter->setText(QStringLiteral("추천 1"));
    o.settle();
    bool typed = false;
    // Typing and taking back one letter has no length of its own: a gesture is sixty keystrokes.
    for (auto _ : bench::frames(state)) {
        typed = !typed;
        QTest::keyClick(filter, typed ? Qt::Key_0 : Qt::Key_Backspace);
        o.settle();
    }
    bench::setTimeTarget(state, 16);
}
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_TopicPanelFilterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

void BM_TopicPanelChipToggle(benchmark::State& state) {
    OpenPanel o;
    const QString id = reflectTags().tags().at(kTopics / 2).id;
    auto chipOf = [&]() -> ReflectTagChip* {
        for (auto* c : o.panel->findChildren<ReflectTagChip*>(QStringLiteral("tagPanelChip")))
            if (c->tagId() == id && c->isVisible()) return c;
        return nullptr;
    };
    for (auto _ : state) {
        state.PauseTiming();
        ReflectTagChip* chip = chipOf();
        state.ResumeTiming();
        if (!chip) {
            state.SkipWithError("no chip");
            break;
        }
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(chip->width() / 2, chip->height() / 2));
        o.settle();
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_TopicPanelChipToggle)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelvora

// Each repetition at a moment of its own: the panel's opening and its floor's met a busy machine
// at different moments, one of them a burst of load the other did not.
int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, zelvora::prepare);
}

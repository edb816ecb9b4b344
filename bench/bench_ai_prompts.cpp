// The AI prompts: the Korean translation's system text with two large glossaries cut to the
// passage, the transliteration mask beside a bare QString::indexOf loop over the same names, and
// the AI settings dialog from its opening to its first paint beside a bare overlay's.
#include "bench_support.h"

#include "services/ai/token_mask.h"
#include "services/ai/translation_prompt.h"
#include "support/fake_credential_store.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/settings/ai_settings_dialog.h"

#include <QLabel>

namespace zelvora {
namespace {

constexpr int kGlossaryLines = 5000;
constexpr int kNames = 2000;
constexpr int kTextLength = 20000;

// Names only a handful of the 10,000 glossary lines: Term12, Term345, Term4999, Domain7 and
// Domain4242 have one each. "Garden of the Lakes 17" has none, since those lines exist only for
// multiples of five.
QString passage() {
    return QStringLiteral("In the Garden of the Lakes 17 the Term12 and Term345 of the Faith were read, and the Domain7 "
                          "words, Domain4242 and the Hall of Names 99 came after them. \u201CThe light of the words was "
                          "spoken in the gardens of the faithful\u201D, said the scribe of Term4999.");
}

void prepareGlossaries() {
    // Both stores are replaced before load(), so the settings are read from empty preferences in
    // memory and not from the user's own.
    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    AppSettings& s = appSettings();
    s.load();
    for (const QString& name : s.domainGlossaryNamesInOrder()) s.removeDomainGlossary(name);
    QStringList faith, domain;
    for (int i = 0; i < kGlossaryLines; ++i) {
        faith << QStringLiteral("Term%1 = 용어%1, 다른 용어%1").arg(i);
        domain << (i % 5 == 0 ? QStringLiteral("Garden of the Lakes %1 = 호수의 정원 %1").arg(i)
                              : QStringLiteral("Domain%1 = 분야%1").arg(i));
    }
    s.setTavirGlossaryFor(QStringLiteral("ko"), faith.join(u'\n'));
    // The glossary is stored first; its languages, feature and active flag are then set under the
    // same name.
    s.setDomainGlossary(QStringLiteral("분야"), domain.join(u'\n'));
    s.setDomainGlossaryLangs(QStringLiteral("분야"), QStringLiteral("en"), QStringLiteral("ko"));
    s.setDomainGlossaryFeature(QStringLiteral("분야"), QStringLiteral("translate"), true);
    s.setDomainActive(QStringLiteral("분야"), true);
    s.setPolishBox(1, true);
    s.setFullGlossaryCache(false);
}

void BM_KoreanSystemTextWithTwoLargeGlossaries(benchmark::State& state) {
    const QString source = passage();
    qsizetype length = 0;
    for (auto _ : state) {
        const TranslationPrompt::Prepared p = TranslationPrompt::_prepare(source, QStringLiteral("ko"));
        length = p.system.size();
        benchmark::DoNotOptimize(p);
    }
    state.counters["system_chars"] = double(length);
    // The budget is only printed beside the time. Nothing here fails when a pass takes longer.
    state.counters["budget_ms"] = 20;
}
BENCHMARK(BM_KoreanSystemTextWithTwoLargeGlossaries)->Unit(benchmark::kMillisecond);

struct MaskInput {
    QList<std::pair<QString, QString>> names;
    QString text;
};

// Built once, by the first call, which both benchmarks make before their loops. They therefore
// search the same text for the same names, and building it is not timed.
const MaskInput& maskInput() {
    static const MaskInput input = [] {
        MaskInput in;
        QRandomGenerator rng(7);
        for (int i = 0; i < kNames; ++i) {
            QString name = QStringLiteral("\u1E24");
            // Writes i in base 26, lowest digit first, between the capital and "an": 0 gives
            // "Ḥaan", 26 "Ḥaban", 1999 "Ḥxycan". The names are all different, and none is
            // contained in another, so an occurrence belongs to one name.
            for (int n = i; ; n /= 26) {
                name += QChar(u'a' + n % 26);
                if (n < 26) break;
            }
            name += QStringLiteral("an");
            in.names.append({name, QStringLiteral("이름%1").arg(i)});
        }
        while (in.text.size() < kTextLength) {
            // About one word in eight is a name. The filler words have no "Ḥ", so they can't match
            // by chance.
            if (rng.bounded(8) == 0) in.text += in.names.at(rng.bounded(kNames)).first;
            else in.text += QStringLiteral("word%1").arg(rng.bounded(1000));
            in.text += u' ';
        }
        return in;
    }();
    return input;
}

void BM_MaskTranslit2000NamesOver20000Chars(benchmark::State& state) {
    const MaskInput& in = maskInput();
    qsizetype tokens = 0;
    for (auto _ : state) {
        const MaskedText m = TokenMask::_maskTranslit(in.text, in.names);
        tokens = m.list.size();
        benchmark::DoNotOptimize(m);
    }
    state.counters["tokens"] = double(tokens);
}
BENCHMARK(BM_MaskTranslit2000NamesOver20000Chars)->Unit(benchmark::kMillisecond);

// The floor: finding every occurrence of the same names in the same text, nothing else.
void BM_IndexOfLoopOfTheSameNames(benchmark::State& state) {
    const MaskInput& in = maskInput();
    qsizetype hits = 0;
    for (auto _ : state) {
        // Reset in each pass, so the counter shows the hits of one pass and not their sum.
        hits = 0;
        for (const auto& [name, rendering] : in.names)
            for (qsizetype at = in.text.indexOf(name); at >= 0; at = in.text.indexOf(name, at + name.size())) ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_IndexOfLoopOfTheSameNames)->Unit(benchmark::kMillisecond);

class PaintSeen : public QObject {
  public:
    bool seen = false;
    // Returning false lets the event go on to the widget; returning true would swallow the very
    // paint being timed.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) seen = true;
        return false;
    }
};

// Kept by pointer and never deleted, so no static destructor tears down a widget after the
// application object has gone.
QWidget& host() {
    static QWidget* w = [] {
        auto* h = new QWidget;
        h->resize(1280, 860);
        h->show();
        QCoreApplication::processEvents();
        return h;
    }();
    return *w;
}

// processEvents() alone does not carry out deleteLater(), so the deferred deletes are sent by
// hand. Several rounds pick up what the earlier ones posted.
void closeOverlays() {
    for (auto* o : host().findChildren<ModalOverlay*>()) o->finish();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// open() returns the widget whose paint ends the measurement, or null if nothing opened. The clock
// covers opening and the events up to that paint; closing is done with the timing paused.
template <typename Open> void toFirstPaint(benchmark::State& state, Open open) {
    for (auto _ : state) {
        PaintSeen seen;
        QWidget* content = open();
        if (!content) {
            state.SkipWithError("nothing opened");
            return;
        }
        content->installEventFilter(&seen);
        while (!seen.seen) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        content->removeEventFilter(&seen);
        state.PauseTiming();
        // The overlay must be gone before the next pass, or findChild could return the old dialog
        // instead of the new one.
        closeOverlays();
        state.ResumeTiming();
    }
}

void BM_AiSettingsDialogToFirstPaint(benchmark::State& state) {
    toFirstPaint(state, [] {
        (void)showAiSettingsAdaptive(&host());
        return static_cast<QWidget*>(host().findChild<AiSettingsDialog*>());
    });
    state.counters["budget_ms"] = 150;
}
// Real time, because waiting for events uses little CPU time and would otherwise hardly show.
BENCHMARK(BM_AiSettingsDialogToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: an overlay holding one label, opened and painted the same way.
void BM_BareOverlayToFirstPaint(benchmark::State& state) {
    toFirstPaint(state, [] {
        auto* label = new QLabel(QStringLiteral("AI"));
        (void)ModalOverlay::open(&host(), label);
        return static_cast<QWidget*>(label);
    });
}
BENCHMARK(BM_BareOverlayToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { zelvora::prepareGlossaries(); });
}

// A reopened message shows its stored translation: the look-up among 5,000 stored translations,
// the reader's toolbar and translation box in front of the body, and the first paint of it all.
#include "bench_support.h"

#include "repositories/mail_translation_repository.h"
#include "ui/mail/mail_body_view.h"
#include "ui/mail/mail_view_translation.h"

#include <QVBoxLayout>
#include <QWidget>

namespace zelvora {
namespace {

// Also the modulus for the uids looked up, so each of them, 0 to 4999, has a stored row.
constexpr int kStoredTranslations = 5000;

// Stands in for the mail page: it supplies the state, the message key and a shown widget, and
// leaves building the reader's widgets to the benchmark.
class VtrBenchHost : public MailViewTranslationHost {
  public:
    VtrBenchHost() {
        page.resize(720, 520);
        column = new QVBoxLayout(&page);
        page.show();
        EmailAccount a;
        a.id = QStringLiteral("acc-bench");
        a.incomingType = QStringLiteral("imap");
        state._account = a;
    }
    MailPageState& pageState() override { return state; }
    void pageChanged() override {}
    bool stillSelected(const MailHeaderRef& header, const std::optional<QString>&) const override { return state._current == header; }
    // Must give the same "uid:N" form that prepareViewTranslation() stores as message_id, or no
    // look-up finds its row.
    std::optional<QString> messageKey(const MailHeaderItem& h) const override { return QStringLiteral("uid:%1").arg(h.uid.value_or(0)); }
    QWidget* pageWidget() override { return &page; }

    QWidget page;
    QVBoxLayout* column = nullptr;
    MailPageState state;
    // Declared last, so the page and state it reaches through the host are constructed before it
    // and destroyed after it.
    MailViewTranslation vtr{*this};
};

struct VtrBench {
    QTemporaryDir dir;
    QString body;
};

VtrBench& vtrBench() {
    static VtrBench b;
    return b;
}

// The table must exist before the inserts, which share one transaction rather than committing
// 5,000 times.
void prepareViewTranslation() {
    VtrBench& b = vtrBench();
    bench::openEmptyWorkspace(b.dir);
    auto& repo = MailTranslationRepository::instance();
    repo.ensureTable();
    const QString text = bench::sampleKoreanParagraph();
    database().sql().transaction([&] {
        for (int i = 0; i < kStoredTranslations; ++i)
            database().sql().exec(QStringLiteral("INSERT INTO mail_translations (id, account_id, message_id, direction, translation) "
                                                 "VALUES (?, 'acc-bench', ?, 'auto_ko', ?)"),
                                  {MailTranslationRepository::newId(), QStringLiteral("uid:%1").arg(i), text});
    });
    // The rows were written by plain SQL, past the repository, so it has to read them in before
    // translationFor() is asked for them.
    repo.reload();
    for (int i = 0; i < 6; ++i) b.body += bench::sampleEnglishParagraph() + QStringLiteral("\n\n");
}

void BM_StoredTranslationShown(benchmark::State& state) {
    VtrBenchHost host;
    qint64 uid = 0;
    QWidget* shown = nullptr;
    for (auto _ : state) {
        auto h = std::make_shared<MailHeaderItem>();
        // 7919 shares no factor with 5000, so the uids jump about (0, 2919, 838, …) and none
        // repeats until all 5,000 have been used.
        h->uid = (uid++ * 7919) % kStoredTranslations;
        host.state._current = h;
        const auto stored = MailTranslationRepository::instance().translationFor(QStringLiteral("acc-bench"), *host.messageKey(*h));
        host.state._vtrText = stored ? std::optional<QString>(stored->translation) : std::nullopt;
        if (!stored) state.SkipWithError("no stored translation");
        QList<QWidget*> leading{host.vtr._mailViewAiToolbar(vtrBench().body)};
        // The box may be null and is then left out; the toolbar always comes first.
        if (QWidget* box = host.vtr._translationBox()) leading << box;
        auto* view = new MailBodyView(vtrBench().body, std::nullopt, leading, {}, &host.page);
        host.column->addWidget(view);
        view->show();
        host.page.repaint();
        state.PauseTiming();
        // The previous view is deleted with the clock stopped, so its destruction is not counted
        // and views do not pile up in the column.
        delete shown;
        shown = view;
        state.ResumeTiming();
    }
    // The last view is a child of host.page, so it is deleted while the host still lives; with no
    // passes run, the pointer is null and this does nothing.
    delete shown;
    bench::setTimeTarget(state, 16);
}

BENCHMARK(BM_StoredTranslationShown)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { zelvora::prepareViewTranslation(); });
}

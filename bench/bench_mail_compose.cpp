// The mail compose: finding and filling placeholders in a 100 KB body, opening a reply to a 1 MB
// message, and one typed character in that reply, drawn.
#include "bench_support.h"
#include "services/mail/mail_template_fill.h"
#include "ui/mail/mail_compose_dialog.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <memory>

using namespace zelvora;

namespace {

struct ComposeBench {
    QTemporaryDir dir;
    QString body100k;
    QString source1m;
    MtplValues values;
};

ComposeBench& composeBench() {
    static ComposeBench b;
    return b;
}

void prepareCompose() {
    ComposeBench& b = composeBench();
    bench::openEmptyWorkspace(b.dir);
    QRandomGenerator rng(11);
    const QStringList tokens = {QStringLiteral("{recipient_name}"), QStringLiteral("{날짜}"), QStringLiteral("{ my_name }"),
                                QStringLiteral("{foo}"), QStringLiteral("{amount}")};
    while (b.body100k.size() < 100 * 1024) {
        b.body100k += bench::hangulSyllables(rng, 60) + QLatin1Char(' ') + tokens.at(rng.bounded(int(tokens.size())));
        b.body100k += QStringLiteral(" {unclosed\n");
    }
    while (b.source1m.size() < 1024 * 1024) b.source1m += bench::hangulSyllables(rng, 70) + QStringLiteral(" quoted text\n");
    for (const QString& k : mtplKeys()) b.values.insert(k, QStringLiteral("값 ") + k);
}

void BM_MtplTokensIn100k(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(mtplTokensIn(composeBench().body100k));
    bench::setTimeTarget(st, 5);
}

void BM_MtplFill100k(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(mtplFill(composeBench().body100k, composeBench().values));
    bench::setTimeTarget(st, 5);
}

MailComposeOptions replyTo1m() {
    MailComposeOptions o;
    o.mode = ComposeMode::reply;
    MailHeaderItem h;
    h.fa = QStringLiteral("kim@example.org");
    h.s = QStringLiteral("Plans");
    h.d = QDateTime::currentDateTimeUtc();
    o.source = h;
    o.sourceBody = MailBody{std::nullopt, composeBench().source1m, std::nullopt, {}};
    return o;
}

EmailAccount benchAccount() {
    EmailAccount a;
    a.id = QStringLiteral("acc");
    a.displayName = QStringLiteral("Me");
    a.emailAddress = QStringLiteral("me@example.org");
    return a;
}

// From the call to the first painted frame of the form.
void BM_ComposeOpenReply1MB(benchmark::State& st) {
    QWidget window;
    window.resize(1280, 800);
    window.show();
    const MailComposeOptions options = replyTo1m();
    for (auto _ : st) {
        auto* compose = new MailComposeDialog(benchAccount(), options, &window);
        compose->setGeometry(0, 0, 1000, 700);
        compose->show();
        QCoreApplication::sendPostedEvents();
        compose->repaint();
        st.PauseTiming();
        delete compose;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        st.ResumeTiming();
    }
    bench::setTimeTarget(st, 150);
}

void BM_ComposeKeystrokeReply1MB(benchmark::State& st) {
    QWidget window;
    window.resize(1280, 800);
    window.show();
    auto* compose = new MailComposeDialog(benchAccount(), replyTo1m(), &window);
    compose->setGeometry(0, 0, 1000, 700);
    compose->show();
    QPlainTextEdit* body = compose->state()._body;
    body->setFocus();
    QTextCursor c = body->textCursor();
    c.setPosition(0);
    body->setTextCursor(c);
    QCoreApplication::processEvents();
    for (auto _ : st) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(body, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(body, &release);
        QCoreApplication::sendPostedEvents();
        body->viewport()->repaint();
    }
    delete compose;
    bench::setTimeTarget(st, 16);
}

} // namespace

BENCHMARK(BM_MtplTokensIn100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MtplFill100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeOpenReply1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeKeystrokeReply1MB)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, prepareCompose);
}

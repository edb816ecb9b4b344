// The compose body's text operations on a reply of 1 MB: the signature switched in place and a
// template inserted in front of it, against a copy of the body with one search through it.
#include "bench_support.h"

#include "services/mail/mail_sig_ops.h"

namespace zelvora {
namespace {

struct ComposeBodyBench {
    QString anchor = QStringLiteral("On 2025-03-07 09:05:01Z, kim@example.org wrote:");
    QString oldBlock = QStringLiteral("\n\n-- \nKim Minji\nkim@example.org");
    QString newBlock = QStringLiteral("\n\n-- \nMinji\nZelvora");
    QString reply;
};

const ComposeBodyBench& composeBodyBench() {
    static const ComposeBodyBench b = [] {
        ComposeBodyBench out;
        QRandomGenerator rng(11);
        QString quote;
        while (quote.size() < 1024 * 1024) quote += QStringLiteral("> ") + bench::hangulSyllables(rng, 60) + QLatin1Char('\n');
        // The quoted mail signs with the same block: the reply's own one is the first.
        out.reply = QStringLiteral("Thanks, see below.") + out.oldBlock + QStringLiteral("\n\n\n") + out.anchor + QLatin1Char('\n') + quote + out.oldBlock;
        return out;
    }();
    return b;
}

void BM_FloorCopyAndSearch1MB(benchmark::State& st) {
    const ComposeBodyBench& b = composeBodyBench();
    for (auto _ : st) {
        QString copy = b.reply;
        copy.detach();
        benchmark::DoNotOptimize(copy.indexOf(b.anchor));
        benchmark::DoNotOptimize(copy);
    }
}

void BM_SigApply1MBReply(benchmark::State& st) {
    const ComposeBodyBench& b = composeBodyBench();
    for (auto _ : st) benchmark::DoNotOptimize(MailSigOps::apply(b.reply, b.anchor, b.newBlock, b.oldBlock, true));
    bench::setTarget(st, "BM_FloorCopyAndSearch1MB", 3, 5);
}

void BM_SigInsertTemplate1MBReply(benchmark::State& st) {
    const ComposeBodyBench& b = composeBodyBench();
    const QString text = QStringLiteral("Dear Minji,\n\nThe meeting moves to Friday.\n");
    for (auto _ : st)
        benchmark::DoNotOptimize(MailSigOps::insertTemplate(b.reply, text, b.anchor, std::nullopt, true, b.oldBlock));
    bench::setTarget(st, "BM_FloorCopyAndSearch1MB", 3, 5);
}

BENCHMARK(BM_FloorCopyAndSearch1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SigApply1MBReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SigInsertTemplate1MBReply)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}

// The compose body's text operations on a reply of 1 MB: the signature switched in place and a
// template inserted in front of it, against a copy of the body with one search through it. Then
// the AI toolbar: from the tap to the request's arrival at a stand-in on its own thread, and from
// an answer to its dialog on screen.
#include "bench_stand_in.h"
#include "bench_support.h"

#include "platform/credential_store.h"
#include "services/ai/deep_seek_service.h"
#include "services/mail/mail_sig_ops.h"
#include "support/fake_credential_store.h"
#include "ui/mail/compose/mail_compose_dialog.h"

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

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

struct ComposeAiBench {
    QTemporaryDir dir;
};

ComposeAiBench& composeAiBench() {
    static ComposeAiBench b;
    return b;
}

bench::ThreadedStandIn& composeAiStandIn() {
    static bench::ThreadedStandIn s([](const test::LocalAiServer::Request&) {
        return test::LocalAiServer::chat(QStringLiteral("Hello,\nThe meeting is on Thursday at 10.\nThank you."));
    });
    return s;
}

void prepareComposeAi() {
    bench::openEmptyWorkspace(composeAiBench().dir);
    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    Preferences::instance().setBool(AiConsent::kPrefKey, true);
    appSettings().setDeepSeekApiUrl(composeAiStandIn().url);
    appSettings().setDeepSeekApiKey(QStringLiteral("sk-bench"));
    appSettings().setDeepSeekModel(QStringLiteral("bench-model"));
}

std::unique_ptr<MailComposeDialog> benchCompose() {
    MailComposeOptions o;
    o.floating = true;
    o.onClose = [](bool) {};
    EmailAccount account;
    account.id = QStringLiteral("bench");
    account.displayName = QStringLiteral("Bench");
    account.emailAddress = QStringLiteral("bench@example.org");
    auto c = std::make_unique<MailComposeDialog>(account, o);
    c->resize(760, 640);
    c->show();
    c->state()._body->setPlainText(QStringLiteral("안녕하세요,\n회의는 목요일 10시입니다.\n감사합니다."));
    QCoreApplication::processEvents();
    return c;
}

// From the tap on translate to the request's arrival at the stand-in.
void BM_ComposeTranslateTapToRequest(benchmark::State& st) {
    std::unique_ptr<MailComposeDialog> c = benchCompose();
    int seen = 0;
    composeAiStandIn().onItsThread([&](test::LocalAiServer& s) { seen = int(s.requests().size()); });
    for (auto _ : st) {
        auto* go = c->aiStrip()->findChild<QToolButton*>(QStringLiteral("mtr-go"));
        if (!go) {
            st.SkipWithError("no translate button");
            break;
        }
        const qint64 tap = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer fine;
        fine.start();
        go->click();
        qint64 arrived = 0;
        const bool came = QTest::qWaitFor([&] {
            composeAiStandIn().onItsThread([&](test::LocalAiServer& s) {
                if (s.requests().size() > seen) arrived = s.requests().last().arrivedMs;
            });
            return arrived > 0;
        }, 10000);
        if (!came) {
            st.SkipWithError("no request");
            break;
        }
        ++seen;
        // The stand-in stamps in whole milliseconds; the finer clock bounds it from above.
        st.SetIterationTime(std::min(double(arrived - tap), double(fine.nsecsElapsed()) / 1e6) / 1000.0);
        if (!QTest::qWaitFor([&] { return c->aiResultDialog() && c->aiResultDialog()->isVisible(); }, 10000)) {
            st.SkipWithError("no answer");
            break;
        }
        c->aiResultDialog()->findChild<QPushButton*>(QStringLiteral("mtr-cancel"))->click();
        if (!QTest::qWaitFor([&] { return !c->state()._aiBusy; }, 10000)) {
            st.SkipWithError("the cancelled request did not end");
            break;
        }
    }
    bench::setTimeTarget(st, 20);
}

// From an answer of about 1 KB to its dialog laid out and shown.
void BM_ComposeAnswerToDialog(benchmark::State& st) {
    std::unique_ptr<MailComposeDialog> c = benchCompose();
    QString answer;
    while (answer.size() < 1000) answer += QStringLiteral("The meeting moves to Thursday at ten in the small hall.\n");
    for (auto _ : st) {
        QElapsedTimer clock;
        clock.start();
        auto shown = c->_aiResultDialog(false, answer);
        QDialog* d = c->aiResultDialog();
        if (!d || !d->isVisible()) {
            st.SkipWithError("no dialog");
            break;
        }
        d->repaint();
        st.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        d->reject();
        if (!QTest::qWaitFor([&] { return !c->aiResultDialog(); }, 5000)) {
            st.SkipWithError("the answer's dialog did not close");
            break;
        }
    }
    bench::setTimeTarget(st, 16);
}

// One edit of a 100 KB body with placeholders, then the unfilled keys found again; every other
// edit adds a key, so the bar is laid out anew too.
void BM_ComposeRecomputeUnfilled100KB(benchmark::State& st) {
    std::unique_ptr<MailComposeDialog> c = benchCompose();
    QRandomGenerator rng(5);
    QString text;
    while (text.size() < 100 * 1024)
        text += bench::hangulSyllables(rng, 70) + (text.size() % 7 == 0 ? QStringLiteral(" {recipient_name} {date}\n") : QStringLiteral("\n"));
    c->state()._body->setPlainText(text);
    QCoreApplication::processEvents();
    bool added = false;
    // A gesture: ten edits, a word's typing.
    bench::GestureFrames frames(10);
    for (auto _ : st) {
        QTextCursor end(c->state()._body->document());
        end.movePosition(QTextCursor::End);
        const QSignalBlocker quiet(c->state()._body);
        if (added) {
            end.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 9);
            end.removeSelectedText();
        } else {
            end.insertText(QStringLiteral("{project}"));
        }
        added = !added;
        QElapsedTimer clock;
        clock.start();
        c->_recomputeUnfilled();
        frames.add(double(clock.nsecsElapsed()) / 1e6);
        st.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    frames.report(st);
    bench::setTimeTarget(st, 5);
}

BENCHMARK(BM_FloorCopyAndSearch1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SigApply1MBReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SigInsertTemplate1MBReply)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ComposeTranslateTapToRequest)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeAnswerToDialog)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeRecomputeUnfilled100KB)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, zelvora::prepareComposeAi);
}

// Hostile message bodies on the mail screen: each one fetched from Dovecot by the engine, parsed and
// shown in the reader of the real page, with the UI thread's longest stall and the memory above the
// idle program while it runs, beside the same road for an ordinary short message.
#include "bench_support.h"

// The tests' Dovecot fixture, the one copy of it.
#include "mail/mail_servers.cpp"
#include "mail/mail_page/mail_page_fixture.h"

#include "repositories/email_account_repository.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_transport.h"
#include "ui/mail/mail_body_view.h"
#include "ui/mail/mail_page.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

using namespace zelvora;

namespace {

QTemporaryDir& mhbFolder() {
    static QTemporaryDir dir;
    return dir;
}

std::unique_ptr<test::MailServer>& mhbServer() {
    static std::unique_ptr<test::MailServer> server;
    return server;
}

EmailAccount& mhbAccount() {
    static EmailAccount account;
    return account;
}

// The inputs, in the order they are added to the inbox (UID 1 first).
struct MhbInput {
    const char* name;
    QByteArray message;
};

QByteArray mhbHead(const char* subject, const QByteArray& type) {
    return QByteArray("From: Sender <sender@example.org>\r\nTo: ann@example.org\r\nSubject: ") + subject +
           "\r\nDate: Mon, 2 Feb 2026 10:00:00 +0000\r\nMessage-ID: <" + subject + "@example.org>\r\nMIME-Version: 1.0\r\n" + type;
}

QList<MhbInput> mhbInputs() {
    QList<MhbInput> inputs;
    inputs.append({"ordinary", mhbHead("ordinary", "Content-Type: text/plain; charset=utf-8\r\n\r\n") +
                                   "Dear friends,\r\n\r\nthe reading for this week is the second chapter.\r\n"});
    QByteArray deep = "Content-Type: text/plain\r\n\r\ninnermost\r\n";
    QByteArray open, close;
    for (int i = 0; i < 10000; ++i) {
        const QByteArray b = "d" + QByteArray::number(i);
        open += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b + "\r\n";
        close = "\r\n--" + b + "--\r\n" + close;
    }
    inputs.append({"multipart_10000_deep", mhbHead("deep", QByteArray()) + open + deep + close});
    QByteArray text;
    text.reserve(60 * 1024 * 1024);
    while (text.size() < 60 * 1024 * 1024) text += "The quick brown fox jumps over the lazy dog, again and again. ";
    QByteArray base64;
    const QByteArray encoded = text.toBase64();
    for (qsizetype i = 0; i < encoded.size(); i += 76) base64 += encoded.mid(i, 76) + "\r\n";
    inputs.append({"base64_80MB", mhbHead("base64", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n") + base64});
    inputs.append({"nul_20MB", mhbHead("nul", "Content-Type: text/plain\r\n\r\n") + QByteArray(20 * 1024 * 1024, '\0') + "\r\n"});
    QByteArray dashes;
    for (int i = 0; i < 1000000; ++i) dashes += "--\r\n";
    inputs.append({"dash_lines_1M", mhbHead("dashes", "Content-Type: text/plain\r\n\r\n") + dashes});
    QByteArray divs = "<html><body>";
    for (int i = 0; i < 500000; ++i) divs += "<div>";
    divs += "deep";
    inputs.append({"nested_div_500k", mhbHead("divs", "Content-Type: text/html; charset=utf-8\r\n\r\n") + divs + "\r\n"});
    return inputs;
}

QList<qint64>& mhbSizes() {
    static QList<qint64> sizes;
    return sizes;
}

QList<MailHeaderItem>& mhbRows() {
    static QList<MailHeaderItem> rows;
    return rows;
}

// The list comes from the server once; the body road is the engine's own, and nothing prefetches.
class MhbSource : public test::FakeMailSource {
  public:
    std::optional<MailBody> cachedBody(const EmailAccount& account, const std::optional<QString>& box,
                                       std::optional<qint64> uid) override {
        return emailService().cachedBody(account, box, uid);
    }
    QCoro::Task<MailBody> fetchMessage(EmailAccount account, std::optional<QString> box, std::optional<qint64> seq,
                                       std::optional<qint64> uid) override {
        auto fetching = emailService().fetchMessage(account, box, seq, uid);
        MailBody body = co_await std::move(fetching);
        co_return body;
    }
};

MhbSource& mhbSource() {
    static MhbSource source;
    return source;
}

// Waits for the task; its failure is thrown here (QCoro's own wait would wait for ever).
template <typename T> T mhbAwait(QCoro::Task<T>&& task) {
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    auto waiting = [](QCoro::Task<T> t, std::optional<T>& r, std::exception_ptr& f, bool& d) -> QCoro::Task<> {
        try {
            r = co_await std::move(t);
        } catch (...) {
            f = std::current_exception();
        }
        d = true;
    }(std::move(task), result, failure, done);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

void prepare() {
    bench::openEmptyWorkspace(mhbFolder());
    auto server = std::make_unique<test::MailServer>();
    if (!server->start()) {
        qWarning().noquote() << "no Dovecot:" << server->error();
        return;
    }
    for (const MhbInput& input : mhbInputs()) {
        server->addMessage(input.message);
        mhbSizes() << input.message.size();
    }
    MailConnection::setExtraTrustForTests(server->trust());
    mhbAccount() = test::imapsAccount(*server, QStringLiteral("bench-hostile"));
    EmailAccountRepository::instance().upsert(mhbAccount());
    mhbServer() = std::move(server);
    try {
        mhbRows() = mhbAwait(emailService().fetchInbox(mhbAccount()));
    } catch (const std::exception& e) {
        qWarning().noquote() << "the inbox did not come:" << e.what();
        mhbServer().reset();
        return;
    }
    for (MailHeaderItem& row : mhbRows()) {
        row.acc = mhbAccount().id;
        row.box = QStringLiteral("INBOX");
    }
    mhbSource().inbox[mhbAccount().id] = {mhbRows(), {}, false};
    mhbSource().mailboxes[mhbAccount().id] = {};
}

qint64 mhbRssKiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4 : 0;
}

// The highest resident size seen while it lives, every few milliseconds.
class RssMeter {
  public:
    RssMeter() : _idle(mhbRssKiB()), _peak(_idle) {
        QObject::connect(&_timer, &QTimer::timeout, [this] { _peak = std::max(_peak, mhbRssKiB()); });
        _timer.start(5);
    }
    double aboveIdleMB() const { return double(std::max<qint64>(0, _peak - _idle)) / 1024; }

  private:
    QTimer _timer;
    qint64 _idle;
    qint64 _peak;
};

struct MhbPage {
    QWidget window;
    std::unique_ptr<MailPage> page;
    MhbPage() {
        window.resize(1200, 800);
        page = std::make_unique<MailPage>(std::function<void()>{}, &window, &mhbSource());
        page->resize(1200, 800);
        window.show();
        while (page->state()._messages.size() < mhbRows().size()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    MailHeaderRef row(const QString& subject) const {
        for (const MailHeaderRef& r : page->listView()->mailModel()->rows())
            if (r->s == subject) return r;
        return {};
    }
    // Opens the message and waits until the reader shows its body laid out, or its error. Timed,
    // it then runs the event loop 200 ms more, through the fit of the reader's height and what
    // follows it; `untimed`, only until the loop has had nothing to do for 20 ms: the reset to
    // another message before a timed opening needs its work done, not the time.
    bool open(const MailHeaderRef& r, bool untimed = false) {
        const QList<MailHeaderRef> rows = page->listView()->mailModel()->rows();
        page->_onMessageTap(int(rows.indexOf(r)), r, rows, Qt::NoModifier);
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const MailPageState& s = page->state();
            if (s._current == r && !s._bodyLoading && (s._bodyError || (page->bodyView() && page->bodyView()->body() &&
                                                                       page->bodyView()->body()->isVisible())))
                break;
            if (waited.elapsed() > 600000) return false;
        }
        // The reader fits its height a turn later, and the scroll area follows.
        QElapsedTimer settle, quiet;
        settle.start();
        quiet.start();
        while (settle.elapsed() < 200) {
            if (!untimed) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            } else if (QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)) {
                quiet.restart();
            } else {
                if (quiet.elapsed() >= 20) break;
                QThread::msleep(1);
            }
        }
        page->repaint();
        return !page->state()._bodyError;
    }
};

MhbPage& mhbPage() {
    static MhbPage* page = [] {
        auto* p = new MhbPage;
        bench::atFinish([p] { delete p; });
        return p;
    }();
    return *page;
}

void BM_HostileBodyOnScreen(benchmark::State& state) {
    if (!mhbServer()) {
        state.SkipWithError("Dovecot is needed");
        return;
    }
    static const char* const subjects[] = {"ordinary", "deep", "base64", "nul", "dashes", "divs"};
    const int which = int(state.range(0));
    MhbPage& p = mhbPage();
    const MailHeaderRef target = p.row(QString::fromLatin1(subjects[which]));
    const MailHeaderRef other = p.row(which == 0 ? QStringLiteral("divs") : QStringLiteral("ordinary"));
    if (!target || !other) {
        state.SkipWithError("the inbox did not list the message");
        return;
    }
    double stall = 0, rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        emailService().clearCachesForTests();
        p.open(other, true);
        emailService().clearCachesForTests();
        state.ResumeTiming();
        bench::StallMeter meter;
        RssMeter memory;
        if (!p.open(target)) {
            state.SkipWithError("the body did not show");
            break;
        }
        stall = std::max(stall, meter.longestMs());
        rss = std::max(rss, memory.aboveIdleMB());
    }
    const double input = double(mhbSizes().value(which)) / (1024 * 1024);
    state.counters["ui_stall_ms"] = stall;
    state.counters["rss_above_idle_MB"] = rss;
    state.counters["input_MB"] = input;
    // The memory the body takes, as a multiple of the message's size.
    state.counters["rss_per_input"] = input > 0 ? rss / input : 0;
    // A small body's memory is the program's own noise over a few bytes: the limit is the large ones'.
    if (which == 0)
        state.SetLabel("the floor: an ordinary message on the same road; ui_stall_ms <= 50");
    else if (input >= 1)
        bench::setFloor(state, "BM_HostileBodyOnScreen/0", "ui_stall_ms <= 50, rss_per_input <= 4 (a body of 1 MB or more)");
    else
        bench::setFloor(state, "BM_HostileBodyOnScreen/0", "ui_stall_ms <= 50");
}
// 0 ordinary, 1 multipart 10,000 deep, 2 80 MB base64, 3 20 MB of NUL, 4 a million "--" lines,
// 5 500,000 nested divisions.
BENCHMARK(BM_HostileBodyOnScreen)->DenseRange(0, 5)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}

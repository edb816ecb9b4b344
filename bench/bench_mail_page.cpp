// The mail screen: the cached list on screen beside a bare parse of its cache file, a scroll frame
// and the worst frame of arrow steps through a 60-row list, a prefetched message shown beside its
// bare render, a 1 MB HTML body beside a bare QTextDocument::setHtml of the converted markup, and a
// hostile 2 MB body converted beside one `<[^>]*>` pass over it; the unified inbox over three
// Dovecot accounts beside the slowest of their single inbox fetches with the frames a bare list
// paints for the same change on screen.
#include "bench_support.h"

// The tests' Dovecot fixture, the one copy of it.
#include "mail/mail_servers.cpp"

#include "mail/mail_page/mail_page_fixture.h"

#include "platform/credential_store.h"
#include "repositories/email_account_repository.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_body_text.h"
#include "services/mail/mail_transport.h"
#include "ui/mail/mail_body_view.h"
#include "ui/mail/mail_page.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <cmath>

using namespace zelvora;

namespace {

QTemporaryDir& mpbFolder() {
    static QTemporaryDir dir;
    return dir;
}

// The cached list's rows go to the engine's cache file; the screen's source reads the engine's
// cache and never answers the fetch, so the screen stays on the cached list.
class MpbCachedSource : public test::FakeMailSource {
  public:
    QCoro::Task<std::optional<QList<MailHeaderItem>>> loadListCache(QString key) override {
        co_return co_await emailService().loadListCache(key);
    }
};

MpbCachedSource& mpbSource() {
    static MpbCachedSource source;
    return source;
}

QList<MailHeaderItem> mpbRows(int n) {
    QList<MailHeaderItem> rows;
    for (int i = 0; i < n; ++i) {
        MailHeaderItem h = test::ms1Header(1000 - i, QStringLiteral("Study notes %1 — 은혜의 말씀 for the week").arg(i),
                                           QStringLiteral("Sender %1").arg(i), test::ms1Day(1 + i % 28, i % 24), i % 3 == 0);
        h.fl = i % 7 - 1;
        h.att = i % 5 == 0;
        h.acc = QStringLiteral("bench-a1");
        h.box = QStringLiteral("INBOX");
        rows << h;
    }
    return rows;
}

QString mpbHtml(qsizetype bytes) {
    QString html = QStringLiteral("<html><head><style>p{color:#333}</style></head><body>");
    int i = 0;
    while (html.size() < bytes) {
        html += QStringLiteral("<div class=\"m\"><p>Paragraph %1 with <b>bold</b>, <a href=\"https://example.org/%1\">a link</a> "
                               "and &nbsp;text 은혜 ").arg(i);
        html += QStringLiteral("<table><tr><td>cell</td><td>%1</td></tr></table></p></div>\n").arg(i);
        ++i;
    }
    return html + QStringLiteral("</body></html>");
}

QString mpbHostile() {
    QString body;
    while (body.size() < 2 * 1024 * 1024) body += QStringLiteral("<script>var a=1;<a href='h'><!-- ");
    return body;
}

std::vector<std::unique_ptr<test::MailServer>>& mpbServers() {
    static std::vector<std::unique_ptr<test::MailServer>> servers;
    return servers;
}

QList<EmailAccount>& mpbRealAccounts() {
    static QList<EmailAccount> accounts;
    return accounts;
}

// Three servers of 200 messages each, an IMAP account on each.
void mpbStartServers() {
    QList<QSslCertificate> trust;
    for (int s = 0; s < 3; ++s) {
        auto server = std::make_unique<test::MailServer>();
        if (!server->start()) {
            qWarning().noquote() << "no Dovecot:" << server->error();
            mpbServers().clear();
            return;
        }
        for (int i = 1; i <= 200; ++i)
            server->addMessage(QStringLiteral("From: a%1@example.org\r\nSubject: message %1 of %2\r\n"
                                              "Date: Mon, 2 Feb 2026 10:%3:00 +0000\r\nMessage-ID: <b%2-%1@x>\r\n\r\nbody %1\r\n")
                                   .arg(i)
                                   .arg(s)
                                   .arg(i % 60, 2, 10, QChar(u'0'))
                                   .toUtf8());
        trust += server->trust();
        EmailAccount a;
        a.id = QStringLiteral("bench-real-%1").arg(s);
        a.displayName = a.id;
        a.emailAddress = a.id + QStringLiteral("@example.org");
        a.username = QString::fromLatin1(test::MailServer::kUser);
        a.password = QString::fromUtf8(test::MailServer::kPassword);
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.incomingPort = server->imapsPort();
        a.incomingSsl = true;
        mpbRealAccounts() << a;
        mpbServers().push_back(std::move(server));
    }
    MailConnection::setExtraTrustForTests(trust);
}

void preparePage() {
    // With no keyring an account's password would be kept for the session only, and the page
    // would ask for it before it lists anything.
    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    bench::openEmptyWorkspace(mpbFolder());
    mpbStartServers();
    EmailAccount a;
    a.id = QStringLiteral("bench-a1");
    a.displayName = QStringLiteral("Bench");
    a.emailAddress = QStringLiteral("bench@example.org");
    a.incomingHost = QStringLiteral("127.0.0.1");
    EmailAccountRepository::instance().upsert(a);
    auto save = emailService().saveListCache(QStringLiteral("bench-a1|INBOX"), mpbRows(60));
    while (!save.isReady()) QCoreApplication::processEvents();
    mpbSource().inbox[a.id] = {mpbRows(60), {}, true};
    mpbSource().mailboxes[a.id] = {};
}

// The bare read of the cache file: read, JSON, rows.
double mpbParseOnce() {
    const auto file = EmailService::_listFile(QStringLiteral("bench-a1|INBOX"));
    QElapsedTimer t;
    t.start();
    QFile in(*file);
    in.open(QIODevice::ReadOnly);
    const QJsonDocument doc = QJsonDocument::fromJson(in.readAll());
    QList<MailHeaderItem> rows;
    for (const QJsonValue& v : doc.array()) rows << MailHeaderItem::fromJson(v.toObject());
    benchmark::DoNotOptimize(rows);
    return double(t.nsecsElapsed()) / 1e6;
}

// The fastest of 20 runs of `once` in ms, taken the first time a benchmark asks and kept for the
// program's run, rounded to 0.1 ms: a limit built from it reads the same in every repetition, or
// the aggregates would carry no label and so no limit.
template <typename Once>
double mpbOncePerRun(const Once& once) {
    static const double fastest = [&once] {
        double best = 1e9;
        for (int i = 0; i < 20; ++i) best = std::min(best, once());
        return std::ceil(best * 10) / 10;
    }();
    return fastest;
}

void BM_ParseListCacheFile(benchmark::State& state) {
    for (auto _ : state) mpbParseOnce();
}
BENCHMARK(BM_ParseListCacheFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CachedListOnScreen(benchmark::State& state) {
    QWidget window;
    window.resize(1200, 800);
    auto page = std::make_unique<MailPage>(std::function<void()>{}, &window, &mpbSource());
    page->resize(1200, 800);
    window.show();
    while (!page->state()._account) QCoreApplication::processEvents();
    for (auto _ : state) {
        emailService().clearCachesForTests();
        auto task = page->_fetchInbox();
        while (page->state()._messages.isEmpty()) QCoreApplication::processEvents();
        page->listView()->viewport()->repaint();
        state.PauseTiming();
        mpbSource().releaseAll();
        while (mpbSource().anyHeld()) QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_ParseListCacheFile", 0, mpbOncePerRun(mpbParseOnce) * 2 + 16, "2x parse + 16 ms");
}
BENCHMARK(BM_CachedListOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

struct MpbListPage {
    QWidget window;
    std::unique_ptr<MailPage> page;
    MpbListPage() {
        window.resize(1200, 800);
        mpbSource().inbox[QStringLiteral("bench-a1")] = {mpbRows(60), {}, false};
        for (const MailHeaderItem& h : mpbRows(60))
            mpbSource().cachedBodies[*h.uid] = MailBody{std::nullopt, QStringLiteral("body of %1").arg(h.s), std::nullopt, {}};
        page = std::make_unique<MailPage>(std::function<void()>{}, &window, &mpbSource());
        page->resize(1200, 800);
        window.show();
        while (page->state()._messages.size() < 60) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    ~MpbListPage() {
        page.reset();
        mpbSource().inbox[QStringLiteral("bench-a1")].hold = true;
    }
};

void BM_ListScrollFrame(benchmark::State& state) {
    MpbListPage p;
    QScrollBar* bar = p.page->listView()->verticalScrollBar();
    int step = 37;
    for (auto _ : state) {
        int next = bar->value() + step;
        if (next > bar->maximum() || next < 0) {
            step = -step;
            next = bar->value() + step;
        }
        bar->setValue(next);
        p.page->listView()->viewport()->repaint();
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_ListScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListArrowStep(benchmark::State& state) {
    MpbListPage p;
    int key = Qt::Key_Down;
    // A gesture: ten steps of the arrow key held down, turning at the list's ends; each frame is
    // the key, the reader rebuilt for the new row, the event loop's turn and the page repainted.
    for (auto _ : bench::frames(state, 10)) {
        const MailHeaderRef current = p.page->state()._current;
        const QList<MailHeaderRef> rows = p.page->listView()->mailModel()->rows();
        const qsizetype at = current ? rows.indexOf(current) : -1;
        if (at == rows.size() - 1) key = Qt::Key_Up;
        if (at == 0) key = Qt::Key_Down;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(p.page->listView(), &press);
        // The turn of the event loop after the key, around the page's paint: the new reader laid
        // out, then what else was posted, and the old reader deleted. Left undone, they piled up
        // over the run and each step searched a longer queue.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        p.page->repaint();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bench::setTimeTarget(state, 16, "arrow step with a prefetched body");
}
BENCHMARK(BM_ListArrowStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareRender(benchmark::State& state, const QString& html) {
    for (auto _ : state) {
        QTextDocument doc;
        doc.setTextWidth(880);
        doc.setHtml(html);
        benchmark::DoNotOptimize(doc.size());
    }
}

void BM_BareRenderOfPrefetched(benchmark::State& state) {
    BM_BareRender(state, mailHtmlForView(QStringLiteral("<p>Dear friends,</p><p>the reading for this week.</p>")));
}
BENCHMARK(BM_BareRenderOfPrefetched)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrefetchedMessageShows(benchmark::State& state) {
    MpbListPage p;
    const QString html = QStringLiteral("<p>Dear friends,</p><p>the reading for this week.</p>");
    for (const MailHeaderItem& h : mpbRows(60)) mpbSource().cachedBodies[*h.uid] = MailBody{std::nullopt, std::nullopt, html, {}};
    const QList<MailHeaderRef> rows = p.page->listView()->mailModel()->rows();
    int i = 0;
    for (auto _ : state) {
        p.page->_onMessageTap(i, rows[i], rows, Qt::NoModifier);
        QCoreApplication::processEvents();
        p.page->repaint();
        i = (i + 1) % int(rows.size());
    }
    const auto renderOnce = [&html] {
        QElapsedTimer t;
        t.start();
        QTextDocument doc;
        doc.setTextWidth(880);
        doc.setHtml(mailHtmlForView(html));
        benchmark::DoNotOptimize(doc.size());
        return double(t.nsecsElapsed()) / 1e6;
    };
    bench::setTarget(state, "BM_BareRenderOfPrefetched", 0, mpbOncePerRun(renderOnce) + 16, "render + 16 ms");
}
BENCHMARK(BM_PrefetchedMessageShows)->Unit(benchmark::kMillisecond)->UseRealTime();

const QString& mpbMegabyte() {
    static const QString html = mpbHtml(1024 * 1024);
    return html;
}

void BM_BareSetHtmlOfOneMegabyte(benchmark::State& state) { BM_BareRender(state, mailHtmlForView(mpbMegabyte())); }
BENCHMARK(BM_BareSetHtmlOfOneMegabyte)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HtmlBodyOfOneMegabyte(benchmark::State& state) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    MailBodyView::_rememberedPlain = false;
    for (auto _ : state) {
        MailBodyView view(std::nullopt, mpbMegabyte(), {}, {}, &window);
        view.resize(900, 700);
        view.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.body()->height());
    }
    bench::setTarget(state, "BM_BareSetHtmlOfOneMegabyte", 1.5);
}
BENCHMARK(BM_HtmlBodyOfOneMegabyte)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneTagPassOverHostile(benchmark::State& state) {
    const QString body = mpbHostile();
    const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    for (auto _ : state) {
        QString copy = body;
        copy.replace(tag, QString());
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_OneTagPassOverHostile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostileBodyToText(benchmark::State& state) {
    const QString body = mpbHostile();
    for (auto _ : state) benchmark::DoNotOptimize(mailHtmlToText(body));
    bench::setTarget(state, "BM_OneTagPassOverHostile", 10);
}
BENCHMARK(BM_HostileBodyToText)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fetch that fails or never answers is an error of the run, not a wait without end.
template <typename T> std::optional<T> mpbAwait(benchmark::State& state, QCoro::Task<T>&& task) {
    try {
        return test::awaitTask(std::move(task), 120000);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    } catch (...) {
        state.SkipWithError("the fetch did not end");
    }
    return std::nullopt;
}

// The first few hundred fetches after the servers start wait about twice as long for their
// SELECT's answer as the ones after them. The figures measured beside this floor run later, on
// servers past that: the floor is timed there too, after rounds of its own work, once per run.
constexpr int kMpbWarmRounds = 300;

bool mpbWarmServers(benchmark::State& state) {
    static bool warmed = false;
    for (int round = 0; !warmed && round < kMpbWarmRounds; ++round)
        for (const EmailAccount& a : mpbRealAccounts())
            if (!mpbAwait(state, emailService().fetchInbox(a))) return false;
    warmed = true;
    return true;
}

void BM_SlowestSingleInbox(benchmark::State& state) {
    if (mpbServers().empty()) {
        state.SkipWithError("Dovecot is needed");
        return;
    }
    if (!mpbWarmServers(state)) return;
    for (const EmailAccount& a : mpbRealAccounts())
        if (!mpbAwait(state, emailService().fetchInbox(a))) return;
    for (auto _ : state) {
        double slowest = 0;
        for (const EmailAccount& a : mpbRealAccounts()) {
            QElapsedTimer t;
            t.start();
            const std::optional<QList<MailHeaderItem>> rows = mpbAwait(state, emailService().fetchInbox(a));
            if (!rows) return;
            slowest = std::max(slowest, double(t.nsecsElapsed()) / 1e9);
            benchmark::DoNotOptimize(rows);
        }
        state.SetIterationTime(slowest);
    }
}
BENCHMARK(BM_SlowestSingleInbox)->Unit(benchmark::kMillisecond)->UseManualTime();

// The message list's scroll bar in bare Qt, where the page has it in a window of the page's size.
// A refresh of the unified inbox keeps the rows on screen: what the user sees change is the list's
// length, the cached list's (its first rows) while the fetches are out, then the merged one's. Each
// length's bar is drawn once before the timing, as the page keeps the pictures of the bar's last
// looks: a frame is that picture painted and flushed to the screen.
class MpbBareListBar : public QWidget {
  public:
    static constexpr int kRowHeight = 57;
    MpbBareListBar(QWidget* window, const QList<int>& lengths, QPoint at = QPoint(546, 98)) : QWidget(window) {
        setGeometry(QRect(at, QSize(14, 702)));
        QScrollBar bar(Qt::Vertical);
        bar.resize(size());
        bar.setPageStep(height());
        for (const int rows : lengths) {
            bar.setRange(0, std::max(0, rows * kRowHeight - height()));
            _looks.insert(rows, bar.grab());
        }
        _shown = lengths.value(0);
    }
    // The bar of a list of `rows` rows; painted on the next turn of the event loop.
    void show(int rows) {
        if (rows == _shown) return;
        _shown = rows;
        update();
    }
    // Painted and flushed now, as the page paints a fresh list.
    void paintNow() { QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest); }
    int paints() const { return _paints; }

  protected:
    void paintEvent(QPaintEvent*) override {
        ++_paints;
        QPainter(this).drawPixmap(0, 0, _looks.value(_shown));
    }

  private:
    QHash<int, QPixmap> _looks;
    int _shown = 0;
    int _paints = 0;
};

// One pass of the unified inbox's floor: the slowest of the single inbox fetches, each with the
// two frames the unified list shows for it drawn by a bare scroll bar, the cached length painted
// while the fetch is out and the merged length once it has answered. No merge and no page. In
// seconds; none after an error of the run.
std::optional<double> mpbSlowestWithBareFrames(benchmark::State& state, MpbBareListBar& list, int cached, int merged) {
    double slowest = 0;
    for (const EmailAccount& a : mpbRealAccounts()) {
        QElapsedTimer t;
        t.start();
        const int before = list.paints();
        // The request goes out first, as the page sends its requests before the cached list.
        auto task = emailService().fetchInbox(a);
        list.show(cached);
        const std::optional<QList<MailHeaderItem>> rows = mpbAwait(state, std::move(task));
        if (!rows) return std::nullopt;
        // An answer quicker than the loop's turn: the cached frame still comes first.
        if (list.paints() == before) list.paintNow();
        list.show(merged);
        list.paintNow();
        slowest = std::max(slowest, double(t.nsecsElapsed()) / 1e9);
        if (list.paints() < before + 2) {
            state.SkipWithError("the bare list did not paint both frames");
            return std::nullopt;
        }
        benchmark::DoNotOptimize(rows);
    }
    return slowest;
}

// The floor of the unified inbox, in the page's window size.
void BM_SlowestSingleInboxAndBareFrames(benchmark::State& state) {
    if (mpbServers().empty()) {
        state.SkipWithError("Dovecot is needed");
        return;
    }
    if (!mpbWarmServers(state)) return;
    const int merged = int(mpbRealAccounts().size()) * 30;
    const int cached = std::min(merged, EmailService::kListCacheRows);
    QWidget window;
    window.resize(1200, 800);
    MpbBareListBar list(&window, {merged, cached});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("the bare list's window was not shown");
        return;
    }
    QCoreApplication::processEvents();
    for (const EmailAccount& a : mpbRealAccounts())
        if (!mpbAwait(state, emailService().fetchInbox(a))) return;
    for (auto _ : state) {
        const std::optional<double> slowest = mpbSlowestWithBareFrames(state, list, cached, merged);
        if (!slowest) return;
        state.SetIterationTime(*slowest);
    }
}
BENCHMARK(BM_SlowestSingleInboxAndBareFrames)->Unit(benchmark::kMillisecond)->UseManualTime();

// The three fetches started at once with nothing of the screen around them: how far the engine
// itself overlaps them.
void BM_BareParallelInboxes(benchmark::State& state) {
    if (mpbServers().empty()) {
        state.SkipWithError("Dovecot is needed");
        return;
    }
    if (!mpbWarmServers(state)) return;
    for (auto _ : state) {
        std::vector<QCoro::Task<QList<MailHeaderItem>>> tasks;
        for (const EmailAccount& a : mpbRealAccounts()) tasks.push_back(emailService().fetchInbox(a));
        for (auto& task : tasks)
            if (!mpbAwait(state, std::move(task))) return;
    }
    bench::setFloor(state, "BM_SlowestSingleInbox");
}
BENCHMARK(BM_BareParallelInboxes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sees the list paint a list of `rows` rows: the merged list is shown once the view has painted
// what it changed on screen, its rows or its scroll bar. Rows that stay where they were, under a
// longer list, are not painted again: then the scroll bar's new length is the list's paint.
class MpbListPainted : public QObject {
  public:
    MpbListPainted(MailListView* list, int rows) : _list(list), _rows(rows) {
        list->viewport()->installEventFilter(this);
        list->verticalScrollBar()->installEventFilter(this);
    }
    void reset() { _seen = false; }
    // Runs the event loop until that paint, at most `ms`.
    bool wait(int ms) {
        if (_seen) return true;
        QEventLoop loop;
        _loop = &loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(ms);
        loop.exec();
        _loop = nullptr;
        return _seen;
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Quit takes effect once this paint and its flush to the screen are done.
        if (event->type() == QEvent::Paint && _list->mailModel()->rowCount() == _rows) {
            _seen = true;
            if (_loop) _loop->quit();
        }
        return false;
    }

  private:
    MailListView* _list;
    int _rows;
    bool _seen = false;
    QEventLoop* _loop = nullptr;
};

// The page's window, timing the frames it paints and flushes to the screen: what of an opening is
// its frames, which the floor has none of.
class MpbFramedWindow : public QWidget {
  public:
    void count(bool on) { _on = on; }
    int frames() const { return _frames; }
    double frameMs() const { return double(_ns) / 1e6; }

  protected:
    bool event(QEvent* e) override {
        if (!_on || e->type() != QEvent::UpdateRequest) return QWidget::event(e);
        QElapsedTimer t;
        t.start();
        const bool done = QWidget::event(e);
        _ns += t.nsecsElapsed();
        ++_frames;
        return done;
    }

  private:
    bool _on = false;
    int _frames = 0;
    qint64 _ns = 0;
};

// Each opening is timed in turn with a pass of its floor, which goes first changing at each
// iteration: in repetitions of their own the ratio followed the floor's own noise on a busy
// machine, from 1.07 to 2.4 in one session. The floor's bar is in a window of its own beside the
// page's, so that neither window covers what the other puts on screen.
void BM_UnifiedInboxOfThree(benchmark::State& state) {
    if (mpbServers().empty()) {
        state.SkipWithError("Dovecot is needed");
        return;
    }
    // On servers past their first slow fetches, as the floor is, whichever of the two runs first.
    if (!mpbWarmServers(state)) return;
    // The screen's accounts are the three real ones, in this order.
    const QList<EmailAccount> before = EmailAccountRepository::instance().accounts();
    for (const EmailAccount& a : before) EmailAccountRepository::instance().remove(a.id);
    for (const EmailAccount& a : mpbRealAccounts()) EmailAccountRepository::instance().upsert(a);
    const int merged = int(mpbRealAccounts().size()) * 30;
    const int cached = std::min(merged, EmailService::kListCacheRows);
    QWidget bare;
    bare.setGeometry(1200, 0, 200, 800);
    MpbBareListBar bareList(&bare, {merged, cached}, QPoint(146, 98));
    bare.show();
    MpbFramedWindow window;
    window.setGeometry(0, 0, 1200, 800);
    auto page = std::make_unique<MailPage>(std::function<void()>{}, &window);
    page->resize(1200, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&bare) || !QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("the windows were not shown");
        return;
    }
    // The page's own opening ends with the fresh list, not the cached one shown before it: its
    // logins and fetches would otherwise run into the first timed opening. The floor's fetches
    // start on connections already logged in, and so do these.
    // What the fresh list leaves for the turn after its frame (the cache save, the first bodies'
    // fetches) is waited for as after each timed opening: the first one would run it.
    bool listed = QTest::qWaitFor([&] {
        const MailPageState& s = page->state();
        return !s._loading && !s._bgRefreshing && s._messages.size() == 90;
    }, 300000);
    while (listed && page->_afterFrameWork > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    listed = listed && test::mailEngineSettled();
    MpbListPainted painted(page->listView(), 90);
    // The first timed opening of the repetition's new page beside the figure: what of the set-up
    // ran on into the timed part (a first layout, a new window's first frames) shows as its excess.
    std::optional<double> first;
    QElapsedTimer opening;
    qint64 openingNs = 0;
    double floorS = 0;
    bool floorFirst = false;
    // A pass of the floor, out of the figure's timing and its frames' count.
    const auto floorPass = [&] {
        state.PauseTiming();
        window.count(false);
        const std::optional<double> slowest = mpbSlowestWithBareFrames(state, bareList, cached, merged);
        window.count(true);
        state.ResumeTiming();
        if (slowest) floorS += *slowest;
        return slowest.has_value();
    };
    window.count(true);
    for (auto _ : state) {
        if (!listed) {
            state.SkipWithError("the page did not list the inboxes");
            break;
        }
        if (floorFirst && !floorPass()) break;
        opening.start();
        // Awaited on the event loop, as the floor's fetches are: a wait that polls sleeps 10 ms
        // after each turn, and every round trip of the three fetches would pay for one.
        bool loaded = false;
        painted.reset();
        try {
            test::awaitTask(page->_fetchUnified(), 300000);
            loaded = page->state()._messages.size() == 90 && !page->state()._partialError;
        } catch (...) {
        }
        if (!loaded) {
            state.SkipWithError("the unified inbox did not load");
            break;
        }
        // The fetch's end only asks for the merged list's paint; the opening ends when it is on screen.
        if (!painted.wait(120000)) {
            state.SkipWithError("the merged list was not painted");
            break;
        }
        const qint64 ns = opening.nsecsElapsed();
        openingNs += ns;
        // The prefetches and the cache save the list starts on the turn after its frame run on
        // after it is shown; the next opening, and the floor, start without them, as the floor's
        // fetches do.
        if (!first) first = double(ns) / 1e6;
        state.PauseTiming();
        window.count(false);
        while (page->_afterFrameWork > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const bool settled = test::mailEngineSettled();
        window.count(true);
        state.ResumeTiming();
        if (!settled) {
            state.SkipWithError("the background work did not end");
            break;
        }
        if (!floorFirst && !floorPass()) break;
        floorFirst = !floorFirst;
    }
    if (first) state.counters["first_ms"] = *first;
    window.count(false);
    if (state.iterations() > 0) {
        state.counters["frames"] = window.frames() / double(state.iterations());
        state.counters["frame_ms"] = window.frameMs() / double(state.iterations());
        if (floorS > 0) {
            state.counters["paired_floor_ms"] = floorS * 1e3 / double(state.iterations());
            state.counters["paired_ratio"] = double(openingNs) / 1e9 / floorS;
        }
    }
    bench::setTarget(state, "BM_SlowestSingleInboxAndBareFrames", 1.3, 0, "paired=BM_SlowestSingleInboxAndBareFrames");
    page.reset();
    for (const EmailAccount& a : mpbRealAccounts()) EmailAccountRepository::instance().remove(a.id);
    for (const EmailAccount& a : before) EmailAccountRepository::instance().upsert(a);
}
BENCHMARK(BM_UnifiedInboxOfThree)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The repetitions of the figures and their floors shuffled among each other: a figure measured
// only after its floor's run met another load than the floor, on a machine whose load moves
// within seconds.
int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, preparePage);
}

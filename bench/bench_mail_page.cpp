// The mail screen: the cached list on screen beside a bare parse of its cache file, a scroll frame
// and an arrow step of a 60-row list, a prefetched message shown beside its bare render, a 1 MB
// HTML body beside a bare QTextDocument::setHtml of the converted markup, and a hostile 2 MB body
// converted beside one `<[^>]*>` pass over it.
#include "bench_support.h"

#include "ms1/ms1_fixture.h"

#include "repositories/email_account_repository.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_body_text.h"
#include "ui/mail/mail_body_view.h"
#include "ui/mail/mail_page.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>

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

void preparePage() {
    bench::openEmptyWorkspace(mpbFolder());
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
    double parse = 1e9;
    for (int i = 0; i < 20; ++i) parse = std::min(parse, mpbParseOnce());
    bench::setTarget(state, "BM_ParseListCacheFile", 0, 2 * parse + 16, "2x parse + 16 ms");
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
    for (auto _ : state) {
        const MailHeaderRef current = p.page->state()._current;
        const QList<MailHeaderRef> rows = p.page->listView()->mailModel()->rows();
        const qsizetype at = current ? rows.indexOf(current) : -1;
        if (at == rows.size() - 1) key = Qt::Key_Up;
        if (at == 0) key = Qt::Key_Down;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(p.page->listView(), &press);
        p.page->repaint();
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
        p.page->repaint();
        i = (i + 1) % int(rows.size());
    }
    double bare = 1e9;
    for (int k = 0; k < 20; ++k) {
        QElapsedTimer t;
        t.start();
        QTextDocument doc;
        doc.setTextWidth(880);
        doc.setHtml(mailHtmlForView(html));
        benchmark::DoNotOptimize(doc.size());
        bare = std::min(bare, double(t.nsecsElapsed()) / 1e6);
    }
    bench::setTarget(state, "BM_BareRenderOfPrefetched", 0, bare + 16, "render + 16 ms");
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
        benchmark::DoNotOptimize(view.body()->document()->size());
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

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, preparePage);
}

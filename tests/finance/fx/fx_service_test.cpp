/*
 * Checks how currency settings are read and saved, how names, digits and rates are written, and
 * how live rates are fetched. The settings tests write to the store's database and read back
 * through the repository, with the built-in rates filling whatever is not stored. The fetch tests
 * run two loopback https servers in place of the rate services: the first is asked, and the second
 * only when the first gives no usable answer. The service settings are process-wide, so the fetch
 * fixture saves and restores them.
 */
#include "finance/biz_store_fixture.h"

#include "services/finance/fx_service.h"
#include "ui/biz/finance_pdf.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "support/await_task.h"
#include "support/local_ai_server.h"
#include "support/relay_stand_in.h"
#include "util/state_error.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace zelvora::test {
namespace {

using FxReply = LocalAiServer::Reply;

// Adds nothing to the store fixture; it gives these tests a suite name of their own.
class FxSettings : public BizStoreFixture {};

TEST_F(FxSettings, StoredShapesReadAsTheirCodesAndRatesOrTheDefaults) {
    const QStringList six{QStringLiteral("USD"), QStringLiteral("AUD"), QStringLiteral("KRW"),
                          QStringLiteral("CNY"), QStringLiteral("EUR"), QStringLiteral("JPY")};
    // The rates expected when nothing usable is stored, in units per US dollar.
    const QMap<QString, double> builtIn{{QStringLiteral("USD"), 1},    {QStringLiteral("AUD"), 1.5},
                                        {QStringLiteral("KRW"), 1400}, {QStringLiteral("CNY"), 7.2},
                                        {QStringLiteral("EUR"), 0.92}, {QStringLiteral("JPY"), 150}};
    // Lays the changes over the built-in rates, because a stored rate replaces its own code's rate
    // and leaves the others as they were.
    auto with = [&](std::initializer_list<std::pair<QString, double>> changes) {
        QMap<QString, double> m = builtIn;
        for (const auto& c : changes) m.insert(c.first, c.second);
        return m;
    };
    // The mixed list shows the rules for codes: numbers and null are dropped, spaces are trimmed,
    // letters go to upper case, three letters are required and a repeat is dropped, so that list
    // leaves KRW and EUR. If no code is left, as in [7, 8], the six defaults apply.
    const struct {
        const char* codes; // nullptr: absent
        const char* manual;
        QStringList wantCodes;
        // A stored USD rate of 2 is ignored and stays 1. One rate given as text makes the whole
        // object unusable: the row with "0.95" for EUR also loses its valid GBP rate and reads as
        // the built-in rates.
        QMap<QString, double> wantManual;
    } cases[] = {
        {nullptr, nullptr, six, builtIn},
        {"", "", six, builtIn},
        {"[]", "{}", six, builtIn},
        {"not json", "{broken", six, builtIn},
        {"{\"USD\":1}", "[1,2]", six, builtIn},
        {"[\"usd\",\"eur\"]", "{\"EUR\":0.95}", {QStringLiteral("USD"), QStringLiteral("EUR")},
         with({{QStringLiteral("EUR"), 0.95}})},
        {"[5, \"krw\", \"ab\", \"K1W\", \" eur \", \"EUR\", null]", "{\"USD\":2}",
         {QStringLiteral("KRW"), QStringLiteral("EUR")}, builtIn},
        {"[7, 8]", "{\"EUR\":\"0.95\",\"GBP\":0.8}", six, builtIn},
        {"[\"gbp\"]", "{\"GBP\":0.79}", {QStringLiteral("GBP")}, with({{QStringLiteral("GBP"), 0.79}})},
    };
    for (const auto& c : cases) {
        // The rows are written with plain SQL, not through the store's own save, so that broken
        // text reaches the reader exactly as given. A null entry deletes the row, which is a
        // different case from storing an empty text.
        for (const auto& [key, value] : {std::pair{"fx_codes", c.codes}, std::pair{"fx_manual", c.manual}}) {
            if (value)
                sql().exec(QStringLiteral("INSERT OR REPLACE INTO biz_settings (key, value) VALUES (?, ?)"),
                           {QString::fromLatin1(key), QString::fromUtf8(value)});
            else
                sql().exec(QStringLiteral("DELETE FROM biz_settings WHERE key = ?"), {QString::fromLatin1(key)});
        }
        // The rows were changed behind the store, so it has to read them again before its values
        // are compared.
        store().reload();
        EXPECT_EQ(store().fxCodes(), c.wantCodes) << (c.codes ? c.codes : "absent");
        EXPECT_EQ(store().fxManual(), c.wantManual) << (c.manual ? c.manual : "absent");
    }
}

TEST_F(FxSettings, RateObjectsOfAnyOtherShapeReadEmpty) {
    // The reader takes an object of numbers whole or not at all: {"EUR":0.9,"KRW":"1400"} gives 0
    // entries, not 1. 1e999 is too large for a double and counts as unusable too.
    const struct {
        const char* text;
        int size;
    } cases[] = {
        {"", 0},
        {"{}", 0},
        {"{\"EUR\":0.9,\"KRW\":1400}", 2},
        {"{\"EUR\":0.9,\"KRW\":\"1400\"}", 0},
        {"{\"EUR\":1e999}", 0},
        {"[0.9]", 0},
        {"0.9", 0},
        {"{\"EUR\":null}", 0},
        {"<html>", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BizRepository::_jsonRates(QString::fromUtf8(c.text)).size(), c.size) << c.text;
}

TEST_F(FxSettings, SavingOverlaysTheManualRatesAndKeepsUsdAtOne) {
    store().saveFx({QStringLiteral("USD"), QStringLiteral("GBP")}, {{QStringLiteral("GBP"), 0.8}});
    // Connected after the first save, so the count covers the second one alone.
    QSignalSpy spy(&store(), &BizRepository::changed);
    // This save leaves GBP out and offers 3 for USD: the first checks that earlier rates survive,
    // the second that the dollar cannot be moved from 1.
    store().saveFx({QStringLiteral("USD"), QStringLiteral("GBP"), QStringLiteral("KRW")},
                   {{QStringLiteral("USD"), 3}, {QStringLiteral("KRW"), 1350}});
    // A single save emits the signal twice, so a listener has to cope with being called again for
    // the same save.
    EXPECT_EQ(spy.count(), 2);
    // Read again from the database, so the checks below are about what was stored and not about
    // what is still in memory.
    store().reload();
    EXPECT_EQ(store().fxCodes(), (QStringList{QStringLiteral("USD"), QStringLiteral("GBP"), QStringLiteral("KRW")}));
    const QMap<QString, double> m = store().fxManual();
    EXPECT_EQ(m.value(QStringLiteral("USD")), 1);
    EXPECT_EQ(m.value(QStringLiteral("GBP")), 0.8); // the earlier save kept
    EXPECT_EQ(m.value(QStringLiteral("KRW")), 1350);
    // JPY was never saved here; its rate comes from the built-in ones.
    EXPECT_EQ(m.value(QStringLiteral("JPY")), 150);
    // Looks at the stored text itself: USD is written as 1, not merely corrected when it is read.
    EXPECT_EQ(BizRepository::_jsonRates(store().setting(QStringLiteral("fx_manual"))).value(QStringLiteral("USD")), 1);

    store().saveFxLive({{QStringLiteral("USD"), 1}, {QStringLiteral("EUR"), 0.91}}, QStringLiteral("2025-03-01 10:00"),
                       QStringLiteral("src"));
    store().reload();
    // Live rates come back exactly as saved, without the built-in rates that fill up the manual
    // ones.
    EXPECT_EQ(store().fxLive(), (QMap<QString, double>{{QStringLiteral("USD"), 1}, {QStringLiteral("EUR"), 0.91}}));
    EXPECT_EQ(store().fxLiveAt(), QStringLiteral("2025-03-01 10:00"));
    EXPECT_EQ(store().fxLiveSource(), QStringLiteral("src"));
}

TEST_F(FxSettings, NamesDigitsAndRateTexts) {
    // A code is matched in either case, and an unknown one is its own name in upper case. The
    // three Chinese locales share one set of names. Of the languages without names of their own,
    // th expects the English name and de the Korean one.
    const struct {
        const char* lang;
        const char* code;
        const char* name;
    } names[] = {
        {"ja", "eur", "ユーロ"},       {"zh_TW", "EUR", "欧元"},   {"zh_HK", "krw", "韩元"},
        {"zh", "BWP", "博茨瓦纳普拉"}, {"ko", "USD", "미국 달러"}, {"en", "CDF", "Congolese Franc"},
        {"th", "JPY", "Japanese Yen"}, {"de", "EUR", "유로"},       {"en", "xyz", "XYZ"},
        {"ja", "", ""},
    };
    for (const auto& c : names) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        EXPECT_EQ(fxName(QString::fromLatin1(c.code)), QString::fromUtf8(c.name)) << c.lang << " " << c.code;
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // An ASSERT because first() and last() below need a list that is not empty.
    ASSERT_EQ(fxKnownCodes().size(), 36);
    EXPECT_EQ(fxKnownCodes().first(), QStringLiteral("USD"));
    EXPECT_EQ(fxKnownCodes().last(), QStringLiteral("BWP"));

    // Unknown, empty or overlong codes fall back to two digits, so a caller gets a usable number
    // for any text.
    const struct {
        const char* code;
        int digits;
    } digits[] = {{"KRW", 0}, {"jpy", 0}, {"USD", 2}, {"BHD", 3}, {"EUR", 2}, {"XX", 2}, {"", 2}, {"TOOLONG", 2}};
    for (const auto& c : digits) EXPECT_EQ(fxDigits(QString::fromLatin1(c.code)), c.digits) << c.code;

    // A default-constructed QLocale is the current default, so it has to be taken before the next
    // line changes it.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // From 100 up a rate is shown with two decimals, below that with four: 100 gives "100.00" and
    // 99.99 gives "99.9900". The trailing zeros stay.
    const struct {
        double rate;
        const char* text;
    } texts[] = {{1400, "1,400.00"}, {0.92, "0.9200"}, {100, "100.00"}, {99.99, "99.9900"}, {1234567.891, "1,234,567.89"}};
    for (const auto& c : texts) EXPECT_EQ(fxRateText(c.rate), QString::fromLatin1(c.text)) << c.rate;
    QLocale::setDefault(before);
}

TEST_F(FxSettings, ThePdfExportSaysItIsNotMadeYet) {
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        // A new window for each language, so the message bar found below cannot be one left from
        // the pass before.
        QWidget window;
        window.resize(600, 400);
        window.show();
        exportFinancePdf(&window);
        auto* bar = window.window()->findChild<TimedSnackBar*>();
        ASSERT_NE(bar, nullptr) << lang;
        EXPECT_EQ(bar->message(), l10n().tr(QStringLiteral("finPdfSoonQrv"))) << lang;
        // Checks that the bar shows a real text and not the key itself, which the comparison above
        // could not tell apart if the translation were missing.
        EXPECT_NE(bar->message(), QStringLiteral("finPdfSoonQrv")) << lang;
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // A null window has to be accepted; the check is that the call returns.
    exportFinancePdf(nullptr);
}

// Two stand-in services over https with a loopback certificate the client trusts through the seam.
class FxFetch : public BizStoreFixture {
  protected:
    // One certificate serves the whole suite. When it cannot be made, the reason is kept for the
    // skip message.
    static void SetUpTestSuite() {
        tlsDir = new QTemporaryDir;
        QString why;
        tls = makeLoopbackTls(tlsDir->path(), &why);
        tlsError = why;
    }
    static void TearDownTestSuite() {
        tls.reset();
        delete tlsDir;
        tlsDir = nullptr;
    }
    void SetUp() override {
        BizStoreFixture::SetUp();
        // The skip leaves SetUp before the service settings are saved, and TearDown still runs
        // after it.
        if (!tls) GTEST_SKIP() << tlsError.toStdString();
        first = std::make_unique<LocalAiServer>(tls->server);
        second = std::make_unique<LocalAiServer>(tls->server);
        saved = FxServices::current();
        FxServices& s = FxServices::current();
        s.firstBase = first->url(QString());
        s.secondBase = second->url(QString());
        // Much shorter than the built-in limit, so the test of a late answer does not take long.
        s.limit = std::chrono::milliseconds(1500);
        s.caCertificates = tls->trust;
    }
    void TearDown() override {
        // Without a certificate nothing was saved, and restoring would overwrite the live settings
        // with an empty copy.
        if (tls) FxServices::current() = saved;
        BizStoreFixture::TearDown();
    }
    static FxReply json(const QByteArray& body, int status = 200) { return LocalAiServer::status(status, body); }

    // The fetched rates as "CODE=rate" texts, or "error:" and the message.
    static QString outcome() {
        try {
            const FxLive live = awaitTask(fetchLiveFx(), 20000);
            QStringList parts;
            // The map is walked in key order, so the codes come out sorted whatever their order in
            // the answer.
            for (auto it = live.rates.cbegin(); it != live.rates.cend(); ++it)
                parts.append(it.key() + QLatin1Char('=') + QString::number(it.value()));
            return parts.join(QLatin1Char(' ')) + QStringLiteral(" | ") + live.at + QStringLiteral(" | ") + live.src;
        } catch (const StateError& e) {
            return QStringLiteral("error:") + e.message();
        }
    }

    static inline QTemporaryDir* tlsDir = nullptr;
    static inline std::optional<LoopbackTls> tls;
    static inline QString tlsError;
    std::unique_ptr<LocalAiServer> first, second;
    FxServices saved;
};

TEST_F(FxFetch, TheFirstServiceAnswersOrTheSecondOneDoes) {
    const qint64 stamp = 1740823200; // 2025-03-01 10:00 UTC
    // The expected text is worked out in the machine's own time zone, so the row holds wherever
    // the test runs.
    const QString local = QDateTime::fromSecsSinceEpoch(stamp).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QByteArray ok = R"({"base":"USD","rates":{"USD":1,"EUR":0.9},"date":"2025-03-01"})";
    const struct {
        const char* name;
        // A reply for each service, or none if it should not be asked.
        std::optional<FxReply> first; // none: the first is not asked again
        std::optional<FxReply> second;
        // A bare "error:" accepts any message. When both services fail, the second one's error is
        // reported, and a redirect counts as a failure instead of being followed. The second
        // service's rates gain USD=1 if the answer lacks it, as in the row with EUR 0.8, while the
        // first one's are taken as they come.
        QString want;
    } cases[] = {
        {"first success",
         json(QByteArray(R"({"result":"success","time_last_update_unix":)") + QByteArray::number(stamp) +
              R"(,"rates":{"USD":1,"KRW":1400.5}})"),
         std::nullopt, QStringLiteral("KRW=1400.5 USD=1 | ") + local + QStringLiteral(" | ExchangeRate-API")},
        {"first utc text", json(R"({"result":"success","time_last_update_utc":"Sat, 01 Mar 2025","rates":{"EUR":0.9}})"),
         std::nullopt, QStringLiteral("EUR=0.9 | Sat, 01 Mar 2025 | ExchangeRate-API")},
        {"first strings dropped", json(R"({"result":"success","rates":{"EUR":"0.9","KRW":1400,"X":null}})"),
         std::nullopt, QStringLiteral("KRW=1400 |  | ExchangeRate-API")},
        {"result error", json(R"({"result":"error","rates":{"EUR":5}})"), json(ok),
         QStringLiteral("EUR=0.9 USD=1 | 2025-03-01 | frankfurter (ECB)")},
        {"first 503 html", LocalAiServer::status(503, "<html>down</html>", "text/html"), json(ok),
         QStringLiteral("EUR=0.9 USD=1 | 2025-03-01 | frankfurter (ECB)")},
        {"first only strings", json(R"({"result":"success","rates":{"EUR":"0.9"}})"), json(ok),
         QStringLiteral("EUR=0.9 USD=1 | 2025-03-01 | frankfurter (ECB)")},
        {"first 1e999", json(R"({"result":"success","rates":{"EUR":1e999}})"),
         json(R"({"rates":{"EUR":0.8,"BAD":"x"},"date":"d"})"), QStringLiteral("EUR=0.8 USD=1 | d | frankfurter (ECB)")},
        {"both fail status", json(R"({"result":"error"})"), json("{}", 503), QStringLiteral("error:HTTP 503")},
        {"second broken", json("{"), json("{\"rates\":"), QStringLiteral("error:")},
        {"second not an object", json("[]"), json("[1,2]"),
         QStringLiteral("error:The rate service answer holds no rates")},
        {"second redirect", json("{}", 404), LocalAiServer::redirectTo(QStringLiteral("http://127.0.0.1:1/x")),
         QStringLiteral("error:HTTP 307")},
    };
    for (const auto& c : cases) {
        // New servers for each case, so the request counts start at zero and no unused reply is
        // left over. Their addresses are new as well, so the bases are set again below.
        first = std::make_unique<LocalAiServer>(tls->server);
        second = std::make_unique<LocalAiServer>(tls->server);
        FxServices::current().firstBase = first->url(QString());
        FxServices::current().secondBase = second->url(QString());
        if (c.first) first->queue(*c.first);
        if (c.second) second->queue(*c.second);
        // Answers a request that no row planned for, so the fetch ends at once and the count below
        // shows the mistake.
        second->fallback = [](const LocalAiServer::Request&) { return LocalAiServer::status(500, "unexpected"); };
        const QString got = outcome();
        // "error:" is six characters long, so a size above 6 means that some message follows it.
        if (c.want == QLatin1String("error:")) {
            EXPECT_TRUE(got.startsWith(c.want) && got.size() > 6) << c.name << ": " << got.toStdString();
        } else {
            EXPECT_EQ(got, c.want) << c.name;
        }
        // One request exactly: a failed first service is not tried again. It is an ASSERT because
        // first() on the next line needs an entry.
        ASSERT_EQ(first->requests().size(), 1) << c.name;
        EXPECT_EQ(first->requests().first().path, QByteArray("/v6/latest/USD")) << c.name;
        EXPECT_EQ(second->requests().size(), c.second ? 1 : 0) << c.name;
        if (c.second) {
            EXPECT_EQ(second->requests().first().path, QByteArray("/v1/latest?base=USD")) << c.name;
        }
    }
}

TEST_F(FxFetch, OversizedSilentAndUntrustedAnswersFailThatService) {
    // Valid JSON with a usable rate, padded to over 2 MiB, so its size is the one thing that can
    // make it fail.
    const QByteArray big = QByteArray(R"({"result":"success","rates":{"EUR":0.9},"pad":")") +
                           QByteArray(2 * 1024 * 1024, 'x') + QByteArray("\"}");
    FxReply slow = json(R"({"result":"success","rates":{"EUR":0.9}})");
    // Six seconds against a limit of 1.5, and the reply would be a good one if it came in time.
    slow.delayMs = 6000;
    const QString tooLarge = QStringLiteral("error:The rate service answer is too large");
    const QString late = QStringLiteral("error:The rate service did not answer in time");

    first->queue(json(big));
    // Both services get the same bad reply; otherwise the second would answer and hide the first
    // one's failure.
    second->queue(json(big));
    EXPECT_EQ(outcome(), tooLarge);

    first->queue(slow);
    second->queue(slow);
    EXPECT_EQ(outcome(), late);

    // A certificate for 127.0.0.1 does not name "localhost": the handshake fails, nothing is asked.
    FxServices::current().firstBase = first->url(QString()).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    FxServices::current().secondBase = second->url(QString()).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    // The servers have already been asked by the steps above, so the counts are compared with
    // these values and not with zero.
    const int askedFirst = int(first->requests().size()), askedSecond = int(second->requests().size());
    const QString untrusted = outcome();
    EXPECT_TRUE(untrusted.startsWith(QStringLiteral("error:"))) << untrusted.toStdString();
    // An unchanged count shows that the connection ended before a request was sent, not that a
    // request was answered with an error.
    EXPECT_EQ(first->requests().size(), askedFirst);
    EXPECT_EQ(second->requests().size(), askedSecond);

    // Without the trusted certificate the loopback one is refused too (new servers: no connection
    // verified before is reused).
    auto firstAgain = std::make_unique<LocalAiServer>(tls->server);
    auto secondAgain = std::make_unique<LocalAiServer>(tls->server);
    FxServices::current().firstBase = firstAgain->url(QString());
    FxServices::current().secondBase = secondAgain->url(QString());
    // Takes away the added trust while the addresses stay right, so the certificate is the one
    // reason left to fail.
    FxServices::current().caCertificates.reset();
    EXPECT_TRUE(outcome().startsWith(QStringLiteral("error:")));
    EXPECT_TRUE(firstAgain->requests().isEmpty());
    EXPECT_TRUE(secondAgain->requests().isEmpty());

    // A base that is not https is never asked.
    FxServices::current().caCertificates = tls->trust;
    FxServices::current().firstBase = QStringLiteral("http://127.0.0.1:%1").arg(first->port());
    // The ports belong to running servers, so a request sent despite the wrong scheme would reach
    // one of them.
    FxServices::current().secondBase = QStringLiteral("ftp://127.0.0.1:%1").arg(second->port());
    EXPECT_EQ(outcome(), QStringLiteral("error:The rate service address is not https"));
    EXPECT_EQ(first->requests().size(), askedFirst);
    EXPECT_EQ(second->requests().size(), askedSecond);
}

TEST_F(FxFetch, TheBuiltServicesAreHttpsAndAFetchStoresNothing) {
    // Taken from built() and not current(), which the fixture has pointed at the loopback servers.
    const FxServices built = FxServices::built();
    EXPECT_TRUE(built.firstBase.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(built.secondBase.startsWith(QStringLiteral("https://")));
    EXPECT_EQ(built.limit, std::chrono::milliseconds(12000));
    // One MiB is the largest body accepted, which is why the padded answer of two is refused.
    EXPECT_EQ(built.maxBody, 1024 * 1024);

    // Taken before a fetch that succeeds: even then the stored live rates must not change, because
    // storing them is up to the caller.
    const QString before = store().setting(QStringLiteral("fx_live"));
    first->queue(json(R"({"result":"success","rates":{"EUR":0.9}})"));
    EXPECT_FALSE(outcome().startsWith(QStringLiteral("error:")));
    EXPECT_EQ(store().setting(QStringLiteral("fx_live")), before);
}

} // namespace
} // namespace zelvora::test

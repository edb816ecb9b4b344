/*
 * Fetches US dollar exchange rates over https and supplies currency names, fraction digits and
 * rate text. fetchLiveFx copies the current service settings, asks the first service through
 * fxGet, and turns to the second if that answer fails or cannot be used. Each service has its own
 * reader, and both readers fill the same FxLive with rates, time and source label. The name lookup
 * and the code list share one fixed table, which needs no network.
 */
#include "services/finance/fx_service.h"
#include "platform/app_network.h"

#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QCoroNetworkReply>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrl>
#include <cmath>
#include <memory>
#include <unicode/ucurr.h>

#ifndef ZELVORA_FX_FIRST_BASE
// A build may define another base; fxGet refuses one that is not https.
#define ZELVORA_FX_FIRST_BASE "https://open.er-api.com"
#endif
#ifndef ZELVORA_FX_SECOND_BASE
#define ZELVORA_FX_SECOND_BASE "https://api.frankfurter.app"
#endif

namespace zelvora {

namespace {

// Texts are UTF-8 and must be decoded as such. The order of the rows is the order fxKnownCodes
// returns.
struct FxNameRow {
    const char* code;
    const char* ko;
    const char* en;
    const char* ja;
    const char* zh;
};

// clang-format off
const FxNameRow kFxNames[] = {
    {"USD", "미국 달러", "US Dollar", "米ドル", "美元"},
    {"AUD", "호주 달러", "Australian Dollar", "豪ドル", "澳元"},
    {"KRW", "한국 원", "South Korean Won", "韓国ウォン", "韩元"},
    {"CNY", "중국 위안", "Chinese Yuan", "人民元", "人民币"},
    {"EUR", "유로", "Euro", "ユーロ", "欧元"},
    {"JPY", "일본 엔", "Japanese Yen", "日本円", "日元"},
    {"GBP", "영국 파운드", "British Pound", "英ポンド", "英镑"},
    {"CAD", "캐나다 달러", "Canadian Dollar", "カナダドル", "加元"},
    {"NZD", "뉴질랜드 달러", "New Zealand Dollar", "NZドル", "新西兰元"},
    {"SGD", "싱가포르 달러", "Singapore Dollar", "シンガポールドル", "新加坡元"},
    {"HKD", "홍콩 달러", "Hong Kong Dollar", "香港ドル", "港元"},
    {"TWD", "대만 달러", "New Taiwan Dollar", "台湾ドル", "新台币"},
    {"VND", "베트남 동", "Vietnamese Dong", "ベトナムドン", "越南盾"},
    {"THB", "태국 바트", "Thai Baht", "タイバーツ", "泰铢"},
    {"IDR", "인도네시아 루피아", "Indonesian Rupiah", "インドネシアルピア", "印尼盾"},
    {"MYR", "말레이시아 링깃", "Malaysian Ringgit", "マレーシアリンギット", "马来西亚林吉特"},
    {"PHP", "필리핀 페소", "Philippine Peso", "フィリピンペソ", "菲律宾比索"},
    {"INR", "인도 루피", "Indian Rupee", "インドルピー", "印度卢比"},
    {"AED", "UAE 디르함", "UAE Dirham", "UAEディルハム", "阿联酋迪拉姆"},
    {"SAR", "사우디 리얄", "Saudi Riyal", "サウジリヤル", "沙特里亚尔"},
    {"CHF", "스위스 프랑", "Swiss Franc", "スイスフラン", "瑞士法郎"},
    {"SEK", "스웨덴 크로나", "Swedish Krona", "スウェーデンクローナ", "瑞典克朗"},
    {"NOK", "노르웨이 크로네", "Norwegian Krone", "ノルウェークローネ", "挪威克朗"},
    {"DKK", "덴마크 크로네", "Danish Krone", "デンマーククローネ", "丹麦克朗"},
    {"BRL", "브라질 헤알", "Brazilian Real", "ブラジルレアル", "巴西雷亚尔"},
    {"MXN", "멕시코 페소", "Mexican Peso", "メキシコペソ", "墨西哥比索"},
    {"ZAR", "남아공 랜드", "South African Rand", "南アフリカランド", "南非兰特"},
    {"NGN", "나이지리아 나이라", "Nigerian Naira", "ナイジェリアナイラ", "尼日利亚奈拉"},
    {"KES", "케냐 실링", "Kenyan Shilling", "ケニアシリング", "肯尼亚先令"},
    {"CDF", "콩고 프랑", "Congolese Franc", "コンゴフラン", "刚果法郎"},
    {"EGP", "이집트 파운드", "Egyptian Pound", "エジプトポンド", "埃及镑"},
    {"TRY", "튀르키예 리라", "Turkish Lira", "トルコリラ", "土耳其里拉"},
    {"MNT", "몽골 투그릭", "Mongolian Tugrik", "モンゴルトゥグルク", "蒙古图格里克"},
    {"KZT", "카자흐스탄 텡게", "Kazakhstani Tenge", "カザフスタンテンゲ", "哈萨克斯坦坚戈"},
    {"UZS", "우즈베키스탄 숨", "Uzbekistani Som", "ウズベキスタンスム", "乌兹别克斯坦苏姆"},
    {"BWP", "보츠와나 풀라", "Botswana Pula", "ボツワナプラ", "博茨瓦纳普拉"},
};
// clang-format on

const QString kFxFirstLabel = QStringLiteral("ExchangeRate-API");
const QString kFxSecondLabel = QStringLiteral("frankfurter (ECB)");

// An empty error does not mean success: a 404 that arrives whole has status 404 and no error, so
// callers must check both fields. When error is set, status stays 0.
struct FxAnswer {
    int status = 0;
    QByteArray body;
    QString error; // empty when a whole answer arrived
};

// One manager serves all requests and lives until the program ends. Redirects are not followed, so
// a 3xx answer reaches the caller with its own status and is treated there as a failure.
QNetworkAccessManager& fxNetwork() {
    static AppNetwork network([](QNetworkAccessManager& n) { n.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); });
    return network.manager();
}

// Deletion waits for the event loop because the coroutine may be resumed from one of the reply's
// own signals, where deleting it directly would destroy an object still in use.
struct FxReplyDeleter {
    void operator()(QNetworkReply* r) const {
        if (r) r->deleteLater();
    }
};

// One GET within the limit and the body cap; certificate errors are never ignored.
QCoro::Task<FxAnswer> fxGet(QString urlText, FxServices services) {
    // Both parameters are taken by value so that they live in the coroutine frame; references
    // could dangle while it is suspended.
    FxAnswer out;
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        out.error = l10n().tr(QStringLiteral("fx_errNotHttps"));
        co_return out;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A given list replaces the default certificate authorities for this request instead of adding
    // to them.
    if (services.caCertificates) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(*services.caCertificates);
        request.setSslConfiguration(tls);
    }
    std::unique_ptr<QNetworkReply, FxReplyDeleter> reply(fxNetwork().get(request));
    QNetworkReply* r = reply.get();
    // The buffer and the flag are shared with the signal handlers, which can outlive this frame
    // because the reply is deleted later.
    auto body = std::make_shared<QByteArray>();
    auto over = std::make_shared<bool>(false);
    const qint64 cap = services.maxBody;
    // Stops an answer that announces too large a size before its body is read. A missing or
    // understated length is caught by the count in the readyRead handler.
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, over, cap] {
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap && !*over) {
            *over = true;
            r->abort();
        }
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, [r, body, over, cap] {
        // The flag is set before abort(), which can raise further signals before it returns; this
        // test keeps them from filling the cleared buffer again.
        if (*over) return;
        *body += r->readAll();
        if (body->size() > cap) {
            *over = true;
            body->clear();
            r->abort();
        }
    });
    // The limit covers the whole exchange from here, not each read. Aborting an oversized answer
    // also finishes the reply, so that case ends the wait early and is told apart below by the
    // flag.
    const bool finished = r->isFinished() || co_await qCoro(r).waitForFinished(services.limit);
    if (!finished) {
        r->abort();
        out.error = l10n().tr(QStringLiteral("fx_errTimeout"));
        co_return out;
    }
    // Picks up bytes left after the last readyRead, then applies the cap once more to the complete
    // body.
    if (!*over) {
        *body += r->readAll();
        *over = body->size() > cap;
    }
    if (*over) {
        out.error = l10n().tr(QStringLiteral("fx_errTooLarge"));
        co_return out;
    }
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP answer came at all. An error alongside status 200 means the
    // transfer broke off, so the body cannot be used. Errors with other statuses pass, since Qt
    // reports a plain 404 as an error too.
    if (!status.isValid() || (r->error() != QNetworkReply::NoError && status.toInt() == 200)) {
        out.error = r->errorString();
        co_return out;
    }
    out.status = status.toInt();
    out.body = *body;
    co_return out;
}

// Finite numbers only: an answer's odd values are dropped, not stored.
QMap<QString, double> fxFiniteRates(const QJsonObject& rates) {
    QMap<QString, double> out;
    for (auto it = rates.constBegin(); it != rates.constEnd(); ++it) {
        if (!it.value().isDouble()) continue;
        const double v = it.value().toDouble();
        if (std::isfinite(v)) out.insert(it.key(), v);
    }
    return out;
}

// Removes all trailing slashes, because the paths appended to a base begin with one.
QString fxBase(const QString& base) {
    QString b = base;
    while (b.endsWith(QLatin1Char('/'))) b.chop(1);
    return b;
}

} // namespace

FxServices FxServices::built() {
    FxServices s;
    s.firstBase = QStringLiteral(ZELVORA_FX_FIRST_BASE);
    s.secondBase = QStringLiteral(ZELVORA_FX_SECOND_BASE);
    return s;
}

// One shared, changeable instance. fetchLiveFx copies it at its start, so a change made during a
// fetch applies from the next one.
FxServices& FxServices::current() {
    static FxServices services = built();
    return services;
}

// Malformed JSON yields an empty object here, which fails the "result" test, so bad input gives
// none instead of an exception and the caller can go on to the second service.
std::optional<FxLive> fxReadFirstAnswer(const QByteArray& body) {
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    if (o.value(QStringLiteral("result")).toString() != QLatin1String("success") ||
        !o.value(QStringLiteral("rates")).isObject())
        return std::nullopt;
    FxLive live;
    live.rates = fxFiniteRates(o.value(QStringLiteral("rates")).toObject());
    if (live.rates.isEmpty()) return std::nullopt;
    // The seconds are shown in local time: 86400 reads 1970-01-02 09:00 at UTC+9. Without a usable
    // number the service's own text is kept as sent.
    const QJsonValue stamp = o.value(QStringLiteral("time_last_update_unix"));
    // Beyond a few thousand years the seconds are not a time QDateTime can show.
    if (stamp.isDouble() && std::fabs(stamp.toDouble()) < 1e11)
        live.at = QDateTime::fromSecsSinceEpoch(qint64(stamp.toDouble()))
                      .toLocalTime()
                      .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    else
        live.at = o.value(QStringLiteral("time_last_update_utc")).toString();
    live.src = kFxFirstLabel;
    return live;
}

// Throws where the first reader returns none, because no further service is left to try and the
// user needs a reason.
FxLive fxReadSecondAnswer(const QByteArray& body) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError) throw StateError(parse.errorString());
    if (!doc.isObject() || !doc.object().value(QStringLiteral("rates")).isObject())
        throw StateError(l10n().tr(QStringLiteral("fx_errNoRates")));
    FxLive live;
    // The base currency is entered by hand so that USD is present even if the answer leaves it
    // out; a USD rate in the answer overwrites it.
    live.rates.insert(QStringLiteral("USD"), 1);
    const QMap<QString, double> rates = fxFiniteRates(doc.object().value(QStringLiteral("rates")).toObject());
    for (auto it = rates.cbegin(); it != rates.cend(); ++it) live.rates.insert(it.key(), it.value());
    live.at = doc.object().value(QStringLiteral("date")).toString();
    live.src = kFxSecondLabel;
    return live;
}

QCoro::Task<FxLive> fetchLiveFx() {
    const FxServices services = FxServices::current();
    {
        const FxAnswer a = co_await fxGet(fxBase(services.firstBase) + QStringLiteral("/v6/latest/USD"), services);
        // Failures of the first service are dropped silently, whether a timeout, another status or
        // an unreadable body; only the second service's error reaches the caller.
        if (a.error.isEmpty() && a.status == 200) {
            std::optional<FxLive> live = fxReadFirstAnswer(a.body);
            if (live) {
                FxLive out = *live;
                co_return out;
            }
        }
    }
    const FxAnswer a = co_await fxGet(fxBase(services.secondBase) + QStringLiteral("/v1/latest?base=USD"), services);
    // The transport error is tested first, since its status of 0 would otherwise be reported as
    // "HTTP 0".
    if (!a.error.isEmpty()) throw StateError(a.error);
    if (a.status != 200) throw StateError(QStringLiteral("HTTP ") + QString::number(a.status));
    FxLive out = fxReadSecondAnswer(a.body);
    co_return out;
}

// Built from the name table on first use, so a new row there also extends this list.
const QStringList& fxKnownCodes() {
    static const QStringList codes = [] {
        QStringList out;
        for (const FxNameRow& r : kFxNames) out.append(QLatin1String(r.code));
        return out;
    }();
    return codes;
}

QString fxName(const QString& code) {
    // Case and outer spaces do not matter: " usd " finds the USD row.
    const QString up = code.trimmed().toUpper();
    const FxNameRow* row = nullptr;
    for (const FxNameRow& r : kFxNames)
        if (up == QLatin1String(r.code)) row = &r;
    if (!row) return up;
    const QString lang = l10n().uiLanguage();
    switch (AppLocaleX::fromCode(lang)) {
    case AppLocale::ko:
        return QString::fromUtf8(row->ko);
    case AppLocale::ja:
        return QString::fromUtf8(row->ja);
    case AppLocale::zh:
    case AppLocale::zhTw:
    case AppLocale::zhHk:
        // The three Chinese locales share one text. Locales without a column of their own pass the
        // English name through tE.
        return QString::fromUtf8(row->zh);
    default:
        return l10n().tE(QString::fromUtf8(row->en));
    }
}

int fxDigits(const QString& code) {
    const QString up = code.trimmed().toUpper();
    // Anything but three characters skips ICU and gets the default.
    if (up.size() != 3) return 2;
    // ICU functions do nothing when handed a failed status, so it must start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    const std::u16string iso = up.toStdU16String();
    const int32_t digits = ucurr_getDefaultFractionDigits(iso.c_str(), &status);
    return U_SUCCESS(status) && digits >= 0 ? int(digits) : 2;
}

QString fxRateText(double rate) {
    // The unrounded rate picks the digits: in an English locale 1350.5 reads 1,350.50 and 0.00074
    // reads 0.0007, while 99.99999 still gets four digits and reads 100.0000.
    return QLocale().toString(rate, 'f', rate >= 100 ? 2 : 4);
}

} // namespace zelvora

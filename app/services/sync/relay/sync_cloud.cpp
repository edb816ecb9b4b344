#include "services/sync/relay/sync_cloud.h"

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/shell/signal_wait.h"
#include "services/sync/net_policy.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/sync_post_guard.h"
#include "util/crypto/crypto.h"
#include "util/debug_log.h"
#include "util/json_reader.h"
#include "util/json_writer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <exception>

namespace zelvora {

SyncCloud::SyncCloud(QString deviceId_, QString gid_, QByteArray key_, Serve serve_, QObject* parent)
    : QObject(parent), deviceId(std::move(deviceId_)), gid(std::move(gid_)), key(std::move(key_)),
      serve(std::move(serve_)) {
    try {
        endpoint = Preferences::instance().getString(kEndpointPref).value_or(QString());
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("cloud endpoint not read: ") + QString::fromUtf8(e.what()));
    }
}

bool SyncCloud::enabled() {
    try {
        if (!Preferences::instance().getBool(QStringLiteral("opt_cloud_relay")).value_or(false)) return false;
        return NetPolicy::cloudAllowed();
    } catch (const std::exception&) {
        return false;
    }
}

QString SyncCloud::seedName() const {
    return QStringLiteral("cloud_sig_") + gid + QLatin1Char('_') + deviceId;
}

QString SyncCloud::relayIdOf(const QByteArray& publicKey) {
    const QByteArray digest = crypto::sha256(kRelayIdLabel + publicKey).toHex();
    return QStringLiteral("c") + QString::fromLatin1(digest.left(24));
}

QString SyncCloud::tag() const {
    const QByteArray mac = crypto::hmacSha256(key, kChannelTagLabel + gid.toUtf8()).toHex();
    return QString::fromLatin1(mac.left(40));
}

QString SyncCloud::xidTag(const QByteArray& pairKey, const QString& idA, const QString& idB) {
    const QString& first = idA < idB ? idA : idB;
    const QString& second = idA < idB ? idB : idA;
    const QByteArray mac = crypto::hmacSha256(pairKey, kXidChannelLabel + (first + u'|' + second).toUtf8()).toHex();
    return QString::fromLatin1(mac.left(40));
}

QByteArray SyncCloud::envelopeAd(const QString& rid, const QString& type, const QString& sender,
                                 const QString& receiver, const QString& channel) {
    return (QStringLiteral("r1|") + rid + u'|' + type + u'|' + sender + u'|' + receiver + u'|' + channel).toUtf8();
}

QString SyncCloud::_rid(qint64 nowMs) {
    QString random = SyncCrypto::randomB64(9);
    random.removeIf([](QChar c) { return !(c.isDigit() || (c.unicode() < 128 && c.isLetter())); });
    return QString::number(nowMs, 36) + random;
}

void SyncCloud::setExtraChannels(QMap<QString, QByteArray> channels) {
    _extra = std::move(channels);
}

QList<QPair<QString, QByteArray>> SyncCloud::_keys() const {
    QList<QPair<QString, QByteArray>> keys{{tag(), key}};
    for (auto it = _extra.cbegin(); it != _extra.cend(); ++it)
        if (it.key() != keys.first().first) keys.append({it.key(), it.value()});
    return keys;
}

std::optional<QByteArray> SyncCloud::_keyOf(const QString& channel) const {
    for (const auto& [t, k] : _keys())
        if (t == channel) return k;
    return std::nullopt;
}

// --- HTTPS -------------------------------------------------------------------------------------

bool SyncCloud::_httpsEndpoint() const {
    const QUrl url(endpoint, QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty() && url.userInfo().isEmpty();
}

QNetworkAccessManager& SyncCloud::_network() {
    if (!_nam) {
        _nam = new QNetworkAccessManager(this);
        _nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *_nam;
}

namespace {

// Counts the posts whose frames are alive, so tests can see that none outlives its client.
int cloudPostsLive = 0;

std::runtime_error cloudFailure(const QString& text) {
    return std::runtime_error((QStringLiteral("cloud ") + text).toStdString());
}

} // namespace

int SyncCloud::_postsLive() {
    return cloudPostsLive;
}

QCoro::Task<SyncCloud::Answer> SyncCloud::_post(QString path, QByteArray body, qint64 limitMs) {
    // Only the relay's own HTTPS endpoint is ever posted to; anything else stays unsent.
    if (!_httpsEndpoint()) throw cloudFailure(QStringLiteral("endpoint is not https"));
    if (!_signer || !relayId) throw cloudFailure(QStringLiteral("no identity"));
    QString base = endpoint;
    while (base.endsWith(u'/')) base.chop(1);
    QNetworkRequest request(QUrl(base + path, QUrl::StrictMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray ts = QByteArray::number(clock->now());
    const QByteArray signedText = "POST\n" + path.toUtf8() + '\n' + ts + '\n' + crypto::sha256(body).toHex();
    request.setRawHeader("x-id", relayId->toUtf8());
    request.setRawHeader("x-ts", ts);
    request.setRawHeader("x-sig", _signer->sign(signedText).toBase64());
    if (_ca) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(*_ca);
        request.setSslConfiguration(tls);
    }
    const SyncPostLive live(cloudPostsLive);
    const SyncReplyOwner owner(_network().post(request, body));
    QNetworkReply* r = owner.reply.data();
    struct Received {
        QByteArray body;
        bool over = false;
    };
    auto received = std::make_shared<Received>();
    const auto take = [r, received] {
        if (received->over) return;
        received->body += r->readAll();
        if (received->body.size() > RelayLimits::maxAnswerBytes()) {
            received->over = true;
            received->body.clear();
            r->abort();
        }
    };
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, received] {
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > RelayLimits::maxAnswerBytes() && !received->over) {
            received->over = true;
            r->abort();
        }
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, take);
    // The wait ends with this client too: inside its deletion, while the reply still exists, so
    // nothing is left waiting for a reply that its manager deletes next.
    SignalWait finishing(clock->real(limitMs));
    finishing.endOn(r, &QNetworkReply::finished);
    finishing.endWhenGone(this);
    const SignalWait::End end = r->isFinished() ? SignalWait::End::signal : co_await finishing;
    if (end == SignalWait::End::gone || !owner.reply) throw cloudFailure(QStringLiteral("client stopped"));
    if (end == SignalWait::End::timeout) {
        received->over = true;
        r->abort();
        throw cloudFailure(QStringLiteral("timeout"));
    }
    take();
    if (received->over) throw cloudFailure(QStringLiteral("answer too large"));
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw cloudFailure(r->errorString());
    if (r->error() != QNetworkReply::NoError && status.toInt() < 400) throw cloudFailure(r->errorString());
    co_return Answer{status.toInt(), std::move(received->body)};
}

QCoro::Task<SyncCloud::Json> SyncCloud::_call(QString path, Json body, qint64 limitMs) {
    const QByteArray text = QByteArray::fromStdString(JsonWriter::compact(body));
    auto posted = _post(path, text, limitMs);
    const Answer answer = co_await posted;
    JsonReader::Limits limits;
    limits.maxDepth = 32;
    const JsonReader::Result decoded = JsonReader::read(answer.body, limits);
    const bool object = decoded.ok() && decoded.value.is_object();
    if (answer.status < 400) {
        if (!object) throw cloudFailure(QStringLiteral("bad answer"));
        co_return decoded.value;
    }
    if (object && decoded.value.contains("error")) {
        const Json& error = decoded.value["error"];
        throw cloudFailure(QString::fromStdString(error.is_string() ? error.get<std::string>() : error.dump()));
    }
    throw cloudFailure(QString::number(answer.status));
}

// --- start and stop ----------------------------------------------------------------------------

QCoro::Task<bool> SyncCloud::_register() {
    const Json body{{"id", relayId->toStdString()},
                    {"enc_pub", crypto::randomBytes(32).toBase64().toStdString()},
                    {"sig_pub", _signer->publicKey().toBase64().toStdString()}};
    auto posted = _post(QStringLiteral("/v1/register"), QByteArray::fromStdString(body.dump()), kRegisterMs);
    const Answer answer = co_await posted;
    if (answer.status == 409) {
        lastError = QStringLiteral("id_taken");
        co_return false;
    }
    if (answer.status > 399) {
        lastError = QStringLiteral("register ") + QString::number(answer.status);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> SyncCloud::start() {
    try {
        if (!_httpsEndpoint()) {
            lastError = QStringLiteral("relay endpoint is not an https address");
            co_return false;
        }
        CredentialStore& credentials = CredentialStore::instance();
        const CredentialResult stored = credentials.read(seedName());
        const bool fresh = !stored.hasValue();
        const QByteArray seed = fresh ? crypto::randomBytes(Ed25519Key::kSeedBytes)
                                      : QByteArray::fromBase64(stored.value.toLatin1());
        _signer = Ed25519Key::fromSeed(seed);
        if (!_signer) {
            lastError = QStringLiteral("bad signing seed");
            co_return false;
        }
        relayId = relayIdOf(_signer->publicKey());
        const QString regPref = seedName() + QStringLiteral("_reg");
        if (fresh || !Preferences::instance().getBool(regPref).value_or(false)) {
            QPointer<SyncCloud> self(this);
            auto registered = _register();
            const bool ok = co_await registered;
            if (!self) co_return false;
            if (!ok) co_return false;
            // A new seed is kept only once the relay took it, so a refusal leaves nothing behind.
            if (!credentials.write(seedName(), QString::fromLatin1(seed.toBase64())).hasValue()) {
                lastError = QStringLiteral("signing seed not stored");
                co_return false;
            }
            Preferences::instance().setBool(regPref, true);
        }
        running = true;
        if (!_timer) {
            _timer = new QTimer(this);
            _timer->setSingleShot(true);
            _timer->setTimerType(Qt::PreciseTimer);
            connect(_timer, &QTimer::timeout, this, [this] {
                auto poll = _tickPoll();
                Q_UNUSED(poll);
            });
        }
        _arm();
        co_return true;
    } catch (const std::exception& e) {
        lastError = QString::fromUtf8(e.what());
        co_return false;
    } catch (...) {
        lastError = QStringLiteral("cloud failure");
        co_return false;
    }
}

void SyncCloud::stop() {
    if (_timer) _timer->stop();
    running = false;
}

QCoro::Task<RelayPeers> SyncCloud::announceAll() {
    RelayPeers peers;
    if (!running) co_return peers;
    QPointer<SyncCloud> self(this);
    for (const auto& [channel, channelKey] : _keys()) {
        Q_UNUSED(channelKey);
        auto announced = _call(QStringLiteral("/v1/group/announce"), Json{{"tag", channel.toStdString()}});
        co_await announced;
        if (!self) co_return peers;
        auto listed = _call(QStringLiteral("/v1/group/peers"), Json{{"tag", channel.toStdString()}});
        const Json answer = co_await listed;
        if (!self) co_return peers;
        QStringList ids;
        if (answer.contains("peers") && answer["peers"].is_array())
            for (const Json& peer : answer["peers"])
                if (peer.is_object() && peer.contains("id"))
                    ids.append(QString::fromStdString(peer["id"].is_string() ? peer["id"].get<std::string>()
                                                                             : peer["id"].dump()));
        peers.append({channel, ids});
    }
    co_return peers;
}

} // namespace zelvora

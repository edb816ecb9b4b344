/*
 * Keeps a fixed list of preferences and the rows of sync_prefs in step by comparing text
 * encodings, so a value moves only when its encoding differs. push() goes from the preferences to
 * the table, pull() goes back and then reloads the running settings, and watch() runs a delayed
 * push after settings changes. Credentials take a separate path: their rows carry a fingerprint,
 * and the real value passes through the credential store by way of credentialEncoding() and
 * takeCredential(). The database, the timer and the owner test sit in one process-wide state. The
 * table has to exist before push() or pull(), which is what install() sees to.
 */
#include "services/sync/bridge/qrv_prefs_bridge.h"

#include "platform/credential_store.h"
#include "services/ai/ai_provider_settings.h"
#include "services/settings/app_settings.h"
#include "util/debug_log.h"
#include "util/json_text.h"

#include <QObject>
#include <QTimer>
#include <cmath>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// One instance for the process, reached through state(). The timer is created once by watch() and
// parented to the settings object, while db can be replaced by a later watch() without connecting
// again.
struct BridgeState {
    std::shared_ptr<AppDatabase> db;
    bool listening = false;
    QTimer* timer = nullptr;
    std::function<bool()> isOwner;
};

BridgeState& state() {
    static BridgeState s;
    return s;
}

// What the running settings hold for a credential: a pull is due when that differs from the row,
// even when the apply has already put the new value into the credential store.
QString loadedCredential(const QString& key) {
    const AppSettings& s = appSettings();
    if (key == u"deepSeekApiKey") return s.deepSeekApiKey();
    if (key == u"secondaryApiKey") return s.secondaryApiKey();
    if (key == u"papagoClientSecret") return s.papagoClientSecret();
    // Any key not named above lands here, so this is meant for credential keys alone; a new
    // credential needs its own branch.
    return s.aiExtraProvidersJson();
}

std::optional<QString> storedCredential(const QString& key) {
    const CredentialResult r = CredentialStore::instance().read(key);
    if (!r.hasValue()) return std::nullopt;
    return r.value;
}

// The ordered JSON type keeps "t" before "v". Rows are compared as whole strings, so a different
// member order would make equal values look changed. The text abc becomes an object with t "s" and
// v "abc".
QString textEncoding(const QString& value) {
    return JsonText::dump(Json{{"t", "s"}, {"v", value.toStdString()}});
}

// The encoding of the value the preferences store holds; the fingerprint form for a credential.
std::optional<QString> currentEncoding(const QString& key) {
    if (AiProviderSettings::isCredentialKey(key)) {
        const std::optional<QString> v = storedCredential(key);
        if (!v) return std::nullopt;
        // The fingerprint is encoded like an ordinary text, so push() can compare and write
        // credential rows with the same code as the other rows, without the value itself reaching
        // the table.
        return textEncoding(AiProviderSettings::credentialFingerprint(*v));
    }
    const Preferences& p = Preferences::instance();
    return QrvPrefsBridge::_enc(p.raw(key), p.typeOf(key));
}

// Marks a row that cannot be used. pull() catches it per key, so one bad row costs that preference
// alone and the loop goes on.
struct PullSkip : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value of a row's encoding in the type its letter names.
QVariant decoded(const QString& encoding) {
    const Json o = JsonText::parse(encoding);
    if (!o.is_object()) throw PullSkip("not an object");
    const QString t = JsonText::field(o, "t");
    const auto vi = o.find("v");
    // A missing "v" becomes JSON null, which the typed branches below refuse.
    const Json v = vi == o.end() ? Json() : *vi;
    if (t == u"b") {
        if (!v.is_boolean()) throw PullSkip("not a boolean");
        return v.get<bool>();
    }
    if (t == u"i") {
        if (!v.is_number()) throw PullSkip("not a number");
        // Goes through a saturating conversion, so a number outside the 64-bit range is clamped
        // instead of overflowing.
        const std::optional<qint64> n = JsonText::saturatedInt(v);
        if (!n) throw PullSkip("not a number");
        return QVariant::fromValue<qint64>(*n);
    }
    if (t == u"d") {
        if (!v.is_number()) throw PullSkip("not a number");
        return v.get<double>();
    }
    if (t == u"l") {
        if (!v.is_array()) throw PullSkip("not a list");
        QStringList out;
        for (const Json& e : v) out << JsonText::of(e);
        return out;
    }
    // The letter "s" ends here, and so does an unknown or missing letter: the value is taken as
    // text.
    return JsonText::of(v);
}

} // namespace

const QStringList& QrvPrefsBridge::keys() {
    static const QStringList k = {
        QStringLiteral("deepSeekApiUrl"),        QStringLiteral("deepSeekApiKey"),      QStringLiteral("deepSeekModel"),
        QStringLiteral("secondaryApiUrl"),       QStringLiteral("secondaryApiModel"),   QStringLiteral("secondaryApiKey"),
        QStringLiteral("secondaryEnabled"),      QStringLiteral("secondaryRoutedLangs"),
        QStringLiteral("customSecondaryModels"), QStringLiteral("aiExtraProviders"),    QStringLiteral("papagoClientId"),
        QStringLiteral("papagoClientSecret"),    QStringLiteral("translationEngine"),
    };
    return k;
}

std::optional<QString> QrvPrefsBridge::_enc(const std::optional<QVariant>& value, Preferences::Type type) {
    // An unset preference has no encoding, which push() reads as nothing to write.
    if (!value || type == Preferences::Type::None) return std::nullopt;
    Json o = Json::object();
    switch (type) {
    case Preferences::Type::Bool:
        o["t"] = "b";
        o["v"] = value->toBool();
        break;
    case Preferences::Type::Int:
        o["t"] = "i";
        o["v"] = value->toLongLong();
        break;
    case Preferences::Type::Double:
        o["t"] = "d";
        o["v"] = value->toDouble();
        break;
    case Preferences::Type::StringList: {
        o["t"] = "l";
        Json list = Json::array();
        for (const QString& s : value->toStringList()) list.push_back(s.toStdString());
        o["v"] = list;
        break;
    }
    default:
        // Every type without a case of its own is written as text, the counterpart of the last
        // return in decoded().
        o["t"] = "s";
        o["v"] = value->toString().toStdString();
        break;
    }
    return JsonText::dump(o);
}

QMap<QString, QString> QrvPrefsBridge::_rows(AppDatabase& db) {
    QMap<QString, QString> out;
    db.sql().forEach(QStringLiteral("SELECT k, v FROM sync_prefs"), {},
                     [&](const SqlCursor& c) { out.insert(c.text(0), c.optText(1).value_or(QString())); });
    return out;
}

QString QrvPrefsBridge::fingerprintForm(const QString& encoding) {
    const Json o = JsonText::parse(encoding);
    const Json* v = JsonText::member(o, "v");
    // A value that is not text has no fingerprint, so the result is the empty string and not the
    // encoding of an empty credential.
    if (!v || !v->is_string()) return {};
    return textEncoding(AiProviderSettings::credentialFingerprint(JsonText::qstr(v->get_ref<const std::string&>())));
}

std::optional<QString> QrvPrefsBridge::credentialEncoding(const QString& key) {
    const std::optional<QString> v = storedCredential(key);
    if (!v) return std::nullopt;
    return textEncoding(*v);
}

void QrvPrefsBridge::takeCredential(const QString& key, const QString& encoding) {
    const Json o = JsonText::parse(encoding);
    const Json* v = JsonText::member(o, "v");
    // Returning before the write leaves the stored credential as it was when the encoding holds no
    // text.
    if (!v || !v->is_string()) return;
    AiProviderSettings::writeIncomingValue(key, JsonText::qstr(v->get_ref<const std::string&>()));
}

QCoro::Task<> QrvPrefsBridge::install(std::shared_ptr<AppDatabase> db) {
    db->sql().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_prefs (k TEXT PRIMARY KEY, v TEXT NOT NULL DEFAULT '')"));
    co_return;
}

QCoro::Task<int> QrvPrefsBridge::push(std::shared_ptr<AppDatabase> db) {
    const QMap<QString, QString> rows = _rows(*db);
    int written = 0;
    for (const QString& key : keys()) {
        const std::optional<QString> enc = currentEncoding(key);
        // A preference without a value leaves its row alone, so clearing one here does not delete
        // it from the table.
        if (!enc) continue;
        const auto row = rows.constFind(key);
        if (row != rows.cend() && *row == *enc) continue;
        // The key is the primary key, so the old row has to go before the insert; for a new key
        // the delete matches nothing.
        db->sql().exec(QStringLiteral("DELETE FROM sync_prefs WHERE k = ?"), {key});
        db->sql().exec(QStringLiteral("INSERT INTO sync_prefs (k, v) VALUES (?, ?)"), {key, *enc});
        ++written;
    }
    co_return written;
}

QCoro::Task<int> QrvPrefsBridge::pull(std::shared_ptr<AppDatabase> db) {
    const QMap<QString, QString> rows = _rows(*db);
    int changed = 0;
    for (const QString& key : keys()) {
        const auto row = rows.constFind(key);
        if (row == rows.cend()) continue;
        if (AiProviderSettings::isCredentialKey(key)) {
            // The apply has stored the value already; the row only tells which one it was.
            if (*row == textEncoding(AiProviderSettings::credentialFingerprint(loadedCredential(key)))) continue;
            // The store does not hold the value the row describes, so reloading would not bring it
            // in. The key is skipped and stays due for a later pull.
            if (currentEncoding(key) != *row) {
                debugLog("LSY", QStringLiteral("prefs pull skip (%1): credential not received").arg(key));
                continue;
            }
            // Nothing to write, since the store already has the value; counting it is what
            // triggers the reload below.
            ++changed;
            continue;
        }
        if (currentEncoding(key) == *row) continue;
        try {
            AiProviderSettings::writeIncomingValue(key, decoded(*row));
            ++changed;
        } catch (const PullSkip& e) {
            debugLog("LSY", QStringLiteral("prefs pull skip (%1): %2").arg(key, QString::fromUtf8(e.what())));
        }
    }
    // One reload after the loop serves all changed keys, and none happens when nothing differed.
    if (changed > 0) appSettings().load();
    co_return changed;
}

bool QrvPrefsBridge::isOwner() {
    const auto& test = state().isOwner;
    // An empty function counts as not being the owner.
    return test && test();
}

void QrvPrefsBridge::setOwnerTest(std::function<bool()> test) {
    state().isOwner = std::move(test);
}

void QrvPrefsBridge::watch(std::shared_ptr<AppDatabase> db) {
    BridgeState& s = state();
    s.db = std::move(db);
    // Later calls stop here with the new database already stored, so the signal is not connected
    // twice.
    if (s.listening) return;
    s.listening = true;
    s.timer = new QTimer(&appSettings());
    s.timer->setObjectName(QStringLiteral("prefsPushTimer")); // tests wait for the push to be tried
    s.timer->setSingleShot(true);
    s.timer->setInterval(kDebounceMs);
    // Starting a running single-shot timer restarts it. Changes at 0, 300 and 700 ms therefore
    // give one push, at about 1500 ms.
    QObject::connect(&appSettings(), &AppSettings::changed, s.timer, [] { state().timer->start(); });
    QObject::connect(s.timer, &QTimer::timeout, s.timer, [] {
        const std::shared_ptr<AppDatabase> target = state().db;
        if (!target) return;
        // The lambda captures nothing and takes the database as a parameter, because parameters
        // live in the coroutine frame while captures would die with the temporary lambda. Errors
        // are caught inside, as nobody awaits the task.
        [](std::shared_ptr<AppDatabase> on) -> QCoro::Task<> {
            try {
                // A member without the owner's rows yet must not overwrite the group's.
                if (!isOwner() && !on->sql().scalar(QStringLiteral("SELECT 1 FROM sync_prefs LIMIT 1")).isValid()) co_return;
                const int n = co_await push(on);
                if (n > 0) debugLog("LSY", QStringLiteral("prefs push %1").arg(n));
            } catch (const std::exception& e) {
                debugLog("LSY", QStringLiteral("prefs push failed: %1").arg(QString::fromUtf8(e.what())));
            }
        }(target);
    });
}

} // namespace zelvora

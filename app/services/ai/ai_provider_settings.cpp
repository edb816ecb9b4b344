/*
 * Holds the AI and translation provider settings in memory and keeps them in step with two stores:
 * plain values in the preferences, keys in the platform's credential store. Loading reads the
 * plain values at once but only marks the credentials as unread; the first getter or setter that
 * needs one fetches it. Setters update the field, write the store and then notify. The effective
 * URL, model and key are chosen between the primary and the secondary provider at each call. Extra
 * providers live as one JSON text, parsed whenever they are asked for.
 */
#include "services/ai/ai_provider_settings.h"

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/settings/app_settings_internal.h"
#include "services/ai/provider_endpoint.h"
#include "services/settings/l10n_service.h"
#include "services/shell/user_notices.h"
#include "util/crypto/crypto.h"
#include "util/json_text.h"

namespace zelvora {

using namespace settings_detail;

namespace {

// These texts are the names under which values are already stored, in the preferences or the
// credential store; changing one makes the saved value unreachable.
const QString kDeepSeekApiUrlKey = QStringLiteral("deepSeekApiUrl");
const QString kDeepSeekApiKeyKey = QStringLiteral("deepSeekApiKey");
const QString kDeepSeekModelKey = QStringLiteral("deepSeekModel");
const QString kSecondaryApiUrlKey = QStringLiteral("secondaryApiUrl");
const QString kSecondaryApiModelKey = QStringLiteral("secondaryApiModel");
const QString kSecondaryApiKeyKey = QStringLiteral("secondaryApiKey");
const QString kSecondaryEnabledKey = QStringLiteral("secondaryEnabled");
const QString kSecondaryRoutedLangsKey = QStringLiteral("secondaryRoutedLangs");
const QString kCustomSecondaryModelsKey = QStringLiteral("customSecondaryModels");
const QString kAiExtraProvidersKey = QStringLiteral("aiExtraProviders");
const QString kPapagoClientIdKey = QStringLiteral("papagoClientId");
const QString kPapagoClientSecretKey = QStringLiteral("papagoClientSecret");
const QString kTranslationEngineKey = QStringLiteral("translationEngine");

// The text forms of a stored JSON array's elements; nothing when the text is blank or no array.
std::optional<QStringList> storedTextArray(const QString& key) {
    const auto text = Preferences::instance().getString(key);
    if (!text || isBlank(*text)) return std::nullopt;
    const auto j = parseJson(*text);
    // Nothing and an empty list mean different things to the loader: nothing keeps the field as it
    // was, while a stored "[]" replaces it with an empty list.
    if (!j || !j->is_array()) return std::nullopt;
    QStringList out;
    for (const auto& e : *j)
        out.append(textForm(e));
    return out;
}

} // namespace

QString AiProvider::requestKey() const {
    // A provider whose URL is not an allowed endpoint yields an empty key here, although the key
    // itself stays stored.
    return isAllowedProviderEndpoint(url) ? key : QString();
}

bool AiProvider::hasKey() const {
    return !key.trimmed().isEmpty();
}

bool AiProvider::ready() const {
    // Says only that the fields are filled in and the provider is switched on. The endpoint is not
    // judged here, so a ready provider can still have an empty requestKey().
    return enabled && hasKey() && !url.trimmed().isEmpty() && !model.trimmed().isEmpty();
}

AiProvider AiProvider::fromJson(const nlohmann::ordered_json& object) {
    AiProvider p;
    p.id = JsonText::field(object, "id");
    p.name = JsonText::field(object, "name");
    p.url = JsonText::field(object, "url");
    p.model = JsonText::field(object, "model");
    p.key = JsonText::field(object, "key");
    const auto enabled = object.is_object() ? object.find("enabled") : object.end();
    // Only an explicit false switches a provider off. A missing field, or a non-boolean such as
    // "no", leaves it enabled.
    p.enabled = !(enabled != object.end() && enabled->is_boolean() && !enabled->get<bool>());
    return p;
}

nlohmann::ordered_json AiProvider::toJson() const {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["id"] = JsonText::str(id);
    o["name"] = JsonText::str(name);
    o["url"] = JsonText::str(url);
    o["model"] = JsonText::str(model);
    // The key is part of the object, so the text made from it has to be stored as a credential,
    // not as a plain preference.
    o["key"] = JsonText::str(key);
    o["enabled"] = enabled;
    return o;
}

AiProviderSettings::AiProviderSettings()
    : _deepSeekApiUrl(QString::fromLatin1(kDefaultDeepSeekApiUrl)),
      _deepSeekModel(QString::fromLatin1(kDefaultDeepSeekModel)), _translationEngine(QStringLiteral("ai")) {}

// --- credentials ------------------------------------------------------------------------------------

const QStringList& AiProviderSettings::credentialKeys() {
    // The extra providers' whole JSON counts as a credential because each entry carries its key. A
    // new secret must be listed here, or writeIncomingValue() would put it into the preferences in
    // the clear.
    static const QStringList keys = {kDeepSeekApiKeyKey, kSecondaryApiKeyKey, kPapagoClientSecretKey,
                                     kAiExtraProvidersKey};
    return keys;
}

bool AiProviderSettings::isCredentialKey(const QString& key) {
    return credentialKeys().contains(key);
}

namespace {

// A copy in the clear stays only while it is the one durable record of the current value: dropping
// it while the platform store keeps that value for this session alone would lose the user's key at
// the next start. A copy that differs from the current value is stale and goes at once.
void settlePreferenceCopy(const QString& key, const QString& current, bool persisted) {
    Preferences& p = Preferences::instance();
    if (!p.contains(key)) return;
    const auto copy = p.getString(key);
    // With "abc" as both copy and current value, the copy stays only if the store did not persist
    // it. After a key was cleared the current value is empty, so a leftover "abc" differs and is
    // removed.
    if (persisted || !copy || *copy != current) p.remove(key);
}

} // namespace

void AiProviderSettings::_storeCredential(const QString& key, const QString& value) {
    CredentialStore& store = CredentialStore::instance();
    // An empty value deletes the entry instead of storing an empty one. The store is asked first
    // because its result decides whether the copy in the preferences may go.
    const CredentialResult r = value.isEmpty() ? store.remove(key) : store.write(key, value);
    settlePreferenceCopy(key, value, r.persisted());
    // Said once, at the first key that no keyring took: it is gone when the program ends.
    if (!value.isEmpty() && r.status == CredentialStatus::SessionOnly)
        UserNotices::instance().post(QStringLiteral("credential-session-only"),
                                     L10nService::instance().tr(QStringLiteral("svcNoticeKeySessionOnly")));
}

std::optional<QString> AiProviderSettings::_loadCredential(const QString& key) const {
    // Each attempt starts with a clean slate; the name is added again below only if this read
    // fails too.
    _unreadableCredentials.removeAll(key);
    CredentialStore& store = CredentialStore::instance();
    if (store.isSessionOnly(key)) {
        // Newer than any copy an older version left; the platform store may be back by now.
        const CredentialResult held = store.read(key);
        _storeCredential(key, held.value);
        return held.value;
    }
    // A copy in the preferences wins over the platform store and is moved there by the write,
    // which removes the copy once the value is persisted.
    if (const auto copy = Preferences::instance().getString(key)) {
        _storeCredential(key, *copy);
        return *copy;
    }
    const CredentialResult r = store.read(key);
    if (r.hasValue()) return r.value;
    // A credential that does not exist is a valid answer, the empty text. Any other status without
    // a value returns nothing, so the caller can tell "no key" from "could not be read" and does
    // not overwrite what it holds.
    if (r.status == CredentialStatus::NotFound) return QString();
    _unreadableCredentials.append(key);
    return std::nullopt;
}

QStringList AiProviderSettings::credentialsKeptForSessionOnly() {
    QStringList names;
    CredentialStore& store = CredentialStore::instance();
    for (const QString& key : credentialKeys()) {
        if (store.isSessionOnly(key)) names.append(key);
    }
    return names;
}

QString AiProviderSettings::credentialFingerprint(const QString& value) {
    // Keeps the first 16 hex digits, 64 of the hash's 256 bits. Equal values give equal
    // fingerprints, so two values can be compared without showing either.
    return QString::fromLatin1(crypto::sha256(value.toUtf8()).toHex().left(16));
}

void AiProviderSettings::writeIncomingValue(const QString& key, const QVariant& value) {
    if (key.isEmpty()) return;
    if (isCredentialKey(key)) {
        // An invalid variant means removal for credentials as well: it becomes the empty text,
        // which _storeCredential() deletes. This method writes to storage only; the fields of a
        // loaded object keep their values and no change is announced.
        _storeCredential(key, value.isValid() ? value.toString() : QString());
        return;
    }
    Preferences& p = Preferences::instance();
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        p.remove(key);
        break;
    case QMetaType::Bool:
        p.setBool(key, value.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // All integer widths are stored as one 64-bit signed type.
        p.setInt(key, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        p.setDouble(key, value.toDouble());
        break;
    case QMetaType::QStringList:
        p.setStringList(key, value.toStringList());
        break;
    default:
        p.setString(key, value.toString());
        break;
    }
}

// --- load -------------------------------------------------------------------------------------------

void AiProviderSettings::_loadPapagoAndEngine() {
    const Preferences& p = Preferences::instance();
    _papagoClientId = p.getString(kPapagoClientIdKey).value_or(QString());
    // Only marked as due, so loading the settings does not touch the credential store;
    // _readCredentials() fetches the secret when it is needed.
    _unreadCredentials |= kPapagoSecret;
    _translationEngine = p.getString(kTranslationEngineKey).value_or(QStringLiteral("ai"));
}

void AiProviderSettings::_loadPrimaryKey() {
    _unreadCredentials |= kPrimaryKey;
}

void AiProviderSettings::_readCredentials(unsigned which) const {
    // Each bit stands for one credential. With primary and secondary both unread and only the
    // secondary asked for, just that one is read and the primary stays due.
    const unsigned due = _unreadCredentials & which;
    if (!due) return;
    // Cleared first: a read that reaches a setter through the store's notices finds it done.
    _unreadCredentials &= ~due;
    // An unreadable credential keeps the value this object already had.
    const auto take = [this, due](unsigned credential, const QString& key, QString& value) {
        if (!(due & credential)) return;
        // The bit is already cleared at this point, so a failed read is not repeated at every
        // access but waits until a load marks the credential again.
        if (const auto read = _loadCredential(key)) value = *read;
    };
    take(kPapagoSecret, kPapagoClientSecretKey, _papagoClientSecret);
    take(kPrimaryKey, kDeepSeekApiKeyKey, _deepSeekApiKey);
    take(kSecondaryKey, kSecondaryApiKeyKey, _secondaryApiKey);
    take(kExtraProviders, kAiExtraProvidersKey, _aiExtraProvidersJson);
}

void AiProviderSettings::_loadProviders() {
    const Preferences& p = Preferences::instance();
    _secondaryApiUrl = p.getString(kSecondaryApiUrlKey).value_or(QString());
    _secondaryApiModel = p.getString(kSecondaryApiModelKey).value_or(QString());
    _unreadCredentials |= kSecondaryKey;
    _secondaryEnabled = p.getBool(kSecondaryEnabledKey).value_or(false);
    // Repeated languages are dropped and the first position is kept: ["ko","ja","ko"] loads as
    // ["ko","ja"]. setSecondaryRouted() relies on one entry per language.
    if (const auto langs = storedTextArray(kSecondaryRoutedLangsKey)) {
        QStringList set;
        for (const QString& lang : *langs) {
            if (!set.contains(lang)) set.append(lang);
        }
        _secondaryRoutedLangs = set;
    }
    if (const auto models = storedTextArray(kCustomSecondaryModelsKey)) _customSecondaryModels = *models;
    _unreadCredentials |= kExtraProviders;
    _deepSeekApiUrl = p.getString(kDeepSeekApiUrlKey).value_or(QString::fromLatin1(kDefaultDeepSeekApiUrl));
    _deepSeekModel = p.getString(kDeepSeekModelKey).value_or(QString::fromLatin1(kDefaultDeepSeekModel));
}

// --- extra providers --------------------------------------------------------------------------------

QList<AiExtraProvider> AiProviderSettings::aiExtraProviders() const {
    _readCredentials(kExtraProviders);
    QList<AiExtraProvider> out;
    if (_aiExtraProvidersJson.isEmpty()) return out;
    const auto j = parseJson(_aiExtraProvidersJson);
    if (!j || !j->is_array()) return out;
    for (const auto& e : *j) {
        if (!e.is_object()) continue;
        const AiProvider provider = AiProvider::fromJson(e);
        // Entries without an id are skipped and do not count towards the limit, which is compared
        // with the accepted entries only. With a limit of eight and ten entries, the first lacking
        // an id, the second to the ninth are returned.
        if (provider.id.isEmpty()) continue;
        out.append(provider);
        if (out.size() == kMaxExtraProviders) break;
    }
    return out;
}

// --- setters ----------------------------------------------------------------------------------------

void AiProviderSettings::setDeepSeekApiUrl(const QString& url) {
    // A blank input brings the default URL back. The check stands before the assignment, so a
    // refused URL leaves both the field and the stored value as they were.
    QString next = jsTrim(url);
    if (next.isEmpty()) next = QString::fromLatin1(kDefaultDeepSeekApiUrl);
    requireAllowedProviderEndpoint(next);
    _deepSeekApiUrl = next;
    Preferences::instance().setString(kDeepSeekApiUrlKey, next);
    _notifyChanged();
}

void AiProviderSettings::setDeepSeekApiKey(const QString& key) {
    // Read (and any older copy moved) before it is replaced, so the read cannot come after.
    _readCredentials(kPrimaryKey);
    _deepSeekApiKey = jsTrim(key);
    _storeCredential(kDeepSeekApiKeyKey, _deepSeekApiKey);
    _notifyChanged();
}

void AiProviderSettings::setDeepSeekModel(const QString& model) {
    QString next = jsTrim(model);
    // A blank model returns to the default one, so the primary provider is not left without a
    // model by this setter.
    if (next.isEmpty()) next = QString::fromLatin1(kDefaultDeepSeekModel);
    _deepSeekModel = next;
    Preferences::instance().setString(kDeepSeekModelKey, next);
    _notifyChanged();
}

void AiProviderSettings::setSecondaryApiUrl(const QString& url) {
    const QString next = jsTrim(url);
    // An unchanged URL returns before the endpoint check, so saving the same text again neither
    // throws nor notifies.
    if (next == _secondaryApiUrl) return;
    requireAllowedProviderEndpoint(next);
    _secondaryApiUrl = next;
    Preferences::instance().setString(kSecondaryApiUrlKey, next);
    _notifyChanged();
}

void AiProviderSettings::setSecondaryApiModel(const QString& model) {
    const QString next = jsTrim(model);
    if (next == _secondaryApiModel) return;
    _secondaryApiModel = next;
    Preferences::instance().setString(kSecondaryApiModelKey, next);
    _notifyChanged();
}

void AiProviderSettings::setSecondaryApiKey(const QString& key) {
    // The stored key must be in the field before the comparison. Otherwise clearing it would
    // compare an empty text with a field not yet read, return early and leave the old key in the
    // store.
    _readCredentials(kSecondaryKey);
    const QString next = jsTrim(key);
    if (next == _secondaryApiKey) return;
    _secondaryApiKey = next;
    _storeCredential(kSecondaryApiKeyKey, next);
    _notifyChanged();
}

void AiProviderSettings::setSecondaryEnabled(bool enabled) {
    if (enabled == _secondaryEnabled) return;
    _secondaryEnabled = enabled;
    Preferences::instance().setBool(kSecondaryEnabledKey, enabled);
    _notifyChanged();
}

void AiProviderSettings::setAiExtraProvidersJson(const QString& json) {
    _readCredentials(kExtraProviders);
    if (json == _aiExtraProvidersJson) return;
    const QString previous = _aiExtraProvidersJson;
    // The new text is put in place first because the check reads it back through
    // aiExtraProviders(), which parses this field. If a URL is refused, the previous text is
    // restored and the exception goes on, before anything was stored or announced.
    _aiExtraProvidersJson = json;
    try {
        for (const AiExtraProvider& provider : aiExtraProviders())
            requireAllowedProviderEndpoint(provider.url);
    } catch (...) {
        _aiExtraProvidersJson = previous;
        throw;
    }
    _storeCredential(kAiExtraProvidersKey, json);
    _notifyChanged();
}

void AiProviderSettings::setTranslationEngine(const QString& engine) {
    _translationEngine = engine;
    Preferences::instance().setString(kTranslationEngineKey, engine);
    _notifyChanged();
}

void AiProviderSettings::setSecondaryRouted(const QString& lang, bool on) {
    // Nothing is written when the language is already in the wanted state, which also keeps the
    // list free of duplicates.
    if (_secondaryRoutedLangs.contains(lang) == on) return;
    if (on)
        _secondaryRoutedLangs.append(lang);
    else
        _secondaryRoutedLangs.removeAll(lang);
    // The whole list is written again as a JSON array in text form, the shape storedTextArray()
    // reads at load.
    OrderedJson arr = OrderedJson::array();
    for (const QString& l : _secondaryRoutedLangs)
        arr.push_back(toJson(l));
    Preferences::instance().setString(kSecondaryRoutedLangsKey, toJsonText(arr));
    _notifyChanged();
}

// --- effective provider -----------------------------------------------------------------------------

bool AiProviderSettings::_useSecondary() const {
    _readCredentials(kPrimaryKey | kSecondaryKey);
    // The primary provider wins whenever it has a key, even with the secondary switched on. The
    // secondary takes over only if the primary key is blank and its own is not, so with neither
    // key set the primary's URL and model are still reported.
    return isBlank(_deepSeekApiKey) && _secondaryEnabled && !isBlank(_secondaryApiKey);
}

QString AiProviderSettings::effectiveApiUrl() const {
    // URL, model and key each ask _useSecondary() anew and must keep using the same rule, or a
    // request could pair one provider's key with the other's address.
    return _useSecondary() ? _secondaryApiUrl : _deepSeekApiUrl;
}

QString AiProviderSettings::effectiveApiModel() const {
    return _useSecondary() ? _secondaryApiModel : _deepSeekModel;
}

QString AiProviderSettings::effectiveApiKey() const {
    // A stored URL from an older version or another device is not checked at load; this is the
    // last gate before a request.
    const QString key = _useSecondary() ? _secondaryApiKey : _deepSeekApiKey;
    return isAllowedProviderEndpoint(effectiveApiUrl()) ? key : QString();
}

} // namespace zelvora

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// One extra chat provider as the settings keep it.
struct AiProvider {
    QString id;
    QString name;
    QString url;
    QString model;
    // As stored, for the settings screen to show and save back; requests take `requestKey()`.
    QString key;
    bool enabled = true;

    // The key when `url` is an allowed endpoint, else the empty text.
    QString requestKey() const;
    bool hasKey() const;
    // Switched on, with a key, a URL and a model.
    bool ready() const;

    // Missing or null members read as empty texts; only an "enabled" of exactly false turns it off.
    static AiProvider fromJson(const nlohmann::ordered_json& object);
    // The six members in their stored order.
    nlohmann::ordered_json toJson() const;
};
using AiExtraProvider = AiProvider;

// Where the AI requests go: primary, secondary and extra providers, the Papago client and the
// translation engine. A part of `AppSettings`. The API keys, the Papago secret and the whole
// extra-provider text live in the credential store, never in the preferences.
// Endpoints: setters refuse a URL that is not https (plain http only to localhost, 127.0.0.1, ::1)
// with a StateError, and no key getter for requests ever pairs a key with a URL failing that rule.
class AiProviderSettings {
  public:
    static constexpr const char* kDefaultDeepSeekApiUrl = "https://api.deepseek.com/chat/completions";
    static constexpr const char* kDefaultDeepSeekModel = "deepseek-chat";
    static constexpr int kMaxExtraProviders = 8;

    // "deepSeekApiKey", "secondaryApiKey", "papagoClientSecret" and "aiExtraProviders".
    static bool isCredentialKey(const QString& key);
    static const QStringList& credentialKeys();
    // For writers outside the store (the AI-preferences pull, the first-run seed) that then call
    // `AppSettings::load`: a credential goes to the credential store, anything else to the
    // preferences with the value's type (text, boolean, integer, double, text list).
    static void writeIncomingValue(const QString& key, const QVariant& value);
    // What a synced row holds in place of a credential: the first 16 hexadecimal digits of the
    // SHA-256 of its UTF-8 text, enough to tell two values apart and useless as a key.
    static QString credentialFingerprint(const QString& value);
    // Names of the credentials that the platform store could not take and that live in memory
    // until the program ends; the AI settings screen tells the user.
    static QStringList credentialsKeptForSessionOnly();
    // A load reads the credentials when they are first asked for; this reads those still unread
    // now (the program does it right after its first frame, which also moves any copy an older
    // version left in the preferences).
    void readCredentialsNow() { _readCredentials(kAllCredentials); }
    // Names of the credentials that the last load could not read from the platform store.
    QStringList credentialsUnreadable() const {
        _readCredentials(kAllCredentials);
        return _unreadableCredentials;
    }

    QString deepSeekApiUrl() const { return _deepSeekApiUrl; }
    QString deepSeekApiKey() const {
        _readCredentials(kPrimaryKey);
        return _deepSeekApiKey;
    }
    QString deepSeekModel() const { return _deepSeekModel; }
    QString secondaryApiUrl() const { return _secondaryApiUrl; }
    QString secondaryApiModel() const { return _secondaryApiModel; }
    QString secondaryApiKey() const {
        _readCredentials(kSecondaryKey);
        return _secondaryApiKey;
    }
    bool secondaryEnabled() const { return _secondaryEnabled; }
    // Insertion order.
    QStringList secondaryRoutedLangs() const { return _secondaryRoutedLangs; }
    QStringList customSecondaryModels() const { return _customSecondaryModels; }
    QString aiExtraProvidersJson() const {
        _readCredentials(kExtraProviders);
        return _aiExtraProvidersJson;
    }
    // The stored extra providers: objects with a non-empty id, at most eight; none for a text
    // that is empty, does not decode or is not an array.
    QList<AiExtraProvider> aiExtraProviders() const;
    QString papagoClientId() const { return _papagoClientId; }
    QString papagoClientSecret() const {
        _readCredentials(kPapagoSecret);
        return _papagoClientSecret;
    }
    QString translationEngine() const { return _translationEngine; }

    // The URL setters throw StateError for a non-empty URL that is not an allowed endpoint.
    void setDeepSeekApiUrl(const QString& url);
    void setDeepSeekApiKey(const QString& key);
    void setDeepSeekModel(const QString& model);
    void setSecondaryApiUrl(const QString& url);
    void setSecondaryApiModel(const QString& model);
    void setSecondaryApiKey(const QString& key);
    void setSecondaryEnabled(bool enabled);
    // Throws StateError when an entry that readers would take has a URL that is not allowed.
    void setAiExtraProvidersJson(const QString& json);
    void setTranslationEngine(const QString& engine);
    void setSecondaryRouted(const QString& lang, bool on);

    // What a request without its own engine choice uses: the secondary provider when the primary
    // key is blank, the secondary one is enabled and its key is not blank; else the primary.
    // The key is empty when the effective URL is not an allowed endpoint.
    QString effectiveApiKey() const;
    QString effectiveApiUrl() const;
    QString effectiveApiModel() const;

  protected:
    AiProviderSettings();
    virtual ~AiProviderSettings() = default;
    // Notifies the store's listeners once.
    virtual void _notifyChanged() = 0;

    // The steps of `AppSettings::load` that read this part's keys.
    void _loadPapagoAndEngine();
    void _loadPrimaryKey();
    void _loadProviders();

  private:
    // The credentials a load has still to read: the platform store may take a message-bus round
    // (or its time-out) per key, so they are read when first asked for, not at start-up.
    enum Credential : unsigned { kPrimaryKey = 1, kSecondaryKey = 2, kPapagoSecret = 4, kExtraProviders = 8,
                                 kAllCredentials = 15 };
    void _readCredentials(unsigned which) const;

    bool _useSecondary() const;
    // The credential's value for this load: a preference copy left by an older version wins and is
    // moved over; nothing when neither store can give one.
    std::optional<QString> _loadCredential(const QString& key) const;
    // Writes (or, for the empty text, removes) the credential; a preference copy under its name is
    // dropped once the platform store holds the value, or at once when it holds another value.
    static void _storeCredential(const QString& key, const QString& value);

    QString _deepSeekApiUrl;
    mutable QString _deepSeekApiKey;
    QString _deepSeekModel;
    QString _secondaryApiUrl;
    QString _secondaryApiModel;
    mutable QString _secondaryApiKey;
    bool _secondaryEnabled = false;
    QStringList _secondaryRoutedLangs;
    QStringList _customSecondaryModels;
    mutable QString _aiExtraProvidersJson;
    QString _papagoClientId;
    mutable QString _papagoClientSecret;
    QString _translationEngine;
    mutable QStringList _unreadableCredentials;
    mutable unsigned _unreadCredentials = 0;
};

} // namespace zelvora

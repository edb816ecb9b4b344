#pragma once

#include <QFuture>

#include <QDate>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <mutex>
#include <optional>

namespace zelvora {

// The ten first-class UI languages, in this index order.
enum class AppLocale { en, ko, ja, zh, zhTw, zhHk, th, mn, fa, ar };

struct AppLocaleX {
    // Every code outside the ten maps to ko.
    static AppLocale fromCode(const QString& code);
    static QString code(AppLocale locale);
};

// Interface texts in the UI language: by key ("assets/i18n/<code>.json") and by English source
// text ("assets/i18n_ui/<code>.json"), the UI-language choice, the enabled languages and dates.
// Tables are read once per language and kept for the life of the process.
class L10nService : public QObject {
    Q_OBJECT
  public:
    L10nService();
    ~L10nService() override;
    static L10nService& instance();

    // Chooses the UI language and loads its key table; once. The tables of "en" and "ko", the
    // fallbacks, load at the first look-up that needs them (or by ensureLocaleCodes).
    void ensureLoaded();
    // Starts reading the key table of the UI language the preferences name on a worker, for
    // ensureLoaded to find read: the start-up does its other steps meanwhile.
    void readUiLanguageInBackground();
    // True while that read runs: ensureLoaded would wait for it.
    bool readingUiLanguage() const { return !_uiReading.isFinished(); }
    void ensureLocaleCodes(const QStringList& codes);
    // Codes that have a key table: language-table order first, then the rest sorted.
    QStringList availableLocaleCodes();
    // The available codes that the user enabled, in available order; empty until the available
    // list has been computed.
    QStringList enabledLocaleCodes() const;
    void setLocaleByCode(const QString& code);
    void setEnabled(const QString& code, bool enabled);

    AppLocale current() const { return AppLocaleX::fromCode(_uiLang); }
    QString currentCode() const { return _uiLang; }
    QString uiLanguage() const { return _uiLang; }
    bool currentIsRtl() const;
    QString currentNativeName() const;

    // By key: the UI language, then "en", then "ko", else the key itself. Pass a QString
    // (tr with QStringLiteral around the key): a bare string literal would pick QObject::tr instead.
    QString tr(const QString& key) const;
    // Also fills "{name}" placeholders from the map.
    QString t(const QString& key, const QVariantMap& params) const;
    // As tr and t for a given language, loading its table on first use.
    QString trFor(const QString& code, const QString& key) const;
    QString tFor(const QString& code, const QString& key, const QVariantMap& params) const;
    // By English source text; "en" and "ko" get the source back.
    QString tE(const QString& english) const;
    // Also fills "{0}", "{1}", ... from the list.
    QString tF(const QString& english, const QVariantList& args) const;

    QString fullDate(const QDate& date, bool weekday = false) const;
    QString yearMonth(int year, int month) const;
    QString monthDay(int month, int day) const;
    QString numMd(const QDate& date) const;
    std::optional<QString> monthShortOrNull(int month) const;
    QString bookTitle(const QString& koTitle, const QString& enTitle) const;

    // The system language tag used when "app_locale" holds nothing (tests pin it).
    void setSystemLocaleForTests(const QString& tag) { _systemTagOverride = tag; }
    // For tests that bring their own asset folder: the source-text tables are read again.
    void forgetUiTablesForTests() { _uiTables.clear(); }

  Q_SIGNALS:
    void changed();

  private:
    using Table = QHash<QString, QString>;

    void _loadLocaleCode(const QString& code) const;
    // Reads the table on its first use; under `_keyTablesMutex`.
    const Table& _keyTableLocked(const QString& code) const;
    const Table* _ensureUi(const QString& code) const;
    void _loadEnabled();
    void _storeEnabled();
    void _notifyLater() const;
    QString _lookup(const QString& code, const QString& key) const;
    QString _dateLoc() const;
    QString _dfmt(const QDate& date, const char* skeleton) const;
    QString _systemLocaleTag() const;
    QString _chosenUiLanguage() const;

    QString _uiLang = QStringLiteral("ko");
    mutable std::mutex _keyTablesMutex;
    mutable QHash<QString, Table> _keyTables;
    mutable QHash<QString, Table> _uiTables;
    QStringList _enabled; // insertion-ordered set
    std::optional<QStringList> _available;
    std::atomic<bool> _loaded{false};
    QFuture<void> _uiReading;
    bool _uiReadingStarted = false;
    bool _enabledLoaded = false;
    QString _systemTagOverride;
};

inline L10nService& l10n() {
    return L10nService::instance();
}

} // namespace zelvora

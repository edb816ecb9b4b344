#pragma once

#include "models/biz_models.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace zelvora {

class Database;

// Owner of the finance book's tables: entries, marketing records and settings in memory, reloaded
// whole after every entry write, at a workspace switch and after a sync apply; notifies `changed()`.
class BizRepository : public QObject {
    Q_OBJECT
  public:
    static BizRepository& instance();

    // biz_settings, finance_entries with its later columns, and the marketing tables.
    static void ensureTables(Database& db);
    // Loads everything, posts due occurrences and notifies; never throws. A call while one runs
    // makes the running one go round once more, so a write made meanwhile reaches the lists.
    void reload();
    // Reloads unless the lists were read today from the workspace bound now: the lists follow
    // every write, a sync apply and a switch, so a reader that only shows them need not read
    // them again; a new day may have occurrences due.
    void reloadIfStale();
    // Inserts or replaces one entry (a new "fin" id when it has none), reloads; returns the id.
    QString saveEntry(const FinanceEntry& entry);
    void deleteEntry(const QString& id);
    // Stores one setting and notifies; no reload.
    void setSetting(const QString& key, const QString& value);
    QString setting(const QString& key) const { return _settings.value(key); }

    // "fin-1700000000000-0a1b2c3d4e": the prefix, milliseconds since 1970, 10 random hex digits.
    static QString newId(const QString& prefix);

    const QList<FinanceEntry>& entries() const { return _entries; }
    // What a reader of every entry's day, amount and kind (the spending figures) needs of it, in
    // one block in the entries' order, made with each new list of entries: the entries' texts lie
    // all over the heap, and a walk over thousands of them waited on memory.
    struct EntryGist {
        qint64 amount = 0;
        // The date when it is a day alone ("2026-03-01", as most are); else invalid.
        QDate day;
        qint32 category = 0; // in gistCategories()
        bool income = false;
        bool forecast = false; // as FinanceEntry::isForecast
    };
    const std::vector<EntryGist>& entryGists() const { return _gists; }
    const QList<QString>& gistCategories() const { return _gistCategories; }
    const QList<MktCampaign>& campaigns() const { return _campaigns; }
    const QList<MktChannel>& channels() const { return _channels; }
    const QHash<QString, QString>& settings() const { return _settings; }
    bool loaded() const { return _loaded; }
    std::optional<MktCampaign> campaignById(const QString& id) const;
    std::optional<MktChannel> channelById(const QString& id) const;

    // --- settings, fund accounts and categories ---
    QString currency() const;
    qint64 openingBalance() const;
    int revenueStartYear() const;
    QList<FundAccount> customFundAccounts() const;
    QList<FundAccount> fundAccounts() const;
    std::optional<FundAccount> fundAccountById(const QString& id) const;
    QString addFundAccount(const QString& name, const QString& type);
    void removeFundAccount(const QString& id);
    QStringList customCategories(const QString& kind) const;
    QStringList categoriesFor(const QString& kind) const;
    void addCustomCategory(const QString& kind, const QString& text);
    void removeCustomCategory(const QString& kind, const QString& text);

    // --- currencies and exchange rates (units per 1 USD) ---
    // Stored codes upper-cased in panel order; the six defaults when none is usable.
    QStringList fxCodes() const;
    // The built-in rates overlaid by the stored ones, USD always 1.
    QMap<QString, double> fxManual() const;
    QMap<QString, double> fxLive() const;
    QString fxLiveAt() const;
    QString fxLiveSource() const;
    // A stored rate object; empty when it is not an object of finite numbers.
    static QMap<QString, double> _jsonRates(const QString& text);
    void saveFx(const QStringList& codes, const QMap<QString, double>& rates);
    void saveFxLive(const QMap<QString, double>& rates, const QString& at, const QString& source);
    void _setSettings(const QList<std::pair<QString, QString>>& values);

    // --- recurrence ---
    struct Occurrence {
        QDate date;
        int n = 0;
    };
    // The occurrences of an origin up to `limit` and its end (both inclusive), after `from`.
    static QList<Occurrence> _occurrences(const FinanceEntry& origin, const QDate& limit,
                                          const std::optional<QDate>& from = std::nullopt);
    // Posts every due occurrence in one transaction; returns the rows it inserted.
    int _postRecurring(Database& db);
    QStringList _recurSkips(const QString& seriesId) const;
    void _skipRecur(Database& db, const QString& seriesId, const QString& dayKey);
    // Virtual occurrences from tomorrow to one faith year ahead, by date.
    QList<FinanceEntry> recurringUpcoming() const;
    static QString _ymd(const QDate& date);
    // A posted occurrence's id: the same on every device for one series and day.
    static QString occurrenceId(const QString& originId, const QString& dayKey);

    // --- receipts ---
    // The file name without its folder and without a stored copy's "rcpt_<digits>_" prefix.
    static QString receiptName(const QString& path);
    static bool receiptIsPdf(const QString& path);
    static bool receiptIsImage(const QString& path);
    // Where a stored receipt is on this device; empty when it cannot be handed out.
    static QString receiptReal(const QString& stored);
    // Copies a regular file into the workspace's "receipts" folder on a worker and returns the
    // copy's path. Throws StateError (no workspace, not a regular file, unreadable, disk full);
    // nothing is left under a receipt's name unless the copy is whole.
    QCoro::Task<QString> storeReceipt(QString source);
    struct CopyOutcome {
        QString path;
        QString error; // a localisation key; empty on success
        int osError = 0;
    };
    // The copy itself, on the calling thread: the open file is checked to be a regular one and is
    // written under no name until it is complete.
    static CopyOutcome _copyReceipt(const QString& source, const QString& folder, const QString& baseName, qint64 micros);

    // What the store asks of the workspace layer, bound when the application library loads.
    struct WorkspaceFiles {
        std::function<QString(const QString& name)> ensureFolder; // throws StateError
        std::function<QString(const QString& stored)> resolve;
        std::function<QString(const QString& key, const QString& path)> text;
        // What an entry keeps for a receipt: a copy in the workspace's receipts folder by its name
        // relative to the workspace, so that a backup restored under another home still finds it.
        std::function<QString(const QString& path)> storedForm;
    };
    static void setWorkspaceFiles(WorkspaceFiles files);

    // --- row decoding ---
    static QString _s(const QVariant& value);
    static qint64 _i(const QVariant& value);
    static QStringList _receipts(const QVariant& value);
    static QStringList _storedReceipts(const QStringList& receipts);
    // The columns an entry is decoded from, in the order decodeEntry takes their values; a value
    // missing at the end counts as null.
    static const QStringList& entryColumns();
    static FinanceEntry decodeEntry(const QVariantList& values);

    // The workspace listener: reloads when the active workspace is no longer the last reload's.
    void _onWorkspaceNotified();

    // The store's today; an empty value restores the clock.
    void setTodayForTests(std::optional<QDate> today) { _todayOverride = today; }
    // Runs inside each reload, after the settings are read.
    void setDuringReloadForTests(std::function<void()> hook) { _duringReload = std::move(hook); }
    // The most occurrences one origin posts or plans (2,000); below 1 restores that.
    static void setOccurrenceCapForTests(int cap);
    static int occurrenceCap();

  Q_SIGNALS:
    void changed();

  private:
    BizRepository() = default;
    void _reloadOnce();
    QDate _today() const;
    QList<FinanceEntry> _readEntries(Database& db) const;
    void _setEntries(QList<FinanceEntry> entries);
    QStringList _jsonTexts(const QString& key) const;
    static QString _workspaceKey();

    QList<FinanceEntry> _entries;
    std::vector<EntryGist> _gists;
    QList<QString> _gistCategories;
    // Moves on with every new list of entries.
    quint64 _entriesGeneration = 0;
    // The coming year's plans as last made and what they were made from: the ledger asks for them
    // at every keystroke of its search, and they change only with the entries, the day, the cap or
    // the calendar.
    struct Upcoming {
        bool made = false;
        quint64 generation = 0;
        QDate today;
        int cap = 0;
        BizEra era;
        QList<FinanceEntry> plans;
    };
    mutable Upcoming _upcoming;
    QList<MktCampaign> _campaigns;
    QList<MktChannel> _channels;
    QHash<QString, QString> _settings;
    bool _loaded = false;
    bool _reloading = false;
    bool _reloadAgain = false;
    bool _listening = false;
    QString _workspaceId;
    // Set by every bind, also of the same file (a restore); cleared by a reload.
    bool _rebound = false;
    QDate _loadedOn;
    std::optional<QDate> _todayOverride;
    std::function<void()> _duringReload;
};

} // namespace zelvora

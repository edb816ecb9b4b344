#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// Makes the index database follow the documents folder; a change of folder drops the loaded
// inventory, its edits and the reference links.
QCoro::Task<> ensureIndexDb();

// One work of the central figures' inventory; every field is the text of its key, "" when absent.
struct StudyInventoryEntry {
    QString c, f, le, te, tk, oe, ok, ee, ek, ms, pu, tn, rf, sj, sk;
    bool operator==(const StudyInventoryEntry&) const = default;
};

class StudyInventoryService : public QObject {
    Q_OBJECT
  public:
    static StudyInventoryService& instance();

    QCoro::Task<QList<StudyInventoryEntry>> ensureLoaded();
    // In entry order; `figure` keeps only its entries, the query matches code and English fields
    // in lower case and the Korean ones as typed.
    static QList<StudyInventoryEntry> filter(const QList<StudyInventoryEntry>& entries,
                                             const std::optional<QString>& figure, const QString& query);
    void reset();

    // The inventory text's entries; none when the text is not an inventory.
    static std::optional<QList<StudyInventoryEntry>> _parse(const QByteArray& text);

  Q_SIGNALS:
    // The end of each load, for the callers that waited for it.
    void loadEnded();

  private:
    StudyInventoryService() = default;
    QCoro::Task<QList<StudyInventoryEntry>> _load();

    std::optional<QList<StudyInventoryEntry>> _entries;
    // Callers that come while a load runs wait for it.
    bool _loading = false;
    int _generation = 0;
};

StudyInventoryService& studyInventoryService();

// The user's own Korean texts of inventory entries: in the index database while one is open,
// else in the preference "studyInventoryEdits".
class StudyInventoryEdits : public QObject {
    Q_OBJECT
  public:
    using Fields = QMap<QString, QString>;
    static inline const QString kPref = QStringLiteral("studyInventoryEdits");
    static StudyInventoryEdits& instance();

    // Throws StateError when the preference is damaged; it is left as it is and read again next time.
    QCoro::Task<> ensureLoaded();
    QCoro::Task<> save(QString code, Fields fields);
    QCoro::Task<> clear(QString code);
    bool hasEdit(const QString& code) const { return _edits.contains(code); }
    QString eff(const QString& code, const QString& field, const QString& fallback) const;
    QMap<QString, Fields> edits() const { return _edits; }
    void reset();

  Q_SIGNALS:
    void changed();

  private:
    StudyInventoryEdits() = default;
    void _persist(const QString& code);

    QMap<QString, Fields> _edits;
    bool _loaded = false;
};

StudyInventoryEdits& studyInventoryEdits();

// Reference tokens to web addresses: the index database's, else the study data file's.
class StudyRefLinks {
  public:
    static StudyRefLinks& instance();
    // The outside library site that shows each work's page.
    static inline const QString kInventorySite = QStringLiteral("https://library.zelvora.app");

    QCoro::Task<QMap<QString, QString>> ensureLoaded();
    // Addresses to open go through the external link opener, never straight to the desktop.
    std::optional<QString> urlFor(const QString& token) const;
    static QString inventoryUrl(const QString& code);
    void drop() { _links.reset(); }

  private:
    StudyRefLinks() = default;
    std::optional<QMap<QString, QString>> _links;
};

StudyRefLinks& studyRefLinks();

// The transliteration rules of the asset "assets/study/translit_rules.json". Its rows are read and
// checked but nothing consults them yet, so none is kept.
class StudyTranslitRules : public QObject {
    Q_OBJECT
  public:
    static inline const QString kAsset = QStringLiteral("assets/study/translit_rules.json");
    static StudyTranslitRules& instance();
    // Loads once and never fails: a missing or malformed asset only leaves the store loaded.
    QCoro::Task<> ensureLoaded();
    bool loaded() const { return _loaded; }
    // The rows of "maps" as (e, k, f, a, d); none when the text is not such a rule file.
    static std::optional<QList<QStringList>> _decode(const QString& text);
    void reset() { _loaded = false; }

  Q_SIGNALS:
    void loadedChanged();

  private:
    StudyTranslitRules() = default;
    bool _loaded = false;
};

StudyTranslitRules& studyTranslitRules();

// The user's changes to the transliteration rules, in the preference "studyTranslitEdits". Nothing
// writes the preference yet; its values are checked and not kept.
class StudyTranslitEdits : public QObject {
    Q_OBJECT
  public:
    static inline const QString kPref = QStringLiteral("studyTranslitEdits");
    static StudyTranslitEdits& instance();
    QCoro::Task<> ensureLoaded();
    bool loaded() const { return _loaded; }
    // Whether the text is an object of "edits" (texts), "added" (pairs) and "removed" (texts).
    static bool _decode(const QString& text);
    void reset() { _loaded = false; }

  Q_SIGNALS:
    void changed();

  private:
    StudyTranslitEdits() = default;
    bool _loaded = false;
};

StudyTranslitEdits& studyTranslitEdits();

} // namespace zelvora

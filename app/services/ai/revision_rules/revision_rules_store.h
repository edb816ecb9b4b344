#pragma once

#include "services/ai/revision_rules/engine_profile.h"
#include "services/ai/revision_rules/rev_rules.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// One term row of a lexicon database.
struct LexRow {
    QString glossary;
    QString term;
    QString value;
    bool operator==(const LexRow&) const = default;
};

// Where a profile sends: the key trimmed, any of the three possibly empty.
struct ProfileTarget {
    QString url;
    QString key;
    QString model;
};

// The revision rules packs: the built-in asset, the rules folder and the research folders; the
// active pack, the engine profiles and the user options. Loads on the first `ensure`.
class RevisionRulesStore : public QObject {
    Q_OBJECT
  public:
    using Json = nlohmann::ordered_json;
    static inline const QString kAsset = QStringLiteral("assets/revision/QRV_Revision_Rules.json");
    static inline const QString kResearchFileName = QStringLiteral("QRV_Revision_Rules.json");
    static inline const QString kUserProfilesPref = QStringLiteral("rev_engine_profiles_user");
    static inline const QString kAnthropicKeyName = QStringLiteral("rev_anthropic_key");
    // Larger files are not packs; a load reads at most `kMaxLoadBytes` of pack files in all.
    static constexpr qint64 kMaxPackBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxLoadBytes = 64 * 1024 * 1024;

    static RevisionRulesStore& instance();

    // Finds, validates and chooses the packs, loads the profiles and user options, notifies. Never throws.
    void load();
    // The active pack, loading first when no load was started.
    std::optional<RevRules> ensure();
    // The folder of the revision data files; the rules folder is its "revision_rules".
    QString dataDir();
    QString _dir();
    QStringList _researchFiles() const;
    // Reused while the file keeps its size and time.
    static std::optional<RevRules> _readFile(const QString& path);

    const std::optional<RevRules>& rules() const { return _rules; }
    const std::optional<RevRules>& builtIn() const { return _builtIn; }
    const QString& problem() const { return _problem; }
    bool loaded() const { return _loaded; }
    const QList<RevRules>& packs() const { return _packs; }
    const QString& pick() const { return _pick; }
    bool engineAuto() const { return _engineAuto; }
    const QString& engineKind() const { return _engineKind; }
    const QList<EngineProfile>& profiles() const { return _profiles; }
    const Json& userOpts() const { return _userOpts; }

    Json packOpts() const;
    std::optional<Json> opt(const QString& name) const;
    std::optional<double> optNum(const QString& name) const;
    bool optBool(const QString& name) const;
    QString optStr(const QString& name) const;
    QString targetOverride() const;

    // Engine profiles: the user's first, then the pack's.
    void _loadProfiles();
    std::optional<EngineProfile> profileById(const QString& id) const;
    std::optional<EngineProfile> profileFor(const QString& url, const QString& model) const;
    ProfileTarget profileTarget(const EngineProfile& profile, bool draft = false) const;
    QString defaultProfileId() const;
    // Replaces the user profile of the same id (its "key" goes to the credential store).
    void saveUserProfile(Json profile);
    void deleteUserProfile(const QString& id);
    // The credential name of a user profile's own key.
    static QString profileKeyName(const QString& id);

    // Lexicon rows and spelling groups of a target language.
    QCoro::Task<QList<LexRow>> lexiconRows(RevRules rules, QString lang);
    QString spellingAll(const RevRules& rules, bool includeFree) const;
    QStringList spellingCandidates(const RevRules& rules, const QString& lang) const;
    QStringList freeGroups(const RevRules& rules, const QString& lang) const;
    QStringList defaultSpellingGroups(const RevRules& rules, const QString& lang) const;
    QStringList selectedSpellingGroups(const RevRules& rules, const QString& lang) const;
    bool includeFree() const;
    // User options, spelling groups and the target language; each write notifies.
    void setOpt(const QString& key, const Json& value);
    bool isUserOpt(const QString& key) const;
    void resetOpts();
    void setIncludeFree(bool on);
    // None removes the language's own choice (the pack's defaults apply again).
    void setSpellingGroups(const QString& lang, const std::optional<QStringList>& names);
    void setTargetOverride(const QString& lang);

    // Copies a valid pack into the rules folder and reloads; none on success, else why it was refused.
    std::optional<QString> importFile(const QString& path);
    // Imports the research folders' packs newer than the active one; the last version imported.
    std::optional<QString> update();
    // Moves the rules folder's packs aside into "_bak" and reloads; none when every file moved,
    // else a message naming those that stayed.
    std::optional<QString> revertBundled();
    // A version that can name a file: 1 to 64 of [0-9A-Za-z._-], not "." or "..".
    static bool versionNamesFile(const QString& version);
    // Removes the half-written copies an import killed mid-way left in the rules folder.
    static void _sweepHalfCopies(const QString& rulesDir);

    // Rows read per lexicon file ("path@version").
    const QHash<QString, QList<LexRow>>& lexCache() const { return _lexCache; }
    // Benchmarks time the first read again.
    void forgetLexCacheForBenchmarks() {
        _lexCache.clear();
        _lexJoined.clear();
    }

  Q_SIGNALS:
    void changed();

  private:
    RevisionRulesStore() = default;
    std::optional<Json> _readBuiltIn();
    static std::optional<Json> _parseBuiltIn();
    static std::optional<RevRules> _parseFile(const QString& path);

    std::optional<RevRules> _rules;
    std::optional<RevRules> _builtIn;
    QString _problem;
    bool _loaded = false;
    QList<RevRules> _packs;
    QString _pick;
    bool _engineAuto = false;
    QString _engineKind = QStringLiteral("any");
    QList<EngineProfile> _profiles;
    Json _userOpts = Json::object();
    QHash<QString, QList<LexRow>> _lexCache;
    // The rows of several matching files together, by their keys: a cached call copies nothing.
    QHash<QString, QList<LexRow>> _lexJoined;
    // Bytes of pack files read by the running load.
    qint64 _loadBudget = 0;
};

RevisionRulesStore& revisionRules();

} // namespace zelvora

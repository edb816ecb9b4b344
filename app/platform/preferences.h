#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <string>

namespace zelvora {

class PreferencesJournal;

// The per-user preferences store: string, bool, int, double and string-list values by key.
// Getters give nothing when the key is missing or holds another type.
class Preferences {
public:
    enum class Type { None, String, Bool, Int, Double, StringList };

    virtual ~Preferences() = default;
    virtual Type typeOf(const QString& key) const = 0;
    virtual std::optional<QVariant> raw(const QString& key) const = 0;
    virtual void setRaw(const QString& key, const QVariant& value, Type type) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;
    // Re-reads the backing file (after another writer changed it).
    virtual void reload() = 0;
    // Writes what is kept aside for speed into the backing file (at quit).
    virtual void flush() {}
    // Where the file was kept when it could not be used as it was (damaged, oversized, a member of
    // a type no setting has, or one a caller found wrongly typed): the values in it were reset.
    virtual std::optional<QString> keptAsidePath() const { return std::nullopt; }
    // For a member the caller knows must have another type: the file is kept aside as a damaged
    // one is (once) and the member goes.
    virtual void keepAsideWrongType(const QString& key) { remove(key); }

    bool contains(const QString& key) const { return typeOf(key) != Type::None; }
    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    void setString(const QString& key, const QString& v) { setRaw(key, v, Type::String); }
    void setBool(const QString& key, bool v) { setRaw(key, v, Type::Bool); }
    void setInt(const QString& key, qint64 v) { setRaw(key, v, Type::Int); }
    void setDouble(const QString& key, double v) { setRaw(key, v, Type::Double); }
    void setStringList(const QString& key, const QStringList& v) { setRaw(key, v, Type::StringList); }

    // The process-wide store: a JSON file in the application-support folder unless replaced.
    static Preferences& instance();
    // Tests install a fresh store (or nullptr to go back to the file store at the next use).
    static void setInstance(std::unique_ptr<Preferences> prefs);
};

// One JSON file holding the whole map, written atomically, and beside it a journal of the changes
// made since: a change appends one flushed line instead of rewriting a file of megabytes. The
// journal is folded into the file when it grows past the file's size, at start and at quit.
class JsonFilePreferences : public Preferences {
public:
    // Far above what the settings ever take; a larger file is treated as damaged, not read.
    static constexpr qint64 maxFileBytes = 16 * 1024 * 1024;
    // A journal smaller than this is never worth a rewrite of the file.
    static constexpr qint64 minFoldBytes = 256 * 1024;

    explicit JsonFilePreferences(QString filePath);
    ~JsonFilePreferences() override;
    JsonFilePreferences(const JsonFilePreferences&) = delete;
    JsonFilePreferences& operator=(const JsonFilePreferences&) = delete;
    Type typeOf(const QString& key) const override;
    std::optional<QVariant> raw(const QString& key) const override;
    void setRaw(const QString& key, const QVariant& value, Type type) override;
    void remove(const QString& key) override;
    QStringList keys() const override;
    void reload() override;
    void flush() override;
    std::optional<QString> keptAsidePath() const override { return _keptAside; }
    void keepAsideWrongType(const QString& key) override;
    QString filePath() const { return _path; }
    QString journalPath() const;

private:
    struct Entry {
        Entry() = default;
        Entry(Preferences::Type t, QVariant v) : type(t), value(std::move(v)) {}
        Preferences::Type type = Preferences::Type::None;
        QVariant value;
        // The member's text as the file holds it (indented, without the comma that parts it from the
        // next), written once per value: a change re-serialises only itself, neither to learn its
        // size nor at the fold, where the unchanged members' text is reused.
        std::string member;
        std::size_t valueAt = 0;
        bool written = false;
    };
    static const std::string& _memberText(const QString& key, Entry& e);
    static qint64 _entryBytes(const QString& key, Entry& e) { return qint64(_memberText(key, e).size()) + 2; }
    // Stores one change made in memory: a journal line, or the whole file when the journal cannot
    // take it.
    void _persist(const QString& key, std::optional<Entry> before);
    // The whole map into the file, then the journal gone. The written file's digest is taken now,
    // or read back from the disk by the first journal line that needs it.
    enum class Digest { now, whenJournalled };
    bool _fold(Digest digest = Digest::now);
    // The file's text for the map as it is now, from the members' kept text.
    std::string _fileText();
    // The same text serialised whole, member by member.
    std::string _fileTextWhole(const QStringList& sortedKeys) const;
    void _replayJournal(const QByteArray& readDigest);
    // Moved when the file is not read at all, copied when the members that fit are still used.
    void _keepAside(const QString& why, bool move);
    QString _path;
    QHash<QString, Entry> _values;
    std::unique_ptr<PreferencesJournal> _journal;
    // The digest of the file's bytes as they are on the disk: the journal's changes apply to it.
    // Empty until a journal line needs it.
    QByteArray _fileDigest;
    qint64 _fileBytes = 0;
    // What the file would take were the map written now (kept up to date change by change).
    qint64 _foldBytes = 2;
    // Changes in memory that neither the file nor the journal holds: the next one rewrites the file.
    bool _behind = false;
    // The first copy of the process: a later one would replace the user's file with a reset one.
    std::optional<QString> _keptAside;
};

// In-memory store for tests.
class MemoryPreferences : public Preferences {
public:
    Type typeOf(const QString& key) const override;
    std::optional<QVariant> raw(const QString& key) const override;
    void setRaw(const QString& key, const QVariant& value, Type type) override;
    void remove(const QString& key) override;
    QStringList keys() const override;
    void reload() override {}

private:
    QHash<QString, std::pair<Type, QVariant>> _values;
};

} // namespace zelvora

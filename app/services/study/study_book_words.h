#pragma once

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// One book of the word index: its word file, shown title, word count and author group.
struct StudyBookEntry {
    QString path;
    QString title;
    qint64 count = 0;
    QString group;
    bool operator==(const StudyBookEntry&) const = default;
};

struct StudyBookWord {
    QString word;
    QString example;
    QString para;
    bool operator==(const StudyBookWord&) const = default;
};

// The books of "assets/study/bookwords_index.json" and each book's word file, read from the
// assets alone. The index is read once per run; a book's words are kept once they were read.
class StudyBookWords {
  public:
    static inline const QString kIndex = QStringLiteral("assets/study/bookwords_index.json");
    static StudyBookWords& instance();

    // Never fails: a missing or malformed index leaves it empty for the run.
    QCoro::Task<> ensureIndex();
    bool loaded() const { return _loaded; }
    const QList<StudyBookEntry>& index() const { return _index; }
    // Empty, and not kept, when the file cannot be read: the next request tries again.
    QCoro::Task<QList<StudyBookWord>> wordsOf(QString path);

    static std::optional<QList<StudyBookEntry>> _decodeIndex(const QByteArray& bytes);
    static std::optional<QList<StudyBookWord>> _decodeWords(const QByteArray& bytes);
    void reset();

  private:
    StudyBookWords() = default;
    QList<StudyBookEntry> _index;
    bool _loaded = false;
    QHash<QString, QList<StudyBookWord>> _cache;
};

StudyBookWords& studyBookWords();

// The user's context translations and Korean terms of the book words: book path -> word -> text,
// each map kept whole as JSON text in its preference.
class StudyBookWordEdits : public QObject {
    Q_OBJECT
  public:
    using Map = QMap<QString, QMap<QString, QString>>;
    static inline const QString kPref = QStringLiteral("studyBookWordEdits");
    static inline const QString kTermPref = QStringLiteral("studyBookWordTermEdits");
    static StudyBookWordEdits& instance();

    QCoro::Task<> ensureLoaded();
    bool loaded() const { return _loaded; }
    QString of(const QString& book, const QString& word) const;
    QString ofTerm(const QString& book, const QString& word) const;
    QCoro::Task<> set(QString book, QString word, QString text);
    QCoro::Task<> setTerm(QString book, QString word, QString text);

    // What a stored text gives: the map, and whether anything of it could not be taken.
    struct Decoded {
        Map map;
        bool damaged = false;
    };
    static Decoded _decode(const QString& text);
    static QString _encode(const Map& map);
    void reset();

  Q_SIGNALS:
    void changed();

  private:
    StudyBookWordEdits() = default;
    struct Store {
        QString key;
        Map map;
        // The stored text as it was read, while it is damaged and not yet set aside.
        std::optional<QString> damagedText;
    };
    void _loadOne(Store& store);
    QCoro::Task<> _write(Store& store, QString book, QString word, QString text);
    bool _loaded = false;
    Store _context{kPref, {}, {}};
    Store _terms{kTermPref, {}, {}};
};

StudyBookWordEdits& studyBookWordEdits();

// Tells when the word origins were loaded again.
class WordEtyNotifier : public QObject {
    Q_OBJECT
  Q_SIGNALS:
    void versionChanged(int version);
};

// The word origins of "assets/study/word_ety.json" (the asset, else the study pack's file), looked
// up by the trimmed, lower-cased word; loaded again after every study pack change.
class _WordEty {
  public:
    static inline const QString kAsset = QStringLiteral("assets/study/word_ety.json");
    struct Entry {
        // Position 0 as read; none when it is not a number.
        std::optional<qint64> cat;
        QString ety;
        qint64 cnt = 0;
        QString src;
        int positions = 0;
    };
    // Starts a load when none is there or under way; returns at once.
    static void ensure();
    static std::optional<Entry> of(const QString& word);
    static QString cat(const std::optional<Entry>& entry);
    static QString ety(const std::optional<Entry>& entry);
    static qint64 cnt(const std::optional<Entry>& entry);
    static QString src(const std::optional<Entry>& entry);
    static int version() { return _version; }
    static WordEtyNotifier& notifier();
    static const QStringList& cats() { return _cats; }
    // None when the text is not a word-origins file.
    struct Data {
        QStringList cats;
        QHash<QString, Entry> words;
    };
    static std::optional<Data> _decode(const QByteArray& bytes);
    static void resetForTests();

  private:
    static QCoro::Task<> _load(quint64 generation);
    static inline std::optional<QHash<QString, Entry>> _map;
    static inline QStringList _cats;
    static inline bool _started = false;
    static inline bool _listening = false;
    static inline int _version = 0;
    static inline quint64 _generation = 0;
};

} // namespace zelvora

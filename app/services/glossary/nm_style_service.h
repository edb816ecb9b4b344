#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace zelvora {

// What a run of displayed text is marked as; the reader turns each kind into its style.
enum class NmRunKind { plain, name, builtinName, englishName };

struct NmRun {
    QString text;
    NmRunKind kind = NmRunKind::plain;

    bool operator==(const NmRun&) const = default;
};

// Marks the proper names of displayed text: transliterated Korean names from the user's
// transliteration glossary and name list, the faith's central names, and in English text the
// English forms of the same names. Names only grow during the process.
class NmStyleService {
  public:
    static NmStyleService& instance();

    static const QStringList& builtinNames();
    static const QStringList& excludedWords();
    static const QStringList& particles();
    static constexpr int kMaxGlossaryRuns = 41;
    static constexpr qint64 kRetryMs = 2000;

    // Reads the switch, the scope and the user's names, then the glossary names.
    void ensureLoaded();
    void loadGlossaryNames();
    // The user's transliteration glossaries: the main one alone when it is not blank, else every
    // domain glossary whose name says transliteration, in name order.
    static QStringList translitGlossaries();
    using Index = QHash<QChar, QStringList>;
    // First code unit -> names beginning with it, longest first.
    const Index& index();
    const Index& enIndex();
    QList<NmRun> enSpansFor(const QString& text);
    QList<NmRun> styledRuns(const QString& text);

    bool isLoaded() const { return _loaded; }
    bool glossaryLoaded() const { return _glossaryLoaded; }
    int glossaryAttempts() const { return _glossaryAttempts; }
    int version() const { return _version; }
    const QSet<QString>& nameSet() const { return _nameSet; }
    const QHash<QString, QStringList>& enLowerOf() const { return _enLowerOf; }

    // Process-wide values beside the service.
    static bool& nmStyleOn();
    static QString& nmStyleScope();
    static int& nmStyleVersion();

    // The clock of the background retries and the way a load is started without waiting; tests
    // replace both.
    std::function<qint64()> clock;
    std::function<void(std::function<void()>)> startLater;
    // For tests: back to the state of a fresh process.
    void _reset();

  private:
    NmStyleService();
    void _addName(const QString& name, bool& added);

    QSet<QString> _nameSet;
    QHash<QString, QStringList> _enLowerOf;
    bool _loaded = false;
    bool _loadQueued = false;
    int _version = 0;
    Index _index;
    int _indexVersion = -1;
    Index _enIndexCache;
    int _enIndexVersion = -1;
    bool _glossaryLoaded = false;
    int _glossaryAttempts = 0;
    qint64 _lastAttemptMs = 0;
};

// The runs of one stretch of plain text; together they spell the text.
QList<NmRun> nmStyledSpans(const QString& text);

} // namespace zelvora

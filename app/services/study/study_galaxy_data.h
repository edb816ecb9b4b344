#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>
#include <cstdint>

namespace zelvora {

// The translations met for one source term of a file's term maps, in the order first met.
struct GalaxyTermPairs {
    QString source;
    QList<QPair<QString, int>> translations;
    int total() const;
};

// What the word galaxy shows of one scripture file: how often each English word occurs and
// which translations its term maps give each source term.
struct GalaxyData {
    QHash<QString, int> wordCounts;
    // Source terms in the order first met.
    QList<GalaxyTermPairs> termPairs;
    // Where each source term stands in termPairs.
    QHash<QString, qsizetype> sourceIndex;

    void addPair(const QString& source, const QString& translation);
};

// Counts the lower-cased English words of `text` that are at least three letters long and not
// stop words into `counts`.
void galaxyCountWords(QStringView text, QHash<QString, int>& counts);
bool galaxyStopWord(const QString& lowerWord);

// The word counts and term pairs of a file's paragraphs; a file without paragraphs gives both empty.
GalaxyData _scriptureGalaxyData(const QJsonObject& content);

// A small generator of our own: the same seed always gives the same draws, on every platform.
class GalaxyRandom {
  public:
    explicit GalaxyRandom(std::uint32_t seed) : _state(seed) {}
    // A draw in [0, 1).
    double next();

  private:
    std::uint32_t _state;
};

} // namespace zelvora

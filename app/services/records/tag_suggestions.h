#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zelvora {

// One group of ready-made topic names: its name and its terms, no repeats.
struct SuggestionGroup {
    QString name;
    QStringList terms;
};

// The groups in the order they were first seen, each with its terms in the order first seen.
class TagSuggestionsBuilder {
  public:
    // Term files larger than this add nothing.
    static constexpr qint64 kMaxTermFileBytes = qint64(4) << 20;

    // A blank term is ignored; a blank group name becomes "Other".
    void put(const QString& group, const QString& term);
    // A JSON array of {"group", "terms"} objects. Anything else ends the text; what was added stays.
    void addExtra(const QByteArray& text);
    // The file's text when it is a regular file within the cap; none otherwise.
    static std::optional<QByteArray> readTermFile(const QString& path);

    QList<SuggestionGroup> take();

  private:
    struct Group {
        SuggestionGroup out;
        QSet<QString> seen;
    };
    std::vector<Group> _groups;
    QHash<QString, qsizetype> _index;
};

// The topic map's topics by group, the search history's queries by category, the built-in term
// asset and the user's term file of the documents folder. A source that fails adds less.
QList<SuggestionGroup> tagSuggestions();

} // namespace zelvora

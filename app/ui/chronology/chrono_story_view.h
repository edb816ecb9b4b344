#pragma once

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <optional>

namespace zelvora {

// The chronology's illustrated story, written as plain text with a light line markup: "#"
// headings, "---" rules, ">" quotations, "- " bullets, "**" bold, backticks dropped, and photo
// references with captions. All text shows as plain text apart from the bold runs.
class ChronoStoryView : public QScrollArea {
    Q_OBJECT
  public:
    struct Block {
        enum class Kind { heading, rule, quote, paragraph, photo };
        Kind kind;
        int level = 0;
        QString text;
        QString ref;
        QString caption;
        bool operator==(const Block&) const = default;
    };

    // `body` none: the story is missing. `imageByName` maps a picture's file name to its reference.
    ChronoStoryView(std::optional<QString> body, QHash<QString, QString> imageByName, bool wide, QWidget* parent = nullptr);

    static QList<Block> blocks(const QString& body, const QHash<QString, QString>& imageByName);
    // Rich text of `text` with the runs between "**" bold and every backtick removed; the rest escaped.
    static QString _bold(const QString& text);
    static bool _imgAvail(const QString& ref);
    static QString photoRef(const QString& fileName, const QHash<QString, QString>& imageByName);
};

} // namespace zelvora

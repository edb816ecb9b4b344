#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace zelvora {

// The lookup key of a Latin-script term: lower case, diacritics and quote/dash variants folded,
// white space collapsed, a leading "the " dropped.
QString chatTermKey(const QString& term);

// A domain glossary text read for the chat: Latin terms to Korean renderings, Korean wrong forms to
// right forms, and the lines that are no entries (headings, notes, Korean corrections).
struct ChatGlossary {
    struct Entry {
        QString key;
        QString rendering;
        QString line;
    };
    QHash<QString, QString> byKey;
    QHash<QString, QString> koFix;
    QList<Entry> entries;
    QStringList otherLines;

    static ChatGlossary parse(const QString& text);
};

// The parsed glossary of `text`, parsed again only when the text changes.
std::shared_ptr<const ChatGlossary> chatGlossaryOf(const QString& text);

// The glossary lines that matter for `text`: every non-entry line, then the entries it names
// (longest key first, at most 400).
QString relevantChatGlossary(const ChatGlossary& glossary, const QString& text);

struct ChatTermFixResult {
    QString text;
    QStringList fixes; // "wrong → right"
};

// Puts the glossary's Korean renderings in place of the words an answer wrote before parenthesised
// source terms and in "Term=…" pairs, keeps the particle after them agreeing, and replaces the wrong
// forms it learned (and the glossary's Korean corrections) everywhere else.
ChatTermFixResult fixChatTerms(const QString& answer, const ChatGlossary& glossary);

// `particle` in the form that agrees with the last syllable of `word` (은/는, 이/가, 을/를, 과/와);
// empty for no particle.
QString _josa(const QString& word, const std::optional<QString>& particle);

} // namespace zelvora

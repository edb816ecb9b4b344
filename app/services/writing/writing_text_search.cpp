#include "services/writing/writing_text_search.h"

namespace zelvora {

QList<int> WritingTextSearch::occurrences(const QString& text, const QString& needle) {
    QList<int> out;
    if (needle.isEmpty()) return out;
    qsizetype at = text.indexOf(needle, 0, Qt::CaseSensitive);
    while (at >= 0) {
        out << int(at);
        at = text.indexOf(needle, at + needle.size(), Qt::CaseSensitive);
    }
    return out;
}

int WritingTextSearch::count(const QString& text, const QString& needle) {
    if (needle.isEmpty()) return 0;
    int n = 0;
    qsizetype at = text.indexOf(needle, 0, Qt::CaseSensitive);
    while (at >= 0) {
        ++n;
        at = text.indexOf(needle, at + needle.size(), Qt::CaseSensitive);
    }
    return n;
}

QList<int> WritingTextSearch::matches(const QString& text, const QString& query, bool caseSensitive) {
    if (query.isEmpty()) return {};
    if (caseSensitive) return occurrences(text, query);
    // Lower-casing can change a text's length (a few letters fold to two); offsets must stay
    // those of the document, so such texts are compared letter by letter instead.
    const QString lowText = text.toLower();
    const QString lowQuery = query.toLower();
    if (lowText.size() == text.size() && lowQuery.size() == query.size()) return occurrences(lowText, lowQuery);
    QList<int> out;
    qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive);
    while (at >= 0) {
        out << int(at);
        at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive);
    }
    return out;
}

} // namespace zelvora

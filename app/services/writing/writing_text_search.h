#pragma once

#include <QList>
#include <QString>

namespace zelvora {

// Literal, non-overlapping searches over a writing's plain text, left to right.
class WritingTextSearch {
  public:
    // Start offsets of `query` in `text`; both lower-cased first unless `caseSensitive`. The query
    // is taken as typed: no trimming, no patterns.
    static QList<int> matches(const QString& text, const QString& query, bool caseSensitive);
    // Case-sensitive occurrences of `needle`; none for an empty needle.
    static QList<int> occurrences(const QString& text, const QString& needle);
    static int count(const QString& text, const QString& needle);
};

} // namespace zelvora

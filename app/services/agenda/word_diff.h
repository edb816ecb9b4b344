#pragma once

#include <QList>
#include <QString>

namespace zelvora {

struct DiffToken {
    QString text;
    // Before side: removed; after side: inserted.
    bool changed = false;

    bool operator==(const DiffToken&) const = default;
};

// Word by word comparison of two texts for the review after a proofreading. The result is the
// walk over the longest-common-subsequence table, ties taken as removals first; memory stays
// bounded by walking bit-parallel rows recomputed from checkpoints instead of the whole table.
class WordDiff {
  public:
    QList<DiffToken> before;
    QList<DiffToken> after;

    static WordDiff compute(const QString& beforeText, const QString& afterText);
    // The same walk over the whole (n + 1) × (m + 1) table: the reference the bounded form must
    // equal, and its floor.
    static WordDiff computeByFullTable(const QString& beforeText, const QString& afterText);

    // Runs of white space (as JavaScript's \s reads it) and runs of anything else, in order.
    static QList<QString> _tokenize(const QString& text);
};

} // namespace zelvora

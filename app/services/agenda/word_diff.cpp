/*
 * Compares two texts by splitting them into runs of white space and of other characters, then
 * walking both lists from the front. Where the tokens differ, the walk asks which side can give up
 * its token and keep the longer common subsequence. compute() gets these lengths from
 * WordDiffRows, which packs table rows into bits and keeps only some of them; computeByFullTable()
 * holds every length in memory. Both make the same choices, so a change to the tie rule in one has
 * to be made in the other.
 */
#include "services/agenda/word_diff.h"

#include "util/js_text.h"

#include <QHash>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zelvora {

namespace {

// Numbers tokens from 0 in the order they first appear: "a", " ", "b", " " gives 0, 1, 2, 1. Both
// texts must go through the same `ids`, or equal tokens would get different numbers.
QList<int> wordDiffIds(const QList<QString>& tokens, QHash<QString, int>& ids) {
    QList<int> out;
    out.reserve(tokens.size());
    for (const QString& t : tokens) {
        auto it = ids.constFind(t);
        if (it == ids.constEnd()) it = ids.insert(t, int(ids.size()));
        out.append(it.value());
    }
    return out;
}

// Called once one side is used up: whatever is left on the other has no partner and is marked as
// changed.
void wordDiffTail(WordDiff& d, const QList<QString>& a, qsizetype i, const QList<QString>& b, qsizetype j) {
    for (; i < a.size(); ++i) d.before.append({a[i], true});
    for (; j < b.size(); ++j) d.after.append({b[j], true});
}

// Rows of the prefix table of the reversed sequences, one bit per cell: bit k of row r is 0 where
// P[r][k + 1] = P[r][k] + 1. The suffix table of the walk is L[i][j] = P[n − i][m − j].
class WordDiffRows {
  public:
    // Expects `m` of at least 1 and ids below `idCount`. `a` is kept as a pointer and must outlive
    // the object, while `b` is read only here. With n = 10000 the step is 100, so 101 checkpoints
    // and a block of at most 101 rows stand in for 10001 rows.
    WordDiffRows(const int* a, int n, const int* b, int m, int idCount)
        : _a(a), _n(n), _m(m), _words((m + 63) / 64), _step(std::max(1, int(std::ceil(std::sqrt(double(n)))))),
          _mask(_words, 0) {
        // Positions of each token in reversed B; a row's match mask is set from them and cleared.
        _first.assign(idCount + 1, 0);
        // A counting sort: the positions of token t end up from _first[t] up to, not including,
        // _first[t + 1]. Reversed B of 0, 1, 0 gives _first = 0, 2, 3 and _positions = 0, 2, 1.
        for (int k = 0; k < m; ++k) ++_first[b[m - 1 - k] + 1];
        for (int t = 0; t < idCount; ++t) _first[t + 1] += _first[t];
        _positions.resize(m);
        std::vector<int> fill(_first.begin(), _first.end() - 1);
        for (int k = 0; k < m; ++k) _positions[fill[b[m - 1 - k]]++] = k;

        // A token that occurs more often than the row has words gets its mask once: setting its
        // bits for every row would cost more than the row. At most 64 tokens can.
        _dense.assign(idCount, -1);
        for (int t = 0; t < idCount; ++t)
            if (_first[t + 1] - _first[t] > _words) {
                _dense[t] = int(_denseMasks.size() / std::max(1, _words));
                _denseMasks.resize(_denseMasks.size() + _words, 0);
                // Taken after the resize, which may move the storage.
                uint64_t* mask = _denseMasks.data() + size_t(_dense[t]) * _words;
                for (int p = _first[t]; p < _first[t + 1]; ++p) mask[_positions[p] / 64] |= uint64_t(1) << (_positions[p] % 64);
            }

        // Row 0 compares with nothing, so no count ever rises, and a bit of 1 means no rise.
        std::vector<uint64_t> row(_words, ~uint64_t(0));
        _checkpoints.reserve(n / _step + 1);
        for (int r = 0; r <= n; ++r) {
            if (r % _step == 0) _checkpoints.push_back(row);
            if (r < n) _advance(row, r);
        }
    }

    // P[r][c] for 0 ≤ r ≤ n, 0 ≤ c ≤ m.
    int at(int r, int c) {
        // A block also holds the first row of the next one, so the walk can compare rows r - 1 and
        // r without switching back and forth between blocks.
        if (r < _blockFirst || r > _blockFirst + _step || _block.empty()) _enter(r);
        const int local = r - _blockFirst;
        const uint64_t* row = _block.data() + size_t(local) * _words;
        const int word = c / 64;
        int zeros = _prefix[size_t(local) * (_words + 1) + word];
        // The value is the number of zero bits before column c. For c = 70 that is the count for
        // word 0 plus the zeros in the low 6 bits of word 1. When c is a multiple of 64 the row is
        // not read, as `word` may then lie one past its end.
        if (const int bits = c % 64) zeros += bits - std::popcount(row[word] & ((uint64_t(1) << bits) - 1));
        return zeros;
    }

  private:
    // Row r + 1 from row r: the token of reversed A at r against every token of reversed B.
    void _advance(std::vector<uint64_t>& v, int r) {
        const int token = _a[_n - 1 - r];
        const bool dense = _dense[token] >= 0;
        if (!dense)
            for (int p = _first[token]; p < _first[token + 1]; ++p) _mask[_positions[p] / 64] |= uint64_t(1) << (_positions[p] % 64);
        const uint64_t* mask = dense ? _denseMasks.data() + size_t(_dense[token]) * _words : _mask.data();
        uint64_t* row = v.data();
        uint64_t carry = 0;
        for (int w = 0; w < _words; ++w) {
            const uint64_t x = row[w];
            const uint64_t u = x & mask[w];
            const uint64_t sum = x + u;
            const uint64_t withCarry = sum + carry;
            // At most one of the two additions can wrap, so the carry into the next word is 0 or
            // 1.
            carry = (sum < x) | (withCarry < sum);
            row[w] = withCarry | (x & ~mask[w]);
        }
        // `_mask` must be all zero between calls. Clearing just the words that were touched keeps
        // the cost to the occurrences of the token.
        if (!dense)
            for (int p = _first[token]; p < _first[token + 1]; ++p) _mask[_positions[p] / 64] = 0;
    }

    // Rows from the checkpoint at or before r, up to `_step` further, with their zero counts per word.
    void _enter(int r) {
        const int q = std::min(r / _step, int(_checkpoints.size()) - 1);
        _blockFirst = q * _step;
        const int rows = std::min(_step, _n - _blockFirst) + 1;
        _block.assign(size_t(rows) * _words, 0);
        _prefix.assign(size_t(rows) * (_words + 1), 0);
        std::vector<uint64_t> v = _checkpoints[q];
        for (int k = 0; k < rows; ++k) {
            if (k > 0) _advance(v, _blockFirst + k - 1);
            std::copy(v.begin(), v.end(), _block.begin() + size_t(k) * _words);
            int* prefix = _prefix.data() + size_t(k) * (_words + 1);
            // The entry at w + 1 counts the zeros in words 0 to w, which lets at() answer with a
            // single popcount.
            for (int w = 0; w < _words; ++w) prefix[w + 1] = prefix[w] + 64 - std::popcount(v[w]);
        }
    }

    const int* _a;
    int _n, _m, _words, _step;
    std::vector<int> _first, _positions, _dense;
    std::vector<uint64_t> _mask, _denseMasks;
    std::vector<std::vector<uint64_t>> _checkpoints;
    int _blockFirst = 0;
    std::vector<uint64_t> _block;
    std::vector<int> _prefix;
};

} // namespace

// White space runs are tokens too, so "a  b" gives "a", "  ", "b", and joining the tokens gives
// the text back. An empty text gives an empty list.
QList<QString> WordDiff::_tokenize(const QString& text) {
    QList<QString> out;
    qsizetype start = 0;
    for (qsizetype k = 1; k <= text.size(); ++k)
        if (k == text.size() || isJsSpace(text[k]) != isJsSpace(text[k - 1])) {
            out.append(text.mid(start, k - start));
            start = k;
        }
    return out;
}

WordDiff WordDiff::compute(const QString& beforeText, const QString& afterText) {
    const QList<QString> a = _tokenize(jsTrimmed(beforeText));
    const QList<QString> b = _tokenize(jsTrimmed(afterText));
    WordDiff d;
    d.before.reserve(a.size());
    d.after.reserve(b.size());
    // The walk takes equal leading tokens as they come; they need no rows.
    qsizetype lead = 0;
    while (lead < a.size() && lead < b.size() && a[lead] == b[lead]) {
        d.before.append({a[lead], false});
        d.after.append({b[lead], false});
        ++lead;
    }
    // Also ensures that both sides have at least one token left when the rows are built.
    if (lead == a.size() || lead == b.size()) {
        wordDiffTail(d, a, lead, b, lead);
        return d;
    }
    QHash<QString, int> idOf;
    const QList<int> ia = wordDiffIds(a.mid(lead), idOf);
    const QList<int> ib = wordDiffIds(b.mid(lead), idOf);
    const int n = int(ia.size());
    const int m = int(ib.size());
    WordDiffRows rows(ia.constData(), n, ib.constData(), m, int(idOf.size()));
    int i = 0, j = 0;
    while (i < n && j < m) {
        // The two lookups below are the common lengths after dropping a token of A and of B. The
        // strict comparison makes a tie a removal: from "x y" to "y x", x and the space are
        // removed, y stays, then a space and x are inserted.
        if (ia[i] == ib[j]) {
            d.before.append({a[lead + i], false});
            d.after.append({b[lead + j], false});
            ++i;
            ++j;
        } else if (rows.at(n - i - 1, m - j) < rows.at(n - i, m - j - 1)) {
            d.after.append({b[lead + j], true});
            ++j;
        } else {
            d.before.append({a[lead + i], true});
            ++i;
        }
    }
    wordDiffTail(d, a, lead + i, b, lead + j);
    return d;
}

WordDiff WordDiff::computeByFullTable(const QString& beforeText, const QString& afterText) {
    const QList<QString> a = _tokenize(jsTrimmed(beforeText));
    const QList<QString> b = _tokenize(jsTrimmed(afterText));
    const qsizetype n = a.size(), m = b.size();
    // Row n and column m stay 0, as nothing is left to match there; the loops fill the rest from
    // the end. The size grows with the product: 10000 tokens on each side take 400 MB with 4-byte
    // ints.
    std::vector<int> table(size_t(n + 1) * size_t(m + 1), 0);
    const auto L = [&](qsizetype i, qsizetype j) -> int& { return table[size_t(i) * size_t(m + 1) + size_t(j)]; };
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            L(i, j) = a[i] == b[j] ? L(i + 1, j + 1) + 1 : (L(i + 1, j) < L(i, j + 1) ? L(i, j + 1) : L(i + 1, j));
    WordDiff d;
    qsizetype i = 0, j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            d.before.append({a[i++], false});
            d.after.append({b[j++], false});
        } else if (L(i + 1, j) < L(i, j + 1)) {
            d.after.append({b[j++], true});
        } else {
            d.before.append({a[i++], true});
        }
    }
    wordDiffTail(d, a, i, b, j);
    return d;
}

} // namespace zelvora

/*
 * Compares two texts word by word and presents the result as segments, phrase pairs or coloured
 * spans. wordDiff splits both texts into tokens and aligns them by longest common subsequence;
 * groupDiff merges changes parted only by blank space, and changedPhrases builds on that merged
 * form. diffSpans strips style tags before comparing, so markup doesn't show up as a change. Apart
 * from the compiled tag pattern, no state outlives a call.
 */
#include "util/text_diff.h"

#include "util/js_text.h"

#include <QRegularExpression>
#include <vector>

namespace zelvora {

namespace {

// Limits the product of the two unmatched token counts, and with it the memory and time of the
// table: 2000 by 2000 tokens still fit.
constexpr qint64 kMaxTable = 4'000'000;

// Drops empty text and joins neighbours of the same kind, so callers can put token by token and
// still get whole runs.
class SegmentSink {
  public:
    void put(DiffOp op, const QString& text) {
        if (text.isEmpty()) return;
        if (!_out.isEmpty() && _out.last().op == op) {
            _out.last().text += text;
            return;
        }
        _out.append(DiffSeg{op, text});
    }
    QList<DiffSeg> take() { return std::move(_out); }

  private:
    QList<DiffSeg> _out;
};

QString joined(const QStringList& tokens, qsizetype from, qsizetype to) {
    QString s;
    for (qsizetype k = from; k < to; ++k)
        s += tokens[k];
    return s;
}

// Each alternative that wraps text has its own capture group, six in all; the {color:#...} and
// {/color} tags have none, so they vanish without leaving text.
const QRegularExpression& styleTag() {
    static const QRegularExpression re(QStringLiteral(
        "\\{color:#[0-9A-Fa-f]{3,8}\\}|\\{/color\\}|\\*\\*([\\s\\S]+?)\\*\\*|__([\\s\\S]+?)__|~~([\\s\\S]+?)~~|"
        "\\{(?:red|blue|green|orange|purple):([^{}]*)\\}|\\{hi:([^{}]*)\\}|\\{size:[0-9]{1,3}\\|([^{}]*)\\}"));
    return re;
}

} // namespace

// Runs of space and of other characters alternate as tokens, and joined they give the text back:
// "a  b" becomes "a", "  ", "b". Empty text gives no tokens.
QStringList diffTokens(const QString& text) {
    QStringList tokens;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= text.size(); ++i) {
        if (i == text.size() || isJsSpace(text[i]) != isJsSpace(text[i - 1])) {
            tokens << text.mid(start, i - start);
            start = i;
        }
    }
    return tokens;
}

QList<DiffSeg> wordDiff(const QString& oldText, const QString& newText) {
    const QStringList a0 = diffTokens(oldText);
    const QStringList b0 = diffTokens(newText);
    const qsizetype lenA = a0.size(), lenB = b0.size();
    qsizetype i = 0;
    while (i < lenA && i < lenB && a0[i] == b0[i])
        ++i;
    // The suffix stops where the prefix ended, so no token counts twice: for "a" against "a a" the
    // prefix takes the only old token and " a" is left as inserted.
    qsizetype j = 0;
    while (j < lenA - i && j < lenB - i && a0[lenA - 1 - j] == b0[lenB - 1 - j])
        ++j;
    const qsizetype n = lenA - i - j, m = lenB - i - j;

    SegmentSink sink;
    sink.put(DiffOp::same, joined(a0, 0, i));
    if (qint64(n) * qint64(m) <= kMaxTable) {
        const auto a = [&](qsizetype k) -> const QString& { return a0[i + k]; };
        const auto b = [&](qsizetype l) -> const QString& { return b0[i + l]; };
        const size_t cols = size_t(m) + 1;
        std::vector<int> table((size_t(n) + 1) * cols, 0);
        const auto at = [&](qsizetype k, qsizetype l) -> int& { return table[size_t(k) * cols + size_t(l)]; };
        // at(k, l) is the length of the longest common subsequence of the tokens from k and l
        // onward. Filling backwards has the cells it reads ready; the extra last row and column
        // stay 0 for an exhausted side.
        for (qsizetype k = n - 1; k >= 0; --k)
            for (qsizetype l = m - 1; l >= 0; --l)
                at(k, l) = a(k) == b(l) ? at(k + 1, l + 1) + 1 : std::max(at(k + 1, l), at(k, l + 1));
        qsizetype x = 0, y = 0;
        // On a tie the deletion goes first, so a swapped word comes out as del, then ins.
        while (x < n && y < m) {
            if (a(x) == b(y)) {
                sink.put(DiffOp::same, a(x));
                ++x;
                ++y;
            } else if (at(x + 1, y) < at(x, y + 1)) {
                sink.put(DiffOp::ins, b(y));
                ++y;
            } else {
                sink.put(DiffOp::del, a(x));
                ++x;
            }
        }
        for (; x < n; ++x)
            sink.put(DiffOp::del, a(x));
        for (; y < m; ++y)
            sink.put(DiffOp::ins, b(y));
    } else {
        // Beyond the limit the whole middle is shown as replaced, without looking for common words
        // in it.
        sink.put(DiffOp::del, joined(a0, i, i + n));
        sink.put(DiffOp::ins, joined(b0, i, i + m));
    }
    sink.put(DiffOp::same, joined(a0, lenA - j, lenA));
    return sink.take();
}

// For "red car" to "blue bus", wordDiff gives del, ins, a shared space, del, ins; this returns del
// "red car", same " ", ins "blue bus". The separating space is added for display, so the segments
// no longer join into either exact text.
QList<DiffSeg> groupDiff(const QList<DiffSeg>& segments) {
    QList<DiffSeg> out;
    QString delBuf, insBuf;
    bool pending = false;
    std::optional<QString> held;
    const auto flush = [&] {
        if (!pending) return;
        if (!delBuf.isEmpty()) out.append({DiffOp::del, delBuf});
        if (!delBuf.isEmpty() && !insBuf.isEmpty()) out.append({DiffOp::same, QStringLiteral(" ")});
        if (!insBuf.isEmpty()) out.append({DiffOp::ins, insBuf});
        delBuf.clear();
        insBuf.clear();
        pending = false;
    };
    for (const DiffSeg& seg : segments) {
        if (seg.op != DiffOp::same) {
            // The held blank stood between two changes and belongs to both texts, so both sides
            // get it.
            if (pending && held) {
                delBuf += *held;
                insBuf += *held;
            }
            pending = true;
            (seg.op == DiffOp::del ? delBuf : insBuf) += seg.text;
            held.reset();
        } else if (pending && isJsBlank(seg.text)) {
            // Whether this blank joins two changes or ends the group depends on the next segment,
            // so it waits in held.
            held = held.value_or(QString()) + seg.text;
        } else {
            flush();
            // No further change followed, so the blank goes out as unchanged text, after the group
            // it trailed.
            if (held) {
                out.append({DiffOp::same, *held});
                held.reset();
            }
            out.append(seg);
        }
    }
    flush();
    if (held) out.append({DiffOp::same, *held});
    return out;
}

QList<std::pair<QString, QString>> changedPhrases(const QString& oldText, const QString& newText) {
    QList<std::pair<QString, QString>> phrases;
    QString deleted;
    QString inserted;
    const auto close = [&] {
        const QString o = deleted.trimmed();
        const QString n = inserted.trimmed();
        // One side may be empty, for a pure insertion or deletion; a change of blank space alone
        // gives no pair.
        if (!o.isEmpty() || !n.isEmpty()) phrases.append({o, n});
        deleted.clear();
        inserted.clear();
    };
    for (const DiffSeg& seg : groupDiff(wordDiff(oldText, newText))) {
        if (seg.op == DiffOp::del) {
            deleted += seg.text;
        } else if (seg.op == DiffOp::ins) {
            inserted += seg.text;
        } else if (seg.text.trimmed().isEmpty() && (!deleted.isEmpty() || !inserted.isEmpty())) {
            // Keeps a deletion and its insertion in one pair across the space groupDiff puts
            // between them; close trims what is left over at the ends.
            deleted += seg.text;
            inserted += seg.text;
        } else {
            close();
        }
    }
    close();
    return phrases;
}

QString stripStyleTags(const QString& text) {
    QString s = text;
    // A pass removes one layer of nesting: "**__a__**" becomes "__a__", then "a", and the third
    // pass changes nothing and stops. Deeper nesting than six layers keeps its inner tags.
    for (int pass = 0; pass < 6; ++pass) {
        QString next;
        qsizetype last = 0;
        auto it = styleTag().globalMatch(s);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            next += QStringView(s).mid(last, m.capturedStart() - last);
            for (int g = 1; g <= 6; ++g) {
                // An unused group starts at -1, while an empty one, as in "{hi:}", has a real
                // position and simply adds nothing.
                if (m.capturedStart(g) >= 0) {
                    next += m.captured(g);
                    break;
                }
            }
            last = m.capturedEnd();
        }
        next += QStringView(s).mid(last);
        if (next == s) break;
        s = next;
    }
    // A non-breaking hyphen becomes a plain one, so the two compare as equal in diffSpans.
    if (s.contains(QChar(0x2011))) s.replace(QChar(0x2011), QLatin1Char('-'));
    return s;
}

QList<DiffSpan> diffSpans(const QString& oldText, const QString& newText, const DiffSpanOptions& options) {
    QList<DiffSeg> segs = wordDiff(stripStyleTags(oldText), stripStyleTags(newText));
    if (options.grouped) segs = groupDiff(segs);
    QList<DiffSpan> out;
    out.reserve(segs.size());
    // Unchanged segments keep the span's default style; only deletions and insertions are
    // coloured.
    for (const DiffSeg& seg : segs) {
        DiffSpan span;
        span.op = seg.op;
        span.text = seg.text;
        if (seg.op == DiffOp::del) {
            span.lineThrough = true;
            span.lineThickness = 2.0;
            span.color = options.dark ? QColor(0xEF, 0x9A, 0x9A) : QColor(0xC6, 0x28, 0x28);
        } else if (seg.op == DiffOp::ins) {
            span.weight = 600;
            if (options.dark) {
                span.color = QColor(0xA5, 0xD6, 0xA7);
                QColor bg(0x2E, 0x7D, 0x32);
                bg.setAlphaF(0.2f);
                span.background = bg;
            } else {
                span.color = QColor(0x2E, 0x7D, 0x32);
                span.background = QColor(0xE8, 0xF5, 0xE9);
            }
        }
        out.append(span);
    }
    return out;
}

} // namespace zelvora

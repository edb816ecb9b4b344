/*
 * Swaps names in a text for bracketed tokens, puts their renderings back into the answer and
 * detects tokens that were left over. `_splitTranslit` picks the names out of a glossary,
 * `_maskTranslit` replaces those it finds and lists each token with its rendering, and
 * `_unmaskIdx` needs that list to restore them. `_guardTokens` belongs after the restore, since
 * before it an intact T, Q or S token would count as a leak and throw.
 */
#include "services/ai/token_mask.h"

#include "services/settings/l10n_service.h"
#include "util/js_text.h"

#include <QHash>
#include <algorithm>

namespace zelvora {

namespace {

// Accented letters and apostrophes do not count as word characters here, so they act as word
// boundaries: "Ali" is found in "Ali's".
bool tmIsAsciiAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

QString tmJsTrimEnd(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && isJsSpace(text.at(end - 1))) --end;
    return text.left(end);
}

// The leak pattern's closers, and the restore's (which also knows ⟩ and lacks 〉 U+232A).
const QString kTmLeakClosers = QStringLiteral("\u27E7\u27E1\u3009\u232A\u3015\u300F\u300D\uFF3D\\]");
const QString kTmRestoreClosers = QStringLiteral("\u27E7\u27E1\u3009\u27E9\u3015\u300F\u300D\uFF3D\\]");
const QString kTmRestoreOpeners = QStringLiteral("\u27E6\u3008\u27E8\u3014\u300E\u300C\uFF3B\\[(");

// The next whole-word occurrence of `needle` at or after `from`, or -1.
qsizetype tmFindWholeWord(const QString& text, const QString& needle, qsizetype from) {
    if (needle.isEmpty()) return -1;
    qsizetype at = text.indexOf(needle, from);
    while (at >= 0) {
        const qsizetype end = at + needle.size();
        const bool before = at > 0 && tmIsAsciiAlnum(text.at(at - 1));
        const bool after = end < text.size() && tmIsAsciiAlnum(text.at(end));
        if (!before && !after) return at;
        // Moves on by one character, not by the needle's length, so a match overlapping the
        // rejected one is still seen. In "Alid Ali" the hit at 0 is followed by "d", and the
        // search goes on to 5.
        at = text.indexOf(needle, at + 1);
    }
    return -1;
}

} // namespace

// The base class is built before the members, so the message joins `samples_` before the last
// initializer moves it away.
TokenLeakException::TokenLeakException(int count_, QStringList samples_)
    : StateError(L10nService::instance().t(
          QStringLiteral("tkLeakMsg"),
          {{QStringLiteral("n"), QString::number(count_)}, {QStringLiteral("s"), samples_.join(QStringLiteral(" · "))}})),
      count(count_), samples(std::move(samples_)) {}

QString TokenLeakException::toString() const {
    return message();
}

QString TokenMask::token(QChar kind, int number) {
    return QStringLiteral("\u27E6") + kind + QString::number(number) + QStringLiteral("\u27E7");
}

QString TokenMask::_normApos(const QString& text) {
    // Most texts hold none of these; they come back without a copy.
    const bool touched = std::any_of(text.begin(), text.end(), [](QChar c) {
        // The combining marks U+0301 and U+0323 count as touched but do not become apostrophes
        // below; the composing pass at the end handles them.
        switch (c.unicode()) {
        case 0x2018: case 0x2019: case 0x02BC: case 0x02BB: case 0x00B4: case 0x0060: case 0x0301: case 0x0323: return true;
        default: return false;
        }
    });
    if (!touched) return text;
    QString out = text;
    for (QChar& c : out) {
        switch (c.unicode()) {
        case 0x2018: case 0x2019: case 0x02BC: case 0x02BB: case 0x00B4: case 0x0060: c = u'\''; break;
        default: break;
        }
    }
    if (!out.contains(QChar(0x0301)) && !out.contains(QChar(0x0323))) return out;
    static const QHash<QString, QString> kCompose = [] {
        QHash<QString, QString> m;
        const QString acuteBase = QStringLiteral("aeiouAEIOU");
        const QString acute = QStringLiteral("\u00E1\u00E9\u00ED\u00F3\u00FA\u00C1\u00C9\u00CD\u00D3\u00DA");
        const QString dotBase = QStringLiteral("hHtTsSdDzZ");
        const QString dot = QStringLiteral("\u1E25\u1E24\u1E6D\u1E6C\u1E63\u1E62\u1E0D\u1E0C\u1E93\u1E92");
        // The base and composed strings pair up by index, so each must keep ten characters in the
        // same order.
        for (int i = 0; i < 10; ++i) {
            m.insert(QString(acuteBase.at(i)) + QChar(0x0301), QString(acute.at(i)));
            m.insert(QString(dotBase.at(i)) + QChar(0x0323), QString(dot.at(i)));
        }
        return m;
    }();
    QString composed;
    composed.reserve(out.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (i + 1 < out.size()) {
            const auto hit = kCompose.constFind(out.mid(i, 2));
            if (hit != kCompose.constEnd()) {
                composed += *hit;
                // Skips the mark just merged: "e" plus U+0301 becomes one "é". A pair outside the
                // table stays as two characters.
                ++i;
                continue;
            }
        }
        composed += out.at(i);
    }
    return composed;
}

bool TokenMask::_hasDiacriticOrHamza(const QString& name) {
    for (const char32_t cp : name.toUcs4()) {
        switch (cp) {
        case 0x0027: case 0x2019: case 0x2018: case 0x0060: case 0x02BC: case 0x02BB: case 0x00B4: return true;
        default: break;
        }
        // One such character is enough: "Ṣalih" passes by its first letter, while plain "Salih"
        // fails and its glossary line stays in `rest`.
        if ((cp >= 0x00C0 && cp <= 0x024F) || (cp >= 0x1E00 && cp <= 0x1EFF)) return true;
    }
    return false;
}

TranslitSplit TokenMask::_splitTranslit(const QString& glossary) {
    TranslitSplit split;
    QStringList rest;
    QHash<QString, qsizetype> at;
    for (const QString& line : glossary.split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        // Blank lines and lines without "=" go to neither output.
        if (isJsBlank(line) || eq < 0) continue;
        const QString name = jsTrimmed(line.left(eq));
        QString rendering = jsTrimmed(line.mid(eq + 1));
        // "Ṣāliḥ = Salih, Saleh" gives the rendering "Salih"; a line that ends up in `rest` keeps
        // its alternatives.
        if (rendering.contains(u',')) rendering = jsTrimmed(rendering.section(u',', 0, 0));
        if (name.size() >= 2 && !rendering.isEmpty() && _hasDiacriticOrHamza(name)) {
            const auto known = at.constFind(name);
            if (known != at.constEnd()) {
                // A repeated name keeps its first position but takes the latest rendering.
                split.names[*known].second = rendering;
            } else {
                at.insert(name, split.names.size());
                split.names.append({name, rendering});
            }
        } else {
            rest << tmJsTrimEnd(line);
        }
    }
    split.rest = rest.join(u'\n');
    return split;
}

bool TokenMask::containsWholeWord(const QString& text, const QString& needle) {
    return tmFindWholeWord(text, needle, 0) >= 0;
}

int TokenMask::replaceWholeWord(QString& text, const QString& needle, const QString& replacement) {
    qsizetype at = tmFindWholeWord(text, needle, 0);
    if (at < 0) return 0;
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    int count = 0;
    while (at >= 0) {
        out += QStringView(text).mid(done, at - done);
        out += replacement;
        done = at + needle.size();
        ++count;
        // The search runs over the unchanged text, so an inserted replacement is never searched
        // itself.
        at = tmFindWholeWord(text, needle, done);
    }
    out += QStringView(text).mid(done);
    text = std::move(out);
    return count;
}

MaskedText TokenMask::_maskTranslit(const QString& text, const QList<std::pair<QString, QString>>& names) {
    QList<std::pair<QString, QString>> ordered = names;
    // Longer names go first, or a short name would be replaced inside a longer one and the longer
    // would no longer be found. Equal lengths keep the glossary's order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    // Text and names must both pass through `_normApos` to match. The normalised text is what goes
    // back, so apostrophes change outside the names as well.
    MaskedText result{_normApos(text), {}};
    int i = 0;
    for (const auto& [name, rendering] : std::as_const(ordered)) {
        const QString tok = token(u'T', i);
        // A name that does not occur uses up no number, so the listed tokens count up from 0
        // without gaps.
        if (replaceWholeWord(result.text, _normApos(name), tok) == 0) continue;
        result.list.append({tok, rendering});
        ++i;
    }
    return result;
}

QString TokenMask::_unmaskIdx(const QString& answer, const MaskList& list, QChar kind) {
    QString out = answer;
    QHash<QString, QString> byNumber;
    const QRegularExpression numbered(QStringLiteral("%1([0-9]+)").arg(QRegularExpression::escape(QString(kind))));
    for (const auto& [tok, replacement] : list) {
        out.replace(tok, replacement);
        const QRegularExpressionMatch m = numbered.match(tok);
        if (m.hasMatch()) byNumber.insert(m.captured(1), replacement);
    }
    if (byNumber.isEmpty()) return out;

    const QString k = QRegularExpression::escape(QString(kind));
    const QString sp = jsSpaceClass();
    auto substitute = [&byNumber](const QString& text, const QRegularExpression& re) {
        QString result;
        qsizetype done = 0;
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            result += QStringView(text).mid(done, m.capturedStart() - done);
            // Group 1 is the number of a bracketed token; group 2, present only in `other`, is
            // that of a bare one.
            const QString number = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            const auto hit = byNumber.constFind(number);
            // A number with no entry stays as written, so a "⟦T9⟧" that was not in the list
            // remains for `_guardTokens` to find.
            result += hit != byNumber.constEnd() ? *hit : m.captured(0);
            done = m.capturedEnd();
        }
        result += QStringView(text).mid(done);
        return result;
    };
    static QHash<QChar, std::pair<QRegularExpression, QRegularExpression>> cache;
    auto found = cache.find(kind);
    if (found == cache.end()) {
        // The opening bracket is intact here, so the letter, spacing and closer may be damaged: "⟦
        // 3" and "⟦T 3]" both restore number 3.
        const QRegularExpression damaged(QStringLiteral("\u27E6%1*%2%1*([0-9]+)%1*[%3]?").arg(sp, k, kTmRestoreClosers));
        // Covers a changed or missing opening bracket, as in "(T3)" or a bare "T3". The letter is
        // required and no ASCII letter or digit may touch the match, so "AT3" and "T3x" are left
        // alone.
        const QRegularExpression other(QStringLiteral("(?<![A-Za-z0-9])(?:[%1]%2*%3%2*([0-9]+)%2*[%4)]?|%3([0-9]+))(?![A-Za-z0-9])")
                                           .arg(kTmRestoreOpeners, sp, k, kTmRestoreClosers));
        found = cache.insert(kind, {damaged, other});
    }
    out = substitute(out, found->first);
    return substitute(out, found->second);
}

const QRegularExpression& TokenMask::kTokenLeakRe() {
    // Digits and closer are optional, so "⟦T" alone already counts, while "[T3]" does not because
    // it lacks the opening bracket.
    static const QRegularExpression re(
        QStringLiteral("\u27E6%1*[TQS]%1*[0-9]*%1*[%2]?").arg(jsSpaceClass(), kTmLeakClosers));
    return re;
}

int TokenMask::tokenLeakCount(const QString& text) {
    int n = 0;
    for (auto it = kTokenLeakRe().globalMatch(text); it.hasNext(); it.next()) ++n;
    return n;
}

QStringList TokenMask::tokenLeakSamples(const QString& text) {
    QStringList samples;
    // Stops at six distinct samples, whereas `tokenLeakCount` includes repeats: "⟦T9⟧" left twice
    // gives a count of 2 and one sample.
    for (auto it = kTokenLeakRe().globalMatch(text); it.hasNext() && samples.size() < 6;) {
        const QString s = jsTrimmed(it.next().captured(0));
        if (!samples.contains(s)) samples << s;
    }
    return samples;
}

void TokenMask::_guardTokens(const QString& answer) {
    const int n = tokenLeakCount(answer);
    if (n == 0) return;
    throw TokenLeakException(n, tokenLeakSamples(answer));
}

} // namespace zelvora

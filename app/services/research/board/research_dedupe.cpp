/*
 * Folds cards that tell of the same thing on the same date into one. Each card is given a text key
 * from its date and its title, lower-cased and freed of white space, punctuation and symbols;
 * cards with equal keys compete, first by kind and then by how much they carry. The winner takes
 * the place of the first card seen with that key, so the order of the list holds. The input list
 * is not changed.
 */
#include "services/research/board/research_dedupe.h"

#include "services/research/board/research_columns.h"
#include "util/js_text.h"

#include <unicode/ustring.h>

#include <QChar>
#include <QHash>
#include <algorithm>

namespace zelvora {
namespace {

// Letters, digits and combining marks fall to the default and are kept. The white space test takes
// a single UTF-16 unit, hence the bound before the cast.
bool ddStrips(char32_t c) {
    if (c <= 0xFFFF && isJsSpace(QChar(char16_t(c)))) return true;
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

// JavaScript's toLowerCase: the full mapping with its one rule of context, the final sigma,
// which QString::toLower leaves out ("ΣΑΣ" is "σας" there, as the stored keys were made).
QString ddLower(const QString& text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) return text.toLower();
    QString out(text.size() + 8, Qt::Uninitialized);
    // The first round guesses eight units of growth. On overflow ICU reports the full length, so
    // the second round fits: nine "İ" lower to 18 units, the first buffer holds 17, the next 18.
    // The empty locale is ICU's root, which keeps Turkish casing rules out of the keys.
    for (int round = 0; round < 2; ++round) {
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                       reinterpret_cast<const UChar*>(text.constData()), int32_t(text.size()), "", &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(n);
            continue;
        }
        if (U_FAILURE(err)) return text.toLower();
        out.resize(n);
        return out;
    }
    return text.toLower();
}

} // namespace

// "Hello, World! 2" becomes "helloworld2". Removing one character at a time gives the same text as
// removing whole runs.
QString rsDdStripped(const QString& title) {
    const QString lower = ddLower(title);
    QString out;
    out.reserve(lower.size());
    const qsizetype n = lower.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = lower.at(i);
        // A lone surrogate is a character of its own, as under the "u" flag, and is kept.
        if (c.isHighSurrogate() && i + 1 < n && lower.at(i + 1).isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, lower.at(i + 1));
            if (!ddStrips(cp)) out.append(lower.constData() + i, 2);
            i += 2;
            continue;
        }
        if (!ddStrips(c.unicode())) out.append(c);
        ++i;
    }
    return out;
}

QString _orbDdKey(const ResearchEvent& card) {
    // A title of punctuation alone is still the title: the English one stands in only for a blank.
    const QString title = jsTrimmed(card.title).isEmpty() ? card.titleEn() : card.title;
    const QString stripped = rsDdStripped(title);
    if (stripped.isEmpty()) return {};
    const RsYmd ymd = rsYmd(card.year, card.mon, card.day);
    QString key = QString::number(ymd.y) + u'|' + QString::number(ymd.m) + u'|' + QString::number(ymd.d) + u'|' + stripped;
    // Photos of one title and day stay apart unless their images match in number and order. The
    // stripped title cannot contain "|", a symbol, so this suffix also keeps photos from folding
    // into other kinds.
    if (rsKindOf(card) == u"photo") key += QStringLiteral("|img:") + card.images.join(QChar(0x0001));
    return key;
}

int _orbDdKindRank(const ResearchEvent& card) {
    const QString kind = rsKindOf(card);
    if (kind == u"event") return 0;
    if (kind == u"story") return 1;
    return 2;
}

// Images weigh most, and the note counts up to 2000 characters, or 10 points. Two images, one
// link, three people and a note of 500 characters give 8 + 1 + 1.5 + 2.5 = 13.
double _orbDdRich(const ResearchEvent& card) {
    return 4.0 * double(card.images.size()) + double(card.videos.size()) + double(card.links.size()) +
           double(card.sources.size()) + double(card.bookIds.size()) + 0.5 * double(card.people.size()) +
           0.5 * double(card.places.size()) + double(std::min<qsizetype>(card.note.size(), 2000)) / 200.0;
}

bool _orbDdBetter(const ResearchEvent& card, const ResearchEvent& kept) {
    const int a = _orbDdKindRank(card);
    const int b = _orbDdKindRank(kept);
    if (a != b) return a < b;
    // Strictly greater, so on a tie the card met first stays.
    return _orbDdRich(card) > _orbDdRich(kept);
}

std::shared_ptr<RsEventList> _orbDedupe(const std::shared_ptr<RsEventList>& cards) {
    if (!cards) return cards;
    RsEventList out;
    out.reserve(cards->size());
    // Key to index in `out`, not in the input. The indexes stay right because `out` only grows and
    // is replaced in place.
    QHash<QString, qsizetype> at;
    at.reserve(cards->size());
    bool dropped = false;
    for (const auto& card : *cards) {
        // Null entries get an empty key and pass through like cards that cannot be keyed.
        const QString key = card ? _orbDdKey(*card) : QString();
        if (key.isEmpty()) {
            out.append(card);
            continue;
        }
        const auto found = at.constFind(key);
        if (found == at.cend()) {
            at.insert(key, out.size());
            out.append(card);
            continue;
        }
        dropped = true;
        if (_orbDdBetter(*card, *out.at(*found))) out[*found] = card;
    }
    if (!dropped) return cards;
    return std::make_shared<RsEventList>(std::move(out));
}

} // namespace zelvora

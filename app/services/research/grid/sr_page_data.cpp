/*
 * Reads which books and chapters the library holds, narrows the offered books by them and puts
 * cards in order. Both readers swallow exceptions, so the caller gets no uid set, or whatever
 * chapter data was read, instead of an error. The chapter order they yield is the map the card
 * comparison takes; where it lacks a chapter, the comparison turns to the code itself. Codes are
 * compared by walking both in step, with padding zeros handed out on the way.
 */
#include "services/research/grid/sr_page_data.h"

#include "models/app_database.h"

#include <algorithm>

namespace zelvora {

std::optional<QSet<QString>> srLibraryBookUids(AppDatabase& db) {
    try {
        QSet<QString> uids;
        // The book id is cast to text to meet the id table's local column, and the join drops uids
        // whose book is not in the library.
        const auto rows = db.sql().query(QStringLiteral("SELECT i.uid FROM kqz_ids i JOIN books b ON CAST(b.id AS TEXT) = "
                                                        "i.local WHERE i.kind = 'book'"));
        for (const QVariantMap& r : rows) uids.insert(r.value(QStringLiteral("uid")).toString());
        return uids;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QList<SrBook> srOfferedBooks(const QList<SrBook>& books, const std::optional<QSet<QString>>& libraryUids) {
    if (!libraryUids || libraryUids->isEmpty()) return books;
    QList<SrBook> out;
    for (const SrBook& b : books)
        if (libraryUids->contains(b.bookUid)) out << b;
    return out;
}

SrLibraryChapters srLibraryChapters(AppDatabase& db, qint64 bookId, bool ko) {
    SrLibraryChapters out;
    try {
        // Read before the chapters, so the code is kept even when the chapter query throws.
        if (const auto r = db.sql().queryOne(QStringLiteral("SELECT code FROM books WHERE id = ?"), {bookId}))
            out.code = r->value(QStringLiteral("code")).toString();
        const auto rows = db.sql().query(
            QStringLiteral("SELECT code, title_en, title_ko, order_index FROM chapters WHERE book_id = ?"), {bookId});
        for (const QVariantMap& r : rows) {
            const QString code = r.value(QStringLiteral("code")).toString();
            const QString koTitle = r.value(QStringLiteral("title_ko")).toString().trimmed();
            const QString enTitle = r.value(QStringLiteral("title_en")).toString().trimmed();
            out.order.insert(code, r.value(QStringLiteral("order_index")).toLongLong());
            // A Korean title of blanks alone was trimmed to nothing above and counts as missing.
            out.titles.insert(code, ko && !koTitle.isEmpty() ? koTitle : enTitle);
            out.titlesEn.insert(code, enTitle);
        }
    } catch (const std::exception&) {
        // What was read stays; the cards fall back to the natural order.
    }
    return out;
}

namespace {

constexpr int kPad = 5;

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// The padded form of a text, one code unit at a time.
class PaddedWalk {
  public:
    explicit PaddedWalk(const QString& s) : _s(s) {}
    bool atEnd() const { return _zeros == 0 && _i >= _s.size(); }
    char16_t next() {
        if (_zeros > 0) {
            --_zeros;
            return u'0';
        }
        const QChar c = _s.at(_i);
        // A run starts at a digit with no digit before it. _padded keeps that same digit from
        // being padded again once its zeros are out.
        if (!_padded && isDigit(c) && (_i == 0 || !isDigit(_s.at(_i - 1)))) {
            qsizetype j = _i;
            while (j < _s.size() && j - _i < kPad && isDigit(_s.at(j))) ++j;
            _padded = true;
            // For "ch_12" the run has 2 digits, so 3 zeros are due: one is returned now and _zeros
            // keeps 2, which gives "ch_00012". A run of 5 or more digits gets none.
            if (j - _i < kPad) {
                _zeros = int(kPad - (j - _i)) - 1;
                return u'0';
            }
        }
        ++_i;
        _padded = false;
        return c.unicode();
    }

  private:
    // Held by reference, so the text must outlive the walk.
    const QString& _s;
    qsizetype _i = 0;
    int _zeros = 0;
    // The run starting at _i has had its zeros.
    bool _padded = false;
};

} // namespace

int srNaturalCompare(const QString& a, const QString& b) {
    PaddedWalk wa(a), wb(b);
    // "ch_2" and "ch_10" are walked as "ch_00002" and "ch_00010"; they differ at the fourth digit,
    // so "ch_2" comes first. "ch_2" and "ch_02" compare equal. When one text ends first, it is the
    // lesser.
    while (!wa.atEnd() && !wb.atEnd()) {
        const char16_t ca = wa.next(), cb = wb.next();
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (wa.atEnd() && wb.atEnd()) return 0;
    return wa.atEnd() ? -1 : 1;
}

int srChapterGroup(const QString& code) {
    if (code.startsWith(QLatin1String("ch_"))) return 1;
    if (code.startsWith(QLatin1String("apndx")) || code.startsWith(QLatin1String("app"))) return 3;
    return 2;
}

bool srCardLess(const SrCell& a, const SrCell& b, const QHash<QString, qint64>& order) {
    const auto oa = order.constFind(a.ch), ob = order.constFind(b.ch);
    // The library order counts only when it knows both chapters; one unknown chapter sends the
    // pair to the group and code rules. Two chapters with the same order index are sorted together
    // by position.
    if (oa != order.constEnd() && ob != order.constEnd()) {
        if (*oa != *ob) return *oa < *ob;
        return a.pos < b.pos;
    }
    const int ga = srChapterGroup(a.ch), gb = srChapterGroup(b.ch);
    if (ga != gb) return ga < gb;
    if (const int c = srNaturalCompare(a.ch, b.ch); c != 0) return c < 0;
    return a.pos < b.pos;
}

// Cards that compare equal keep the order they came in.
void srSortCards(QList<SrCell>& cells, const QHash<QString, qint64>& order) {
    // Mixing ordered and unordered chapters can make the comparison inconsistent; a merge sort
    // stays inside the list where an introsort could run past its end.
    std::stable_sort(cells.begin(), cells.end(), [&](const SrCell& a, const SrCell& b) { return srCardLess(a, b, order); });
}

} // namespace zelvora

/*
 * Recognises a timestamp by its length and by the characters at fixed places, with no general
 * parser. Both read() overloads go through one template, which also checks that the digits make a
 * calendar date and a time of day. fieldsKey() checks the shape alone and packs the digits into a
 * number, so it can return a key for text that read() refuses, such as one with month 13.
 */
#include "util/iso_local_stamp.h"

#include <type_traits>

namespace zelvora {

namespace {

template <typename View> std::optional<IsoLocalStamp> localStamp(View t) {
    const qsizetype n = t.size();
    // With the length settled here, the fixed indexes below stay inside the text; 26 characters
    // reach index 25 at most.
    if (n != 19 && n != 23 && n != 26) return std::nullopt;
    const auto at = [&](qsizetype i) -> char16_t {
        if constexpr (std::is_same_v<View, QStringView>) return t[i].unicode();
        else return static_cast<unsigned char>(t[i]);
    };
    const auto digits = [&](qsizetype from, qsizetype count, int& out) {
        out = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = at(i);
            if (c < u'0' || c > u'9') return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    int y, mo, d, h, mi, sec, ms = 0, rest = 0;
    if (!digits(0, 4, y) || at(4) != u'-' || !digits(5, 2, mo) || at(7) != u'-' || !digits(8, 2, d) || at(10) != u'T' ||
        !digits(11, 2, h) || at(13) != u':' || !digits(14, 2, mi) || at(16) != u':' || !digits(17, 2, sec))
        return std::nullopt;
    // The tests run left to right, so 19 characters skip them and keep ms at 0. The last three
    // digits of the long form must be digits too, but their value in rest is dropped.
    if (n > 19 && (at(19) != u'.' || !digits(20, 3, ms) || (n == 26 && !digits(23, 3, rest)))) return std::nullopt;
    IsoLocalStamp stamp{QDate(y, mo, d), QTime(h, mi, sec, ms)};
    // Qt's parser reads the year 0 and the hour 24 in ways of its own; it keeps those.
    if (y == 0 || !stamp.date.isValid() || !stamp.time.isValid()) return std::nullopt;
    return stamp;
}

} // namespace

std::optional<IsoLocalStamp> IsoLocalStamp::read(QByteArrayView utf8) { return localStamp(utf8); }
std::optional<IsoLocalStamp> IsoLocalStamp::read(QStringView text) { return localStamp(text); }

std::optional<qint64> IsoLocalStamp::fieldsKey(QByteArrayView utf8) {
    const qsizetype n = utf8.size();
    if (n != 19 && n != 23 && n != 26) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    if (p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' || p[16] != ':' || (n > 19 && p[19] != '.'))
        return std::nullopt;
    // Every load reads thousands of these: fixed places, loops of fixed length, one test of all digits.
    static constexpr unsigned char kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22, 23, 24, 25};
    unsigned bad = 0;
    const auto digit = [&](int i) {
        const unsigned d = unsigned(p[kDigits[i]]) - unsigned('0');
        bad |= d > 9 ? 1u : 0u;
        return qint64(d);
    };
    qint64 key = 0;
    for (int i = 0; i < 14; ++i)
        key = key * 10 + digit(i);
    qint64 ms = 0;
    if (n > 19)
        for (int i = 14; i < 17; ++i)
            ms = ms * 10 + digit(i);
    // Digits past the milliseconds are checked, not kept, as read() cuts them.
    if (n == 26)
        for (int i = 17; i < 20; ++i)
            digit(i);
    if (bad) return std::nullopt;
    // "2024-03-05T14:07:09.123" gives 20240305140709 * 1000 + 123 = 20240305140709123. Without a
    // fraction ms stays 0, so a text of 19 characters and the same text with ".000" share one key.
    return key * 1000 + ms;
}

} // namespace zelvora

#include "util/iso_local_stamp.h"

#include <type_traits>

namespace zelvora {

namespace {

template <typename View> std::optional<IsoLocalStamp> localStamp(View t) {
    const qsizetype n = t.size();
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
    if (n > 19 && (at(19) != u'.' || !digits(20, 3, ms) || (n == 26 && !digits(23, 3, rest)))) return std::nullopt;
    IsoLocalStamp stamp{QDate(y, mo, d), QTime(h, mi, sec, ms)};
    // Qt's parser reads the year 0 and the hour 24 in ways of its own; it keeps those.
    if (y == 0 || !stamp.date.isValid() || !stamp.time.isValid()) return std::nullopt;
    return stamp;
}

} // namespace

std::optional<IsoLocalStamp> IsoLocalStamp::read(QByteArrayView utf8) { return localStamp(utf8); }
std::optional<IsoLocalStamp> IsoLocalStamp::read(QStringView text) { return localStamp(text); }

} // namespace zelvora

#include "support/qstring_print.h"
#include "ui/chronology/chrono_map_points.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Encoded commas are read where they stand, and the result is the one of decoding the link
// first: escapes that decode change what is searched, malformed ones leave only the commas.
TEST(ChronoCoordLinks, EncodedCommasReadAsDecodingWouldGiveThem) {
    struct Case {
        const char* link;
        std::optional<QPointF> want;
    };
    const Case cases[] = {
        {"https://m.example/?q=1%2C2", QPointF(1, 2)},
        {"https://m.example/?q=1.5%2c%202.5", QPointF(1.5, 2.5)},
        {"https://m.example/?q=1%2C 2", QPointF(1, 2)},
        {"https://m.example/?q=%2C1,2", std::nullopt},
        {"https://m.example/?q=1%2C2&bad=%ZZ", QPointF(1, 2)},
        {"https://m.example/?x=%ZZ&query=-3%2C4", QPointF(-3, 4)},
        {"https://m.example/?q=1%2C2&name=%E2%82%AC", QPointF(1, 2)},
        {"https://m.example/?q=1%2C2&b=%FF", QPointF(1, 2)},
        // "%25" decodes to a per-cent sign: what is left is no comma.
        {"https://m.example/?q=1%252C2", std::nullopt},
        {"https://m.example/?q=1%2", std::nullopt},
        {"https://m.example/%3Fq%3D7%2C8", QPointF(7, 8)},
        {"https://m.example/?q=91%2C2", std::nullopt},
        {"https://m.example/?q=1%2C2%2C3", QPointF(1, 2)},
    };
    for (const Case& c : cases) {
        const QString link = QString::fromUtf8(c.link);
        EXPECT_EQ(ChronoMapPoints::coordIn(link), c.want) << c.link;
        // The same search over the decoded text gives the same point.
        const QString decoded = ChronoMapPoints::_safeDecode(link);
        if (!decoded.contains(u'%')) { EXPECT_EQ(ChronoMapPoints::coordIn(decoded), c.want) << c.link; }
    }
}

} // namespace
} // namespace zelvora::test

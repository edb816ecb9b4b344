#include "ui/theme/palette.h"

#include <gtest/gtest.h>

using namespace zelvora;

// Style sheets and rich text carry these strings; tests of the screens look for them as written.
TEST(Palette, HexAndTintWriteTheTextAStyleSheetReads) {
    struct Case {
        QColor colour;
        double alpha;
        const char* hex;
        const char* tint;
    };
    const Case cases[] = {
        {palette::kBrand, 1.0, "#1D6073", "#ff1d6073"},
        {palette::kBlue800, 0.5, "#1565C0", "#801565c0"},
        {palette::kPressShade, 0.0, "#000000", "#00000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(palette::hex(c.colour), QLatin1String(c.hex));
        EXPECT_EQ(palette::tint(c.colour, c.alpha), QLatin1String(c.tint));
    }
}

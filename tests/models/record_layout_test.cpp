/*
 * Checks how a record layout ties struct members to table columns, using a two-column probe table.
 * A member whose nullability differs from its column, or a column without a slot, raises
 * std::logic_error, while a fitting layout writes out only the slots that are present.
 */
#include "models/record_layout.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace zelvora;

namespace {

struct LayoutProbe {
    qint64 id = 0;
    std::optional<QString> note;
};

// A slot can be absent, or present and holding a null. That separates leaving a column out from
// writing NULL to it.
struct LayoutProbeSlots {
    Value<qint64> id;
    Value<std::optional<QString>> note;
};

const TableDef& probeTable() {
    static const TableDef d{.name = "probe",
                            .columns = {autoIdColumn(),
                                        {.name = "note", .field = "note", .type = ColumnType::Text, .nullable = true}}};
    return d;
}

} // namespace

TEST(RecordLayout, AMemberThatDoesNotFitItsColumnIsRefused) {
    using recordlayout::column;
    const ColumnDef notNullable{.name = "note", .field = "note", .type = ColumnType::Text};
    const ColumnDef nullable{.name = "id", .field = "id", .type = ColumnType::Integer, .nullable = true};
    // The column types fit in both cases; only nullability differs, once in each direction.
    EXPECT_THROW(column(&LayoutProbe::note, notNullable), std::logic_error);
    EXPECT_THROW(column(&LayoutProbe::id, nullable), std::logic_error);
    EXPECT_NO_THROW(column(&LayoutProbe::note, probeTable().columns[1]));
}

TEST(RecordLayout, InsertSlotsMustCoverEveryColumnInOrder) {
    // The table has two columns and only id gets a slot.
    EXPECT_THROW(SlotLayout<LayoutProbeSlots>(probeTable(), QStringLiteral("P"), &LayoutProbeSlots::id),
                 std::logic_error);

    const SlotLayout<LayoutProbeSlots> layout(probeTable(), QStringLiteral("P"), &LayoutProbeSlots::id,
                                              &LayoutProbeSlots::note);
    LayoutProbeSlots r;
    r.note = std::optional<QString>();
    // Only the present slot is written, under the column's SQL name, as a NULL.
    const ColumnValues v = layout.values(r);
    ASSERT_EQ(v.size(), 1);
    EXPECT_EQ(v[0].first, QStringLiteral("note"));
    EXPECT_TRUE(v[0].second.isNull());
    EXPECT_EQ(layout.show(r), QStringLiteral("P(id: absent, note: Value(null))"));
}

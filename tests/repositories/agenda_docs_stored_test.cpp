/*
 * Reads the same agenda_docs rows in two ways and expects equal results, with the repository's
 * byKind as the reference for agendaDocsStored. Rows are inserted by direct SQL as raw bytes, so
 * cells can hold text that a QString could not carry unchanged. The stored result keeps cells that
 * its own text() and doc() turn into strings, so those calls go through the result that owns the
 * rows.
 */
#include "models/agenda_doc.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/agenda_doc_repository.h"
#include "services/agenda/agenda_text.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"

#include <QByteArray>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;

namespace {

struct AgendaDocsStoredRead : ::testing::Test {
    std::shared_ptr<AppDatabase> db;

    void SetUp() override {
        // Replaced before the database is opened, so that the whole test runs on a new in-memory
        // store and sees no preference set by an earlier test.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        db = test::openFreshSessionDatabase();
        agendaDocRepository().ensureTables();
    }
    void TearDown() override { setSessionDatabase(nullptr); }

    // Cells as raw bytes stored as text, whatever they hold.
    void put(const char* id, const char* kind, const QByteArray& title, const QByteArray& ko, const QByteArray& en,
             const QByteArray& at) {
        // A QByteArray binds as a blob, and the CAST in the statement relabels its bytes as text
        // without checking them. Binding a QString instead would replace invalid sequences before
        // they reached the table.
        const auto cell = [](const QByteArray& b) { return QVariant(b); };
        db->sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) "
                                      "VALUES (?, ?, CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT))"),
                       {QString::fromUtf8(id), QString::fromUtf8(kind), cell(title), cell(ko), cell(en), cell(at)});
    }
};

// The narrow read is byKind's documents, in its order, cell for cell, and a document made from a
// row previews as byKind's does: odd, invalid and empty cells included.
TEST_F(AgendaDocsStoredRead, RowsAreByKindsDocumentsAndPreviewAsThey) {
    // Four rows share this time, so the two reads must also agree on the order of rows whose dates
    // are equal.
    const QByteArray stamp = "2025-03-01T09:00:00.000";
    const struct {
        const char* id;
        QByteArray title, ko, en, at;
    } rows[] = {
        {"korean", "기도", R"([{"insert":"주님  께\n 감사"}])", "", "2025-03-02T09:00:00.000"},
        {"empty", "", "", "", ""},
        {"invalid", "제\xff목", "[{\"insert\":\"a\xc3\x28 b\"}]", "\xed\xa0\x80", stamp},
        {"bom", "\xef\xbb\xbft", "\xef\xbb\xbf[{\"insert\":\"bom\"}]", "", stamp},
        {"nonchar", "x\xef\xbf\xbf", "[{\"insert\":\"y\xef\xbf\xbe\"}]", "", stamp},
        {"plain", "p", "not json  at\tall", "", "2025-03-01T09:00:00Z"},
        {"object", "o", R"({"a":1})", R"([{"insert":"english"}])", "garbage"},
        {"blank-ko", "b", "  \n", R"({"ops":[{"insert":"from en"},{"insert":7}]})", "2025-03-01T09:00:00.000123"},
        {"long", "l", "[{\"insert\":\"" + QByteArray(400, 'w') + "\"}]", "", stamp},
    };
    for (const auto& r : rows) put(r.id, "prayer", r.title, r.ko, r.en, r.at);
    // A row of another kind: if the filter let it through, the nine expected rows would become
    // ten.
    put("other", "writing", "w", "[]", "[]", stamp);

    const QList<AgendaDoc> want = agendaDocRepository().byKind(QStringLiteral("prayer"));
    const AgendaDocsStored got = agendaDocsStored(QStringLiteral("prayer"));
    // Fatal, because the loop indexes got.rows with positions taken from want.
    ASSERT_EQ(qsizetype(got.rows.size()), want.size());
    // Equal sizes alone would also hold if both reads came back empty, so the count is tied to the
    // rows put in.
    ASSERT_EQ(want.size(), qsizetype(std::size(rows)));
    for (qsizetype i = 0; i < want.size(); ++i) {
        // The date is handed in from the reference document, so the loop doesn't compare updatedAt
        // itself; what it does check is that position i holds the same document in both.
        const AgendaDoc doc = got.doc(got.rows[size_t(i)], want[i].updatedAt);
        SCOPED_TRACE(want[i].id.toStdString());
        EXPECT_EQ(doc.id, want[i].id);
        EXPECT_EQ(doc.kind, want[i].kind);
        EXPECT_EQ(doc.title, want[i].title);
        EXPECT_EQ(doc.deltaKo, want[i].deltaKo);
        EXPECT_EQ(doc.deltaEn, want[i].deltaEn);
        EXPECT_EQ(agendaPreview(doc), agendaPreview(want[i]));
        // Decoding one cell on its own must agree with what doc() made of it.
        EXPECT_EQ(got.text(got.rows[size_t(i)].title), want[i].title);
    }
    EXPECT_TRUE(agendaDocsStored(QStringLiteral("memo")).rows.empty());
}

} // namespace

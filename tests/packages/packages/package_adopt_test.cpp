/*
 * Checks how a package merges into a book that already lives in the library: adoptIntoExisting
 * takes over uids and translations without adding a book, and importAll brings in suggestions. The
 * PackageAdopt tests build a local book, alter a matching JSON manifest for the case, write it as
 * a package and adopt it. Paragraphs pair up by number, since the ids of the two sides are
 * unrelated. Results are read back through KqzBridge, ParagraphExtrasService and direct SQL. The
 * last test uses the plain fixture and covers the decision times of imported suggestions.
 */
#include "packages/packages/package_fixture.h"

#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <nlohmann/json.hpp>
#include <QDateTime>
#include <QHash>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Supplies both sides of an adoption. To follow a paragraph across, go by its number: package id
// 1002 is position 2, number 3, hence paraIds[3].
class PackageAdopt : public PackageFixture {
  protected:
    // A local book with paragraphs numbered 1..count (order = number).
    qint64 localBook(const QString& code, int count) {
        // A second call in the same test overwrites the paraIds entries of the first book, so the
        // hash then points at the newer one.
        auto b = BooksCompanion::insert(code, QStringLiteral("Local"), QStringLiteral("로컬"));
        const qint64 id = database().insertRecord(b);
        for (int i = 1; i <= count; ++i)
            paraIds.insert(i, database().sql().insert(
                                  QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index, "
                                                 "updated_at) VALUES (?, ?, '', ?, ?, 0)"),
                                  {id, QString::number(i), QStringLiteral("본문%1").arg(i), i}));
        return id;
    }

    // A package of `count` paragraphs numbered from `firstNumber`, ids 1000 + position, each with a uid.
    static Json manifest(const QString& code, int count, int firstNumber = 1) {
        // firstNumber shifts the numbers but not the ids or uids: 12 with a count of 100 gives ids
        // 1000 to 1099 and numbers 12 to 111.
        Json m = {{"format", 1}, {"book", {{"code", code.toStdString()}, {"titleKo", "먼 책"}}}};
        Json paras = Json::array();
        Json uids = Json::object();
        for (int i = 0; i < count; ++i) {
            const int id = 1000 + i;
            paras.push_back({{"id", id}, {"number", std::to_string(firstNumber + i)}, {"bodyKo", "x"}, {"orderIndex", i}});
            uids[std::to_string(id)] = "pU" + std::to_string(id);
        }
        m["paragraphs"] = paras;
        m["histories"] = Json::array();
        m["extras"] = {{"userNote", Json::object()}};
        // The book uid is bUfar whatever the code. A test that adopts into several books must set
        // its own, because a uid belongs to one live book.
        m["sync"] = {{"v", 1}, {"book", "bUfar"}, {"author", "far"}, {"authorName", "Far"}, {"paras", uids},
                     {"suggestions", Json::array()}};
        return m;
    }

    // The counter gives each package in a test its own file name: adopt1, adopt2 and so on.
    QString write(const Json& m) {
        return package(QStringLiteral("adopt%1.qrvpkg").arg(++_n), QByteArray::fromStdString(m.dump()));
    }

    // Yields the id of the adopted book, or no value when no book qualifies. A malformed manifest
    // throws StateError instead.
    static std::optional<qint64> adopt(const QString& path, const QString& folder = {}) {
        return awaitTask(BookPackageService::instance().adoptIntoExisting(path, folder), 20000);
    }

    // Taking over a translation leaves one history row with this note, so the count tells a
    // takeover from an untouched paragraph. The text must match the stored note exactly.
    static qint64 adoptionRows(qint64 para) {
        return count(QStringLiteral("SELECT COUNT(*) FROM paragraph_histories WHERE paragraph_id = ? AND note = ?"),
                     {para, QStringLiteral("KQZ01 첫 동기화")});
    }

    // Paragraph number to local id. Entries stay until overwritten or cleared by the test.
    QHash<int, qint64> paraIds;

  private:
    int _n = 0;
};

TEST_F(PackageAdopt, TakesOverUidsAndTranslationsAndPlacesTheBook) {
    const qint64 book = localBook(QStringLiteral("gen"), 10);
    const QString target = folder(LibraryTreeRepository::rootId, QStringLiteral("받은 책"));
    KqzBridge::install(database());
    KqzBridge::setIdentity(database(), QStringLiteral("me"), QStringLiteral("Me"), QStringLiteral("dev1"));
    Json m = manifest(QStringLiteral("gen"), 10);
    // Id 1002 is number 3 and gets a translation; id 1004 is number 5 and loses its uid.
    m["extras"]["userNote"]["1002"] = "새 번역";
    m["sync"]["paras"].erase("1004");
    const qint64 booksBefore = books();

    ASSERT_EQ(adopt(write(m), target), book);
    EXPECT_EQ(books(), booksBefore);
    auto& db = database();
    EXPECT_EQ(KqzBridge::uidOf(db, QStringLiteral("book"), book), QStringLiteral("bUfar"));
    EXPECT_EQ(KqzBridge::uidOf(db, QStringLiteral("para"), paraIds[3]), QStringLiteral("pU1002"));
    // A paragraph the package gave no uid gets one of this library.
    const std::optional<QString> own = KqzBridge::uidOf(db, QStringLiteral("para"), paraIds[5]);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->startsWith(u'p') && *own != QStringLiteral("pU1004"));
    EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(paraIds[3]), QStringLiteral("새 번역"));
    EXPECT_EQ(adoptionRows(paraIds[3]), 1);
    // kqz_quiet must be empty once adoption returns, here and after a failed one.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kqz_quiet")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kqz_paras")), 0) << "taken over, not sent back as an edit here";
    auto& tree = LibraryTreeRepository::instance();
    ASSERT_EQ(tree.linksOf(target).size(), 1);

    // Again: the same translation writes nothing, the placement is not doubled.
    ASSERT_EQ(adopt(write(m), target), book);
    // Still 1, not 2: an equal text does not count as a takeover.
    EXPECT_EQ(adoptionRows(paraIds[3]), 1);
    EXPECT_EQ(tree.linksOf(target).size(), 1);
}

TEST_F(PackageAdopt, NeedsNinetyPercentOfTheNumberedParagraphs) {
    // With 100 paragraphs on both sides one match is one percent, so 90 and 89 matches lie on
    // either side of the limit.
    const qint64 book = localBook(QStringLiteral("ps"), 100);
    struct Case {
        int firstNumber;
        bool adopted;
    };
    // Numbers 11..110 leave 90 matches; 12..111 leave 89.
    for (const Case c : {Case{12, false}, Case{11, true}}) {
        // The refused case runs first, while the book is untouched; in the other order it would
        // meet a book already adopted.
        const std::optional<qint64> got = adopt(write(manifest(QStringLiteral("ps"), 100, c.firstNumber)));
        EXPECT_EQ(got.has_value(), c.adopted) << c.firstNumber;
        if (c.adopted) {
            EXPECT_EQ(*got, book);
        }
    }
    Json unnumbered = manifest(QStringLiteral("ps"), 5);
    for (Json& p : unnumbered["paragraphs"])
        p["number"] = nullptr;
    EXPECT_FALSE(adopt(write(unnumbered)));
    // All 100 numbers match here; the absent sync block alone prevents adoption.
    Json noSync = manifest(QStringLiteral("ps"), 100);
    noSync.erase("sync");
    EXPECT_FALSE(adopt(write(noSync)));
    const QString plain = file(QStringLiteral("plain.zip"));
    writeZip(plain, {{QStringLiteral("a.txt"), "x"}});
    EXPECT_FALSE(adopt(plain));
}

TEST_F(PackageAdopt, FindsTheBookByOriginCodeAndPassesOverOneSyncedElsewhere) {
    // This book matches by its own code but holds bUother while the package says bUfar, so the
    // search has to go on to another candidate.
    const qint64 taken = localBook(QStringLiteral("gen"), 3);
    KqzBridge::install(database());
    KqzBridge::ensureUid(database(), QStringLiteral("book"), QString::number(taken), QStringLiteral("bUother"));
    // The code differs from the package's; the origin code set next is the link. From here paraIds
    // refers to this book's paragraphs.
    const qint64 renamed = localBook(QStringLiteral("gen_imp1abc"), 3);
    ParagraphExtrasService::instance().setBookOriginCode(renamed, QStringLiteral("gen"));
    // Local paragraphs that carry uids keep them.
    KqzBridge::ensureUid(database(), QStringLiteral("para"), QString::number(paraIds[1]), QStringLiteral("pUmine"));

    EXPECT_EQ(adopt(write(manifest(QStringLiteral("gen"), 3))), renamed);
    EXPECT_EQ(KqzBridge::uidOf(database(), QStringLiteral("book"), taken), QStringLiteral("bUother"));
    EXPECT_EQ(KqzBridge::uidOf(database(), QStringLiteral("para"), paraIds[1]), QStringLiteral("pUmine"));
    EXPECT_EQ(KqzBridge::uidOf(database(), QStringLiteral("para"), paraIds[2]), QStringLiteral("pU1001"));

    // A package whose uid another live book holds is that book's: no other book takes it over.
    const qint64 third = localBook(QStringLiteral("lev"), 3);
    // Code and all three numbers fit the new book, so the uid held by the first one is the only
    // obstacle.
    Json held = manifest(QStringLiteral("lev"), 3);
    held["sync"]["book"] = "bUother";
    EXPECT_FALSE(adopt(write(held)));
    // The refusal leaves both sides alone: the uid still leads to its holder, and the new book
    // gets none, not even a generated one.
    EXPECT_EQ(KqzBridge::localOf(database(), QStringLiteral("book"), QStringLiteral("bUother")), QString::number(taken));
    EXPECT_FALSE(KqzBridge::uidOf(database(), QStringLiteral("book"), third));
}

TEST_F(PackageAdopt, AClaimedDecisionTimeOverridesTheLocalTranslationOnlyWhenItIsReal) {
    const QString local = QStringLiteral("로컬 번역");
    const QString far = QStringLiteral("먼 번역");
    // The local translation dates from an hour ago, so a claim from a minute ago is newer and one
    // from a day ago older.
    const QString hourAgo = isoTime(QDateTime::currentDateTime().addSecs(-3600));
    const QString minuteAgo = isoTime(QDateTime::currentDateTime().addSecs(-60));
    const QString dayAgo = isoTime(QDateTime::currentDateTime().addDays(-1));
    // historyAt dates a history row in the package, acceptedAt an accepted suggestion; an unset
    // one leaves that evidence out of the manifest.
    struct Case {
        const char* what;
        std::optional<QString> historyAt;
        std::optional<QString> acceptedAt;
        bool takenOver;
    };
    // With no claim the package's translation wins. A claim that is older, unreadable or in the
    // future does worse than none: the local text stays. The year 2999 is later than the local
    // change, but it has not happened yet and so does not count.
    const Case cases[] = {
        {"no claim", std::nullopt, std::nullopt, true},
        {"after the local change", minuteAgo, std::nullopt, true},
        {"before the local change", dayAgo, std::nullopt, false},
        {"not a time", QStringLiteral("yesterday"), std::nullopt, false},
        {"in the future", QStringLiteral("2999-01-01T00:00:00"), std::nullopt, false},
        {"accepted in the future", std::nullopt, QStringLiteral("2999-01-01T00:00:00Z"), false},
        {"accepted after the local change", std::nullopt, isoTime(QDateTime::currentDateTimeUtc().addSecs(-60)), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own book and uids, dec1 to dec7, since a uid bound to an earlier
        // case's book would block the next adoption.
        const QString code = QStringLiteral("dec%1").arg(++n);
        paraIds.clear();
        const qint64 book = localBook(code, 2);
        const qint64 para = paraIds[1];
        // setUserNote adds no history row, as the count of 0 in the next test shows. The row is
        // therefore inserted by hand to date the local change, in seconds since the epoch.
        ParagraphExtrasService::instance().setUserNote(para, local);
        database().sql().exec(QStringLiteral("INSERT INTO paragraph_histories (paragraph_id, field_name, old_value, "
                                             "new_value, note, changed_at) VALUES (?, 'userNote', '', ?, 'human-edit', ?)"),
                              {para, local, parseIsoTime(hourAgo).toSecsSinceEpoch()});
        Json m = manifest(code, 2);
        m["sync"]["book"] = ("bU" + code).toStdString();
        const std::string uid = ("pU" + code).toStdString();
        m["sync"]["paras"]["1000"] = uid;
        m["sync"]["paras"].erase("1001");
        m["extras"]["userNote"]["1000"] = far.toStdString();
        if (c.historyAt)
            m["histories"].push_back({{"id", 1}, {"paragraphId", 1000}, {"fieldName", "userNote"}, {"oldValue", ""},
                                      {"newValue", far.toStdString()}, {"changedAt", c.historyAt->toStdString()}});
        if (c.acceptedAt)
            m["sync"]["suggestions"].push_back({{"sid", "sx" + uid}, {"uid", uid}, {"text", far.toStdString()},
                                                {"status", "accepted"}, {"decided_at", c.acceptedAt->toStdString()}});

        ASSERT_EQ(adopt(write(m)), book) << c.what;
        EXPECT_EQ(ParagraphExtrasService::instance().userNoteOf(para), c.takenOver ? far : local) << c.what;
        EXPECT_EQ(adoptionRows(para), c.takenOver ? 1 : 0) << c.what;
        // A translation that loses is not dropped: it waits as an open suggestion from the
        // package's author, with the local text as its base.
        const qint64 waiting =
            count(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE uid = ? AND text = ? AND base = ? "
                                 "AND status = 'open' AND author = 'far'"),
                  {QString::fromStdString(uid), far, local});
        EXPECT_EQ(waiting, c.takenOver ? 0 : 1) << c.what;
        database().sql().exec(QStringLiteral("DELETE FROM kqz_suggestions"));
    }
}

// Number 1 receives the text it already has, number 2 only spaces. Adoption still succeeds; just
// the translations are passed over, so no history row appears.
TEST_F(PackageAdopt, BlankOrEqualTranslationsChangeNothingAndABadOrderFailsCleanly) {
    const qint64 book = localBook(QStringLiteral("same"), 3);
    ParagraphExtrasService::instance().setUserNote(paraIds[1], QStringLiteral("같음"));
    Json m = manifest(QStringLiteral("same"), 3);
    m["extras"]["userNote"]["1000"] = "같음";
    m["extras"]["userNote"]["1001"] = "   ";
    ASSERT_EQ(adopt(write(m)), book);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM paragraph_histories")), 0);
    EXPECT_TRUE(ParagraphExtrasService::instance().userNoteOf(paraIds[2]).isEmpty());

    // A string where orderIndex needs a number throws instead of giving no value, and kqz_quiet
    // must end up empty on this path too.
    Json bad = manifest(QStringLiteral("same"), 3);
    bad["paragraphs"][1]["orderIndex"] = "second";
    EXPECT_THROW(adopt(write(bad)), StateError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kqz_quiet")), 0);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

using PackageDecisions = PackageFixture;

// Suggestions that a package brings to a book that lives here keep a local decision and carry
// only real, past times.
TEST_F(PackageDecisions, ImportedDecisionTimesAreRealAndNeverPassALocalDecision) {
    // The first import creates the book with its uids, so the second one meets a book that already
    // lives here.
    const QString sync = QStringLiteral(R"(,"sync":{"v":1,"book":"b-dec","author":"far","paras":{"100":"p-dec"}})");
    importAll(package(QStringLiteral("a.qrvpkg"), sampleManifest(QStringLiteral("dec"), QStringLiteral("결정"), sync)));
    auto& db = database();
    KqzBridge::setIdentity(db, QStringLiteral("me"), QStringLiteral("Me"), QStringLiteral("dev1"));
    // This decision is older than the one the package brings for the same sid, 2025 against 2999,
    // so letting the later time win would lose it.
    SuggestionOptions local;
    local.sid = QStringLiteral("s-local");
    local.status = QStringLiteral("rejected");
    local.decidedAt = QStringLiteral("2025-01-01T00:00:00Z");
    KqzBridge::addSuggestion(db, QStringLiteral("far"), QStringLiteral("Far"), QStringLiteral("b"),
                             QStringLiteral("b-dec"), QStringLiteral("t"), QStringLiteral("p-dec"), local);

    const QString past = QStringLiteral("2025-06-01T10:00:00Z");
    // The rows cover a future time, an unreadable one, a past one and a clash with the local
    // decision. arg fills both occurrences of %1.
    const QString sug = QStringLiteral(
        R"(,"sync":{"v":1,"book":"b-dec","author":"far","paras":{"100":"p-dec"},"suggestions":[
{"sid":"s-future","uid":"p-dec","text":"a","author":"far","status":"accepted","created_at":"2999-01-01T00:00:00Z","decided_at":"2999-01-01T00:00:00Z"},
{"sid":"s-bad","uid":"p-dec","text":"b","author":"far","status":"accepted","created_at":"later","decided_at":"soon"},
{"sid":"s-past","uid":"p-dec","text":"c","author":"far","status":"accepted","created_at":"%1","decided_at":"%1"},
{"sid":"s-local","uid":"p-dec","text":"t","author":"far","status":"accepted","decided_at":"2999-01-01T00:00:00Z"}]})")
                            .arg(past);
    // A second of slack on each side keeps the window valid even if stored times are cut to whole
    // seconds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    importAll(package(QStringLiteral("b.qrvpkg"), sampleManifest(QStringLiteral("dec"), QStringLiteral("결정"), sug)));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

    auto row = [&](const char* sid) {
        return db.sql().queryOne(QStringLiteral("SELECT status, created_at, decided_at FROM kqz_suggestions WHERE sid = ?"),
                                 {QString::fromLatin1(sid)});
    };
    // A future or unreadable time is replaced by the time of the import in both columns, while the
    // suggestion itself is kept.
    for (const char* sid : {"s-future", "s-bad"}) {
        const auto r = row(sid);
        ASSERT_TRUE(r) << sid;
        for (const char* column : {"created_at", "decided_at"}) {
            const QDateTime at = parseIsoTime(r->value(QString::fromLatin1(column)).toString());
            EXPECT_TRUE(at.isValid() && at >= before && at <= after) << sid << " " << column;
        }
    }
    EXPECT_EQ(row("s-past")->value(QStringLiteral("decided_at")).toString(), past);
    EXPECT_EQ(row("s-local")->value(QStringLiteral("status")).toString(), QStringLiteral("rejected"));
    EXPECT_EQ(row("s-local")->value(QStringLiteral("decided_at")).toString(), QStringLiteral("2025-01-01T00:00:00Z"));
}

} // namespace
} // namespace zelvora::test

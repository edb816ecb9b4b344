/*
 * Feeds book packages, proofreading packages and bookmark boxes with extreme JSON to the import
 * services, then checks the exact refusal text and the database left behind. Small helpers build
 * the hostile manifest and the localized reason expected for it, and messageOf turns a thrown
 * StateError into a string to compare. The table-driven tests take a baseline, write one archive
 * per case, import it and look for stored traces. Two inputs with 200,000 keys show that sheer key
 * count is no ground for refusal.
 */
#include "packages/packages/package_fixture.h"

#include "services/packages/book_opkg_service.h"
#include "services/packages/package_json.h"
#include "services/packages/wqm_box_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "util/state_error.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using HostilePackage = PackageFixture;

QString tr(const char* key, const QVariantMap& params = {}) {
    return L10nService::instance().t(QString::fromLatin1(key), params);
}

// The depth comes from PackageJson::limits(), so this expectation follows a change of the limit;
// the kilobyte figures passed to tooLong do not.
QString tooDeep() {
    return tr("jsonFaultTooDeep", {{QStringLiteral("n"), PackageJson::limits().maxDepth}});
}

// `kb` is the limit named in the message, not the length of the input: a 2 MB title reports 4.
QString tooLong(const char* field, qulonglong kb) {
    return tr("jsonFaultTextTooLong", {{QStringLiteral("field"), QString::fromLatin1(field)}, {QStringLiteral("n"), kb}});
}

// deepValue(3) is [[[]]], well-formed JSON, so only the depth can be the reason for refusal.
QByteArray deepValue(int levels) {
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

// The sample book with one member of its book block replaced by `raw` JSON text.
QByteArray withBookMember(const char* key, const QByteArray& raw) {
    // `raw` must be a complete JSON value, quotes included. The member goes last in the block, so
    // passing titleKo puts that key there twice, the new value second.
    return QByteArray(R"({"book":{"code":"hostile","titleEn":"H","titleKo":"적대",")") + key + "\":" + raw +
           R"(},"paragraphs":[{"id":1,"number":"1","bodyEn":"a","bodyKo":"가"}]})";
}

// Only StateError is caught. The literal returned after a normal run matches no expected message,
// so an import that wrongly succeeds shows up as a mismatch.
QString messageOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const StateError& e) {
        return e.message();
    }
    return QStringLiteral("(accepted)");
}

TEST_F(HostilePackage, ABookPackageBeyondTheBoundsIsRefusedAndNothingIsStored) {
    // Limits differ by field: 2048 KB stands against 4 for titleKo, 600 KB against 512 for bodyKo.
    const QString twoMb = QStringLiteral("\"%1\"").arg(QString(2 * 1024 * 1024, u'x'));
    const QString longBody = QStringLiteral("\"%1\"").arg(QString(600 * 1024, u'x'));
    const struct {
        const char* name;
        QByteArray manifest;
        QString reason;
    } cases[] = {
        {"60,000 levels", withBookMember("description", deepValue(60'000)), tooDeep()},
        {"2 MB title", withBookMember("titleKo", twoMb.toUtf8()), tooLong("titleKo", 4)},
        {"600 KB paragraph",
         QByteArray(R"({"book":{"code":"h2"},"paragraphs":[{"id":1,"bodyKo":)") + longBody.toUtf8() + "}]}",
         tooLong("bodyKo", 512)},
        {"1e30", withBookMember("year", "1e30"), tr("jsonFaultNumber")},
        {"20 digits", withBookMember("orderIndex", "99999999999999999999"), tr("jsonFaultNumber")},
        {"lone surrogate", withBookMember("author", R"("\ud800")"), tr("jsonFaultSyntax")},
    };
    const qint64 before = books();
    for (const auto& c : cases) {
        const QString path = package(QStringLiteral("hostile.qrvpkg"), c.manifest);
        // Long runs of one character compress well, so 2 MB of text arrives in a file under 64 KB
        // and file size says little about what the reader will meet.
        EXPECT_LT(readAll(path).size(), 64 * 1024) << c.name << ": the fixture is small";
        EXPECT_EQ(messageOf([&] { importAll(path); }),
                  tr("pkgBadManifest", {{QStringLiteral("error"), c.reason}}))
            << c.name;
        EXPECT_EQ(books(), before) << c.name;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM library_book_links")), 0) << c.name;
        // Adoption is a separate entry point and must refuse with the same message, not with an
        // empty result.
        EXPECT_EQ(messageOf([&] { awaitTask(BookPackageService::instance().adoptIntoExisting(path, QString()), 20000); }),
                  tr("pkgBadManifest", {{QStringLiteral("error"), c.reason}}))
            << c.name << " (adopt)";
    }
}

// A backslash separates folders for every reader: the first manifest in archive order is the one,
// whether it is named "a\\book_package.json" or "book_package.json".
TEST_F(HostilePackage, EveryReaderTakesTheSameManifestWhateverTheSeparator) {
    // The good manifest stands first, so a reader that took the second entry would fail on depth
    // instead of storing the title.
    const ZipEntries entries{{QStringLiteral("a\\book_package.json"), sampleManifest(QStringLiteral("safe"), QStringLiteral("안전"))},
                             {QStringLiteral("book_package.json"), withBookMember("description", deepValue(60'000))}};
    const QString path = file(QStringLiteral("two.qrvpkg"));
    writeZip(path, entries);
    EXPECT_EQ(importAll(path), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM books WHERE title_ko = '안전'")), 1);

    const QString opkg = file(QStringLiteral("two.qrvopkg"));
    writeZip(opkg, entries);
    // This importer adds a book of its own beside the one just imported, so the title count rises
    // from 1 to 2.
    const OpkgResult r = awaitTask(bookOpkgService().importOpkg(opkg), 20000);
    EXPECT_TRUE(r.newBook);
    EXPECT_EQ(r.title, QStringLiteral("안전"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM books WHERE title_ko = '안전'")), 2);
}

TEST_F(HostilePackage, AProofreadingPackageBeyondTheBoundsIsDamagedAndChangesNothing) {
    const struct {
        const char* name;
        QByteArray manifest;
        QString reason;
    } cases[] = {
        {"60,000 levels", R"({"opkg":{"kind":"updates"},"sync":{"book":"b","x":)" + deepValue(60'000) + "}}", tooDeep()},
        {"2 MB author", R"({"opkg":{"kind":"updates","authorName":")" + QByteArray(2 * 1024 * 1024, 'a') + "\"}}",
         tooLong("authorName", 4)},
        {"20 digits", R"({"opkg":{"kind":"updates","v":99999999999999999999}})", tr("jsonFaultNumber")},
    };
    const qint64 before = books();
    for (const auto& c : cases) {
        const QString path = file(QStringLiteral("hostile.qrvopkg"));
        writeZip(path, {{QStringLiteral("book_opkg.json"), c.manifest}});
        EXPECT_EQ(messageOf([&] { awaitTask(bookOpkgService().importOpkg(path), 20000); }),
                  tr("opkgDamaged", {{QStringLiteral("error"), c.reason}}))
            << c.name;
        EXPECT_EQ(books(), before) << c.name;
    }
    // 200,000 keys read in one pass: the package is read and then found to be for a book not here.
    QByteArray many = R"({"opkg":{"kind":"updates"},"sync":{"book":"elsewhere","paras":{)";
    // Each generated pair ends in a comma; the closing `last` member keeps the JSON valid.
    for (int i = 0; i < 200'000; ++i) many += "\"" + QByteArray::number(i) + "\":\"u" + QByteArray::number(i) + "\",";
    many += R"("last":"u"}}})";
    const QString large = file(QStringLiteral("large.qrvopkg"));
    writeZip(large, {{QStringLiteral("book_opkg.json"), many}});
    EXPECT_EQ(messageOf([&] { awaitTask(bookOpkgService().importOpkg(large), 20000); }), tr("opkgBookNotHere"));
}

TEST_F(HostilePackage, ABoxBeyondTheBoundsIsRefusedAndAddsNoBookmark) {
    // The box names its paragraph by book code and number. Without that book, a missing bookmark
    // would prove nothing.
    ASSERT_EQ(importAll(package(QStringLiteral("s.qrvpkg"), sampleManifest(QStringLiteral("boxed"), QStringLiteral("상자")))), 1);
    const qint64 para = count(QStringLiteral("SELECT p.id FROM paragraphs p JOIN books b ON b.id = p.book_id "
                                             "WHERE b.code = 'boxed' AND p.number = '1'"));
    ASSERT_GT(para, 0);
    auto& extras = ParagraphExtrasService::instance();
    ASSERT_FALSE(extras.isBookmarked(para));
    // `more` lands inside sections, right after the bookmarks array, so it has to begin with a
    // comma.
    const auto box = [](const QByteArray& label, const QByteArray& more = {}) {
        return R"({"sections":{"bookmarks":[{"book":"boxed","num":"1","label":)" + label + "}]" + more + "}}";
    };
    const struct {
        const char* name;
        QByteArray head;
        QString reason;
    } cases[] = {
        {"60,000 levels", box("\"x\"", ",\"x\":" + deepValue(60'000)), tooDeep()},
        {"2 MB label", box("\"" + QByteArray(2 * 1024 * 1024, 'l') + "\""), tooLong("label", 4)},
        {"1e30", box("\"x\"", ",\"n\":1e30"), tr("jsonFaultNumber")},
        {"lone surrogate", box(R"("\ud800")"), tr("jsonFaultSyntax")},
    };
    for (const auto& c : cases) {
        const QString path = file(QStringLiteral("hostile.wqmbox"));
        writeZip(path, {{QStringLiteral("wqm_box.json"), c.head}});
        EXPECT_EQ(messageOf([&] { awaitTask(WqmBoxService::instance().import(path), 20000); }),
                  tr("boxBadHead", {{QStringLiteral("error"), c.reason}}))
            << c.name;
        // In the depth and 1e30 cases the bookmark itself is well-formed and the fault sits beside
        // it, so nothing may be stored ahead of the refusal.
        EXPECT_FALSE(extras.isBookmarked(para)) << c.name;
    }
    // 200,000 keys beside the bookmark: read in one pass, and the bookmark comes in.
    QByteArray many = ",\"ignored\":{";
    for (int i = 0; i < 200'000; ++i) many += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    many += "\"end\":0}";
    const QString large = file(QStringLiteral("large.wqmbox"));
    writeZip(large, {{QStringLiteral("wqm_box.json"), box("\"표시\"", many)}});
    const WqmBoxCounts counts = awaitTask(WqmBoxService::instance().import(large), 20000);
    EXPECT_EQ(counts.bm, 1);
    EXPECT_TRUE(extras.isBookmarked(para));
}

} // namespace
} // namespace zelvora::test

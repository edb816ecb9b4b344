/*
 * Checks distance, parsing, labels, caching and nearest-first lookup of centres against JSON that
 * the tests write under a temporary asset root. The fixture swaps that root in before a test and
 * puts the old one back afterwards, clearing the service's cache both times, because the service
 * is one shared instance whose list would otherwise pass between tests. A test that needs a list
 * writes the asset, runs the service's task to its end with awaitTask and inspects the result.
 * Order matters: a list already cached hides a newly written asset until the service is told to
 * forget.
 */
#include "platform/asset_bundle.h"
#include "services/records/tavir_centers_service.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QThreadPool>
#include <cmath>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// A centres asset under an asset root of the test's own.
class Centres : public ::testing::Test {
  protected:
    // The old root is saved before the ASSERT that can end this function early, so TearDown, which
    // GoogleTest runs even then, has a real path to restore.
    void SetUp() override {
        _appRoot = AssetBundle::rootFolder();
        l10n().ensureLocaleCodes({QStringLiteral("ko"), QStringLiteral("en")});
        ASSERT_TRUE(QDir().mkpath(_root.path() + QStringLiteral("/assets/data")));
        AssetBundle::setRootFolderForTests(_root.path());
        TavirCentersService::instance().forgetForTests();
    }
    void TearDown() override {
        AssetBundle::setRootFolderForTests(_appRoot);
        TavirCentersService::instance().forgetForTests();
        // The label test switches the shared locale to en; this keeps later tests starting from
        // ko.
        l10n().setLocaleByCode(QStringLiteral("ko"));
    }
    // Opening with WriteOnly truncates, so a second call replaces the earlier asset. The file is
    // flushed and closed when f goes out of scope, before the caller starts a read.
    void writeAsset(const QByteArray& text) {
        QFile f(_root.path() + QStringLiteral("/assets/data/tavir_centers.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The number ends up in the name, so a test can tell which asset a list came from, as with
    // "Centre 3".
    static Json centre(int i, double lat, double lng, const char* type = "local") {
        return {{"type", type}, {"name", "Centre " + std::to_string(i)}, {"country", "Land"}, {"iso2", "LD"}, {"city", "City"},
                {"lat", lat}, {"lng", lng}, {"verified", true}};
    }
    // GoogleTest builds a new fixture for each test, so each gets its own empty directory, removed
    // with the fixture after TearDown.
    QTemporaryDir _root;
    QString _appRoot;
};

TEST_F(Centres, DistancesAreHaversineAndAlwaysNumbers) {
    struct Case {
        double lat1, lng1, lat2, lng2;
    };
    const Case cases[] = {{0, 0, 0, 0},         {0, 0, 0, 1},          {37.5665, 126.978, 32.8, 35.0}, {51.5, -0.12, 40.7, -74.0},
                          {10, 20, -10, -160},  {0, 0, 1e-9, 180},     {89.9, 0, -89.9, 180},          {-33.87, 151.21, 33.87, -28.79}};
    // Python computes the reference values separately. The clamp to 0..1 matters for nearly
    // antipodal points, where rounding may lift h just above 1 and asin would raise an error. For
    // 0,0 to 0,1, h is sin²(0.5°), giving 12742 × 0.0087266 = 111.19.
    QString script = QStringLiteral(
        "import math,sys\n"
        "for a in sys.argv[1:]:\n"
        "  p=[float(x)*math.pi/180 for x in a.split(',')]\n"
        "  h=math.sin((p[2]-p[0])/2)**2+math.cos(p[0])*math.cos(p[2])*math.sin((p[3]-p[1])/2)**2\n"
        "  print('%.9f'%(12742*math.asin(math.sqrt(min(1.0,max(0.0,h))))))\n");
    QStringList args{QStringLiteral("-c"), script};
    // Seventeen significant digits carry a double through text unchanged, so both sides work on
    // identical inputs.
    for (const Case& c : cases) args << QStringLiteral("%1,%2,%3,%4").arg(c.lat1, 0, 'g', 17).arg(c.lng1, 0, 'g', 17).arg(c.lat2, 0, 'g', 17).arg(c.lng2, 0, 'g', 17);
    QProcess python;
    python.start(QStringLiteral("python3"), args);
    ASSERT_TRUE(python.waitForFinished(30000));
    const QStringList want = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // One line is printed per case; if the script stops early, the count differs and the test ends
    // before want is indexed out of range.
    ASSERT_EQ(want.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const double got = TavirCentersService::km(c.lat1, c.lng1, c.lat2, c.lng2);
        EXPECT_TRUE(std::isfinite(got)) << i;
        EXPECT_NEAR(got, want[int(i)].toDouble(), 1e-6) << i;
    }
    EXPECT_DOUBLE_EQ(TavirCentersService::km(12, 34, 12, 34), 0);
    EXPECT_NEAR(TavirCentersService::km(0, 0, 0, 1), 111.19, 0.01);
    // Nearly antipodal points: about half the circumference, not NaN.
    EXPECT_NEAR(TavirCentersService::km(-33.87, 151.21, 33.87, -28.79), 20015.1, 0.1);
}

// Text fields are lenient: the name is trimmed, a null city becomes empty and a numeric phone
// becomes its digits. The flag is strict: the string "true" doesn't count as verified, the JSON
// boolean does.
TEST_F(Centres, OneObjectReadsAsTheTableSays) {
    const Json full = Json::parse(R"({"type":"house_of_worship","name":"  Temple ","country":"Land","city":null,"address":"1 Road",
        "phone":82212345678,"email":"a@b.org","website":"tavir.org","source_url":"x","lat":1.5,"lng":-2,"verified":"true"})");
    const std::optional<TavirCenter> c = TavirCenter::fromJson(full);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, QStringLiteral("Temple"));
    EXPECT_EQ(c->city, QString());
    EXPECT_EQ(c->phone, QStringLiteral("82212345678"));
    EXPECT_FALSE(c->verified);
    // Coordinates in the key have five fixed decimals, so 1.5 becomes 1.50000.
    EXPECT_EQ(c->photoKey(), QStringLiteral("Temple|1.50000,-2.00000"));
    // Both coordinates must be present as JSON numbers; a missing, quoted or null one rejects the
    // object, as does a value that is no object.
    for (const char* bad : {R"({"lat":1})", R"({"lat":"1","lng":2})", R"({"lat":1,"lng":null})", R"([1,2])"})
        EXPECT_FALSE(TavirCenter::fromJson(Json::parse(bad))) << bad;
    EXPECT_TRUE(TavirCenter::fromJson(Json::parse(R"({"lat":1,"lng":2,"verified":true})"))->verified);
}

// An empty type and "World_Centre" both fall back to the local entry, so matching is exact,
// including case.
TEST_F(Centres, TypesHaveLabelsIconsAndColours) {
    struct Case {
        const char* type;
        const char* ko;
        const char* en;
        const char* icon;
        QRgb colour;
    };
    const Case cases[] = {
        {"world_centre", "세계 센터", "World Centre", "star", 0xFFB8860B},
        {"house_of_worship", "예배당", "House of Worship", "account_balance", 0xFF6A4BA1},
        {"national_centre", "국가 센터", "National Centre", "location_city", 0xFF1D6073},
        {"national_office_contact", "국가 사무소", "National Office", "markunread_mailbox", 0xFF5C7A85},
        {"local", "지역 센터", "Local Centre", "place", 0xFF2E7D32},
        {"", "지역 센터", "Local Centre", "place", 0xFF2E7D32},
        {"World_Centre", "지역 센터", "Local Centre", "place", 0xFF2E7D32},
    };
    // With en active, typeLabel(true) must still return the Korean text: the argument picks the
    // language, not the current locale.
    l10n().setLocaleByCode(QStringLiteral("en"));
    for (const Case& c : cases) {
        TavirCenter centre;
        centre.type = QString::fromLatin1(c.type);
        EXPECT_EQ(centre.typeLabel(true), QString::fromUtf8(c.ko)) << c.type;
        EXPECT_EQ(centre.typeLabel(false), QString::fromUtf8(c.en)) << c.type;
        EXPECT_EQ(_iconOf(centre.type), QString::fromLatin1(c.icon)) << c.type;
        EXPECT_EQ(_colorOf(centre.type), c.colour) << c.type;
    }
}

TEST_F(Centres, TheAssetIsReadOnceAndAnyBadEntryEmptiesIt) {
    struct Case {
        QByteArray text;
        int count;
    };
    Json good = Json::array({centre(1, 10, 10), centre(2, 20, 20)});
    Json noLat = good;
    // Two good entries come before the bad one, so a loader that merely skipped it would return 2,
    // not 0.
    noLat.push_back({{"name", "x"}, {"lng", 3}});
    Json notObject = good;
    notObject.push_back(5);
    const Case cases[] = {{QByteArray::fromStdString(good.dump()), 2},
                          {QByteArray::fromStdString(noLat.dump()), 0},
                          {QByteArray::fromStdString(notObject.dump()), 0},
                          {R"({"a":1})", 0},
                          {"[{", 0},
                          {"[]", 0}};
    for (const Case& c : cases) {
        // Without this, every later case would get the first case's cached list of two.
        TavirCentersService::instance().forgetForTests();
        writeAsset(c.text);
        const TavirCenterList list = awaitTask(TavirCentersService::instance().all(), 20000);
        EXPECT_EQ(list->size(), c.count) << c.text.left(60).toStdString();
    }
    // Cached for the process: a changed asset is not read again.
    TavirCentersService::instance().forgetForTests();
    writeAsset(QByteArray::fromStdString(good.dump()));
    const TavirCenterList first = awaitTask(TavirCentersService::instance().all(), 20000);
    writeAsset("[]");
    // Compares pointers, not contents: the very same list object must come back although the file
    // now holds an empty array.
    EXPECT_EQ(awaitTask(TavirCentersService::instance().all(), 20000).get(), first.get());
    // A missing asset is an empty list too.
    TavirCentersService::instance().forgetForTests();
    QFile::remove(_root.path() + QStringLiteral("/assets/data/tavir_centers.json"));
    EXPECT_TRUE(awaitTask(TavirCentersService::instance().all(), 20000)->isEmpty());
    EXPECT_TRUE(awaitTask(TavirCentersService::instance().nearest(5, 0, 0), 20000).isEmpty());
}

// A read whose list comes back after the cache was forgotten and the asset moved never lands: the
// caller and every later one get the asset of now.
TEST_F(Centres, AReadOvertakenByAForgetIsNotKept) {
    writeAsset(QByteArray::fromStdString(Json::array({centre(1, 10, 10), centre(2, 20, 20)}).dump()));
    // The pool's one worker is held, so that the read waits in its queue and the call is left
    // awaiting it; then the worker reads the first asset, and its answer waits for the event loop.
    QThreadPool* pool = QThreadPool::globalInstance();
    // Drains earlier jobs first, so that the blocking job below takes the single worker.
    pool->waitForDone();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore hold;
    pool->start([&hold] { hold.acquire(); });
    // A QCoro task starts running when called, so the read is queued here rather than when early
    // is awaited.
    QCoro::Task<TavirCenterList> early = TavirCentersService::instance().all();
    hold.release();
    // Blocks without running the event loop, so the read ends but its result isn't delivered yet.
    // It also guarantees that the job using hold by reference has finished.
    pool->waitForDone();
    // The pool is global, so its thread limit must be put back for other users.
    pool->setMaxThreadCount(threads);
    QTemporaryDir other;
    ASSERT_TRUE(QDir().mkpath(other.path() + QStringLiteral("/assets/data")));
    QFile f(other.path() + QStringLiteral("/assets/data/tavir_centers.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(Json::array({centre(3, 30, 30)}).dump()));
    f.close();
    AssetBundle::setRootFolderForTests(other.path());
    // Root and cache both change before early can resume, which happens inside the awaitTask
    // below. A stale result would show as two centres instead of one.
    TavirCentersService::instance().forgetForTests();
    const TavirCenterList late = awaitTask(std::move(early), 20000);
    ASSERT_EQ(late->size(), 1);
    EXPECT_EQ(late->first().name, QStringLiteral("Centre 3"));
    // Asks again to check what was cached, not just what the overtaken caller received.
    const TavirCenterList now = awaitTask(TavirCentersService::instance().all(), 20000);
    ASSERT_EQ(now->size(), 1);
    EXPECT_EQ(now->first().name, QStringLiteral("Centre 3"));
}

TEST_F(Centres, NearestSortsEveryDistanceAndNeverANaN) {
    // A fixed seed gives the same centres on every run.
    QRandomGenerator rng(107);
    Json all = Json::array();
    const char* types[] = {"world_centre", "house_of_worship", "national_centre", "national_office_contact", "local"};
    for (int i = 0; i < 2000; ++i) all.push_back(centre(i, rng.bounded(170.0) - 85, rng.bounded(360.0) - 180, types[i % 5]));
    writeAsset(QByteArray::fromStdString(all.dump()));
    const auto near = awaitTask(TavirCentersService::instance().nearest(40, 37.5665, 126.978), 20000);
    ASSERT_EQ(near.size(), 40);
    for (int i = 1; i < near.size(); ++i) EXPECT_LE(near[i - 1].second, near[i].second);
    // No centre left out is nearer than the last one kept.
    const TavirCenterList list = awaitTask(TavirCentersService::instance().all(), 20000);
    int nearer = 0;
    for (const TavirCenter& c : *list) nearer += TavirCentersService::km(37.5665, 126.978, c.lat, c.lng) < near.last().second;
    // The comparison is strict, so the 40th doesn't count itself and the 39 before it do. A count
    // of 40 or more would mean that a nearer centre was left out.
    EXPECT_EQ(nearer, 39);
    // Asking for more than exist returns the whole list; a NaN origin or a count of zero returns
    // nothing.
    EXPECT_EQ(awaitTask(TavirCentersService::instance().nearest(5000, 0, 0), 20000).size(), 2000);
    EXPECT_TRUE(awaitTask(TavirCentersService::instance().nearest(5, std::nan(""), 0), 20000).isEmpty());
    EXPECT_TRUE(awaitTask(TavirCentersService::instance().nearest(0, 1, 1), 20000).isEmpty());
}

} // namespace
} // namespace zelvora::test

/*
 * Drives the book icon store against in-memory preferences: JSON is seeded under one preference
 * key, loaded, changed through set and reset, and read back from the same key. The text holds one
 * object per workspace scope and, inside it, one object per book or folder key with the fields i,
 * c and p for glyph, colour and picture. Each case starts with nothing loaded, so a test calls
 * load itself or waits for the load a first lookup starts. Picture cases write a source image, let
 * the replaced picker return it and follow the service's copy on disk until a later choice drops
 * it.
 */
#include "library/library_ui/forget_workspaces.h"
#include "platform/preferences.h"
#include "services/library/book_icon_service.h"
#include "services/workspace/database_workspace_service.h"
#include "support/temp_home.h"
#include "shell/ui_common/await_helpers.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>
#include <QTest>
#include <memory>
#include <optional>

namespace zelvora::test {
namespace {

class BookIcons : public ::testing::Test {
  protected:
    void SetUp() override {
        // The service is one object for the whole process, so whatever it reads from here on has
        // to come from this test's own preferences and not from those an earlier test filled.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        icons().resetForTests();
        // An empty optional stands for a cancelled dialog, so a test that installs no picker of
        // its own behaves as if the user had backed out.
        BookIconService::imagePicker() = [] { return std::optional<QString>(); };
    }
    void TearDown() override {
        // Only the workspaces in `made` are forgotten, so a test that opens one must list it
        // there. One left active would change the scope under which the next test stores its
        // choices.
        forgetWorkspaces(made);
        EXPECT_FALSE(DatabaseWorkspaceService::instance().activeWorkspace().has_value());
    }

    // Workspaces the test made, forgotten at its end.
    QList<DatabaseWorkspace> made;

    static BookIconService& icons() { return BookIconService::instance(); }
    static Preferences& prefs() { return Preferences::instance(); }
    // The active workspace's object in the stored text.
    static QJsonObject stored(const QString& scope = BookIconService::activeScope()) {
        // Absent text, text that does not parse and an unknown scope each end in an empty object,
        // so a lookup on the result gives an undefined value.
        const QString text = prefs().getString(BookIconService::kPrefKey).value_or(QString());
        return QJsonDocument::fromJson(text.toUtf8()).object().value(scope).toObject();
    }
    // Goes past the service, so the text may be malformed on purpose. It has to be in place before
    // the load, which reads it once.
    static void store(const QByteArray& json) { prefs().setString(BookIconService::kPrefKey, QString::fromUtf8(json)); }

    // A picture file the picker hands over.
    QString picture(const QString& name, QColor colour = Qt::red, QSize size = QSize(600, 300)) {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(colour);
        const QString path = QDir(TempHome::current()->path()).filePath(name);
        // The suffix of `name` selects the format, so it must be one that Qt can write.
        EXPECT_TRUE(img.save(path));
        return path;
    }
    QString pick(const QString& key, const QString& from) {
        // The picker stays installed afterwards. The path returned is that of the service's copy,
        // not of `from`, and callers pass it to `set` themselves.
        BookIconService::imagePicker() = [from] { return std::optional<QString>(from); };
        const std::optional<QString> copy = icons().pickImage(key);
        EXPECT_TRUE(copy.has_value());
        return copy.value_or(QString());
    }
};

TEST_F(BookIcons, LoadReadsBareBookIdsFolderKeysAndSkipsWhatIsNotAChoice) {
    const QString scope = BookIconService::activeScope();
    // The two malformed members, b3 and b4, come before b5, so finding b5 shows that a bad member
    // is skipped by itself and does not end the load.
    store("{\"" + scope.toUtf8() +
          "\": {\"12\": {\"i\": \"star\"}, \"fnode-1\": {\"c\": 2.7}, \"b3\": 5, \"b4\": {\"c\": \"red\"},"
          " \"b5\": {\"p\": \"/x.jpg\", \"i\": \"spa\"}}}");
    QSignalSpy spy(&icons(), &BookIconService::changed);
    icons().load();
    // Five members are stored and three accepted, yet the load reports once for the whole batch.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(icons().of(QStringLiteral("b12"))->glyph, QStringLiteral("star"));
    EXPECT_FALSE(icons().of(QStringLiteral("12"))) << "a bare id is the book's key";
    EXPECT_EQ(icons().of(QStringLiteral("fnode-1"))->colour, 2) << "a fractional colour is cut";
    EXPECT_FALSE(icons().of(QStringLiteral("b3"))) << "not an object";
    EXPECT_FALSE(icons().of(QStringLiteral("b4"))) << "a field of the wrong type";
    EXPECT_EQ(icons().of(QStringLiteral("b5"))->picture, QStringLiteral("/x.jpg")) << "the members after still load";
    icons().load();
    EXPECT_EQ(spy.count(), 1) << "once per process";
}

TEST_F(BookIcons, AStoreThatIsNotAnObjectGivesNoChoicesAndTheNextSaveReplacesIt) {
    store("[1, 2");
    icons().load();
    EXPECT_FALSE(icons().of(QStringLiteral("b1")));
    icons().set(QStringLiteral("b1"), BookIconChoice{QStringLiteral("book"), std::nullopt, std::nullopt});
    // Had the broken text survived the save, `stored` could not parse it and the glyph would be
    // empty.
    EXPECT_EQ(stored().value(QStringLiteral("b1")).toObject().value(QStringLiteral("i")).toString(),
              QStringLiteral("book"));
}

TEST_F(BookIcons, TheFirstLookupStartsTheLoadAndAnswersLater) {
    store("{\"" + BookIconService::activeScope().toUtf8() + "\": {\"b7\": {\"i\": \"heart\"}}}");
    // The lookup returns empty instead of waiting, so a caller has to listen for `changed` and ask
    // again.
    EXPECT_FALSE(icons().of(QStringLiteral("b7"))) << "nothing loaded yet";
    // Created after the lookup and still expected to see the signal: a load that finished inside
    // `of` would be missed here and the wait would run out.
    QSignalSpy spy(&icons(), &BookIconService::changed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, 15000));
    EXPECT_EQ(icons().of(QStringLiteral("b7"))->glyph, QStringLiteral("heart"));
}

TEST_F(BookIcons, ChoicesAreWrittenInTheirOrderWithOnlyTheirFields) {
    icons().load();
    // Set as b9, fzz, b1, while sorted order would be b1, b9, fzz. QJsonObject sorts its keys, so
    // the text can only match if the order of insertion is kept.
    icons().set(QStringLiteral("b9"), BookIconChoice{std::nullopt, 3, std::nullopt});
    icons().set(QStringLiteral("fzz"), BookIconChoice{QStringLiteral("zip"), 1, QStringLiteral("/p.jpg")});
    // An empty choice is still an entry, written as {} and not taken for a removal.
    icons().set(QStringLiteral("b1"), BookIconChoice{});
    const QString text = prefs().getString(BookIconService::kPrefKey).value_or(QString());
    EXPECT_TRUE(text.contains(QStringLiteral("{\"b9\":{\"c\":3},\"fzz\":{\"i\":\"zip\",\"c\":1,\"p\":\"/p.jpg\"},\"b1\":{}}")))
        << text.toStdString();
}

TEST_F(BookIcons, AGlyphOrAnotherPictureDeletesThePictureItReplaces) {
    icons().load();
    const QString key = BookIconService::keyBook(4);
    const QString first = pick(key, picture(QStringLiteral("a.png")));
    ASSERT_TRUE(QFile::exists(first));
    // Book 4 has the key b4, which begins the file name; the copy ends in .jpg although its source
    // is a PNG.
    EXPECT_TRUE(first.startsWith(BookIconService::pictureFolder() + QStringLiteral("/b4_")));
    EXPECT_TRUE(first.endsWith(QStringLiteral(".jpg")));
    const QImage copy(first);
    EXPECT_LE(std::max(copy.width(), copy.height()), BookIconService::kPictureMaxPx);
    icons().set(key, BookIconChoice{std::nullopt, std::nullopt, first});

    // The second copy needs a name of its own. With equal names it would overwrite the first, and
    // the deletion below could not be observed.
    QTest::qWait(2);
    const QString second = pick(key, picture(QStringLiteral("b.png"), Qt::blue, QSize(40, 40)));
    ASSERT_NE(second, first);
    icons().set(key, BookIconChoice{std::nullopt, std::nullopt, second});
    EXPECT_FALSE(QFile::exists(first)) << "the old picture goes";
    EXPECT_TRUE(QFile::exists(second));

    // The new choice replaces the old one whole instead of merging with it, so leaving the picture
    // out clears the field and deletes the file.
    icons().set(key, BookIconChoice{QStringLiteral("star"), 2, std::nullopt});
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_FALSE(icons().of(key)->picture);
}

TEST_F(BookIcons, ResetRemovesTheChoiceAndItsPictureAndAlwaysSaves) {
    icons().load();
    const QString key = BookIconService::keyFolder(QStringLiteral("node-2"));
    const QString pic = pick(key, picture(QStringLiteral("c.png")));
    icons().set(key, BookIconChoice{std::nullopt, std::nullopt, pic});
    icons().reset(key);
    EXPECT_FALSE(icons().of(key));
    EXPECT_FALSE(QFile::exists(pic));

    // With the stored text erased, it can be there again only if `reset` wrote it.
    prefs().remove(BookIconService::kPrefKey);
    QSignalSpy spy(&icons(), &BookIconService::changed);
    icons().reset(QStringLiteral("b999"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(prefs().getString(BookIconService::kPrefKey).has_value()) << "written again without a choice";
}

TEST_F(BookIcons, CancellingThePickerLeavesNoFileAndAnUnreadablePictureIsAnError) {
    icons().load();
    EXPECT_FALSE(icons().pickImage(QStringLiteral("b1")));
    // Either state will do: no picture folder at all, or one without files.
    EXPECT_FALSE(QDir(BookIconService::pictureFolder()).exists() &&
                 !QDir(BookIconService::pictureFolder()).isEmpty(QDir::Files));
    const QString junk = QDir(TempHome::current()->path()).filePath(QStringLiteral("junk.png"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    BookIconService::imagePicker() = [junk] { return std::optional<QString>(junk); };
    // The content is no image whatever the suffix says. The failure reaches the caller as an
    // exception and leaves no choice behind.
    EXPECT_THROW(icons().pickImage(QStringLiteral("b1")), std::exception);
    EXPECT_FALSE(icons().of(QStringLiteral("b1")));
}

// A book's row id means something only in its own workspace: another workspace's book with the
// same id never shows the icon.
TEST_F(BookIcons, ChoicesBelongToTheWorkspaceTheyWereMadeIn) {
    auto& ws = DatabaseWorkspaceService::instance();
    ws.initialize();
    const QString base = QDir(TempHome::current()->path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/one")) && QDir().mkpath(base + QStringLiteral("/two")));
    const DatabaseWorkspace one = ws.createWorkspace(QStringLiteral("one"), base + QStringLiteral("/one"), false);
    const DatabaseWorkspace two = ws.createWorkspace(QStringLiteral("two"), base + QStringLiteral("/two"), false);
    // Recorded before anything is opened, so TearDown forgets both even if the test ends early.
    made = {one, two};
    ws.openWorkspace(one.id());
    icons().load();
    icons().set(BookIconService::keyBook(1), BookIconChoice{QStringLiteral("star"), 4, std::nullopt});
    ws.openWorkspace(two.id());
    EXPECT_FALSE(icons().of(BookIconService::keyBook(1)));
    icons().set(BookIconService::keyBook(1), BookIconChoice{QStringLiteral("heart"), std::nullopt, std::nullopt});

    // A later run reads both back, each in its own workspace.
    icons().resetForTests();
    icons().load();
    EXPECT_EQ(icons().of(BookIconService::keyBook(1))->glyph, QStringLiteral("heart"));
    // No further load is asked for: the one done under `two` brought in the choices of `one` as
    // well, and the switch only changes which scope is consulted.
    ws.openWorkspace(one.id());
    EXPECT_EQ(icons().of(BookIconService::keyBook(1))->glyph, QStringLiteral("star"));
    EXPECT_EQ(icons().of(BookIconService::keyBook(1))->colour, 4);
}

TEST_F(BookIcons, MembersOfNoWorkspaceAreKeptButNeverShown) {
    // b1 stands at the top level, where the scopes are, and so belongs to no workspace.
    store("{\"b1\": {\"i\": \"star\"}}");
    icons().load();
    EXPECT_FALSE(icons().of(QStringLiteral("b1")));
    icons().set(QStringLiteral("b2"), BookIconChoice{QStringLiteral("spa"), std::nullopt, std::nullopt});
    const QString text = prefs().getString(BookIconService::kPrefKey).value_or(QString());
    // Saving b2 must carry the unclaimed member along, in its old place, or the save would lose
    // data.
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\"b1\":{\"i\":\"star\"}"))) << text.toStdString();
}

} // namespace
} // namespace zelvora::test

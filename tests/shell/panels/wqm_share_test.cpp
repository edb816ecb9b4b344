/*
 * Checks the sharing and save-a-copy helpers that sit between a widget and the platform plugins.
 * The fixture registers a scripted share sheet and a fake file dialog, shows a real window, and
 * gives each test its own folder. A test scripts an answer, awaits the helper, then reads the
 * recorded requests, the snack bar text and the files on disk. Failures in the covered cases are
 * expected as snack bar messages and not as exceptions. The choice sheet tests instead hold the
 * task while they operate the sheet, and await it afterwards.
 */
#include "platform/plugin_registry.h"
#include "platform/share_sheet_plugin.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/desk_frame.h"
#include "support/fake_file_dialogs.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/shell/share_files.h"
#include "ui/shell/wqm_share.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Answers each share with the next status of its list (Success once the list runs out), or
// throws for the share numbered `throwAt`.
class ScriptedShareSheet final : public ShareSheetPlugin {
  public:
    // The request is appended before a scripted throw, so a failed share still counts in requests.
    QFuture<ShareResult> share(const ShareRequest& request) override {
        requests.append(request);
        // Counts from 1 because the request is already in the list. The default of 0 can never
        // match, so no share throws unless a test asks for it.
        if (requests.size() == throwAt) throw std::runtime_error("sheet broke");
        const ShareStatus status = statuses.isEmpty() ? ShareStatus::Success : statuses.takeFirst();
        // The number is the current length of requests: the first share gives "raw-1", and
        // clearing the list starts again from 1.
        return QtFuture::makeReadyFuture(ShareResult{status, QStringLiteral("raw-%1").arg(requests.size())});
    }
    QList<ShareRequest> requests;
    QList<ShareStatus> statuses;
    int throwAt = 0;
};

class WqmShare : public ::testing::Test {
  protected:
    // The plugins are registered before the window is shown. A failed ASSERT here makes the test
    // body be skipped.
    void SetUp() override {
        L10nService::instance().ensureLoaded();
        // The tests compare English message texts, so the locale must not depend on what ran
        // before.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        PluginRegistry::instance().clear();
        sheet = new ScriptedShareSheet();
        PluginRegistry::instance().registerPlugin(sheet);
        dialogs = new FakeFileDialogs();
        PluginRegistry::instance().registerPlugin(dialogs);
        context = new QWidget();
        window = showWindowed(context, QSize(600, 500), true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // A fresh folder for each test lets leftovers() list exactly what that test and the helper
        // under test wrote.
        dir = QDir(TempHome::current()->path()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(dir));
    }
    void TearDown() override {
        // The window goes first, so its widgets are gone before the plugins are removed from the
        // registry.
        window.reset();
        PluginRegistry::instance().clear();
    }
    QString fileWith(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(dir).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A file that cannot be opened gives a marker text, which keeps it apart from a file that
    // exists but is empty.
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Gives an empty string both when there is no host and when the host shows nothing, so a test
    // can compare with QString() to assert silence.
    QString snack() const {
        SnackBarHost* host = SnackBarHost::of(context);
        return host && host->current() ? host->current()->message() : QString();
    }
    // Hidden files are included so that a temporary with a leading dot shows up too. The names are
    // sorted because the lists are compared as a whole. Subfolders are not searched.
    QStringList leftovers() const {
        QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    // Raw pointers to the registered fakes, for use until TearDown clears the registry.
    ScriptedShareSheet* sheet = nullptr;
    FakeFileDialogs* dialogs = nullptr;
    QWidget* context = nullptr;
    std::unique_ptr<QWidget> window;
    QString dir;
};

TEST(WqmShareTypes, MediaAndMimeTypesFollowTheExtension) {
    struct Case {
        const char* path;
        bool media;
        const char* mime;
    };
    // Being media and having a type of its own are decided separately: ".heif" is media but falls
    // back to application/zip. The extension is compared without case. A leading dot, as in
    // ".profile", and a dot in a folder name do not start an extension, so those cases take the
    // fallback as well.
    const Case cases[] = {
        {"/a/photo.JPG", true, "image/jpeg"},
        {"/a/clip.mp4", true, "video/mp4"},
        {"/a/live.heif", true, "application/zip"},
        {"C:\\docs\\Report.PDF", false, "application/pdf"},
        {"/a/Book_pkg.qrvpkg", false, "application/zip"},
        {"/a/.profile", false, "application/zip"},
        {"/a/noext", false, "application/zip"},
        {"/dot.dir/file", false, "application/zip"},
        {"/a/b.epub", false, "application/epub+zip"},
        {"/a/sheet.xlsx", false, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromUtf8(c.path);
        // The type is left empty, so the answer can come from the path alone.
        EXPECT_EQ(wqmIsMedia(ShareableFile{path, {}}), c.media);
        EXPECT_EQ(wqmBoxFileForShare(path).mimeType, QString::fromUtf8(c.mime));
    }
    // Unlike wqmBoxFileForShare, this one gives the zip type even for a ".pdf" path.
    EXPECT_EQ(wqmBoxFile(QStringLiteral("/x.pdf")).mimeType, QStringLiteral("application/zip"));
}

TEST_F(WqmShare, MediaGoFirstEachGroupInOneSheetWithItsTypes) {
    const QString photo = fileWith(QStringLiteral("photo.jpg"), "p");
    const QString notes = fileWith(QStringLiteral("notes.pdf"), "n");
    const QString clip = fileWith(QStringLiteral("clip.mp4"), "c");
    const QString plain = fileWith(QStringLiteral("README"), "r");
    // Media and documents alternate here, and two of the four files carry no type. This tests the
    // grouping, the order within each group and the missing types in one call.
    awaitTask(wqmShareFiles(context, {wqmBoxFileForShare(photo), wqmBoxFileForShare(notes), ShareableFile{clip, {}},
                                      ShareableFile{plain, {}}},
                            QStringLiteral("Subject")));
    ASSERT_EQ(sheet->requests.size(), 2);
    EXPECT_EQ(sheet->requests[0].paths, (QStringList{photo, clip}));
    // The types run parallel to the paths, so a file without one keeps an empty entry. Dropping it
    // would shift the types that follow.
    EXPECT_EQ(sheet->requests[0].mimeTypes, (QStringList{QStringLiteral("image/jpeg"), QString()}));
    EXPECT_EQ(sheet->requests[1].paths, (QStringList{notes, plain}));
    EXPECT_EQ(sheet->requests[1].mimeTypes, (QStringList{QStringLiteral("application/pdf"), QString()}));
    EXPECT_EQ(sheet->requests[1].subject, QStringLiteral("Subject"));
    EXPECT_EQ(snack(), QString());
}

TEST_F(WqmShare, NothingToShareOpensNoSheet) {
    awaitTask(wqmShareFiles(context, {}));
    // The text is blank once trimmed, so it counts as nothing to share.
    awaitTask(wqmShareText(context, QStringLiteral(" \n\t ")));
    EXPECT_TRUE(sheet->requests.isEmpty());
}

TEST_F(WqmShare, AnUnavailableGroupStillLetsTheNextOneGoAFailedOneDoesNot) {
    const QString photo = fileWith(QStringLiteral("photo.png"), "p");
    const QString notes = fileWith(QStringLiteral("notes.txt"), "n");
    // Only the first share is scripted; the second finds the list empty and succeeds.
    sheet->statuses = {ShareStatus::Unavailable};
    awaitTask(wqmShareFiles(context, {ShareableFile{notes, {}}, ShareableFile{photo, {}}}));
    ASSERT_EQ(sheet->requests.size(), 2);
    // The notes were passed first but arrive second, because the photo's group goes ahead of them.
    EXPECT_EQ(sheet->requests[1].paths, QStringList{notes});
    // The message names the result of the first share, and the later success does not wipe it.
    EXPECT_EQ(snack(), QStringLiteral("Share unavailable: raw-1"));

    // Clearing restarts the count, so throwAt = 1 hits the photo group of the next call.
    sheet->requests.clear();
    sheet->throwAt = 1;
    awaitTask(wqmShareFiles(context, {ShareableFile{notes, {}}, ShareableFile{photo, {}}}));
    EXPECT_EQ(sheet->requests.size(), 1) << "no group after a failed one";
    EXPECT_EQ(snack(), QStringLiteral("Share: sheet broke"));
}

TEST_F(WqmShare, AMissingFileIsReportedNotShared) {
    // The path is never created. The task must end normally, with the failure turned into a
    // message, or awaitTask would throw here.
    awaitTask(wqmShareFiles(context, {ShareableFile{QDir(dir).filePath(QStringLiteral("gone.pdf")), {}}}));
    EXPECT_TRUE(sheet->requests.isEmpty());
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Share: "))) << snack().toStdString();
}

TEST_F(WqmShare, ATextIsTrimmedAndSharedWithoutFiles) {
    awaitTask(wqmShareText(context, QStringLiteral("  In the beginning \n"), QStringLiteral("Gen")));
    ASSERT_EQ(sheet->requests.size(), 1);
    // The outer spaces and the line break go, while the spaces between the words stay.
    EXPECT_EQ(sheet->requests[0].text, QStringLiteral("In the beginning"));
    EXPECT_TRUE(sheet->requests[0].paths.isEmpty());
    EXPECT_EQ(sheet->requests[0].subject, QStringLiteral("Gen"));
}

TEST_F(WqmShare, AContextOffTheScreenPointsAtTheCentreSquare) {
    window->move(20000, 20000);
    // The window system may apply the move later, so the position is polled. Going on too early
    // would measure the old place, which is on the screen.
    QTRY_VERIFY_WITH_TIMEOUT(context->mapToGlobal(QPoint(0, 0)).x() > 10000, 15000);
    // The middle of 1280 by 860 is (640, 430), and the square reaches 1 to each side of it.
    EXPECT_EQ(shareOrigin(context, std::nullopt, QSizeF(1280, 860)), QRectF(QPointF(639, 429), QPointF(641, 431)));
    const QSizeF screen = context->screen()->size();
    // Here the size is taken from the context's own screen, so the expected square is computed
    // from that and not from fixed numbers.
    EXPECT_EQ(wqmOriginOf(context), QRectF(screen.width() / 2 - 1, screen.height() / 2 - 1, 2, 2));
    // With no context there is no screen to ask. The square's middle is (195, 422), the centre of
    // a 390 by 844 area.
    EXPECT_EQ(wqmOriginOf(nullptr), QRectF(194, 421, 2, 2));
}

// The save copy: the cases where the old remove-then-copy lost a file come first.
TEST_F(WqmShare, SavingACopyNeverLosesAFile) {
    const QString source = fileWith(QStringLiteral("source.pdf"), "the original");

    // The target chosen is the source itself.
    dialogs->saveAnswer = source;
    awaitTask(wqmSaveOrShareFile(context, source), 15000);
    EXPECT_EQ(bytesOf(source), QByteArray("the original"));
    // With no message passed, the snack bar shows the path that was saved to.
    EXPECT_EQ(snack(), source);
    EXPECT_EQ(dialogs->saveSuggested, QStringLiteral("source.pdf"));
    EXPECT_EQ(dialogs->saveTitle, QStringLiteral("source.pdf"));

    // The same file under another name (a link to it).
    const QString link = QDir(dir).filePath(QStringLiteral("link.pdf"));
    // The two paths differ as text but lead to the same data, so comparing the strings would not
    // notice that the target is the source.
    ASSERT_TRUE(QFile::link(source, link));
    dialogs->saveAnswer = link;
    awaitTask(wqmSaveOrShareFile(context, source), 15000);
    EXPECT_EQ(bytesOf(source), QByteArray("the original"));

    // A source that went away leaves what stood at the target.
    const QString target = fileWith(QStringLiteral("kept.pdf"), "kept");
    dialogs->saveAnswer = target;
    // The source does not exist, so the copy has to fail before the target is removed or emptied.
    awaitTask(wqmSaveOrShareFile(context, QDir(dir).filePath(QStringLiteral("vanished.pdf"))), 15000);
    EXPECT_EQ(bytesOf(target), QByteArray("kept"));
    EXPECT_FALSE(snack().isEmpty());
    // The target's path would be the success message, so the text shown must be something else.
    EXPECT_NE(snack(), target);
}

TEST_F(WqmShare, ASavedCopyReplacesTheTargetAndSaysSo) {
    // 3 << 20 is 3145728 bytes, which is 3 MiB, against a target of 3 bytes. A copy cut short
    // would show in the comparison below.
    const QString source = fileWith(QStringLiteral("a.qrvpkg"), QByteArray(3 << 20, 'x'));
    const QString target = fileWith(QStringLiteral("old.qrvpkg"), "old");
    dialogs->saveAnswer = target;
    awaitTask(wqmSaveOrShareFile(context, source, QStringLiteral("Saved!")), 15000);
    EXPECT_EQ(bytesOf(target), QByteArray(3 << 20, 'x'));
    EXPECT_EQ(snack(), QStringLiteral("Saved!"));
    // Exactly the source and the target may remain. A temporary beside the target would appear
    // here, even a hidden one.
    EXPECT_EQ(leftovers(), (QStringList{QStringLiteral("a.qrvpkg"), QStringLiteral("old.qrvpkg")})) << "no temporary left";

    const QString fresh = QDir(dir).filePath(QStringLiteral("new.qrvpkg"));
    dialogs->saveAnswer = fresh;
    // The same copy with nothing at the target and no message, so the path itself is shown.
    awaitTask(wqmSaveOrShareFile(context, source), 15000);
    EXPECT_EQ(bytesOf(fresh).size(), 3 << 20);
    EXPECT_EQ(snack(), fresh);
}

TEST_F(WqmShare, ACancelledOrFailingSaveDialog) {
    const QString source = fileWith(QStringLiteral("s.txt"), "s");
    // An empty answer stands for a cancelled dialog: no message appears and no file is added.
    dialogs->saveAnswer.clear();
    awaitTask(wqmSaveOrShareFile(context, source), 15000);
    EXPECT_EQ(snack(), QString());
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("s.txt")});

    // A folder that does not exist: the error, nothing written.
    dialogs->saveAnswer = QDir(dir).filePath(QStringLiteral("no/such/folder/s.txt"));
    awaitTask(wqmSaveOrShareFile(context, source), 15000);
    // The failure must be told to the user, which sets it apart from the silent cancel above.
    EXPECT_FALSE(snack().isEmpty());
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("s.txt")});
}

TEST_F(WqmShare, TheChoiceSheetRunsTheChosenCallbackOnly) {
    // The empty answer stands for closing the sheet without choosing, after which neither callback
    // may run.
    for (const QString& answer : {QStringLiteral("raw"), QStringLiteral("box"), QString()}) {
        SCOPED_TRACE(answer.toStdString());
        QStringList ran;
        // The task stays pending while the sheet is open. Its callbacks hold ran by reference, so
        // it has to finish within this pass of the loop.
        QCoro::Task<> choice = wqmShareChoice(
            context, [&ran]() -> QCoro::Task<> { ran << QStringLiteral("box"); co_return; },
            [&ran]() -> QCoro::Task<> { ran << QStringLiteral("raw"); co_return; });
        // Hides the fixture's member of the same name; inside the loop, sheet is the widget on
        // screen and not the plugin.
        QWidget* sheet = nullptr;
        // The sheet may appear only after events have been processed, so it is looked up by object
        // name until it is found.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = window->findChild<QWidget*>(QStringLiteral("wqmShareChoiceSheet"))); }, 15000));
        if (answer.isEmpty()) {
            // Finishes the overlay with an empty result, as a dismissal does.
            ModalOverlay::finishFrom(sheet, {});
        } else {
            auto* row = sheet->findChild<QPushButton*>(QStringLiteral("wqmShareChoice_") + answer);
            ASSERT_TRUE(row);
            row->click();
        }
        awaitTask(std::move(choice), 15000);
        // Comparing the whole list also catches a callback that ran twice or one that ran beside
        // the chosen one.
        EXPECT_EQ(ran, answer.isEmpty() ? QStringList() : QStringList{answer});
        // The old sheet has to be gone before the next pass, or its lookup by name could find this
        // one again.
        QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<QWidget*>(QStringLiteral("wqmShareChoiceSheet")), 15000);
    }
}

// Writes one picture per language for people to look at. The assertions cover only that the sheet
// appears, that the image is saved and that the sheet closes; the look itself is not compared.
TEST_F(WqmShare, ShotOfTheChoiceSheet) {
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        window->resize(420, 760);
        QCoro::Task<> choice = wqmShareChoice(context, []() -> QCoro::Task<> { co_return; }, []() -> QCoro::Task<> { co_return; });
        QWidget* sheet = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = window->findChild<QWidget*>(QStringLiteral("wqmShareChoiceSheet"))); }, 15000));
        // A sheet that was found may not have been laid out yet, so the grab waits until it is
        // visible and has a width.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible() && sheet->width() > 0; }, 15000));
        QDir().mkpath(screenshotFolder());
        const QString path = screenshotFolder() + QStringLiteral("/wqm_share_choice_%1.png").arg(QString::fromLatin1(lang));
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
        ModalOverlay::finishFrom(sheet, {});
        awaitTask(std::move(choice), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<QWidget*>(QStringLiteral("wqmShareChoiceSheet")), 15000);
    }
    // The locale is process-wide, so the last language of the loop would otherwise carry over into
    // later tests.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

} // namespace
} // namespace zelvora::test

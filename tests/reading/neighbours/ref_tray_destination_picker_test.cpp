/*
 * Checks the file helpers of MyWritingsService and the picker dialog built on them, working on
 * real files in a temporary folder. A picker test first queues an answer with whenShown and then
 * waits in awaitTask on showRefTrayDestinationPicker; the queued answer runs while that wait is
 * going on, acts on the open dialog and so ends the wait. The outcome shows in two places: the
 * bool the task gives back, and refTrayOpenRequest, which holds the path and the rich flag of the
 * chosen document. That request is shared by the whole process, so tests that look for its absence
 * set it to nullopt first.
 */
#include "support/await_task.h"
#include "support/temp_home.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "services/writing/my_writings_service.h"
#include "services/writing/ref_tray_service.h"
#include "ui/writing/ref_tray_destination_picker.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zelvora;

namespace {
// Gives each test its own empty folder, in-memory preferences and loaded strings. The folder
// disappears with the fixture, since QTemporaryDir deletes it on destruction.
class WritingsFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        // A fatal failure in SetUp makes gtest skip the test body, so no case runs against an
        // unusable root path.
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
    }
    // Creates or truncates a file directly under root, bypassing the service. The ASSERT leaves
    // only this helper, so after a failed open the test itself carries on.
    void touch(const QString& name, const QByteArray& bytes = {}) {
        QFile f(QDir(root).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Keeps the order in which the service lists the entries. Comparing the result with a literal
    // list therefore checks the sorting as well as the contents.
    QStringList names() const {
        QStringList out;
        for (const MyWritingsEntry& e : MyWritingsService::list(root))
            out << e.name;
        return out;
    }
    QTemporaryDir dir;
    QString root;
};

// Answers the dialog the moment it opens.
void whenShown(std::function<void(RefTrayDestinationPicker&)> act) {
    // Must be called before the picker is shown, because the caller then waits until the dialog is
    // answered. The action is captured by value since whenShown has returned by the time the timer
    // fires; what the action itself captures by reference must still be alive then. If no visible
    // picker is found, the action is not run at all.
    QTimer::singleShot(0, [act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* picker = qobject_cast<RefTrayDestinationPicker*>(w); picker && picker->isVisible()) {
                // Leaves right after the first match: the action may close the dialog, and one
                // call is meant to answer one dialog.
                act(*picker);
                return;
            }
    });
}
} // namespace

TEST_F(WritingsFolderTest, SafeNamesAndUniqueFiles) {
    struct Case {
        QString title;
        QString safe;
    };
    for (const Case& c : {Case{QStringLiteral("a/b:c??"), QStringLiteral("a_b_c_")}, Case{QStringLiteral("  : "), QStringLiteral("_")},
                          Case{QStringLiteral("   "), QStringLiteral("untitled")}, Case{QStringLiteral("노트 <1>|"), QStringLiteral("노트 _1_")}})
        EXPECT_EQ(MyWritingsService::_safe(c.title), c.safe) << c.title.toStdString();

    QStringList made;
    // The same title three times: the first file takes the plain name, the next ones get " (1)"
    // and " (2)" before the extension, so no existing file is overwritten.
    for (int i = 0; i < 3; ++i)
        made << QFileInfo(MyWritingsService::createFile(root, QStringLiteral("노트"), QStringLiteral("qdelta"))).fileName();
    EXPECT_EQ(made, (QStringList{"노트.qdelta", "노트 (1).qdelta", "노트 (2).qdelta"}));
    // A new qdelta file is not empty: it holds a document with a single line break. A new md file,
    // below, starts with no text.
    EXPECT_EQ(MyWritingsService::read(QDir(root).filePath(made[0])), QStringLiteral("[{\"insert\":\"\\n\"}]"));
    const QString md = MyWritingsService::createFile(root, QStringLiteral("plain"), QStringLiteral("md"));
    EXPECT_TRUE(MyWritingsService::read(md).isEmpty());
}

TEST_F(WritingsFolderTest, ListShowsFoldersFirstByNameAndHidesDotNames) {
    touch(QStringLiteral("C.md"));
    touch(QStringLiteral("b.qdelta"));
    touch(QStringLiteral(".hidden.md"));
    QDir(root).mkdir(QStringLiteral("zeta"));
    QDir(root).mkdir(QStringLiteral("Alpha"));
    // Folders come first, then files, with names compared regardless of case: "b.qdelta" stands
    // before "C.md", although a byte-wise sort would put the capital first.
    EXPECT_EQ(names(), (QStringList{"Alpha", "zeta", "b.qdelta", "C.md"}));
    // A folder that does not exist gives an empty list rather than an exception; the picker relies
    // on this when it is opened on a missing folder.
    EXPECT_TRUE(MyWritingsService::list(QDir(root).filePath(QStringLiteral("missing"))).isEmpty());
    const auto entries = MyWritingsService::list(root);
    EXPECT_TRUE(entries[0].isDir);
    EXPECT_FALSE(entries[0].isRich());
    EXPECT_TRUE(entries[2].isRich());
}

TEST_F(WritingsFolderTest, RenameKeepsTheExtensionAndAvoidsTakenNames) {
    touch(QStringLiteral("plan.txt"));
    QDir(root).mkdir(QStringLiteral("memo"));
    QDir(root).mkdir(QStringLiteral("box"));
    // The name asked for has no extension, and the old one is added before looking for a clash.
    // "memo.txt" is free although a folder "memo" exists, so no number is added; the folder "box"
    // below does collide and becomes "memo (1)".
    EXPECT_EQ(QFileInfo(MyWritingsService::rename(QDir(root).filePath("plan.txt"), QStringLiteral("memo"))).fileName(),
              QStringLiteral("memo.txt"));
    EXPECT_EQ(QFileInfo(MyWritingsService::rename(QDir(root).filePath("box"), QStringLiteral("memo"))).fileName(),
              QStringLiteral("memo (1)"));
    EXPECT_THROW(MyWritingsService::rename(QDir(root).filePath("gone.md"), QStringLiteral("x")), StateError);
}

TEST_F(WritingsFolderTest, ReadRefusesWhatIsNoRegularFileAndWriteReplacesWhole) {
    const QString fifo = QDir(root).filePath(QStringLiteral("pipe.qdelta"));
    // Opening a named pipe for reading would normally block until a writer appears, so read has to
    // turn it away by its kind for this test to finish. The name ends in .qdelta to show that the
    // extension alone does not get a file read.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    touch(QStringLiteral("big.md"), QByteArray(2048, 'x'));
    EXPECT_THROW(MyWritingsService::read(fifo), StateError);
    EXPECT_THROW(MyWritingsService::read(root), StateError);
    // The second argument is a size limit in bytes: the file has 2048, the limit is 1024, and read
    // throws instead of returning a shortened text.
    EXPECT_THROW(MyWritingsService::read(QDir(root).filePath(QStringLiteral("big.md")), 1024), StateError);

    const QString path = QDir(root).filePath(QStringLiteral("w.md"));
    MyWritingsService::write(path, QStringLiteral("첫째"));
    // The second text is shorter than the first, so bytes left over from the earlier write would
    // show up in the comparison.
    MyWritingsService::write(path, QStringLiteral("둘"));
    EXPECT_EQ(MyWritingsService::read(path), QStringLiteral("둘"));
    try {
        MyWritingsService::write(QDir(root).filePath(QStringLiteral("no/such/w.md")), QStringLiteral("x"));
        // Without this line a write that wrongly succeeded would pass unnoticed, because the catch
        // block would simply be skipped.
        ADD_FAILURE() << "a write into a missing folder succeeded";
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("w.md")));
    }
}

TEST_F(WritingsFolderTest, NewDocumentNameIsResearchMonthDayHourMinute) {
    // Seconds are cut off, not rounded: 14:05:59 gives "1405". The leading word is translated, so
    // the expected value is built from the same lookup.
    EXPECT_EQ(RefTrayDestinationPicker::newDocumentName(QDateTime(QDate(2026, 3, 3), QTime(14, 5, 59))),
              l10n().tE(QStringLiteral("Research")) + QStringLiteral(" 03-03 1405"));
}

TEST_F(WritingsFolderTest, PickerOffersRootFilesAndPublishesTheChoice) {
    // The upper-case extension checks that it is recognised regardless of case: the row reads
    // "Draft", the request is rich, and the path keeps the spelling on disk.
    touch(QStringLiteral("Draft.QDELTA"));
    touch(QStringLiteral("notes.md"));
    touch(QStringLiteral("plain.txt"));
    // mkpath makes both parts folders. Neither "sub" nor the folder with a document-like name
    // inside it may appear among the offered rows.
    QDir(root).mkpath(QStringLiteral("sub/inner.qdelta"));
    QWidget context;
    context.show();
    refTrayOpenRequest().set(std::nullopt);

    QStringList offered;
    whenShown([&](RefTrayDestinationPicker& p) {
        // Rows 0 to 2 are there whatever the folder holds; files start at row 3, shown without
        // their extension. Row 3 is "Draft" here and row 4 is "notes".
        for (int i = 3; i < p.list()->count(); ++i)
            offered << p.list()->item(i)->text();
        EXPECT_EQ(p.list()->size(), QSize(380, 340));
        p.activateRow(3);
    });
    EXPECT_TRUE(test::awaitTask(showRefTrayDestinationPicker(&context, root)));
    EXPECT_EQ(offered, (QStringList{"Draft", "notes", "plain"}));
    ASSERT_TRUE(refTrayOpenRequest().value());
    EXPECT_EQ(refTrayOpenRequest().value()->path, QDir(root).filePath(QStringLiteral("Draft.QDELTA")));
    EXPECT_TRUE(refTrayOpenRequest().value()->rich);

    whenShown([](RefTrayDestinationPicker& p) { p.activateRow(4); });
    EXPECT_TRUE(test::awaitTask(showRefTrayDestinationPicker(&context, root)));
    EXPECT_FALSE(refTrayOpenRequest().value()->rich);
}

TEST_F(WritingsFolderTest, PickerMakesNewDocumentsOnlyWhenTheirRowIsTapped) {
    QWidget context;
    context.show();
    refTrayOpenRequest().set(std::nullopt);
    // Cancelling must leave nothing behind: the task gives false, no request is published and no
    // file has been created.
    whenShown([](RefTrayDestinationPicker& p) { p.findChild<QPushButton*>(QStringLiteral("cancel"))->click(); });
    EXPECT_FALSE(test::awaitTask(showRefTrayDestinationPicker(&context, root)));
    EXPECT_FALSE(refTrayOpenRequest().value());
    EXPECT_TRUE(names().isEmpty());

    // Row 1 makes a rich document and row 0 one that is not rich. Choosing row 1 twice, most
    // likely within the same minute, checks that the second document gets its own file instead of
    // reusing the first; hence three files at the end.
    for (int row : {1, 1, 0}) {
        whenShown([row](RefTrayDestinationPicker& p) { p.activateRow(row); });
        EXPECT_TRUE(test::awaitTask(showRefTrayDestinationPicker(&context, root)));
        ASSERT_TRUE(refTrayOpenRequest().value());
        EXPECT_EQ(refTrayOpenRequest().value()->rich, row == 1);
    }
    const QStringList made = names();
    ASSERT_EQ(made.size(), 3);
    const QString research = l10n().tE(QStringLiteral("Research"));
    int rich = 0;
    for (const QString& n : made) {
        // Only the start of the name is compared, because the rest depends on the clock and on a
        // possible number.
        EXPECT_TRUE(n.startsWith(research + QLatin1Char(' '))) << n.toStdString();
        rich += n.endsWith(QStringLiteral(".qdelta"));
    }
    EXPECT_EQ(rich, 2);
}

TEST_F(WritingsFolderTest, PickerWithoutAFolderOrScreenGivesNothing) {
    QWidget context;
    context.show();
    refTrayOpenRequest().set(std::nullopt);
    const QString missing = QDir(root).filePath(QStringLiteral("gone"));
    // The listing is empty and the new document cannot be made: no result.
    int rows = -1;
    // rows starts at -1, so the count check below also fails if the dialog did not open and this
    // action did not run.
    whenShown([&](RefTrayDestinationPicker& p) {
        rows = p.list()->count();
        p.activateRow(1);
    });
    EXPECT_FALSE(test::awaitTask(showRefTrayDestinationPicker(&context, missing + QStringLiteral("/x"))));
    // Just the three fixed rows: the missing folder adds no files, yet the dialog still opens.
    EXPECT_EQ(rows, 3);
    EXPECT_FALSE(refTrayOpenRequest().value());

    // This widget is not shown. No answer is queued either, so the call has to return false by
    // itself without waiting on a dialog.
    QWidget hidden;
    EXPECT_FALSE(test::awaitTask(showRefTrayDestinationPicker(&hidden, root)));
}

TEST_F(WritingsFolderTest, PictureOfThePicker) {
    touch(QStringLiteral("서론 초안.qdelta"));
    touch(QStringLiteral("notes.md"));
    RefCard c;
    c.text = QStringLiteral("구절");
    refTray().add(c);
    // Built directly instead of through showRefTrayDestinationPicker, so there is no task to wait
    // for. The test only requires that the picture can be saved; it does not compare it with
    // anything.
    RefTrayDestinationPicker picker(MyWritingsService::list(root), {});
    picker.show();
    const QString out = QDir(test::screenshotFolder()).filePath(QStringLiteral("tray_destination_picker.png"));
    EXPECT_TRUE(picker.grab().save(out));
}

TEST_F(WritingsFolderTest, PickerOverTheUsersWritingsFolder) {
    // Set up before the first call to root(), so that the default writings folder is looked up
    // under the temporary home.
    test::TempHome home;
    const QString made = MyWritingsService::createFile(MyWritingsService::root(), QStringLiteral("mine"), QStringLiteral("md"));
    QWidget context;
    context.show();
    QStringList offered;
    whenShown([&](RefTrayDestinationPicker& p) {
        for (int i = 3; i < p.list()->count(); ++i)
            offered << p.list()->item(i)->text();
        p.activateRow(3);
    });
    // Without a folder argument the picker uses MyWritingsService::root(): the file created there
    // is the only one offered.
    EXPECT_TRUE(test::awaitTask(showRefTrayDestinationPicker(&context)));
    EXPECT_EQ(offered, QStringList{"mine"});
    EXPECT_EQ(refTrayOpenRequest().value()->path, made);
}

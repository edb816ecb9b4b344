/*
 * Drives the static folder-picking half of MailMoveCopy against a real library tree and then grabs
 * its dialogs as pictures. The fixture fills the tree before each test, and
 * _libraryFolderChoices() turns it into a flat list with depths. _pickImportFolder() shows either
 * a picker built from that list or an alert, and hands back a task. A test therefore starts the
 * task, finds the dialog by its object name, answers it and only then awaits the result. The
 * library repository and its text source are shared statics, so what one test sets there has to be
 * undone when it ends.
 */
#include "mail/message_actions/move_copy_fixture.h"

#include "support/temp_home.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace zelvora::test {
namespace {

// A library with folders at two depths and a folder thrown into the trash.
class LibraryPicker : public MoveFixture {
  protected:
    void SetUp() override {
        MoveFixture::SetUp();
        auto& tree = LibraryTreeRepository::instance();
        // Set before ensureInitialized(), so a text the tree asks for while it initializes already
        // comes from L10nService. The source is static and outlives this object, which is why
        // TearDown() puts nullptr back.
        LibraryTreeRepository::setTextSource([](const QString& key) { return L10nService::instance().tr(key); });
        tree.ensureInitialized();
        tree.createFolder(LibraryTreeRepository::rootId, QStringLiteral("Sermons"), QStringLiteral("설교"));
        // The ids are looked up by title after each createFolder(), because the next folder needs
        // its parent's id. This gives sermons at depth 0, year at depth 1 and the long-named
        // folder at depth 2.
        sermons = idOf(QStringLiteral("설교"));
        tree.createFolder(sermons, QStringLiteral("Year 2026"), QStringLiteral("2026년"));
        year = idOf(QStringLiteral("2026년"));
        tree.createFolder(year, QStringLiteral("Very long"), QStringLiteral("아주 긴 이름의 폴더 ") + QString(60, QChar(u'가')));
        tree.createFolder(LibraryTreeRepository::trashId, QStringLiteral("Thrown"), QStringLiteral("버린 폴더"));
        tree.createFolder(idOf(QStringLiteral("버린 폴더")), QStringLiteral("Below"), QStringLiteral("버린 폴더 아래"));
    }
    void TearDown() override {
        LibraryTreeRepository::setTextSource(nullptr);
        MoveFixture::TearDown();
    }
    // Returns the first node with that Korean title, so the titles used here have to stay unique
    // in the tree. ADD_FAILURE() marks the test as failed but lets it run on with an empty id; a
    // fatal ASSERT would not compile in a function that returns a value.
    static QString idOf(const QString& titleKo) {
        for (const LibraryNode& n : LibraryTreeRepository::instance().nodes())
            if (n.titleKo == titleKo) return n.id;
        ADD_FAILURE() << "no folder " << titleKo.toStdString();
        return {};
    }
    QString sermons, year;
};

TEST_F(LibraryPicker, ChoicesWalkTheTreeDepthFirstWithoutTheTrash) {
    const QList<MailLibraryFolderChoice> choices = MailMoveCopy::_libraryFolderChoices();
    QStringList ids;
    for (const MailLibraryFolderChoice& c : choices) ids << c.id;
    EXPECT_FALSE(ids.contains(LibraryTreeRepository::trashId));
    EXPECT_FALSE(ids.contains(idOf(QStringLiteral("버린 폴더"))));
    EXPECT_FALSE(ids.contains(idOf(QStringLiteral("버린 폴더 아래"))));
    EXPECT_FALSE(ids.contains(LibraryTreeRepository::rootId));
    // Every root child in the tree's order, each followed by what lies below it.
    QStringList expected;
    // A std::function and not an auto lambda, because the walk calls itself by name. Skipping the
    // trash node also skips its subtree, since the recursion never enters it.
    std::function<void(const QString&, int)> walk = [&](const QString& parent, int depth) {
        for (const LibraryNode& n : LibraryTreeRepository::instance().childrenOf(parent)) {
            if (n.id == LibraryTreeRepository::trashId) continue;
            expected << QStringLiteral("%1:%2").arg(depth).arg(n.id);
            walk(n.id, depth + 1);
        }
    };
    walk(LibraryTreeRepository::rootId, 0);
    QStringList got;
    // Depth and id go into one string, so a single comparison covers order, nesting and
    // completeness. The year folder, for example, has to appear as "1:" and its id, right after
    // "0:" and the id of sermons.
    for (const MailLibraryFolderChoice& c : choices) got << QStringLiteral("%1:%2").arg(c.depth).arg(c.id);
    EXPECT_EQ(got, expected);
    const int at = ids.indexOf(year);
    // Rules out both -1, when the folder is missing, and 0, when nothing stands before it. Either
    // would make the at - 1 below an invalid index.
    ASSERT_GT(at, 0);
    EXPECT_EQ(choices[at - 1].id, sermons);
    EXPECT_EQ(choices[at].depth, choices[at - 1].depth + 1);
    EXPECT_EQ(choices[at].label, QStringLiteral("2026년"));
}

// Each round opens the picker afresh for one set of kinds, checks its rows and answers it. The
// result field holds the final expectation just for the inbox and the cancelled case; the folder
// ids are known only at run time and replace it further down.
TEST_F(LibraryPicker, TheInboxOptionComesOnlyForAgendaAndMinutes) {
    struct Case {
        const char* name;
        QSet<QString> kinds;
        bool inbox;
        QString pick; // a value to select before confirming; "" keeps the first selection, "-" cancels
        std::optional<QString> result;
    };
    const QList<Case> cases = {
        {"a book, confirmed as it starts", {QStringLiteral("book")}, false, {}, std::nullopt},
        {"agenda, the inbox picked", {QStringLiteral("agenda")}, true, QStringLiteral("__INBOX__"), QStringLiteral("__INBOX__")},
        {"minutes, a folder picked", {QStringLiteral("minutes")}, true, QStringLiteral("YEAR"), std::nullopt},
        {"agenda and minutes, cancelled", {QStringLiteral("agenda"), QStringLiteral("minutes")}, true, QStringLiteral("-"), std::nullopt},
    };
    const QList<MailLibraryFolderChoice> choices = MailMoveCopy::_libraryFolderChoices();
    ASSERT_FALSE(choices.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailImportFolderKeys keys{QStringLiteral("mailMoveToFolder"), QStringLiteral("mctx_copyTo")};
        // The task is kept while the dialog is open and awaited after the answer. The two keys
        // choose the hint and the button text, in that order, as the checks below show.
        auto pick = MailMoveCopy::_pickImportFolder(host.get(), c.kinds, keys);
        auto* d = ms3mDialog<MailFolderPickerDialog>(host.get(), QStringLiteral("mailFolderPicker"));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->width(), 380);
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("mailPickHint"))->text(), QStringLiteral("Move to folder"));
        EXPECT_EQ(d->confirmButton()->text(), QStringLiteral("Copy to folder"));
        QComboBox* field = d->field();
        // The inbox row comes on top of the folders, so row i of the choices sits at i + 1 in the
        // field when it is offered and at i when it is not.
        ASSERT_EQ(field->count(), choices.size() + (c.inbox ? 1 : 0));
        EXPECT_EQ(field->itemData(0).toString() == u"__INBOX__", c.inbox);
        // The first folder is selected at the start.
        EXPECT_EQ(field->currentData().toString(), choices[0].id);
        for (int i = 0; i < choices.size(); ++i) {
            const int row = i + (c.inbox ? 1 : 0);
            // Nesting is drawn with one ideographic space (U+3000) per level, so the year folder
            // reads as one such space and its title, and a folder at depth 0 has none. The tooltip
            // holds this full text even where the row itself is shortened.
            const QString full = QString(choices[i].depth, QChar(0x3000)) + choices[i].label;
            EXPECT_EQ(field->itemData(row, Qt::ToolTipRole).toString(), full);
            EXPECT_TRUE(field->itemText(row).startsWith(QString(choices[i].depth, QChar(0x3000)))) << i;
        }
        const int longRow = field->findData(idOf(QStringLiteral("아주 긴 이름의 폴더 ") + QString(60, QChar(u'가'))));
        ASSERT_GE(longRow, 0);
        // The title has 72 characters, 12 of words and 60 repeated, so its row ends in an ellipsis
        // (U+2026). It is found through its id, as the shown text is cut.
        EXPECT_TRUE(field->itemText(longRow).endsWith(QChar(0x2026)));
        std::optional<QString> expected = c.result;
        if (c.pick == u"-") {
            d->findChild<QPushButton*>(QStringLiteral("mailPickCancel"))->click();
        } else {
            const QString value = c.pick == u"YEAR" ? year : c.pick;
            if (!value.isEmpty()) field->setCurrentIndex(field->findData(value));
            if (c.pick.isEmpty()) expected = choices[0].id;
            if (c.pick == u"YEAR") expected = year;
            d->confirmButton()->click();
        }
        EXPECT_EQ(awaitTask(std::move(pick), 10000), expected);
        // Runs pending deleteLater() calls now. A closed dialog still waiting for deletion could
        // otherwise be found under the same object name in the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(LibraryPicker, WithoutAnyFolderOnlyTheInboxKindsGetAChoice) {
    // Only the root left: no folder to offer.
    database().sql().exec(QStringLiteral("DELETE FROM library_nodes WHERE id <> 'root'"));
    // The rows were deleted by SQL behind the repository's back, so it has to read the table again
    // before the choices can come out empty.
    LibraryTreeRepository::instance().reload();
    ASSERT_TRUE(MailMoveCopy::_libraryFolderChoices().isEmpty());

    auto book = MailMoveCopy::_pickImportFolder(host.get(), {QStringLiteral("book")});
    auto* alert = ms3mDialog<QDialog>(host.get(), QStringLiteral("mailNoMatchingFolders"));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("No folders"));
    alert->findChild<QPushButton*>(QStringLiteral("mailAlertOk"))->click();
    // Closing the alert counts as no choice, the same result as cancelling the picker.
    EXPECT_EQ(awaitTask(std::move(book), 10000), std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    auto minutes = MailMoveCopy::_pickImportFolder(host.get(), {QStringLiteral("minutes")});
    auto* d = ms3mDialog<MailFolderPickerDialog>(host.get(), QStringLiteral("mailFolderPicker"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->field()->count(), 1);
    // No keys are passed here, so the hint and the button speak of the minutes instead of moving
    // and copying.
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("mailPickHint"))->text(), QStringLiteral("Pick the folder for the minutes"));
    EXPECT_EQ(d->confirmButton()->text(), QStringLiteral("Import minutes"));
    d->confirmButton()->click();
    EXPECT_EQ(awaitTask(std::move(minutes), 10000), QStringLiteral("__INBOX__"));
}

// The dialogs of moving, for a look in both languages.
TEST_F(LibraryPicker, Screenshots) {
    EmailAccount imap = account(QStringLiteral("imap-a"), QStringLiteral("imap"));
    host->s._account = imap;
    host->s._boxesByAccount.insert(imap.id, MailAccountBoxes{{ms3mBox(QStringLiteral("INBOX"), MailboxRole::inbox),
                                                             ms3mBox(QStringLiteral("Archive"), MailboxRole::archive),
                                                             ms3mBox(QStringLiteral("Trash"), MailboxRole::trash),
                                                             ms3mBox(QStringLiteral("Projects/2026"))}, 0});
    auto h = std::make_shared<MailHeaderItem>();
    h->uid = 1;
    const QString folder = screenshotFolder();
    QDir().mkpath(folder);
    for (const QString& lang : {QStringLiteral("ko"), QStringLiteral("en")}) {
        L10nService::instance().setLocaleByCode(lang);
        {
            auto ask = moves->_moveMessageToFolder(h);
            auto* d = ms3mDialog<MailOptionDialog>(host.get(), QStringLiteral("mailMoveDialog"));
            ASSERT_TRUE(d);
            EXPECT_TRUE(d->grab().save(folder + QStringLiteral("/mail_move_dialog_%1.png").arg(lang)));
            d->reject();
            awaitTask(std::move(ask), 10000);
        }
        {
            auto ask = moves->_copyMessageToFolder(h, imap);
            auto* d = ms3mDialog<MailOptionDialog>(host.get(), QStringLiteral("mailCopyDialog"));
            ASSERT_TRUE(d);
            EXPECT_TRUE(d->grab().save(folder + QStringLiteral("/mail_copy_dialog_%1.png").arg(lang)));
            d->reject();
            awaitTask(std::move(ask), 10000);
        }
        {
            auto pick = MailMoveCopy::_pickImportFolder(host.get(), {QStringLiteral("minutes")});
            auto* d = ms3mDialog<MailFolderPickerDialog>(host.get(), QStringLiteral("mailFolderPicker"));
            ASSERT_TRUE(d);
            EXPECT_TRUE(d->grab().save(folder + QStringLiteral("/mail_library_picker_%1.png").arg(lang)));
            d->field()->showPopup();
            // The open list of a combo box is a top-level window of its own and is missing from a
            // grab of the dialog, so it is reached through the view and saved separately.
            QWidget* popup = d->field()->view()->window();
            EXPECT_TRUE(popup->grab().save(folder + QStringLiteral("/mail_library_picker_list_%1.png").arg(lang)));
            d->field()->hidePopup();
            d->reject();
            awaitTask(std::move(pick), 10000);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace zelvora::test

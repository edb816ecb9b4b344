// Pictures of the folder tree for a look by eye, in English and Korean: favourites, role rows, a
// dimmed intermediate node and a POP3 account with its device folders. They land in
// build/test-shots/mail-tree/.
#include "mail/folder_tree/folder_tree_fixture.h"

#include "support/animations_settled.h"
#include "support/temp_home.h"

#include <QDir>

namespace zelvora::test {
namespace {

// Each test of this class runs once per locale code. The code switches the language and also ends
// the picture's file name, so the runs don't overwrite each other.
class MailTreeShots : public Ms2tTreeFixture, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        Ms2tTreeFixture::SetUp();
        // The language is set before the test body makes its tree, so the first build already has
        // the labels under test.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(GetParam()));
        dir = screenshotFolder() + QStringLiteral("/mail-tree");
        QDir().mkpath(dir);
    }
    void TearDown() override {
        // The language service is one shared instance. Without this reset the Korean run would
        // leave later tests of the same process in Korean.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        Ms2tTreeFixture::TearDown();
    }
    void shot(const QString& name) {
        // A picture taken in the middle of a fade would differ from run to run. A failed wait
        // leaves this helper alone; the calling test goes on after it.
        ASSERT_TRUE(waitAnimationsSettled(tree.get()));
        QCoreApplication::processEvents();
        // The name joins the picture and the locale, as in tree-en.png and tree-ko.png.
        const QString path = dir + u'/' + name + u'-' + QString::fromLatin1(GetParam()) + QStringLiteral(".png");
        EXPECT_TRUE(tree->grab().save(path)) << path.toStdString();
    }
    QString dir;
};

TEST_P(MailTreeShots, FavouritesRolesDimmedNodeAndPop3) {
    const EmailAccount ann = addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    addAccount(QStringLiteral("a2"), QStringLiteral("bob@example.org"));
    addAccount(QStringLiteral("p1"), QStringLiteral("cy@example.org"), QStringLiteral("pop3"));
    MailFolderRepository::instance().createFolder(QStringLiteral("p1"), QStringLiteral("Receipts"));
    MailFolderRepository::instance().createFolder(QStringLiteral("p1"), QStringLiteral("교회 소식"));
    state._boxesByAccount[QStringLiteral("a1")] = MailAccountBoxes{
        ms2tRoleBoxes() << ms2tBox(QStringLiteral("Projects/2024/Translation")) << ms2tBox(QStringLiteral("Projects/Study"))
                        << ms2tBox(QStringLiteral("Sent Items")) << ms2tBox(QStringLiteral("Old"), MailboxRole::other, false),
        12};
    state._boxesByAccount[QStringLiteral("a2")] =
        MailAccountBoxes{{ms2tBox(QStringLiteral("INBOX"), MailboxRole::inbox), ms2tBox(QStringLiteral("Sent"), MailboxRole::sent)}, 3};
    // An account can have a list and be loading at once, so its header shows the ring while its
    // earlier list is still there.
    state._boxesLoading.insert(QStringLiteral("a2"));
    state._account = ann;
    state._draftCount = 2;
    state._view = QStringLiteral("IMAP_FOLDER");
    state._imapPath = QStringLiteral("Projects/Study");
    state._collapsed.insert(QStringLiteral("acc:a2"));
    makeTree();
    tree->resize(260, 1000);
    shot(QStringLiteral("tree"));

    // A drag hovering the archive row.
    QMimeData mime;
    mime.setData(MailFolderTree::kKeysMime, R"(["uid:1"])");
    // Row rectangles are in the coordinates of the rows' widget, so the drag events go straight to
    // that widget.
    const QPoint over = tree->rowRect(QStringLiteral("mbox-archive-a1")).center();
    QDragEnterEvent enter(over, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(tree->rowsWidget(), &enter);
    QDragMoveEvent move(over, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(tree->rowsWidget(), &move);
    ASSERT_EQ(tree->dropHoverKey(), QStringLiteral("mbox-archive-a1"));
    shot(QStringLiteral("tree-drop-hover"));
    // The picture is taken while the row is still hovered; leaving then ends the drag before the
    // mime data goes out of scope.
    QDragLeaveEvent leave;
    QApplication::sendEvent(tree->rowsWidget(), &leave);
}

INSTANTIATE_TEST_SUITE_P(Languages, MailTreeShots, ::testing::Values("en", "ko"));

} // namespace
} // namespace zelvora::test

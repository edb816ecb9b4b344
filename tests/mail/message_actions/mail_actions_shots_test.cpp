// Pictures of the message menu with its flag row and of the empty-trash question, in English and
// Korean, for a look by eye. They land in build/test-shots/mail-actions/.
#include "mail/message_actions/message_actions_fixture.h"

#include "support/qtry.h"

#include <QApplication>
#include <QDir>

namespace zelvora::test {
namespace {

// Each test runs once per locale code in the suite's value list at the bottom. The code becomes
// part of the picture's file name, so the English and Korean runs do not overwrite each other.
class ActionsShots : public ActionsFixture, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        ActionsFixture::SetUp();
        L10nService::instance().setLocaleByCode(QString::fromLatin1(GetParam()));
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots/mail-actions");
        QDir().mkpath(dir);
    }
    void TearDown() override {
        // The localization service is one shared instance, so a Korean run has to put English back
        // for the tests that follow.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        ActionsFixture::TearDown();
    }
    void shot(QWidget* w, const QString& name) {
        // Pending layout and paint events are handled first, so that the grab shows the widget in
        // its settled state.
        QCoreApplication::processEvents();
        const QString path = dir + u'/' + name + u'-' + QString::fromLatin1(GetParam()) + QStringLiteral(".png");
        EXPECT_TRUE(w->grab().save(path)) << path.toStdString();
    }
    QString dir;
};

TEST_P(ActionsShots, MessageMenuWithFlagRow) {
    threeAccounts();
    withMoves();
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    const MailHeaderRef h = ms2aRow(1, QStringLiteral("a1"), QStringLiteral("INBOX"), true, 3);
    host->state._messages = {h};
    host->state._lastPointerDown = host->mapToGlobal(QPoint(80, 60));
    auto wide = actions->_messageMenu(h);
    QWidget* popup = nullptr;
    // The macro evaluates its condition again on each poll, so the assignment inside it leaves the
    // popup that was finally found.
    QTRY_VERIFY_WITH_TIMEOUT((popup = QApplication::activePopupWidget()) != nullptr, 5000);
    // The current colour is filled, the others outlined.
    ASSERT_TRUE(popup->findChild<QWidget*>(QStringLiteral("mctx-flag-3")));
    shot(popup, QStringLiteral("message-menu"));
    popup->close();
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), 5000);

    // In the narrow layout the menu is a named child of the window instead of a popup, which is
    // why it is searched for by name and the whole window is pictured.
    host->state._narrow = true;
    host->resize(420, 760);
    auto narrow = actions->_messageMenu(h);
    QWidget* sheet = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((sheet = host->window()->findChild<QWidget*>(QStringLiteral("mctx-sheet"))) && sheet->isVisible(), 5000);
    shot(host->window(), QStringLiteral("message-sheet"));
    QTest::keyClick(sheet, Qt::Key_Escape);
}

TEST_P(ActionsShots, EmptyTrashQuestion) {
    threeAccounts();
    host->show();
    openImapBox(QStringLiteral("Trash"));
    for (int i = 1; i <= 4; ++i) host->state._messages << ms2aRow(i, QStringLiteral("a1"), QStringLiteral("Trash"));
    auto task = actions->_emptyTrash(a1, QStringLiteral("Trash"));
    KeyboardActionsDialog* d = question();
    ASSERT_TRUE(d);
    shot(d, QStringLiteral("empty-trash"));
    QTest::keyClick(d, Qt::Key_Escape);
}

INSTANTIATE_TEST_SUITE_P(Languages, ActionsShots, ::testing::Values("en", "ko"));

} // namespace
} // namespace zelvora::test

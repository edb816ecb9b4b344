/*
 * Seeds the book table with one path that exists on disk and one that does not, then attaches them
 * to a compose through the library picker. The cases press the compose's library button, work the
 * picker through its own controls, and read the attachment list and error text back from the
 * compose's state. The picker opens and closes while events run, so both moments are polled for
 * and the remaining events drained before anything is compared.
 */
#include "mail/compose/compose_fixture.h"

#include "repositories/library_tree_repository.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/library/library_doc_picker.h"

#include <QFile>

namespace zelvora::test {
namespace {

// A library with a book whose file lies in the workspace and one whose file is gone.
class ComposeLibrary : public ComposeFixture {
  protected:
    void SetUp() override {
        ComposeFixture::SetUp();
        // The text source is static and outlives a single test object, so it is set before the
        // repository is initialised and cleared again in TearDown.
        LibraryTreeRepository::setTextSource([](const QString& key) { return L10nService::instance().tr(key); });
        LibraryTreeRepository::instance().ensureInitialized();
        const QString root = DatabaseWorkspaceService::instance().activeWorkspace()->rootPath();
        pdf = QDir(root).filePath(QStringLiteral("pdfs/withfile.pdf"));
        // Opening a file for writing creates the file but not its folder, so the folder has to
        // come first.
        QDir().mkpath(QFileInfo(pdf).absolutePath());
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 test");
        f.close();
        withFile = addBook(QStringLiteral("WithFile"), pdf);
        // Nothing is ever written at this path; the row alone makes it the book whose file is
        // missing.
        withoutFile = addBook(QStringLiteral("NoFile"), QDir(root).filePath(QStringLiteral("pdfs/gone.pdf")));
        LibraryTreeRepository::instance().linkBookToNode(withFile, LibraryTreeRepository::rootId);
        LibraryTreeRepository::instance().linkBookToNode(withoutFile, LibraryTreeRepository::rootId);
    }
    void TearDown() override {
        LibraryTreeRepository::setTextSource(nullptr);
        ComposeFixture::TearDown();
    }
    static qint64 addBook(const QString& code, const QString& path) {
        // The code doubles as both titles. The value returned by the insert serves as the book id
        // in linkBookToNode and toggleBook.
        return database().sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index, pdf_path) VALUES (?, ?, ?, 0, ?)"),
            {code, code, code, path});
    }
    // Opens the library picker from the compose, ticks the books and attaches them.
    void pick(MailComposeDialog* c, const QList<qint64>& books) {
        c->findChild<QPushButton*>(QStringLiteral("mattLibrary"))->click();
        LibraryDocPicker* picker = nullptr;
        // The lookup sits inside the condition, so each poll searches the window again until a
        // picker exists and is visible.
        QTRY_VERIFY_WITH_TIMEOUT((picker = window->findChild<LibraryDocPicker*>()) != nullptr && picker->isVisible(), 10000);
        for (qint64 id : books) picker->toggleBook(id);
        picker->attachButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!picker || !picker->isVisible(), 10000);
        drainEvents();
    }

    QString pdf;
    qint64 withFile = 0;
    qint64 withoutFile = 0;
};

TEST_F(ComposeLibrary, ABookWithoutAFileIsCountedAndTheSameBookAttachesOnce) {
    MailComposeDialog* c = open();
    ASSERT_TRUE(c);
    pick(c, {withFile, withoutFile});
    // Two books go in and one path comes out: the missing file adds 1 to the count in the message
    // and nothing to the list.
    EXPECT_EQ(c->state()._attachments, QStringList{pdf});
    EXPECT_EQ(c->state()._error, L10nService::instance().t(QStringLiteral("mattMissing"), {{QStringLiteral("n"), 1}}));
    pick(c, {withFile});
    EXPECT_EQ(c->state()._attachments, QStringList{pdf}) << "an attached path is skipped";
    QStringList names;
    for (QLabel* l : c->findChildren<QLabel*>(QStringLiteral("mattChipName"))) names << l->text();
    EXPECT_EQ(names, QStringList{QStringLiteral("withfile.pdf")});
}

TEST_F(ComposeLibrary, ACancelledPickChangesNothing) {
    MailComposeOptions o;
    // An attachment that is there beforehand shows that cancelling neither clears nor replaces the
    // list.
    o.initialAttachments = {QStringLiteral("/data/kept.pdf")};
    MailComposeDialog* c = open(o);
    ASSERT_TRUE(c);
    c->findChild<QPushButton*>(QStringLiteral("mattLibrary"))->click();
    LibraryDocPicker* picker = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((picker = window->findChild<LibraryDocPicker*>()) != nullptr && picker->isVisible(), 10000);
    picker->cancelButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!picker || !picker->isVisible(), 10000);
    drainEvents();
    EXPECT_EQ(c->state()._attachments, QStringList{QStringLiteral("/data/kept.pdf")});
    EXPECT_FALSE(c->state()._error);
    EXPECT_FALSE(result->has_value()) << "the compose stays open under the picker";
}

} // namespace
} // namespace zelvora::test

#include "platform/plugin_registry.h"
#include "services/backup/device_backup_zip.h"
#include "ui/preview/mobile_document_preview.h"

#include "../shell/home/home_fixture.h"
#include "support/fake_plugins.h"
#include "support/qtry.h"

#include <QFile>
#include <QFileInfo>

using namespace zelvora;

namespace {

// The scripture face of a book whose attachment is a file in the workspace.
class DocumentBody : public zelvora::test::HomeFixture {
  protected:
    // The file inside the workspace, where the face looks for attachments.
    QString inWorkspace(const QString& name) const { return QDir(workspace.rootPath()).filePath(name); }
    QString place(const QString& name, const QByteArray& bytes) {
        const QString file = inWorkspace(name);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return file;
    }
    MobileDocumentPreview* preview() const { return face()->findChild<MobileDocumentPreview*>(); }
};

TEST_F(DocumentBody, AnAttachmentOnDiskShowsByItsType) {
    const QString docx = inWorkspace(QStringLiteral("sources/notes.docx"));
    QDir().mkpath(QFileInfo(docx).path());
    {
        ZipWriter w(docx);
        w.addBytes(QStringLiteral("word/document.xml"), "<w:document><w:p><w:r><w:t>From the file</w:t></w:r></w:p></w:document>",
                   6, QDateTime::currentDateTime());
        w.close();
    }
    place(QStringLiteral("sources/notes.md"), "# Heading\n\nBody");
    place(QStringLiteral("sources/old.doc"), "binary");
    struct Case {
        const char* attachment;
        MobileDocumentPreview::View view;
        const char* bar;
    };
    const Case cases[] = {
        {"sources/notes.docx", MobileDocumentPreview::View::text, "Word"},
        {"sources/notes.md", MobileDocumentPreview::View::text, nullptr},
        {"sources/old.doc", MobileDocumentPreview::View::unsupported, "Word"},
    };
    qint64 order = 0;
    std::optional<qint64> wordBook;
    for (const Case& c : cases) {
        const qint64 book = addBook(QStringLiteral("b%1").arg(++order), QStringLiteral("Book"), QStringLiteral("책"),
                                    QString::fromLatin1(c.attachment));
        addPara(book, std::nullopt, QStringLiteral("1"), QStringLiteral("From the database"), 0);
        if (!wordBook) wordBook = book;
        if (!home) showHome(QSize(900, 700));
        openBook(book);
        EXPECT_EQ(face()->reader(), nullptr) << c.attachment;
        ASSERT_NE(preview(), nullptr) << c.attachment;
        EXPECT_EQ(QFileInfo(preview()->path()).canonicalFilePath(),
                  QFileInfo(inWorkspace(QString::fromLatin1(c.attachment))).canonicalFilePath());
        EXPECT_EQ(preview()->view(), c.view) << c.attachment;
        EXPECT_EQ(preview()->bar() ? preview()->bar()->appName() : QString(), QString::fromLatin1(c.bar)) << c.attachment;
        EXPECT_EQ(face()->bodyIdentity(), QStringLiteral("doc:%1").arg(book));
    }
    openBook(*wordBook);
    ASSERT_NE(preview(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return preview()->textView() && preview()->textView()->state() == TextFuture::State::showing;
    }, 15000));
    EXPECT_EQ(preview()->textView()->shownText(), QStringLiteral("From the file\n"));
}

TEST_F(DocumentBody, ThePlaceholdersButtonSharesTheFile) {
    auto* sheet = new zelvora::test::RecordingShareSheet;
    PluginRegistry::instance().registerPlugin(sheet);
    const QString file = place(QStringLiteral("sources/old.doc"), "binary");
    const qint64 book = addBook(QStringLiteral("doc"), QStringLiteral("Old"), QStringLiteral("옛"), QStringLiteral("sources/old.doc"));
    showHome();
    openBook(book);
    ASSERT_NE(preview(), nullptr);
    ASSERT_NE(preview()->placeholder(), nullptr);
    QTest::mouseClick(preview()->placeholder()->openButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(sheet->requests.size(), 1, 15000);
    ASSERT_EQ(sheet->requests.front().paths.size(), 1);
    EXPECT_EQ(QFileInfo(sheet->requests.front().paths.front()).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
    PluginRegistry::instance().clear();
}

TEST_F(DocumentBody, ADocumentWhoseFileIsGoneReadsItsParagraphs) {
    const qint64 book = addBook(QStringLiteral("gone"), QStringLiteral("Gone"), QStringLiteral("없음"),
                                QStringLiteral("sources/gone.docx"));
    addPara(book, std::nullopt, QStringLiteral("1"), QStringLiteral("Still in the database"), 0);
    showHome();
    openBook(book);
    EXPECT_EQ(preview(), nullptr);
    ASSERT_NE(face()->reader(), nullptr);
}

} // namespace

// Pictures of the template screens in Korean and English, for a look (build/test-shots).
#include "mail_template_store_fixture.h"

#include "support/qtry.h"
#include "ui/mail/compose/mail_templates_ui.h"

#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

namespace zelvora::test {
namespace {

// The parameter is a language code. It sets the interface language and ends the picture file
// names, so the two runs do not overwrite each other.
class MailTemplateShots : public MailTemplateWidgetFixture, public ::testing::WithParamInterface<const char*> {
  protected:
    // Resets what outlives a single test, namely the collapsed folders, the language filter and
    // the last pick, so both languages start from the same screen state. This happens before
    // loading and before a widget is built.
    void SetUp() override {
        MailTemplateWidgetFixture::SetUp();
        // Uses the shipped templates copied into the temporary asset root, so the pictures show
        // real texts. The ids named below must therefore exist in that asset.
        QFile shipped(sourceDir() + QStringLiteral("/assets/mail_templates/templates.json"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        writeAsset(shipped.readAll());
        L10nService::instance().setLocaleByCode(QString::fromLatin1(GetParam()));
        MailTemplateFolderSection::forgetCollapsedMemoForTests();
        MailTemplateListPane::setLangFilterForTests(std::nullopt);
        mtplForgetLastPickForTests();
        store().ensureLoaded();
        // An edited built-in and a template of the user's own are added so that the screens have
        // both kinds to draw.
        MailTemplate edited = *store().templateById(QStringLiteral("tpl_ko_quote_request"));
        edited.name += QStringLiteral(" *");
        store().saveTemplate(edited);
        MailTemplate mine;
        mine.folderId = QStringLiteral("tf_quotes");
        mine.lang = QStringLiteral("en");
        mine.name = QStringLiteral("Follow-up on {quote_no}");
        mine.subject = QStringLiteral("Following up on quote {quote_no}");
        store().saveTemplate(mine);
    }
    // Writes, for example, mtpl_list_ko.png into the screenshot folder, replacing an earlier
    // picture of that name.
    void save(QWidget* w, const char* what) {
        // Layouts settle on the event loop before the picture.
        QCoreApplication::processEvents();
        const QString file = QDir(screenshotFolder()).filePath(QStringLiteral("mtpl_%1_%2.png").arg(QLatin1String(what), QLatin1String(GetParam())));
        ASSERT_TRUE(w->grab().save(file)) << file.toStdString();
    }
};

TEST_P(MailTemplateShots, TheTemplateScreens) {
    auto* section = new MailTemplateFolderSection(QStringLiteral("tf_quotes"), [](const QString&) {}, [] {}, root.get());
    section->resize(260, 320);
    section->show();
    // The folder buttons appear after the section is shown, so the picture waits for one of them.
    QTRY_VERIFY_WITH_TIMEOUT(section->findChild<QToolButton*>(QStringLiteral("mtpl-folder-tf_quotes")) != nullptr, 5000);
    save(section, "folders");
    section->_folderMenu(QStringLiteral("tf_quotes"));
    QDialog* menu = openDialog("mtpl-choice-dialog");
    ASSERT_NE(menu, nullptr);
    save(menu, "folder_menu");
    menu->reject();

    auto* pane = new MailTemplateListPane(QStringLiteral("tf_quotes"), QStringLiteral("tpl_ko_quote_request"), [](const MailTemplate&) {},
                                          [](MailTemplate) -> QCoro::Task<> { co_return; }, root.get());
    pane->resize(420, 420);
    pane->show();
    QTRY_VERIFY_WITH_TIMEOUT(pane->model()->rowCount() > 0, 5000);
    save(pane, "list");

    auto* preview = new MailTemplatePreviewPane(store().templateById(QStringLiteral("tpl_ko_quote_request")), [](const MailTemplate&) {},
                                                [](const std::optional<MailTemplate>&) {}, [] {}, root.get());
    preview->resize(560, 460);
    preview->show();
    save(preview, "preview");

    const std::optional<QString> noText;
    // Stays pending until the editor is rejected below; its end is checked on the last line of the
    // test.
    auto editing = showMailTemplateEditor(root.get(), store().templateById(QStringLiteral("tpl_en_quote_send")), noText, noText);
    QDialog* editor = openDialog("mtpl-editor");
    ASSERT_NE(editor, nullptr);
    // Saving without a name keeps the editor open with its error, and that state is what the
    // picture is for.
    editor->findChild<QLineEdit*>(QStringLiteral("mtpl-editor-name"))->clear();
    editor->findChild<QPushButton*>(QStringLiteral("mtpl-editor-save"))->click();
    save(editor, "editor_required");
    editor->reject();

    // One width on each side of the 700 used below to name the pictures.
    for (const int width : {1100, 640}) {
        root->resize(width, 760);
        auto picking = showMailTemplatePicker(root.get());
        QDialog* picker = openDialog("mtpl-picker");
        ASSERT_NE(picker, nullptr);
        auto* list = picker->findChild<QListView*>(QStringLiteral("mtpl-picker-list"));
        // Clicks the middle of the first row, so the picture has a selected template.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        save(picker, width > 700 ? "picker_wide" : "picker_narrow");
        picker->reject();
        // The old picker must be finished before the next round, since openDialog finds dialogs by
        // name and could return the closing one.
        QTRY_VERIFY_WITH_TIMEOUT(picking.isReady(), 5000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(editing.isReady(), 5000);
}

INSTANTIATE_TEST_SUITE_P(Languages, MailTemplateShots, ::testing::Values("ko", "en"));

} // namespace
} // namespace zelvora::test

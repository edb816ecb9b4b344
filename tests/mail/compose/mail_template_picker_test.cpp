/*
 * Runs the template picker over a small asset of two folders and three templates and checks the
 * filters, the preview and the template it hands back. `open()` starts the picker in a coroutine
 * that writes its result to a shared outcome, the test then clicks its way through the dialog, and
 * `finished()` waits for that outcome. The filters of the last pick outlive a single picker, so
 * they are cleared before each test. The picker is tried both in a wide window and in a narrow
 * one.
 */
#include "mail_template_store_fixture.h"

#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/mail/compose/mail_templates_ui.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QToolButton>

namespace zelvora::test {
namespace {

// Alpha holds t1 in Korean and t2 in English, Beta holds t3 in English. The expected counts follow
// from this: 3 in all, 2 in Alpha, and 1 in Alpha once the language is English. The subject also
// serves as the body.
QByteArray mtplPickerAsset() {
    auto tpl = [](const char* id, const char* f, const char* lang, const char* name, const char* subject) {
        return QJsonObject{{"id", id}, {"folder", f}, {"lang", lang}, {"name", QString::fromUtf8(name)},
                           {"subject", QString::fromUtf8(subject)}, {"body", QString::fromUtf8(subject)}};
    };
    return QJsonDocument(
               QJsonObject{{"version", 1},
                           {"folders", QJsonArray{QJsonObject{{"id", "f_a"}, {"name_en", "Alpha"}, {"name_ko", QString::fromUtf8("가")}},
                                                  QJsonObject{{"id", "f_b"}, {"name_en", "Beta"}, {"name_ko", QString::fromUtf8("나")}}}},
                           {"templates", QJsonArray{tpl("t1", "f_a", "ko", "하나", "{recipient_name}님"), tpl("t2", "f_a", "en", "two", "Two"),
                                                    tpl("t3", "f_b", "en", "three", "Three")}}})
        .toJson();
}

using MtplPickOutcome = std::shared_ptr<std::optional<std::optional<MailTemplate>>>;

// Awaits the picker in a coroutine of its own, so its result lands in `out` whenever it comes.
QCoro::Task<> mtplCollectPick(QCoro::Task<std::optional<MailTemplate>> picking, MtplPickOutcome out) {
    *out = co_await picking;
}

class MailTemplatePicker : public MailTemplateWidgetFixture {
  protected:
    // The asset is written before any picker opens. Forgetting the last pick keeps one test's
    // folder and language from becoming the starting filters of the next.
    void SetUp() override {
        MailTemplateWidgetFixture::SetUp();
        writeAsset(mtplPickerAsset());
        mtplForgetLastPickForTests();
    }
    // Opens a picker over a window of that width.
    QDialog* open(int width = 1100) {
        // The window gets its size before the picker is made, since the layout depends on it: a
        // folder column at 1100, a drop-down at 640.
        root->resize(width, 760);
        // Each picker gets its own outcome, so a late result from an earlier one cannot pass for
        // the new one. The coroutine holds a share of it, which keeps it alive until the result is
        // written.
        outcome = std::make_shared<std::optional<std::optional<MailTemplate>>>();
        runner.emplace(mtplCollectPick(showMailTemplatePicker(root.get()), outcome));
        return openDialog("mtpl-picker");
    }
    // Reads the template ids from the model under the user role, so it also works while the list
    // is hidden behind the preview.
    static QStringList rowsOf(QDialog* picker) {
        QStringList out;
        auto* list = picker->findChild<QListView*>(QStringLiteral("mtpl-picker-list"));
        for (int i = 0; i < list->model()->rowCount(); ++i) out << list->model()->index(i, 0).data(Qt::UserRole).toString();
        return out;
    }
    // The click goes to the viewport, which is the widget that receives mouse events in an item
    // view, and `visualRect` is given in its coordinates.
    static void tap(QDialog* picker, int row, bool twice = false) {
        auto* list = picker->findChild<QListView*>(QStringLiteral("mtpl-picker-list"));
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        // A widget's double click is its first click, then the double-click event alone.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // Widgets that were replaced or belong to the other layout may still exist under the same
    // name, so the first visible one counts. Tests also use the null result to show that something
    // is not on screen.
    template <class T> static T* shown(QWidget* in, const QString& name) {
        for (T* w : in->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // A timeout is recorded as a failure and then gives the same empty result as a cancelled
    // picker.
    std::optional<MailTemplate> finished() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->has_value(); }, 5000));
        return outcome->value_or(std::nullopt);
    }
    // The outer optional says whether the picker has ended, the inner one whether a template was
    // picked. A cancelled picker therefore leaves an outer value that holds nothing.
    MtplPickOutcome outcome;
    std::optional<QCoro::Task<>> runner;
};

TEST_F(MailTemplatePicker, TheFiltersOfAPickAreWhereTheNextPickerStarts) {
    QDialog* picker = open();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(rowsOf(picker), (QStringList{"t1", "t2", "t3"}));
    // Insert stays off until a row is selected.
    EXPECT_FALSE(picker->findChild<QPushButton*>(QStringLiteral("mtpl-picker-insert"))->isEnabled());
    // Folder and language work together: Alpha leaves t1 and t2, and English then leaves t2.
    shown<QToolButton>(picker, QStringLiteral("mtpl-picker-folder-f_a"))->click();
    picker->findChild<QPushButton*>(QStringLiteral("mtpl-picker-lang-en"))->click();
    EXPECT_EQ(rowsOf(picker), QStringList{"t2"});
    tap(picker, 0);
    ASSERT_TRUE(picker->findChild<QPushButton*>(QStringLiteral("mtpl-picker-insert"))->isEnabled());
    picker->findChild<QPushButton*>(QStringLiteral("mtpl-picker-insert"))->click();
    ASSERT_EQ(finished()->id, QStringLiteral("t2"));

    picker = open();
    EXPECT_EQ(rowsOf(picker), QStringList{"t2"}) << "the last pick's folder and language";
    EXPECT_TRUE(shown<QToolButton>(picker, QStringLiteral("mtpl-picker-folder-f_a"))->property("selected").toBool());
    // The language is changed and the picker cancelled. The next one still starts with Alpha and
    // English, because the filters are remembered on a pick and not on a change.
    picker->findChild<QPushButton*>(QStringLiteral("mtpl-picker-lang-all"))->click();
    picker->findChild<QPushButton*>(QStringLiteral("mtpl-picker-cancel"))->click();
    EXPECT_EQ(finished(), std::nullopt);
    picker = open();
    EXPECT_EQ(rowsOf(picker), QStringList{"t2"}) << "a cancelled picker keeps nothing";
    picker->reject();
}

TEST_F(MailTemplatePicker, CountsFollowTheLanguageButNotTheSearch) {
    QDialog* picker = open();
    ASSERT_NE(picker, nullptr);
    // Each folder button carries its own count label. The id __all__ stands for the entry that
    // shows every folder.
    auto countOf = [&](const char* id) {
        return shown<QToolButton>(picker, QStringLiteral("mtpl-picker-folder-") + QLatin1String(id))
            ->findChild<QLabel*>(QStringLiteral("mtpl-picker-folder-count"))
            ->text();
    };
    EXPECT_EQ(countOf("__all__"), QString::number(rowsOf(picker).size()));
    // The search shrinks the list to t3, while the counts stay at 3 and 2. Switching to English
    // does change them, leaving t2 alone in Alpha.
    picker->findChild<QLineEdit*>(QStringLiteral("mtpl-picker-search"))->setText(QStringLiteral("three"));
    EXPECT_EQ(rowsOf(picker), QStringList{"t3"});
    EXPECT_EQ(countOf("__all__"), QStringLiteral("3"));
    EXPECT_EQ(countOf("f_a"), QStringLiteral("2"));
    picker->findChild<QPushButton*>(QStringLiteral("mtpl-picker-lang-en"))->click();
    EXPECT_EQ(countOf("f_a"), QStringLiteral("1"));
    picker->findChild<QLineEdit*>(QStringLiteral("mtpl-picker-search"))->setText(QStringLiteral("nothing"));
    EXPECT_TRUE(shown<QLabel>(picker, QStringLiteral("mtpl-picker-empty")) != nullptr);
    picker->reject();
}

TEST_F(MailTemplatePicker, ASearchThatDropsTheSelectionDisablesInsert) {
    QDialog* picker = open();
    ASSERT_NE(picker, nullptr);
    tap(picker, 0);
    EXPECT_TRUE(picker->findChild<QPushButton*>(QStringLiteral("mtpl-picker-insert"))->isEnabled());
    EXPECT_EQ(shown<QLabel>(picker, QStringLiteral("mtpl-picker-preview-name"))->text(), QStringLiteral("하나"));
    // The stored subject says {recipient_name}. The preview shows the alias because the template
    // is Korean, although the UI is in English.
    EXPECT_TRUE(shown<QLabel>(picker, QStringLiteral("mtpl-picker-preview-subject"))->text().contains(QStringLiteral("{수신자}")));
    EXPECT_EQ(shown<QPlainTextEdit>(picker, QStringLiteral("mtpl-picker-preview-body"))->toPlainText(), QStringLiteral("{수신자}님"));
    // The search leaves out the selected t1, so the selection is cleared, Insert goes off and the
    // hint takes the place of the preview.
    picker->findChild<QLineEdit*>(QStringLiteral("mtpl-picker-search"))->setText(QStringLiteral("two"));
    EXPECT_FALSE(picker->findChild<QPushButton*>(QStringLiteral("mtpl-picker-insert"))->isEnabled());
    EXPECT_NE(shown<QLabel>(picker, QStringLiteral("mtpl-picker-hint")), nullptr);
    picker->reject();
}

TEST_F(MailTemplatePicker, ADoubleTapPicksAtOnceAndASingleTapOnlySelects) {
    QDialog* picker = open();
    ASSERT_NE(picker, nullptr);
    // A single tap on t3 selects it and leaves the picker open. The double tap on the second row
    // then returns t2 without Insert.
    tap(picker, 2);
    EXPECT_TRUE(picker->isVisible());
    tap(picker, 1, true);
    const std::optional<MailTemplate> picked = finished();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->id, QStringLiteral("t2"));
}

TEST_F(MailTemplatePicker, TheNarrowPickerHasADropDownAndAPreviewWithBack) {
    QDialog* picker = open(640);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(shown<QWidget>(picker, QStringLiteral("mtpl-picker-folders")), nullptr);
    auto* drop = shown<QWidget>(picker, QStringLiteral("mtpl-picker-folder-drop"))->findChild<QComboBox*>();
    ASSERT_NE(drop, nullptr);
    // Entry 0 is all folders, then come the folders with their counts, so Beta is at index 2.
    EXPECT_EQ(drop->itemText(1), QStringLiteral("Alpha (2)"));
    drop->setCurrentIndex(2);
    emit drop->activated(2);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(picker), QStringList{"t3"}, 5000);
    // Fetched again because a change of folder may replace the drop-down, which would leave the
    // old pointer dangling.
    drop = shown<QWidget>(picker, QStringLiteral("mtpl-picker-folder-drop"))->findChild<QComboBox*>();
    drop->setCurrentIndex(0);
    emit drop->activated(0);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(picker).size(), 3, 5000);
    // In the narrow layout the preview takes the place of the list. Going back shows the list
    // again and keeps the selection, so Insert still returns t1.
    tap(picker, 0);
    EXPECT_NE(shown<QWidget>(picker, QStringLiteral("mtpl-picker-preview")), nullptr);
    EXPECT_EQ(shown<QListView>(picker, QStringLiteral("mtpl-picker-list")), nullptr);
    ASSERT_NE(shown<QToolButton>(picker, QStringLiteral("mtpl-picker-back")), nullptr);
    shown<QToolButton>(picker, QStringLiteral("mtpl-picker-back"))->click();
    EXPECT_NE(shown<QListView>(picker, QStringLiteral("mtpl-picker-list")), nullptr);
    picker->findChild<QPushButton*>(QStringLiteral("mtpl-picker-insert"))->click();
    EXPECT_EQ(finished()->id, QStringLiteral("t1"));
}

TEST_F(MailTemplatePicker, AFolderHiddenSinceTheLastPickFallsBackToAll) {
    QDialog* picker = open();
    shown<QToolButton>(picker, QStringLiteral("mtpl-picker-folder-f_b"))->click();
    tap(picker, 0, true);
    ASSERT_EQ(finished()->id, QStringLiteral("t3"));
    // The remembered folder is gone by the time the next picker opens. It starts with all folders,
    // and t3 is no longer listed along with its folder.
    store().deleteFolder(QStringLiteral("f_b"));
    picker = open();
    EXPECT_EQ(rowsOf(picker), (QStringList{"t1", "t2"}));
    EXPECT_TRUE(shown<QToolButton>(picker, QStringLiteral("mtpl-picker-folder-__all__"))->property("selected").toBool());
    // A template removed while it is selected is dropped from the selection.
    tap(picker, 1);
    // The open picker hears of the deletion from the store, and Insert is off right after the
    // call.
    store().deleteTemplate(QStringLiteral("t2"));
    EXPECT_FALSE(picker->findChild<QPushButton*>(QStringLiteral("mtpl-picker-insert"))->isEnabled());
    picker->reject();
}

TEST_F(MailTemplatePicker, ACallerGoneBeforeTheStoreLoadedGetsNoPicker) {
    auto* caller = new QWidget(root.get());
    // A hidden caller is treated like one that has gone away: the task ends without a template.
    caller->hide();
    auto out = std::make_shared<std::optional<std::optional<MailTemplate>>>();
    auto run = mtplCollectPick(showMailTemplatePicker(caller), out);
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->has_value(); }, 5000));
    EXPECT_EQ(**out, std::nullopt);
    // The run has ended: a picker it made would be there now, shown or not.
    QCoreApplication::processEvents();
    // `topLevelWidgets` also lists hidden windows, so a picker that was made but not shown would
    // be found too.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), QStringLiteral("mtpl-picker")) << "a picker was made for a caller that was gone";
}

} // namespace
} // namespace zelvora::test

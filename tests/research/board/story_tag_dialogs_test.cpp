/*
 * Opens the covenant tag dialog and the place map dialog on a bare widget and checks what each one
 * shows, stores or opens. The dialog functions are coroutines: startTask() sets one going and
 * returns a flag, the test finds the dialog with shownDialog(), presses a button and waits for the
 * flag before it looks at the store. LinkRecorders collects the links that would be opened. Saved
 * results are read twice, from the store's maps and from the JSON it wrote.
 */
#include "board_columns_fixture.h"
#include "link_recorders.h"

#include "services/glossary/nm_style_service.h"
#include "services/research/board/translit_names.h"
#include "services/settings/app_settings.h"
#include "support/qtry.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/research/board/cards/rs_tag_dialogs.h"
#include "ui/research/board/page/research_page_state.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace zelvora::test {
namespace {

class StoryTagDialogs : public BoardColumnsTest {
  protected:
    void SetUp() override {
        BoardColumnsTest::SetUp();
        links.install();
        page = std::make_unique<QWidget>();
        page->resize(800, 600);
        page->show();
        state = new TavirResearchPageState(page.get());
    }
    void TearDown() override {
        // The page goes while the recorders are still installed, so a link opened during its
        // teardown would still be caught.
        page.reset();
        links.uninstall();
        BoardColumnsTest::TearDown();
    }
    // Wraps the task in a small coroutine that sets the flag once the task has finished. Task and
    // flag are passed by value and so live in the wrapper's own frame, and the lambda captures
    // nothing, so all of it stays valid when this function returns with the dialog still open. The
    // outer Task object is dropped; a QCoro coroutine runs on without it.
    static std::shared_ptr<bool> startTask(QCoro::Task<> task) {
        auto done = std::make_shared<bool>(false);
        auto run = [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        };
        auto running = run(std::move(task), done);
        Q_UNUSED(running);
        return done;
    }
    QWidget* shownDialog(const char* name) {
        QWidget* box = nullptr;
        // findChild() also returns hidden widgets, so visibility is part of the condition.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (box = page->findChild<QWidget*>(name)) && box->isVisible(); }, 15000)) << name;
        return box;
    }
    // ASSERT_NE needs a function that returns void, and it leaves only this one: after a missing
    // button the calling test goes on to its wait for the flag.
    static void press(QWidget* box, const QString& name) {
        auto* b = box ? box->findChild<QPushButton*>(name) : nullptr;
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The document the store last wrote to the list store.
    static nlohmann::json storedBoard() {
        const auto text = storedList(ResearchStore::kBoardKey);
        return text ? nlohmann::json::parse(text->toStdString()) : nlohmann::json();
    }

    LinkRecorders links;
    std::unique_ptr<QWidget> page;
    TavirResearchPageState* state = nullptr;
};

TEST_F(StoryTagDialogs, TheCovenantChoiceIsStoredAndTheEmptyTagRemovesTheEntry) {
    struct Case {
        const char* name;
        const char* before; // "" for no entry
        const char* press;  // nullptr: dismissed with Esc
        std::optional<QString> after; // none: no entry
        bool saved;
    };
    // Each choice saves, including the one that removes an entry; only the dismissal leaves the
    // store alone.
    const Case cases[] = {
        {"faithful on none", "", "rsCovOption_faithful", QString("faithful"), true},
        {"breaker over faithful", "faithful", "rsCovOption_breaker", QString("breaker"), true},
        {"the empty tag removes", "breaker", "rsCovOption_none", std::nullopt, true},
        {"dismissed keeps", "faithful", nullptr, QString("faithful"), false},
        {"a stray stored value reads as none", "martyr", "rsCovOption_faithful", QString("faithful"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        researchStore().personTags.clear();
        if (*c.before) researchStore().personTags.insert(u8("바울"), QString::fromLatin1(c.before));
        // The stamp is read and the spy attached before the dialog opens, so no write or rebuild
        // it causes is missed.
        const quint64 stampBefore = researchStore().lastRawStamp();
        QSignalSpy rebuilt(state, &TavirResearchPageState::rebuilt);
        auto done = startTask(_pickCovenantTag(state, u8("바울")));
        QWidget* box = shownDialog("rsCovDialog");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->findChild<QLabel*>("rsCovDialogTitle")->text(), u8("바울 — 성약 태그"));
        // The radio mark of the current tag is the filled one.
        for (const char* option : {"faithful", "breaker", "none"}) {
            auto* b = box->findChild<QPushButton*>(QStringLiteral("rsCovOption_") + QLatin1String(option));
            ASSERT_NE(b, nullptr);
            const QLatin1String value(QLatin1String(option) == QLatin1String("none") ? "" : option);
            // The none option stands for the empty tag. With martyr stored no option matches, so
            // all three are expected to be unchecked.
            const bool current = value == QLatin1String(c.before);
            EXPECT_EQ(b->isChecked(), current) << option;
        }
        // Without a button to press, Esc is sent to the overlay around the dialog rather than to
        // the box itself.
        if (c.press) press(box, QString::fromLatin1(c.press));
        else QTest::keyClick(ModalOverlay::of(box), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
        // Presence is checked apart from the value, because value() gives an empty string for a
        // missing key and would hide the difference between a removed entry and an empty tag.
        EXPECT_EQ(researchStore().personTags.contains(u8("바울")), c.after.has_value());
        if (c.after) {
            EXPECT_EQ(researchStore().personTags.value(u8("바울")), *c.after);
        }
        EXPECT_EQ(researchStore().lastRawStamp() != stampBefore, c.saved);
        EXPECT_EQ(rebuilt.count(), c.saved ? 1 : 0);
        if (c.saved) {
            // Read only after a save; for the dismissed case the stored text would still be that
            // of the case before.
            const nlohmann::json tags = storedBoard()["personTags"];
            EXPECT_EQ(tags.contains("바울"), c.after.has_value());
            for (const auto& [k, v] : tags.items()) EXPECT_FALSE(v.get<std::string>().empty()) << "no empty tag is stored";
        }
    }
}

TEST_F(StoryTagDialogs, TheCovenantTagsReadInBothLanguages) {
    struct Case {
        const char* lang;
        const char* title;
        const char* faithful;
        const char* none;
    };
    const Case cases[] = {{"ko", "요셉 — 성약 태그", "성약 충실", "태그 없음"}, {"en", "요셉 — Covenant tags", "Faithful", "No tag"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // The language is set before the dialog opens, so its texts are made in that language.
        ui(c.lang);
        auto done = startTask(_pickCovenantTag(state, u8("요셉")));
        QWidget* box = shownDialog("rsCovDialog");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->findChild<QLabel*>("rsCovDialogTitle")->text(), u8(c.title));
        EXPECT_EQ(box->findChild<QPushButton*>("rsCovOption_faithful")->text(), u8(c.faithful));
        EXPECT_EQ(box->findChild<QPushButton*>("rsCovOption_none")->text(), u8(c.none));
        QTest::keyClick(ModalOverlay::of(box), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    }
    EXPECT_EQ(rsCovColor(QStringLiteral("faithful")), QColor(0x2E, 0x7D, 0x32));
    EXPECT_EQ(rsCovColor(QStringLiteral("breaker")), QColor(0xC6, 0x28, 0x28));
    // No tag ranks 2, which puts untagged people behind both tags when they are sorted by
    // covenant.
    EXPECT_EQ(rsCovRank(QStringLiteral("")), 2);
}

TEST_F(StoryTagDialogs, AChoiceAfterThePageWentChangesNothing) {
    auto done = startTask(_pickCovenantTag(state, u8("바울")));
    QWidget* box = shownDialog("rsCovDialog");
    ASSERT_NE(box, nullptr);
    // The state is disposed while the dialog is still open. The press must still bring the task to
    // its end, but the choice must not reach the store.
    state->dispose();
    press(box, QStringLiteral("rsCovOption_faithful"));
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    EXPECT_FALSE(researchStore().personTags.contains(u8("바울")));
}

TEST_F(StoryTagDialogs, TheMapTextIsStoredTrimmedAndAnEmptyOneRemovesTheEntry) {
    struct Case {
        const char* name;
        const char* before;
        const char* typed;
        const char* how; // "save", "enter", "cancel"
        std::optional<QString> after;
    };
    // Trimming takes the outer blanks only, so the space after the comma in the coordinates stays.
    // A text of blanks trims to nothing and removes the old entry. Return in the field saves just
    // as the button does.
    const Case cases[] = {
        {"save trims", "", "  35.6892, 51.3890  ", "save", QString("35.6892, 51.3890")},
        {"enter saves", "old", "https://maps.example/x", "enter", QString("https://maps.example/x")},
        {"blank removes", "old", "   ", "save", std::nullopt},
        {"cancel keeps", "old", "new text", "cancel", QString("old")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        researchStore().placeMaps.clear();
        if (*c.before) researchStore().placeMaps.insert(u8("테헤란"), QString::fromLatin1(c.before));
        auto done = startTask(_editPlaceMap(state, u8("테헤란")));
        QWidget* box = shownDialog("rsMapDialog");
        ASSERT_NE(box, nullptr);
        auto* field = box->findChild<QLineEdit*>("rsMapField");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QString::fromLatin1(c.before));
        // The field has to take the focus by itself once the dialog is shown, as nothing here
        // clicks on it.
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 15000);
        field->setText(QString::fromLatin1(c.typed));
        const QString how = QString::fromLatin1(c.how);
        if (how == u"enter") QTest::keyClick(field, Qt::Key_Return);
        else press(box, how == u"save" ? QStringLiteral("rsMapDialogSave") : QStringLiteral("rsMapDialogCancel"));
        QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
        EXPECT_EQ(researchStore().placeMaps.contains(u8("테헤란")), c.after.has_value());
        if (c.after) {
            EXPECT_EQ(researchStore().placeMaps.value(u8("테헤란")), *c.after);
        }
        // A cancel writes nothing, so the stored text would say nothing about this case.
        if (how != u"cancel") {
            EXPECT_EQ(storedBoard()["placeMaps"].contains("테헤란"), c.after.has_value());
        }
    }
}

TEST_F(StoryTagDialogs, TheDialogsMapButtonOpensTheFieldTheEnglishFormOrThePlaceAndStaysOpen) {
    struct Case {
        const char* name;
        const char* typed;
        const char* wantQuery; // the search query, or the whole link for a web address
        bool web;
    };
    // The trimmed text of the field comes first: a web address opens as it is, and other text
    // becomes a search. An empty field falls back to the place name. The script text is handled
    // like any other words, so it ends up inside a query and is not opened as a link itself.
    const Case cases[] = {
        {"the field's text", " Isfahan ", "Isfahan", false},
        {"a web address unchanged", "https://maps.example/p?q=1", "https://maps.example/p?q=1", true},
        {"empty: the place name", "", "아크레", false},
        {"a script is only searched", "javascript:alert(1)", "javascript:alert(1)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        links.clear();
        auto done = startTask(_editPlaceMap(state, u8("아크레")));
        QWidget* box = shownDialog("rsMapDialog");
        ASSERT_NE(box, nullptr);
        box->findChild<QLineEdit*>("rsMapField")->setText(u8(c.typed));
        press(box, QStringLiteral("rsMapDialogOpen"));
        // Asserted rather than expected, since first() below needs an entry.
        ASSERT_EQ(links.web.size(), 1);
        EXPECT_TRUE(links.asked.isEmpty());
        const QUrl url(links.web.first());
        if (c.web) {
            EXPECT_EQ(links.web.first(), u8(c.wantQuery));
        } else {
            EXPECT_TRUE(url.scheme() == u"https" || url.scheme() == u"http") << links.web.first().toStdString();
            // Fully decoded, so 아크레 is compared as written and not in its percent-encoded form.
            EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), u8(c.wantQuery));
        }
        EXPECT_FALSE(*done) << "the map button leaves the dialog open";
        // The button left the dialog open, so it is cancelled here to end the task before the next
        // case opens another dialog of the same name.
        press(box, QStringLiteral("rsMapDialogCancel"));
        QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    }
    links.clear();
    rsOpenMaps(page.get(), QStringLiteral("   "));
    EXPECT_TRUE(links.web.isEmpty() && links.asked.isEmpty()) << "a blank text opens nothing";
}

TEST_F(StoryTagDialogs, AnEmptyFieldOpensTheGlossarysEnglishFormWhichTheHintNames) {
    AppSettings& s = appSettings();
    NmStyleService::instance()._reset();
    s.setDomainGlossary(u8("음차 지도"), u8("Tehran = 테헤란\n"));
    // The names are reloaded after the glossary entry is set and before the dialog opens, as both
    // its hint and its search are to use the English form.
    TranslitNames::reload();
    ui("en");
    auto done = startTask(_editPlaceMap(state, u8("테헤란")));
    QWidget* box = shownDialog("rsMapDialog");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->findChild<QLabel*>("rsMapDialogTitle")->text(), u8("테헤란 — Map info"));
    EXPECT_TRUE(box->findChild<QLabel*>("rsMapHintLine")->text().endsWith(u8(" (Original: Tehran)")));
    press(box, QStringLiteral("rsMapDialogOpen"));
    ASSERT_EQ(links.web.size(), 1);
    // With the field left empty the search uses Tehran, the left side of the glossary entry, and
    // not the Korean place name.
    EXPECT_EQ(QUrlQuery(QUrl(links.web.first())).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), u8("Tehran"));
    press(box, QStringLiteral("rsMapDialogCancel"));
    QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
    // The settings and the name services outlive the test, so the entry is taken out again and the
    // names are reloaded for the tests that follow.
    s.removeDomainGlossary(u8("음차 지도"));
    NmStyleService::instance()._reset();
    TranslitNames::reload();
}

} // namespace
} // namespace zelvora::test

/*
 * Drives the revision rules panel and its profile editor with clicks and typed keys, and checks
 * what reaches the rules store, the preferences and the credential store. A test usually imports a
 * pack made by rpPack and then finds widgets by their object names. The panel works asynchronously
 * and rebuilds its content, so after an action a test waits for the new state, calls settle and
 * looks its widgets up again. The rules store is shared by the whole program, which is why the
 * fixture empties its folder and loads it anew before each test.
 */
#include "models/app_database.h"
#include "platform/asset_bundle.h"
#include "prompts_fixture.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_engine.h"
#include "services/research/grid/sr_overlay.h"
#include "support/fake_file_dialogs.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/settings/rev_engine_profile_editor.h"
#include "ui/settings/rev_rules_panel.h"
#include "ui/settings/settings_switch.h"
#include "util/json_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// The tests depend on these values. Register, cells and spend limit are the defaults the panel
// must show, skip_if_pending is absent so that its fallback can be checked, the two expressions
// choose the spelling groups, and the profile carries a key that must not be offered to the user.
Json rpPack(const QString& version) {
    Json pack = JsonText::parse(QStringLiteral(R"({
        "format": "qrv_revision_rules", "schema": 1, "version": "",
        "output_contract": {"json": "{}", "keys": ["text", "note", "rationale"],
                            "rationale_keys": ["type", "old", "new", "reason"]},
        "langs": {"ja": {"system_template": "s", "user_template": "u"},
                  "ko": {"system_template": "s", "user_template": "u",
                         "spelling_groups": {"title_regex": "^맞춤법", "exclude_regex": "자유"}}},
        "user_options": {"register_override": "formal", "max_cells_per_run": 10, "spend_limit_usd": 5,
                         "articles_on": false, "rationale_detail": "brief"},
        "engine_profiles": [
            {"id": "ds", "name": {"ko": "딥시크", "en": "DeepSeek pack"}, "provider": "deepseek",
             "url": "https://api.deepseek.com/chat/completions", "model": "deepseek-chat", "key_from": "deepseek_key",
             "key": "sk-pack-key-never-used", "peak": {"multiplier": 2}, "price": {"input": 1, "output": 2}}
        ],
        "types": [{"id": 3, "name": {"ko": "용어", "en": "Terms"}, "color": "#1565C0"}]})"));
    // The key already exists in the template, so assigning to it keeps its place in the ordered
    // object.
    pack["version"] = JsonText::str(version);
    return pack;
}

class RevPanelTest : public PromptsTest {
  protected:
    void SetUp() override {
        PromptsTest::SetUp();
        // The folder is removed before the load, so a pack imported by an earlier test cannot be
        // picked up.
        QDir(revisionRules()._dir()).removeRecursively();
        revisionRules().load();
        host = std::make_unique<QWidget>();
        // This width gives the desktop form, which the resize test takes as its start and its end.
        host->resize(900, 1400);
        host->setObjectName(QStringLiteral("rpHost"));
        host->setStyleSheet(QStringLiteral("#rpHost { background: #F8FAFC; }"));
        auto* col = new QVBoxLayout(host.get());
        panel = new RevRulesPanel(host.get());
        col->addWidget(panel);
        col->addStretch(1);
        // A child widget counts as visible only when its window is shown, and find skips hidden
        // ones.
        host->show();
        settle();
    }
    void TearDown() override {
        // Open overlays are finished first and their pending deletes run. The host then goes while
        // the preferences and the database are still there, and the base class takes those away
        // last.
        for (auto* o : host->findChildren<ModalOverlay*>()) o->finish();
        settle();
        host.reset();
        settle();
        PromptsTest::TearDown();
    }
    // Runs four rounds, because handling one event can post another. Deferred deletes are sent
    // explicitly, since processEvents alone leaves them pending when no event loop is running.
    static void settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // A failed ASSERT leaves only this function, so the calling test records the failure and goes
    // on.
    void importPack(const Json& pack) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(JsonText::dump(pack).toUtf8());
        // Closing writes out the buffered bytes before the store reads the file.
        f.close();
        ASSERT_EQ(revisionRules().importFile(path), std::nullopt);
        // The import went straight to the store, so the panel has to be told to read it again.
        awaitTask(panel->_refresh(true));
        settle();
    }
    // Gives the first visible match, so a hidden widget of the same name is passed over. Null
    // means there is none yet, which the waiting loops rely on.
    template <typename T> T* find(const QString& name) const {
        for (T* w : host->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    QStringList tileTitles() const {
        QStringList out;
        for (QLabel* l : panel->content()->findChildren<QLabel*>(QStringLiteral("revTileTitle"))) out << l->text();
        return out;
    }
    // A missing label and a label with empty text both count as no dot.
    bool dotShown(const QString& key) const {
        auto* dot = panel->content()->findChild<QLabel*>(QStringLiteral("revDot_") + key);
        return dot && !dot->text().isEmpty();
    }
    // The pictures are for looking at; no test here compares them.
    void shot(const QString& name) const {
        settle();
        host->grab().toImage().save(screenshotFolder() + QStringLiteral("/rev_panel_") + name + QStringLiteral(".png"));
    }
    // Key events make the field report an edit as it does for a user, while setText would not emit
    // textEdited. With an empty text only the deletion happens, which is how a test clears a
    // field.
    static void typeInto(QLineEdit* field, const QString& text) {
        field->selectAll();
        field->del();
        QTest::keyClicks(field, text);
    }

    std::unique_ptr<QWidget> host;
    // Owned by host as its child, so the pointer is valid only until TearDown resets host.
    RevRulesPanel* panel = nullptr;
};

TEST_F(RevPanelTest, OptionsShowThePacksDefaultsAndTheUsersChangesWithDots) {
    importPack(rpPack(QStringLiteral("99990401")));
    RevisionRulesStore& store = revisionRules();
    EXPECT_EQ(panel->registerField()->text(), QStringLiteral("formal"));
    EXPECT_EQ(panel->cellsField()->text(), QStringLiteral("10"));
    EXPECT_EQ(panel->spendField()->text(), QStringLiteral("5"));
    EXPECT_NE(panel->spendField()->validator(), nullptr) << "a decimal keyboard";
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("revRationale_brief"))->isChecked());
    EXPECT_FALSE(find<SettingsSwitch>(QStringLiteral("revOpt_articles_on"))->isChecked());
    EXPECT_TRUE(find<SettingsSwitch>(QStringLiteral("revOpt_skip_if_pending"))->isChecked()) << "true when neither sets it";
    EXPECT_FALSE(dotShown(QStringLiteral("spend_limit_usd")));
    shot(QStringLiteral("with_pack"));

    // Clearing a field is not the same as leaving it alone. The option becomes the user's own,
    // holds no number and shows a dot, and the pack's 5 no longer applies.
    typeInto(panel->spendField(), QString());
    settle();
    EXPECT_TRUE(store.isUserOpt(QStringLiteral("spend_limit_usd")));
    EXPECT_EQ(store.optNum(QStringLiteral("spend_limit_usd")), std::nullopt);
    EXPECT_TRUE(dotShown(QStringLiteral("spend_limit_usd")));
    typeInto(panel->cellsField(), QStringLiteral("7.5"));
    EXPECT_EQ(store.opt(QStringLiteral("max_cells_per_run")), Json(7.5)) << "stored as a number";
    // The blanks at both ends are typed but must not be stored.
    typeInto(panel->registerField(), QStringLiteral("  plain  "));
    EXPECT_EQ(store.optStr(QStringLiteral("register_override")), QStringLiteral("plain"));
    QTest::mouseClick(find<SettingsSwitch>(QStringLiteral("revOpt_articles_on")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(store.optBool(QStringLiteral("articles_on")));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("revRationale_full")), Qt::LeftButton);
    settle();
    EXPECT_EQ(store.optStr(QStringLiteral("rationale_detail")), QStringLiteral("full"));
    // The button is looked up again, since the panel may have replaced the one that was clicked.
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("revRationale_full"))->isChecked());

    QTest::mouseClick(find<QPushButton>(QStringLiteral("revResetOpts")), Qt::LeftButton);
    // The reset runs on after the click. The end of busy marks its completion, and settle then
    // lets the new fields appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->state().busy; }, 15000));
    settle();
    EXPECT_EQ(panel->state().message, QStringLiteral("Options reset to pack defaults"));
    EXPECT_EQ(panel->spendField()->text(), QStringLiteral("5")) << "the fields show the pack again";
    EXPECT_EQ(panel->registerField()->text(), QStringLiteral("formal"));
    EXPECT_FALSE(dotShown(QStringLiteral("spend_limit_usd")));
}

TEST_F(RevPanelTest, CostPerCellIsMeasuredAfterThreePricedCellsElseEstimated) {
    // Prices are per million tokens: in the last case of this test, an output price of 1 gives
    // US$0.016 for 16,000 tokens.
    const auto engine = [](double input, double output, double cacheRead, bool anthropic = false) {
        Json p = Json::object();
        p["id"] = "x";
        p["price"] = Json{{"input", input}, {"output", output}, {"cache_read", cacheRead}};
        return RevEngine{QStringLiteral("prof:x"), QStringLiteral("X"), QString(),
                         RevTarget{QStringLiteral("https://e.example"), QStringLiteral("k"), QStringLiteral("m-1"), anthropic},
                         EngineProfile(p, false)};
    };
    // The first number is the count of cells and the second their cost. Two cells are too few for
    // a measured price; three cells at 1.0 give US$0.333.
    const RevCostStats twoCells = {{QStringLiteral("m-1"), RevCostStat{2, 1.0, 0, true}}};
    const RevCostStats threeCells = {{QStringLiteral("m-1"), RevCostStat{3, 1.0, 0, true}}};
    // Nine cells would be enough, but with the last flag false their cost is not used and the
    // estimate stays.
    const RevCostStats unpriced = {{QStringLiteral("m-1"), RevCostStat{9, 1.0, 0, false}}};
    const struct {
        RevEngine e;
        RevCostStats stats;
        const char* text;
    } cases[] = {
        {engine(50, 0, 0), {}, "per cell ~ US$0.10"},
        {engine(49.95, 0, 0), {}, "per cell ~ US$0.100"},
        {engine(1, 1, 0), {}, "per cell ~ US$0.008"},
        {engine(0, 1, 0, true), {}, "per cell ~ US$0.013"},
        {engine(0, 0, 1), {}, "per cell ~ US$0.033"},
        {engine(50, 0, 0), twoCells, "per cell ~ US$0.10"},
        {engine(50, 0, 0), threeCells, "per cell US$0.333 (measured)"},
        {engine(50, 0, 0), unpriced, "per cell ~ US$0.10"},
    };
    // An input price of 50 gives 0.10 for about 2,000 tokens, shown with two decimals. 49.95 gives
    // 0.0999, which is below ten cents and so gets three decimals and reads 0.100. A measured
    // price has three decimals even above that edge.
    for (const auto& c : cases) EXPECT_EQ(RevRulesPanel::_perCellOf(c.e, c.stats), QString::fromUtf8(c.text)) << c.text;
    // With no profile and an unknown model there is no price to estimate from, so the panel must
    // say so and not show zero.
    RevEngine none{QStringLiteral("t"), QStringLiteral("T"), QString(),
                   RevTarget{QStringLiteral("https://e.example"), QStringLiteral("k"), QStringLiteral("unknown-model-zz"), false},
                   std::nullopt};
    EXPECT_EQ(RevRulesPanel::_perCellOf(none, {}), QStringLiteral("no price"));
    Json deep = Json::object();
    deep["provider"] = "deepseek";
    deep["price"] = Json{{"input", 0}, {"output", 1}, {"cache_read", 0}};
    // The provider changes the assumed output length. At an output price of 1, this profile counts
    // 16,000 tokens, the anthropic case above about 13,000 and the ordinary one about 6,000.
    none.profile = EngineProfile(deep, false);
    EXPECT_EQ(RevRulesPanel::_perCellOf(none, {}), QStringLiteral("per cell ~ US$0.016")) << "16,000 output tokens";
}

TEST_F(RevPanelTest, TheEditorBuildsProfilesAsStoredAndRefusesAPlainHttpUrl) {
    const RevEngine target{QStringLiteral("ex1"), QStringLiteral("Typed"), QStringLiteral("example"),
                           RevTarget{QStringLiteral("https://api.example.com/v1/chat"), QStringLiteral("sk-t"), QStringLiteral("m"), false},
                           std::nullopt};
    // False opens the editor for a duplicate, which gets a new id and "copy" in its name. True,
    // used in the next test, edits the profile and keeps its id.
    RevEngineProfileEditor fresh(target, false);
    std::optional<Json> p = fresh.profile();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(JsonText::field(*p, "key_from"), QStringLiteral("custom"));
    // The target has no profile to take these from, so they are the editor's own defaults.
    EXPECT_EQ((*p)["max_tokens"], Json(16000));
    EXPECT_EQ((*p)["concurrency"], Json(3));
    EXPECT_EQ((*p)["timeout_sec"], Json(300));
    EXPECT_EQ(JsonText::field(*p, "key"), QString()) << "a duplicate of a target starts without a key";
    EXPECT_EQ(JsonText::field(*p, "provider"), QStringLiteral("example"));
    EXPECT_TRUE(JsonText::field(*p, "id").startsWith(QStringLiteral("user-")));
    EXPECT_EQ((*p)["name"], (Json{{"ko", "Typed copy"}, {"en", "Typed copy"}}));

    // The fields differ in how they treat odd input. An empty timeout goes back to 300, but "abc"
    // as max_tokens becomes null. 4.9 is cut to 4 and not rounded, blanks and empty parts drop out
    // of the omit list, and an empty field name becomes "max_tokens".
    fresh.field(QStringLiteral("timeout_sec"))->setText(QString());
    fresh.field(QStringLiteral("max_tokens"))->setText(QStringLiteral("abc"));
    fresh.field(QStringLiteral("concurrency"))->setText(QStringLiteral("4.9"));
    fresh.field(QStringLiteral("omit"))->setText(QStringLiteral(" temperature, ,top_p ,,"));
    fresh.field(QStringLiteral("price.input"))->setText(QStringLiteral("0.27"));
    fresh.field(QStringLiteral("max_tokens_field"))->setText(QString());
    p = fresh.profile();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ((*p)["timeout_sec"], Json(300));
    EXPECT_TRUE((*p)["max_tokens"].is_null());
    EXPECT_EQ((*p)["concurrency"], Json(4));
    EXPECT_EQ((*p)["omit"], (Json{"temperature", "top_p"}));
    // All four prices are written, with null for the blank ones; a 0 would read as free of charge.
    EXPECT_EQ((*p)["price"], (Json{{"input", 0.27}, {"output", nullptr}, {"cache_read", nullptr}, {"cache_write", nullptr}}));
    EXPECT_EQ(JsonText::field(*p, "max_tokens_field"), QStringLiteral("max_tokens"));

    fresh.field(QStringLiteral("url"))->setText(QStringLiteral("http://example.com/v1"));
    EXPECT_FALSE(fresh.profile().has_value()) << "a key never goes over plain http";
    // The refusal has to be visible in the editor as well, not only in the empty result.
    EXPECT_FALSE(fresh.error()->isHidden());

    // A pack profile keeps what the editor does not show, "peak" only for DeepSeek, and never its key.
    importPack(rpPack(QStringLiteral("99990402")));
    const std::optional<EngineProfile> ds = revisionRules().profileById(QStringLiteral("ds"));
    ASSERT_TRUE(ds.has_value());
    // The target's key is empty here while the pack's JSON holds one, so a key in the editor could
    // only have come from the pack.
    RevEngine packEngine{QStringLiteral("prof:ds"), QStringLiteral("DeepSeek pack"), QStringLiteral("deepseek"),
                         RevTarget{ds->url(), QString(), ds->model(), false}, ds};
    RevEngineProfileEditor dup(packEngine, false);
    EXPECT_EQ(dup.field(QStringLiteral("key"))->text(), QString()) << "a pack's key is never offered";
    p = dup.profile();
    ASSERT_TRUE(p.has_value());
    EXPECT_TRUE(p->contains("peak"));
    EXPECT_EQ(JsonText::field(*p, "key_from"), QStringLiteral("deepseek_key"));
    EXPECT_EQ(JsonText::field(*p, "key"), QString());
    // Only the url changes here, and that alone is enough to drop the peak prices from the
    // duplicate.
    dup.field(QStringLiteral("url"))->setText(QStringLiteral("https://api.other.com/v1"));
    EXPECT_FALSE(dup.profile()->contains("peak"));
}

TEST_F(RevPanelTest, DuplicateSaveEditAndDeleteAProfileWithItsOwnKey) {
    importPack(rpPack(QStringLiteral("99990403")));
    // The default engine is set without the panel's knowledge, so a refresh has to follow.
    revSetDefaultEngine(QStringLiteral("prof:ds"));
    awaitTask(panel->_refresh(false));
    settle();
    ASSERT_TRUE(panel->selectedEngine().has_value());
    EXPECT_FALSE(panel->selectedEngine()->ready()) << "no DeepSeek key among the providers";
    auto* warning = panel->content()->findChild<QLabel*>(QStringLiteral("revEngineWarning"));
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->text().contains(QStringLiteral("\"DeepSeek pack\" is unavailable"))) << warning->text().toStdString();
    auto* dupButton = find<QPushButton>(QStringLiteral("revDuplicate"));
    ASSERT_TRUE(dupButton && dupButton->isEnabled()) << "enabled for a saved engine that is present but not ready";

    QTest::mouseClick(dupButton, Qt::LeftButton);
    // The click only starts the opening of the editor, so the test waits until it is visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<RevEngineProfileEditor>(QStringLiteral("revProfileEditor")) != nullptr; }, 15000));
    auto* editor = find<RevEngineProfileEditor>(QStringLiteral("revProfileEditor"));
    shot(QStringLiteral("profile_editor"));
    editor->choice(QStringLiteral("key_from"))->setCurrentIndex(4);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand. Entry 4 is the one that brings up the key row.
    Q_EMIT editor->choice(QStringLiteral("key_from"))->activated(4);
    EXPECT_FALSE(editor->keyRow()->isHidden());
    editor->field(QStringLiteral("key"))->setText(QStringLiteral("  sk-own  "));
    editor->field(QStringLiteral("url"))->setText(QStringLiteral("https://api.deepseek.com/chat/completions"));
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("revProfileSave")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return revDefaultEngine().first.startsWith(QLatin1String("prof:user-")); }, 15000));
    settle();
    // Cuts off the five characters of "prof:", which leaves the id under which the profile and its
    // key are stored.
    const QString id = revDefaultEngine().first.mid(5);
    const QString stored = Preferences::instance().getString(RevisionRulesStore::kUserProfilesPref).value_or(QString());
    EXPECT_TRUE(stored.contains(id));
    EXPECT_FALSE(stored.contains(QStringLiteral("sk-own"))) << "the key is not in the preference";
    EXPECT_FALSE(stored.contains(QStringLiteral("\"key\""))) << stored.toStdString();
    // The blanks typed around the key are gone in the stored entry.
    EXPECT_EQ(CredentialStore::instance().read(RevisionRulesStore::profileKeyName(id)).value, QStringLiteral("sk-own"));
    // The default engine can change before the tiles are redrawn, so the tiles need a wait of
    // their own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tileTitles().contains(QStringLiteral("DeepSeek pack copy  ✎")); }, 15000))
        << tileTitles().join(u'|').toStdString();
    EXPECT_EQ(tileTitles().first(), QStringLiteral("DeepSeek pack copy  ✎")) << "own profiles come first";
    ASSERT_TRUE(panel->selectedEngine().has_value());
    EXPECT_TRUE(panel->selectedEngine()->ready()) << "its own key makes it ready";
    EXPECT_EQ(panel->content()->findChild<QLabel*>(QStringLiteral("revEngineWarning")), nullptr);
    shot(QStringLiteral("own_profile"));

    // Editing keeps the id and moves it to the end of the own profiles.
    RevEngine own = *panel->selectedEngine();
    RevEngineProfileEditor edit(own, true);
    EXPECT_EQ(edit.field(QStringLiteral("key"))->text(), QStringLiteral("sk-own")) << "the key comes from its entry";
    EXPECT_EQ(edit.field(QStringLiteral("name"))->text(), QStringLiteral("DeepSeek pack copy"));
    // This only builds the edited profile and saves nothing, so the stored one is still in place
    // for the deletion below.
    const std::optional<Json> edited = edit.profile();
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(JsonText::field(*edited, "id"), id);

    auto* del = panel->content()->findChild<QToolButton*>(QStringLiteral("revTileDelete"));
    ASSERT_NE(del, nullptr);
    QTest::mouseClick(del, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tileTitles().contains(QStringLiteral("DeepSeek pack copy  ✎")); }, 15000));
    // The key must go together with its profile, or an entry would stay behind that no profile
    // refers to.
    EXPECT_FALSE(CredentialStore::instance().read(RevisionRulesStore::profileKeyName(id)).hasValue());
    settle();
    // The default engine still names the deleted profile, so a new warning appears with another
    // reason. It is looked up afresh because the earlier label is gone.
    warning = panel->content()->findChild<QLabel*>(QStringLiteral("revEngineWarning"));
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->text().contains(QStringLiteral("not found"))) << warning->text().toStdString();
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("revDuplicate"))->isEnabled()) << "nothing to duplicate";
}

TEST_F(RevPanelTest, AnOlderProfileKeyMovesToTheCredentialStoreAtLoad) {
    // The list holds one profile with its key still in the preference, padded with blanks, and a 7
    // that is no profile at all. Loading must move the key without the blanks and get past the 7.
    Preferences::instance().setString(RevisionRulesStore::kUserProfilesPref,
                                      QStringLiteral(R"([{"id":"user-old","key":" sk-left-here ","key_from":"custom"}, 7])"));
    revisionRules().load();
    EXPECT_EQ(CredentialStore::instance().read(RevisionRulesStore::profileKeyName(QStringLiteral("user-old"))).value,
              QStringLiteral("sk-left-here"));
    const QString stored = Preferences::instance().getString(RevisionRulesStore::kUserProfilesPref).value_or(QString());
    EXPECT_FALSE(stored.contains(QStringLiteral("sk-left-here"))) << stored.toStdString();
    EXPECT_TRUE(revisionRules().profileById(QStringLiteral("user-old")).has_value());
    // An object where a list belongs, text that does not parse, and a list without a single
    // object. Each must load as no own profiles and must not throw.
    for (const char* junk : {"{\"id\":1}", "not json", "[\"x\", null]"}) {
        Preferences::instance().setString(RevisionRulesStore::kUserProfilesPref, QString::fromLatin1(junk));
        revisionRules().load();
        int users = 0;
        // Profiles from a pack may also be in the list, so only those marked as the user's are
        // counted.
        for (const EngineProfile& p : revisionRules().profiles()) users += p.user ? 1 : 0;
        EXPECT_EQ(users, 0) << junk;
    }
}

TEST_F(RevPanelTest, PackButtonsImportUpdateAndRevertThroughTheFileDialog) {
    FakeFileDialogs& dialogs = FakeFileDialogs::install();
    QTemporaryDir dir;
    // The file is closed when the lambda ends, so its bytes are written before the dialog hands
    // out the path. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    const auto file = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name);
    };
    // Finds the button anew on each call, since the action before may have rebuilt the panel, and
    // returns only when the panel is no longer busy.
    const auto press = [&](const char* name) {
        QTest::mouseClick(find<QPushButton>(QString::fromLatin1(name)), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->state().busy; }, 15000));
        settle();
    };
    // An empty answer plays the user who cancels the dialog.
    dialogs.openAnswer = {};
    press("revImport");
    EXPECT_EQ(dialogs.openExtensions, QStringList{QStringLiteral("json")});
    EXPECT_FALSE(dialogs.openMultiple);
    EXPECT_EQ(panel->state().message, QString()) << "a cancelled dialog leaves no message";

    // The text ends before its closing brace, so it is not valid JSON and the import must give a
    // reason.
    dialogs.openAnswer = {file(QStringLiteral("bad.json"), "{\"version\": \"../x\"")};
    press("revImport");
    EXPECT_TRUE(panel->state().message.startsWith(QStringLiteral("Rejected: "))) << panel->state().message.toStdString();
    dialogs.openAnswer = {file(QStringLiteral("good.json"), JsonText::dump(rpPack(QStringLiteral("99990404"))).toUtf8())};
    press("revImport");
    EXPECT_EQ(panel->state().message, QStringLiteral("Imported"));
    auto* packLine = panel->content()->findChild<QLabel*>(QStringLiteral("revPackLine"));
    ASSERT_NE(packLine, nullptr);
    EXPECT_EQ(packLine->text(), QStringLiteral("Rules pack: 99990404 · external"));

    press("revUpdate");
    EXPECT_EQ(panel->state().message, QStringLiteral("No newer pack"));
    press("revRevert");
    EXPECT_EQ(panel->state().message, QStringLiteral("Reverted to built-in pack"));
    EXPECT_TRUE(panel->content()->findChild<QLabel*>(QStringLiteral("revPackLine"))->text().endsWith(QStringLiteral("built-in")));
    // The registry is a singleton that outlives this test, so it is emptied before the next one
    // runs.
    PluginRegistry::instance().clear();
}

TEST_F(RevPanelTest, WithoutAPackOnlyTheLineTheButtonsAndTheMessageShow) {
    QTemporaryDir emptyAssets;
    // The asset folder applies to the whole program, so the old one is kept to be put back at the
    // end. With an empty folder here and the import folder cleared in SetUp, no pack is left to
    // find.
    const QString root = AssetBundle::rootFolder();
    AssetBundle::setRootFolderForTests(emptyAssets.path());
    // The rules have to be read again here, since SetUp loaded them before the asset folder was
    // changed.
    awaitTask(panel->_refresh(true));
    settle();
    auto* none = panel->content()->findChild<QLabel*>(QStringLiteral("revNoPack"));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->text().startsWith(QStringLiteral("No rules pack — revision check unavailable ")));
    // Checked first because endsWith accepts an empty string, and the next line would then pass
    // without any reason shown.
    EXPECT_FALSE(revisionRules().problem().isEmpty());
    EXPECT_TRUE(none->text().endsWith(revisionRules().problem()));
    // These three must stay without a pack, since importing is a way to get one. The buttons in
    // the second loop need a pack to work on and are left out altogether.
    for (const char* name : {"revUpdate", "revImport", "revRevert"})
        EXPECT_NE(panel->content()->findChild<QPushButton*>(QString::fromLatin1(name)), nullptr) << name;
    for (const char* name : {"revDuplicate", "revResetOpts", "revChooseGroups"})
        EXPECT_EQ(panel->content()->findChild<QPushButton*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(panel->content()->findChildren<QFrame*>(QStringLiteral("revEngineTile")).isEmpty());
    shot(QStringLiteral("no_pack"));
    // Puts the folder back and loads the rules again, so the shared store does not stay without a
    // pack.
    AssetBundle::setRootFolderForTests(root);
    revisionRules().load();
}

TEST_F(RevPanelTest, TargetLanguagesAreListedOnceAndTheRulesLineFollowsThePanelLanguage) {
    importPack(rpPack(QStringLiteral("99990405")));
    auto* langs = find<QComboBox>(QStringLiteral("revTargetLang"));
    ASSERT_NE(langs, nullptr);
    QStringList codes;
    for (int i = 0; i < langs->count(); ++i) codes << langs->itemData(i).toString();
    // The empty code for Auto comes first, then the pack's languages in the pack's order, then the
    // others. The count of 16 below includes the Auto entry.
    EXPECT_EQ(codes.mid(0, 4), (QStringList{QString(), QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("en")}));
    EXPECT_EQ(codes.count(QStringLiteral("ja")), 1);
    EXPECT_EQ(codes.size(), 16);
    EXPECT_EQ(langs->itemText(1), QStringLiteral("Japanese · language pack"));
    EXPECT_EQ(langs->itemText(3), QStringLiteral("English · default pack"));
    auto* rulesLine = panel->content()->findChild<QLabel*>(QStringLiteral("revRulesLine"));
    EXPECT_TRUE(rulesLine->text().startsWith(QStringLiteral("Rules: Korean pack · "))) << "English UI on Auto works on Korean";
    // Entry 3 is English, as checked above. The activated signal is again sent by hand.
    langs->setCurrentIndex(3);
    Q_EMIT langs->activated(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->_lang() == QLatin1String("en"); }, 15000));
    settle();
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("rev_target_lang")), QStringLiteral("en"));
    // The panel rebuilds its lines after the language's pack is read, which may be a few turns later.
    const QString expected = QStringLiteral("Rules: Default pack · Glossary/translit: ⚠ no glossary for this language");
    // Kept outside the lambda so that a failure can print the last text the line had.
    QString shown;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto* line = panel->content()->findChild<QLabel*>(QStringLiteral("revRulesLine"));
        shown = line ? line->text() : QString();
        return shown == expected;
    }, 15000)) << shown.toStdString();
}

TEST_F(RevPanelTest, TheOverlayExportReportsThePathOfTheFileItWrote) {
    importPack(rpPack(QStringLiteral("99990410")));
    std::shared_ptr<AppDatabase> db = sessionDatabase();
    ASSERT_NE(db, nullptr);
    SrOverlay::ensure(*db);
    // Starts from an empty table, so the exported count of 1 comes from the row inserted next.
    db->sql().exec(QStringLiteral("DELETE FROM sr_overlay"));
    // The third column holds JSON as text. The export has to unpack it, since the check below
    // reads kw_ko as a field of an object.
    db->sql().exec(QStringLiteral("INSERT INTO sr_overlay VALUES ('p-1', 'v1', '{\"kw_ko\":\"빛\"}', 'h', 'm', "
                                  "'2026-01-01T00:00:00Z', 'r', NULL)"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("revExportOverlay")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->state().busy; }, 15000));
    settle();
    const QString message = panel->state().message;
    ASSERT_TRUE(message.startsWith(QStringLiteral("Exported: "))) << message.toStdString();
    // "Exported: " is ten characters long and the rest is the path. Its separators are turned back
    // to slashes before the folders are compared.
    const QString path = QDir::fromNativeSeparators(message.mid(10));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(revisionRules().dataDir()).absoluteFilePath())
        << "without a research hub folder the file goes to the revision data folder";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json written = JsonText::parse(QString::fromUtf8(file.readAll()));
    EXPECT_EQ(written["count"], 1);
    EXPECT_EQ(written["items"][0]["fields"]["kw_ko"], "빛");
    // Closed before the removal, because Windows does not delete a file that is open. The export
    // does not lie in a temporary folder, so the test has to remove it itself.
    file.close();
    QFile::remove(path);

    // The stored fields no longer parse, so the second export has to fail.
    db->sql().exec(QStringLiteral("UPDATE sr_overlay SET fields_json = '{broken'"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("revExportOverlay")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->state().busy; }, 15000));
    settle();
    EXPECT_FALSE(panel->state().message.startsWith(QStringLiteral("Exported"))) << "a failure is reported, not success";
    EXPECT_FALSE(panel->state().message.isEmpty());
    db->sql().exec(QStringLiteral("DELETE FROM sr_overlay"));
}

TEST_F(RevPanelTest, ResizingAcrossTheNarrowEdgeRedrawsTheLanguageRow) {
    importPack(rpPack(QStringLiteral("99990409")));
    // How far the language dropdown ends from the right edge of the panel's box.
    const auto gap = [&] {
        // Maps the dropdown's right edge into the box and measures what is left to the box's edge.
        // Without a visible dropdown the result is -1.
        auto* langs = find<QComboBox>(QStringLiteral("revTargetLang"));
        if (!langs) return -1;
        QWidget* box = panel->content();
        return box->width() - langs->mapTo(box, QPoint(langs->width(), 0)).x();
    };
    ASSERT_GT(gap(), 100) << "the desktop form keeps the dropdown at its own width";
    host->resize(480, 1400);
    settle();
    // Needed beside the next check, because the -1 for a missing dropdown would pass as less than
    // 40.
    EXPECT_GE(gap(), 0);
    EXPECT_LT(gap(), 40) << "the narrow form stretches the dropdown to the edge";
    shot(QStringLiteral("narrow"));
    host->resize(900, 1400);
    settle();
    EXPECT_GT(gap(), 100) << "back to the desktop form";
}

TEST_F(RevPanelTest, TheGroupDialogSavesTicksInCandidateOrderAndResetsOneLanguage) {
    AppSettings& s = appSettings();
    // The first three names match the pack's title expression and 맞춤법_자유 also matches the
    // excluding one. That makes three groups to choose from, two of them in the defaults.
    for (const QString& name : {QStringLiteral("맞춤법_가"), QStringLiteral("맞춤법_나"), QStringLiteral("맞춤법_자유"), QStringLiteral("다른것")}) {
        s.setDomainGlossary(name, QStringLiteral("a = b"));
        s.setDomainGlossaryLangs(name, QStringLiteral("en"), QStringLiteral("ko"));
    }
    importPack(rpPack(QStringLiteral("99990406")));
    // A choice for another language, which must survive both the saving and the reset of the
    // Korean one.
    revisionRules().setSpellingGroups(QStringLiteral("ja"), QStringList{QStringLiteral("x")});
    auto* freeSwitch = find<SettingsSwitch>(QStringLiteral("revOpt_free_polish_groups"));
    ASSERT_NE(freeSwitch, nullptr) << "Korean has a free-polish group";
    auto* count = panel->content()->findChild<QLabel*>(QStringLiteral("revGroupCount"));
    EXPECT_EQ(count->text(), QStringLiteral("Style rule groups: 2")) << "the pack's defaults leave the free group out";

    // Opens the dialog through its button and waits for it, as it is needed twice: once for saving
    // and once for the reset.
    const auto openDialog = [&] {
        QTest::mouseClick(find<QPushButton>(QStringLiteral("revChooseGroups")), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return find<QWidget>(QStringLiteral("revGroupDialog")) != nullptr; }, 15000));
        return find<QWidget>(QStringLiteral("revGroupDialog"));
    };
    QWidget* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QList<QCheckBox*> boxes = dialog->findChildren<QCheckBox*>(QStringLiteral("revGroupBox"));
    // The free group is offered too, although the defaults leave it out; 다른것 is not.
    ASSERT_EQ(boxes.size(), 3);
    shot(QStringLiteral("group_dialog"));
    // The condition names 자유 first, but the saved list has 가 before it, so the order comes from
    // the list of candidates and not from the ticking.
    for (QCheckBox* b : boxes) b->setChecked(b->text() == QStringLiteral("맞춤법_자유") || b->text() == QStringLiteral("맞춤법_가"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("revGroupSave")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return revisionRules().isUserOpt(QStringLiteral("spelling_groups_override")); }, 15000));
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("rev_spelling_sel_v1")),
              QStringLiteral(R"({"ja":["x"],"ko":["맞춤법_가","맞춤법_자유"]})"));

    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("revGroupDefaults")), Qt::LeftButton);
    // Only the Korean entry may disappear. An empty list under ko would mean that no group was
    // chosen, which is not the same as using the defaults.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return Preferences::instance().getString(QStringLiteral("rev_spelling_sel_v1")) == QStringLiteral(R"({"ja":["x"]})");
    }, 3000));
    // The option still counts as set by the user after the reset, with null as its value, so
    // isUserOpt alone does not tell whether a choice is in force.
    EXPECT_TRUE(revisionRules().isUserOpt(QStringLiteral("spelling_groups_override"))) << "held as an empty value";
    EXPECT_TRUE(revisionRules().opt(QStringLiteral("spelling_groups_override"))->is_null());
}

} // namespace
} // namespace zelvora::test

#include "ai_dialog_fixture.h"
#include "services/ai/ai_extra_providers.h"
#include "services/ai/ai_targets.h"
#include "services/ai/translation_prompt.h"
#include "support/fake_credential_store.h"
#include "support/temp_home.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/settings/ai_settings_dialog.h"
#include "ui/settings/rev_rules_panel.h"
#include "ui/settings/settings_switch.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>

namespace zelvora::test {
namespace {

const QString kDeepSeek = QStringLiteral("https://api.deepseek.com/chat/completions");

class AiSettings : public AiDialogTest {
  protected:
    AiSettings() : AiDialogTest(QStringLiteral("ai_settings_")) {}
};

TEST_F(AiSettings, WhereTheKeyIsTypedItSaysWhenItIsKeptForThisSessionOnly) {
    auto* store = dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance());
    ASSERT_NE(store, nullptr);
    struct Case {
        const char* name;
        bool reachable;
        const char* note;
    };
    const Case cases[] = {{"a keyring", true, "aiProvidersNote"}, {"no keyring", false, "aiProvidersNoteSession"}};
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->setReachable(c.reachable);
        // As the program's start does: the keys are read before the dialog opens.
        appSettings().load();
        QPointer<AiSettingsDialog> d = open();
        ASSERT_NE(d, nullptr);
        for (AiProviderCard* card : {d->_primaryCard(), d->_secondaryCard()}) {
            EXPECT_EQ(card->sessionOnlyLine()->isVisible(), !c.reachable);
            EXPECT_EQ(card->sessionOnlyLine()->text(), L10nService::instance().tr(QStringLiteral("aiKeySessionOnly")));
        }
        const QString note = d->_secondaryCard()->noteLine()->text();
        EXPECT_EQ(note, L10nService::instance().tr(QString::fromLatin1(c.note)));
        // Never a claim that the key stays on the device when it cannot.
        if (!c.reachable) {
            EXPECT_FALSE(note.contains(QStringLiteral("자격 증명 저장소에 남고"))) << note.toStdString();
            shot(QStringLiteral("session_only_ko"));
        }
        for (auto* o : host->findChildren<ModalOverlay*>()) o->finish();
        EXPECT_TRUE(closedSoon(d));
    }
    store->setReachable(true);
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(AiSettings, LampsTooltipsAndWarningsInEnglishAndKorean) {
    QPointer<AiSettingsDialog> d = open();
    ASSERT_NE(d, nullptr);
    AiProviderCard* card = d->_primaryCard();
    type(d->apiUrlField(), kDeepSeek);
    type(d->apiKeyField(), QStringLiteral("sk-1234"));
    EXPECT_EQ(card->led()->state(), AiKeyLed::State::ready);
    EXPECT_EQ(card->led()->toolTip(), L10nService::instance().tr(QStringLiteral("aiLedReady")));
    EXPECT_TRUE(card->warningLine()->isHidden());

    type(d->apiKeyField(), QStringLiteral("sk-ant-api03-xyz"));
    EXPECT_EQ(card->led()->state(), AiKeyLed::State::mismatch);
    const QString en = QStringLiteral("⚠ This is a Anthropic key — it does not match the URL (api.deepseek.com), so "
                                      "authentication will fail");
    EXPECT_EQ(card->warningLine()->text(), en);
    EXPECT_EQ(card->led()->toolTip(), en);
    EXPECT_FALSE(card->warningLine()->isHidden());
    shot(QStringLiteral("amber_en"));

    type(d->apiUrlField(), QStringLiteral("api.deepseek.com/chat/completions"));
    EXPECT_TRUE(card->warningLine()->text().contains(QStringLiteral("(), so"))) << "no scheme, no host";

    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    type(d->apiUrlField(), kDeepSeek);
    EXPECT_EQ(card->warningLine()->text(),
              QStringLiteral("⚠ 이 키는 Anthropic 키입니다 — 주소(api.deepseek.com)와 맞지 않아 인증이 실패합니다"));
    type(d->apiKeyField(), QString());
    EXPECT_EQ(card->led()->state(), AiKeyLed::State::none);
    EXPECT_EQ(card->led()->toolTip(), L10nService::instance().tr(QStringLiteral("aiLedNoKey")));
}

TEST_F(AiSettings, TheSecondaryCountsItsKeyOnlyWhileSwitchedOn) {
    QPointer<AiSettingsDialog> d = open();
    AiProviderCard* card = d->_secondaryCard();
    ASSERT_FALSE(d->secondaryOn());
    type(d->secondaryUrlField(), QStringLiteral("typed"));
    EXPECT_EQ(d->secondaryUrlField()->text(), QString()) << "the body takes no input while off";
    EXPECT_FALSE(card->body()->isEnabled());
    d->secondaryKeyField()->setText(QStringLiteral("sk-or-v1-abc"));
    EXPECT_EQ(card->led()->state(), AiKeyLed::State::none) << "a key counts only while the switch is on";
    shot(QStringLiteral("secondary_off"));
    QTest::mouseClick(card->enableSwitch(), Qt::LeftButton);
    drain();
    EXPECT_TRUE(d->secondaryOn());
    EXPECT_TRUE(card->body()->isEnabled());
    type(d->secondaryUrlField(), QString::fromLatin1(kOpenRouterChatUrl));
    EXPECT_EQ(card->led()->state(), AiKeyLed::State::ready);
    EXPECT_TRUE(card->eyeButton()->toolTip().isEmpty());
}

TEST_F(AiSettings, TheEyeButtonShowsAndHidesTheKey) {
    QPointer<AiSettingsDialog> d = open();
    AiProviderCard* card = d->_primaryCard();
    type(d->apiKeyField(), QStringLiteral("sk-secret"));
    EXPECT_EQ(d->apiKeyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(card->eyeButton()->toolTip(), L10nService::instance().tr(QStringLiteral("aiSettingsShowKey")));
    QTest::mouseClick(card->eyeButton(), Qt::LeftButton);
    EXPECT_EQ(d->apiKeyField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(card->eyeButton()->toolTip(), L10nService::instance().tr(QStringLiteral("aiSettingsHideKey")));
    QTest::mouseClick(card->eyeButton(), Qt::LeftButton);
    EXPECT_EQ(d->apiKeyField()->echoMode(), QLineEdit::Password);
}

// The fields take their outline from the dialog's one sheet; a key field that lost it would show
// the platform's password character instead of "•".
TEST_F(AiSettings, EveryKeyFieldInTheDialogShowsItsKeyAsBullets) {
    saveExtraAiProviders({AiProvider{QStringLiteral("ai0"), QStringLiteral("P0"), QStringLiteral("https://api.example0.com/v1"),
                                     QStringLiteral("m0"), QStringLiteral("sk-0"), true}});
    QPointer<AiSettingsDialog> d = open();
    QList<QLineEdit*> keys;
    for (QLineEdit* f : d->findChildren<QLineEdit*>())
        if (f->echoMode() == QLineEdit::Password) keys << f;
    for (const char* name : {"aiPrimaryKey", "aiSecondaryKey", "aiRevKey"})
        EXPECT_TRUE(d->findChild<QLineEdit*>(QLatin1String(name))) << name;
    ASSERT_GE(keys.size(), 4);
    for (QLineEdit* f : keys) {
        f->ensurePolished();
        EXPECT_EQ(f->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, f), 8226) << f->objectName().toStdString();
    }
}

TEST_F(AiSettings, TheQuickPickerWritesAndItsChipFollowsTheModel) {
    QPointer<AiSettingsDialog> d = open();
    AiQuickPicker* picker = d->_primaryCard()->quickPicker();
    EXPECT_EQ(picker->combo()->currentIndex(), -1);
    EXPECT_EQ(picker->combo()->placeholderText(), QStringLiteral("Choose provider · model"));
    picker->combo()->setCurrentIndex(1);
    Q_EMIT picker->combo()->activated(1);
    EXPECT_EQ(d->apiUrlField()->text(), QString::fromLatin1(kOpenAiChatUrl));
    EXPECT_EQ(d->modelField()->text(), QStringLiteral("gpt-4o"));
    EXPECT_EQ(picker->combo()->currentIndex(), -1) << "the drop-down never keeps a selection";
    EXPECT_EQ(picker->chip()->text(), QStringLiteral("⚡ OpenAI GPT · gpt-4o"));
    type(d->modelField(), QStringLiteral("my-model"));
    EXPECT_EQ(picker->chip()->text(), QStringLiteral("⚡ api.openai.com · my-model"));
    type(d->modelField(), QString());
    EXPECT_TRUE(picker->chip()->isHidden());
}

TEST_F(AiSettings, TheModelMenuPerHost) {
    QPointer<AiSettingsDialog> d = open();
    QToolButton* button = d->_primaryCard()->modelMenuButton();
    type(d->apiUrlField(), QStringLiteral("https://example.org/v1/chat/completions"));
    EXPECT_TRUE(button->isHidden());
    type(d->apiUrlField(), QString::fromLatin1(kDashScopeIntlChatUrl));
    EXPECT_TRUE(button->isHidden()) << "the international DashScope URL has no menu";
    type(d->apiUrlField(), kDeepSeek);
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->toolTip(), L10nService::instance().tr(QStringLiteral("aiSettingsPickModel")));
    type(d->modelField(), QStringLiteral("deepseek-v4-pro"));
    QTest::mouseClick(button, Qt::LeftButton);
    drain();
    auto* menu = host->findChild<QMenu*>(QStringLiteral("aiModelMenu"));
    ASSERT_NE(menu, nullptr);
    const QList<QLabel*> rows = menu->findChildren<QLabel*>(QStringLiteral("aiModelMenuRow"));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows.at(1)->text().contains(QStringLiteral("<b>DeepSeek V4 Pro</b>"))) << rows.at(1)->text();
    EXPECT_TRUE(rows.at(1)->text().contains(QStringLiteral("#2563eb"))) << "the check mark of the chosen model";
    EXPECT_FALSE(rows.at(0)->text().contains(QStringLiteral("<b>")));
    shot(QStringLiteral("model_menu"));
    menu->grab().toImage().save(screenshotFolder() + QStringLiteral("/ai_settings_model_menu_popup.png"));
    QTest::mouseClick(rows.at(2), Qt::LeftButton);
    drain();
    EXPECT_EQ(d->modelField()->text(), QStringLiteral("deepseek-chat"));
}

TEST_F(AiSettings, PairsStackBelowSixHundredPixels) {
    QPointer<AiSettingsDialog> d = open(600, 800);
    ASSERT_NE(d, nullptr);
    AiPair* pair = d->_primaryCard()->pair();
    EXPECT_FALSE(pair->narrow());
    drain();
    QWidget* model = d->modelField()->parentWidget();
    QWidget* key = d->apiKeyField()->parentWidget();
    EXPECT_EQ(model->y(), key->y());
    EXPECT_LT(model->x(), key->x());
    EXPECT_NEAR(double(key->width()) / model->width(), 1.5, 0.15) << "shares 2 and 3";

    host->resize(599, 800);
    drain();
    EXPECT_TRUE(pair->narrow());
    EXPECT_LT(model->y(), key->y());
    EXPECT_EQ(model->x(), key->x());
    EXPECT_EQ(model->width(), key->width());
    shot(QStringLiteral("narrow_ko_none"));
}

TEST_F(AiSettings, SaveWithoutKeysWritesWithoutAskingAndDefaultsTheEmptyPrimary) {
    QPointer<AiSettingsDialog> d = open();
    type(d->apiKeyField(), QString());
    type(d->apiUrlField(), QString());
    type(d->modelField(), QString());
    QTest::mouseClick(d->_secondaryCard()->enableSwitch(), Qt::LeftButton);
    type(d->secondaryModelField(), QStringLiteral("x/y"));
    save(d, std::nullopt);
    EXPECT_TRUE(d == nullptr || closedSoon(d));
    EXPECT_EQ(appSettings().deepSeekApiUrl(), QString::fromLatin1(AiProviderSettings::kDefaultDeepSeekApiUrl));
    EXPECT_EQ(appSettings().deepSeekModel(), QStringLiteral("deepseek-chat"));
    EXPECT_EQ(appSettings().secondaryApiModel(), QStringLiteral("x/y"));
    EXPECT_TRUE(appSettings().secondaryEnabled());
    EXPECT_FALSE(Preferences::instance().getBool(AiConsent::kPrefKey).has_value());
}

TEST_F(AiSettings, RefusedConsentWritesNothingAndKeepsTheEdits) {
    QPointer<AiSettingsDialog> d = open();
    type(d->modelField(), QStringLiteral("changed-model"));
    save(d, false);
    ASSERT_FALSE(d->closed());
    EXPECT_EQ(appSettings().deepSeekModel(), QStringLiteral("primary-model"));
    EXPECT_EQ(d->modelField()->text(), QStringLiteral("changed-model"));
    EXPECT_FALSE(Preferences::instance().getBool(AiConsent::kPrefKey).has_value());
    EXPECT_TRUE(d->_dirty());
}

TEST_F(AiSettings, SaveWithConsentStoresTheProvidersAndTheTranslationUsesThem) {
    LocalAiServer other;
    other.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(QStringLiteral("번역문")); };
    QPointer<AiSettingsDialog> d = open();
    type(d->apiUrlField(), other.url());
    type(d->modelField(), QStringLiteral("saved-model"));
    type(d->apiKeyField(), QStringLiteral("  sk-saved  "));
    ASSERT_TRUE(aiDraft().has_value()) << "edits are published while the dialog is open";
    EXPECT_EQ(aiDraft()->targets.first().key, QStringLiteral("sk-saved"));
    save(d, true);
    EXPECT_TRUE(closedSoon(d));
    EXPECT_FALSE(aiDraft().has_value());
    EXPECT_TRUE(AiConsent::granted());
    EXPECT_EQ(appSettings().deepSeekApiKey(), QStringLiteral("sk-saved"));
    EXPECT_EQ(CredentialStore::instance().read(QStringLiteral("deepSeekApiKey")).value, QStringLiteral("sk-saved"));

    L10nService::instance().setLocaleByCode(QStringLiteral("ja"));
    EXPECT_EQ(outcome(TranslationPrompt::translateEnglishToTarget(QStringLiteral("Light."))), QStringLiteral("ok:번역문"));
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_EQ(other.requests().first().headers.value("authorization"), QByteArrayLiteral("Bearer sk-saved"));
    EXPECT_EQ(other.requests().first().json().value(QStringLiteral("model")).toString(), QStringLiteral("saved-model"));
    EXPECT_TRUE(LocalAiServer::messageContent(other.requests().first(), 0).contains(QStringLiteral("into Japanese")));

    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    AiSettingsDialog* again = open();
    ASSERT_NE(again, nullptr);
    type(again->apiKeyField(), QStringLiteral("sk-again"));
    save(again, std::nullopt);
    EXPECT_EQ(appSettings().deepSeekApiKey(), QStringLiteral("sk-again")) << "consent is asked once";
}

TEST_F(AiSettings, ABadUrlOrKeyIsRefusedAtItsFieldBeforeAnyWrite) {
    QPointer<AiSettingsDialog> d = open();
    const struct {
        QLineEdit* field;
        QString text;
    } cases[] = {
        {d->secondaryUrlField(), QStringLiteral("http://example.org/v1")},
        {d->apiUrlField(), QStringLiteral("ftp://x")},
        {d->apiKeyField(), QStringLiteral("sk-a\nb")},
        {d->secondaryKeyField(), QStringLiteral("sk-a\tb")},
    };
    for (const auto& c : cases) {
        type(d->modelField(), QStringLiteral("first-write"));
        c.field->setText(c.text);
        save(d, std::nullopt);
        EXPECT_FALSE(d->closed()) << c.text;
        EXPECT_FALSE(AiProviderCard::fieldError(c.field).isEmpty()) << c.text;
        EXPECT_EQ(appSettings().deepSeekModel(), QStringLiteral("primary-model")) << "nothing written for " << c.text;
        c.field->setText(QString());
    }
    shot(QStringLiteral("field_error"));
    save(d, std::nullopt);
    EXPECT_TRUE(closedSoon(d));
    EXPECT_EQ(appSettings().deepSeekModel(), QStringLiteral("first-write"));
}

TEST_F(AiSettings, TheCloseGuardAsksOnlyWithEdits) {
    QPointer<AiSettingsDialog> d = open();
    awaitTask(d->_close());
    EXPECT_TRUE(closedSoon(d)) << "no edits, no question";
    drain();

    d = open();
    type(d->apiKeyField(), QStringLiteral("sk-typed"));
    QTest::mouseClick(named<QPushButton>(QStringLiteral("aiCloseButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return named<QPushButton>(QStringLiteral("aiCancelClose")) != nullptr; }, 15000));
    QTest::mouseClick(named<QPushButton>(QStringLiteral("aiCancelClose")), Qt::LeftButton);
    drain();
    EXPECT_FALSE(d->closed());
    QTest::mouseClick(named<QPushButton>(QStringLiteral("aiCloseButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return named<QPushButton>(QStringLiteral("aiDiscard")) != nullptr; }, 15000));
    QTest::mouseClick(named<QPushButton>(QStringLiteral("aiDiscard")), Qt::LeftButton);
    EXPECT_TRUE(closedSoon(d));
    EXPECT_EQ(appSettings().deepSeekApiKey(), QStringLiteral("sk-primary"));
    EXPECT_FALSE(aiDraft().has_value());
}

TEST_F(AiSettings, PicturesOfBothCards) {
    appSettings().setSecondaryEnabled(true);
    appSettings().setSecondaryApiUrl(QString::fromLatin1(kOpenRouterChatUrl));
    appSettings().setSecondaryApiModel(QStringLiteral("anthropic/claude-sonnet-4.5"));
    appSettings().setSecondaryApiKey(QStringLiteral("sk-or-v1-abc"));
    for (const char* ui : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(ui));
        QPointer<AiSettingsDialog> d = open(1280, 860);
        ASSERT_NE(d, nullptr);
        type(d->apiUrlField(), kDeepSeek);
        type(d->modelField(), QStringLiteral("deepseek-v4-flash"));
        type(d->apiKeyField(), QStringLiteral("sk-1234"));
        EXPECT_EQ(d->_secondaryCard()->led()->state(), AiKeyLed::State::ready);
        shot(QStringLiteral("wide_") + QString::fromLatin1(ui));
        host->resize(480, 900);
        shot(QStringLiteral("narrow_") + QString::fromLatin1(ui));
        for (auto* o : host->findChildren<ModalOverlay*>()) o->finish();
        drain();
    }
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

class RulesPanel : public PromptsTest {};

bool listsEngine(const RevRulesPanel& panel, const QString& name) {
    for (const RevEngine& e : panel.state().engines)
        if (e.name == name) return true;
    return false;
}

QCoro::Task<QString> failingAction(RevRulesPanel* panel, bool* busyInside) {
    *busyInside = panel->state().busy;
    throw StateError(QStringLiteral("the import failed"));
    co_return QString();
}

QCoro::Task<QString> passingAction() {
    co_return QStringLiteral("imported 1.2");
}

TEST_F(RulesPanel, TheLanguageFollowsTheOverrideElseTheInterface) {
    RevRulesPanel panel;
    EXPECT_EQ(panel._lang(), QStringLiteral("ko")) << "an English interface works on Korean";
    L10nService::instance().setLocaleByCode(QStringLiteral("ja"));
    EXPECT_EQ(panel._lang(), QStringLiteral("ja"));
    Preferences::instance().setString(QStringLiteral("rev_target_lang"), QStringLiteral("th"));
    awaitTask(panel._refresh());
    EXPECT_EQ(panel._lang(), QStringLiteral("th"));
}

TEST_F(RulesPanel, RunShowsTheResultOrTheFailureAndClearsBusy) {
    RevRulesPanel panel;
    bool busyInside = false;
    const std::function<QCoro::Task<QString>()> failing = [&] { return failingAction(&panel, &busyInside); };
    awaitTask(panel._run(failing));
    EXPECT_TRUE(busyInside) << "busy while the action runs";
    EXPECT_FALSE(panel.state().busy) << "cleared after a failure";
    EXPECT_EQ(panel.state().message, QStringLiteral("the import failed"));
    EXPECT_TRUE(panel.registerField()->isEnabled());

    const std::function<QCoro::Task<QString>()> passing = [] { return passingAction(); };
    awaitTask(panel._run(passing));
    EXPECT_EQ(panel.state().message, QStringLiteral("imported 1.2"));
}

TEST_F(RulesPanel, TheEngineListFollowsTheSettingsBeingEdited) {
    RevRulesPanel panel;
    awaitTask(panel._refresh(true));
    ASSERT_TRUE(panel.state().packLoaded) << "the built-in pack";
    AiDraft draft = aiDraft().value_or(AiDraft{});
    draft.targets << AiChatTarget{QStringLiteral("x1"), QStringLiteral("Typed only"), QStringLiteral("https://typed.example/v1"),
                                  QStringLiteral("m1"), QStringLiteral("sk-typed"), true}
                  << AiChatTarget{QStringLiteral("x2"), QStringLiteral("Half typed"), QString(), QString(), QString(), false};
    AiDraftSlot::instance().publish(draft);
    EXPECT_TRUE(QTest::qWaitFor([&] { return listsEngine(panel, QStringLiteral("Typed only")); }, 15000))
        << "an engine typed into the unsaved settings is listed";
    EXPECT_FALSE(listsEngine(panel, QStringLiteral("Half typed"))) << "a target that is not ready never enters";
    EXPECT_FALSE(panel.state().defaultEngineId.isEmpty()) << "the pack's default profile when nothing is stored";
    AiDraftSlot::instance().clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listsEngine(panel, QStringLiteral("Typed only")); }, 15000));
}

} // namespace
} // namespace zelvora::test

/*
 * Checks how the engine for the research cards is chosen, explained and shown, from the stored
 * preference up to the dialog that changes it. The fixture offers one usable engine beside three
 * user profiles that each lack one part, so readiness, names and refusal texts can be compared
 * within a case. Cases store a pick through srSetCardEngine, Preferences or a click on a dialog
 * row, then read it back through srCardEngine and its companion values. Preferences, locale,
 * credentials and rules are process-wide, so cases set the locale before they compare translated
 * texts.
 */
#include "cards_fixture.h"

#include "platform/credential_store.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_engine.h"
#include "services/research/cards/sr_card_engine.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/temp_home.h"
#include "ui/research/sr_card_engine_dialog.h"
#include "ui/theme/app_theme.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QTest>
#include "support/qtry.h"

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// The built-in pack's profiles, the primary provider with a key, and three profiles of the user's
// own: one without a URL, one without a model, one without a key.
class CardEngineTest : public CardsTest {
  protected:
    void SetUp() override {
        CardsTest::SetUp();
        auto* creds = dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance());
        creds->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-test"));
        // Without this key the built-in prof:claude-opus cannot run, which is the reason the
        // refusal table expects for it.
        CredentialStore::instance().remove(RevEngine::kAnthropicKey);
        appSettings().load();
        // The address only has to fill the provider's URL: the cases look at readiness, names and
        // models and wait for no answer.
        appSettings().setDeepSeekApiUrl(QStringLiteral("http://127.0.0.1:9/v1/chat/completions"));
        appSettings().setDeepSeekModel(QStringLiteral("test-model"));
        revisionRules().ensure();
        // Each profile lacks exactly one of URL, model and key, so a refusal points to a single
        // cause. The missing URL and model are empty strings, while the key of u-nokey is left out
        // altogether.
        user(R"({"id":"u-nourl","name":{"ko":"주소없음","en":"NoUrl"},"url":"","model":"m1","key":"sk-1"})");
        user(R"({"id":"u-nomodel","name":{"ko":"모델없음","en":"NoModel"},"url":"https://x.example/v1","model":"","key":"sk-2"})");
        user(R"({"id":"u-nokey","name":{"ko":"키없음","en":"NoKey"},"url":"https://y.example/v1","model":"m3"})");
    }
    void TearDown() override {
        // The profiles live in the shared rules store, so they are taken out by id before the base
        // fixture is torn down.
        for (const char* id : {"u-nourl", "u-nomodel", "u-nokey"}) revisionRules().deleteUserProfile(QString::fromUtf8(id));
        CardsTest::TearDown();
    }
    static void user(const char* json) { revisionRules().saveUserProfile(Json::parse(json)); }
};

// Follows the fallback step by step on one set of preferences. With no pick, the id is the rules'
// default profile behind "prof:", then the stored revision default once there is one, and the
// default model comes with it. A pick replaces both parts: after prof:gpt-5 the model is empty and
// not m-default.
TEST_F(CardEngineTest, TheCardEngineIsThePickedOneElseTheRevisionDefault) {
    Preferences::instance().setString(RevEngine::kDefaultModelPref, QStringLiteral("m-default"));
    EXPECT_EQ(srCardEngine(), (std::pair{QStringLiteral("prof:") + revisionRules().defaultProfileId(), QStringLiteral("m-default")}));
    Preferences::instance().setString(RevEngine::kDefaultPref, QStringLiteral("primary"));
    EXPECT_EQ(srCardEngine(), (std::pair{QStringLiteral("primary"), QStringLiteral("m-default")}));
    // An empty stored string counts as no pick, so the revision default answers again.
    Preferences::instance().setString(kSrCardEnginePref, QString());
    EXPECT_EQ(srCardEngine().first, QStringLiteral("primary"));
    srSetCardEngine(QStringLiteral("prof:gpt-5"));
    EXPECT_EQ(srCardEngine(), (std::pair{QStringLiteral("prof:gpt-5"), QString()}));
}

// The expected text is a reason followed by the same advice for each id. An id that matches no
// engine has no name to show, so "ghost" itself stands in the sentence.
TEST_F(CardEngineTest, WhyAnEngineCannotBeUsedInBothLanguages) {
    const QString adviceKo = u8(" — 설정 › EI › 상세 분석 점검 엔진에서 다른 엔진(예: Claude 오퍼스)을 고르고 [저장]하거나, 키를 넣으세요");
    const QString adviceEn =
        u8(" — Pick another engine (e.g. Claude Opus) in Settings › EI › Revision check engine and Save, or add the key");
    struct Case {
        const char* id;
        const char* ko;
        const char* en;
    };
    const Case cases[] = {
        {"prof:gpt-5", "점검 엔진 \"GPT-5\" 을(를) 쓸 수 없습니다: EI 설정에 api.openai.com 주소의 OpenAI 제공자(키 포함)가 없습니다",
         "Check engine \"GPT-5\" unavailable: No OpenAI provider (api.openai.com + key) in EI settings"},
        {"prof:deepseek-chat",
         "점검 엔진 \"DeepSeek Chat\" 을(를) 쓸 수 없습니다: EI 설정에 api.deepseek.com 주소의 DeepSeek 제공자(키 포함)가 없습니다",
         "Check engine \"DeepSeek Chat\" unavailable: No DeepSeek provider (api.deepseek.com + key) in EI settings"},
        {"prof:claude-opus", "점검 엔진 \"Claude Opus\" 을(를) 쓸 수 없습니다: Anthropic API 키가 없습니다",
         "Check engine \"Claude Opus\" unavailable: No Anthropic API key"},
        {"prof:qwen-plus", "점검 엔진 \"Qwen Plus\" 을(를) 쓸 수 없습니다: EI 설정에 Qwen 제공자(키 포함)가 없습니다",
         "Check engine \"Qwen Plus\" unavailable: No Qwen provider (with key) in EI settings"},
        {"prof:u-nokey", "점검 엔진 \"키없음\" 을(를) 쓸 수 없습니다: 키가 없습니다", "Check engine \"NoKey\" unavailable: No key"},
        {"prof:u-nourl", "점검 엔진 \"주소없음\" 을(를) 쓸 수 없습니다: 주소가 없습니다", "Check engine \"NoUrl\" unavailable: No URL"},
        {"prof:u-nomodel", "점검 엔진 \"모델없음\" 을(를) 쓸 수 없습니다: 모델이 없습니다",
         "Check engine \"NoModel\" unavailable: No model"},
        {"ghost", "점검 엔진 \"ghost\" 을(를) 찾지 못했습니다", "Check engine \"ghost\" not found"},
    };
    for (const Case& c : cases) {
        // The language changes between two calls for one id, so the text has to be made at the
        // call and not kept from an earlier one.
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        EXPECT_EQ(srEngineWhy(u8(c.id)), u8(c.ko) + adviceKo);
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        EXPECT_EQ(srEngineWhy(u8(c.id)), u8(c.en) + adviceEn);
    }
}

// A pick that cannot run is stored and reads back unchanged; only its name stays empty. This holds
// for a known profile without a key and for an unknown id alike.
TEST_F(CardEngineTest, TheChipNamesOnlyAnEngineThatCanRun) {
    struct Case {
        const char* lang;
        const char* id;
        // Null asks for the name the engine list gives to primary, an empty string for an empty
        // chip. The loop branches on the pointer, so the two must not be merged.
        const char* name;
    };
    const Case cases[] = {
        {"ko", "primary", nullptr},
        {"ko", "prof:u-nokey", ""},
        {"en", "prof:u-nokey", ""},
        {"ko", "ghost", ""},
        {"en", "ghost", ""},
    };
    for (const Case& c : cases) {
        L10nService::instance().setLocaleByCode(u8(c.lang));
        srSetCardEngine(u8(c.id));
        EXPECT_EQ(srCardEngineId().value(), u8(c.id));
        // The local list keeps the iterator valid during the later reads, and the ASSERT below
        // stops the case before an end iterator could be dereferenced.
        const QList<SrEngineEntry> list = srCardEngineList().value();
        const auto primary = std::find_if(list.begin(), list.end(), [](const SrEngineEntry& e) { return e.id == u"primary"; });
        ASSERT_NE(primary, list.end());
        EXPECT_TRUE(primary->ready);
        EXPECT_EQ(primary->model, QStringLiteral("test-model"));
        if (c.name) {
            EXPECT_EQ(srCardEngineName().value(), u8(c.name));
        } else {
            EXPECT_EQ(srCardEngineName().value(), primary->name);
            EXPECT_FALSE(primary->name.contains(u8("⚠")));
        }
    }
    // Instructions are stored per book under the prefix plus the book's uid; a book without an
    // entry gives an empty string.
    EXPECT_EQ(srBookInstructions(QStringLiteral("b1")), QString());
    Preferences::instance().setString(kSrBookInstrPrefix + QStringLiteral("b1"), u8("인명은 음차"));
    EXPECT_EQ(srBookInstructions(QStringLiteral("b1")), u8("인명은 음차"));
}

// Finds the rows at any depth below the window and drops those not on screen. The list is empty
// until the dialog has built its rows, which is what the dialog test polls for.
QList<QAbstractButton*> rowsOf(QWidget* window) {
    QList<QAbstractButton*> out;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>(QStringLiteral("srEngineRow")))
        if (b->isVisible()) out << b;
    return out;
}

// Gives null when no visible row carries the id, so the caller asserts the pointers before using
// them.
QAbstractButton* rowOf(QWidget* window, const QString& id) {
    for (QAbstractButton* b : rowsOf(window))
        if (b->property("engineId").toString() == id) return b;
    return nullptr;
}

QString secondLineOf(QAbstractButton* row) { return row->findChild<QLabel*>(QStringLiteral("srEngineModel"))->text(); }

// The drawn colour of a row's mark: the pixel of its image farthest from the ground.
QColor markInk(QAbstractButton* row) {
    const QImage image = row->findChild<QLabel*>(QStringLiteral("srEngineMark"))->grab().toImage();
    // The top left pixel stands for the ground, so this works only while the mark stays clear of
    // that corner.
    const QColor ground = image.pixelColor(0, 0);
    QColor ink = ground;
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The distance is the sum over the three channels: a ground of 255,255,255 and a pixel
            // of 55,155,255 give 200 + 100 + 0 = 300. Blended edge pixels lie nearer to the ground
            // and lose to fully drawn ones. An image of one colour returns the ground itself.
            const int d = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue());
            if (d > best) best = d, ink = c;
        }
    return ink;
}

// Every channel must lie within 24, the limit included: 100 and 124 are near, 100 and 125 are not.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 && std::abs(a.blue() - b.blue()) <= 24;
}

TEST_F(CardEngineTest, TheDialogListsEveryEngineAndStoresTheChoice) {
    for (const char* lang : {"ko", "en"}) {
        L10nService::instance().setLocaleByCode(u8(lang));
        const bool ko = QString::fromUtf8(lang) == u"ko";
        // Each pass starts from a different stored id, so finding primary at the end proves that
        // the click stored it.
        srSetCardEngine(QStringLiteral("prof:u-nokey"));
        QWidget page;
        const AppTheme theme = colorTheme();
        // The theme is applied before the dialog opens, because the colour and height checks below
        // measure what its rules produce.
        applyTheme(&page, theme);
        page.resize(760, 900);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        // The task stays pending until the dialog is answered, so it is kept here and awaited
        // after the clicks. The rows may appear later, hence the polling.
        auto pick = srPickEngine(&page);
        QTRY_VERIFY_WITH_TIMEOUT(!rowsOf(&page).isEmpty(), 10000);
        QAbstractButton* ready = rowOf(&page, QStringLiteral("primary"));
        QAbstractButton* noKey = rowOf(&page, QStringLiteral("prof:u-nokey"));
        QAbstractButton* noUrl = rowOf(&page, QStringLiteral("prof:u-nourl"));
        ASSERT_TRUE(ready && noKey && noUrl);
        // Engines that cannot run are listed as well, so the count is compared with the engine
        // list that includes them.
        EXPECT_EQ(rowsOf(&page).size(), revEngines(revisionRules().ensure(), true).size());
        EXPECT_TRUE(ready->isEnabled());
        EXPECT_FALSE(noKey->isEnabled());
        EXPECT_FALSE(noUrl->isEnabled());
        EXPECT_EQ(secondLineOf(ready), QStringLiteral("test-model"));
        EXPECT_EQ(secondLineOf(noKey), ko ? u8("m3 · 키 없음 — 설정 › EI 에 제공자·키를 넣어야 고를 수 있습니다")
                                          : u8("m3 · no key — add the provider and key in Settings › EI"));
        // A missing URL and a missing model share one text, so m1 is shown in front of "no
        // URL/model" although the model is set.
        EXPECT_EQ(secondLineOf(noUrl), ko ? u8("m1 · 주소·모델 없음") : u8("m1 · no URL/model"));
        EXPECT_EQ(noKey->findChild<QLabel*>(QStringLiteral("srEngineMark"))->text(), u8("◉"));
        // The ready row's mark is drawn in the page's accent, the others greyed.
        const QColor accent = theme.palette.color(QPalette::Active, QPalette::Highlight);
        EXPECT_TRUE(near(markInk(ready), accent)) << markInk(ready).name().toStdString() << " vs " << accent.name().toStdString();
        EXPECT_FALSE(near(markInk(noKey), accent)) << markInk(noKey).name().toStdString();
        // The theme's button rules leave each row room for both of its lines.
        for (QAbstractButton* row : rowsOf(&page)) {
            const QRect name = row->findChild<QLabel*>(QStringLiteral("srEngineName"))->geometry();
            const QRect model = row->findChild<QLabel*>(QStringLiteral("srEngineModel"))->geometry();
            EXPECT_GE(name.height(), row->findChild<QLabel*>(QStringLiteral("srEngineName"))->sizeHint().height()) << secondLineOf(row);
            // The name must get its full preferred height, the second line at least its minimum.
            // The second line is printed on failure to tell which row was too tight.
            EXPECT_GE(model.height(), row->findChild<QLabel*>(QStringLiteral("srEngineModel"))->minimumSizeHint().height()) << secondLineOf(row);
            EXPECT_LE(name.bottom(), model.top());
            EXPECT_LE(model.bottom(), row->height());
        }
        EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("srEngineTitle"))->text(),
                  ko ? u8("연구 카드 분석 엔진") : u8("Research card engine"));
        QDir().mkpath(screenshotFolder());
        // Saving does not create folders, so the folder is made first. The language in the file
        // name keeps the second pass from overwriting the first picture.
        page.grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("sr_engine_dialog_%1.png").arg(u8(lang))));
        // A disabled row takes no choice; the ready one does.
        QTest::mouseClick(noKey, Qt::LeftButton);
        // The disabled row was clicked first: had it taken the choice, the dialog would have ended
        // with that id and the check for primary would fail.
        QTest::mouseClick(ready, Qt::LeftButton);
        EXPECT_TRUE(awaitTask(std::move(pick), 10000));
        EXPECT_EQ(Preferences::instance().getString(kSrCardEnginePref), QStringLiteral("primary"));
        EXPECT_EQ(srCardEngineId().value(), QStringLiteral("primary"));
        EXPECT_EQ(srCardEngine().second, QString());
    }
}

// A dismissed dialog ends its task with false, where a choice ends it with true, and the earlier
// pick must survive.
TEST_F(CardEngineTest, ClosingTheDialogStoresNothing) {
    srSetCardEngine(QStringLiteral("prof:u-nokey"));
    QWidget page;
    page.resize(760, 900);
    page.show();
    auto pick = srPickEngine(&page);
    QTRY_VERIFY_WITH_TIMEOUT(page.findChild<QAbstractButton*>(QStringLiteral("srEngineClose")), 10000);
    QTest::mouseClick(page.findChild<QAbstractButton*>(QStringLiteral("srEngineClose")), Qt::LeftButton);
    EXPECT_FALSE(awaitTask(std::move(pick), 10000));
    EXPECT_EQ(srCardEngine().first, QStringLiteral("prof:u-nokey"));
}

} // namespace
} // namespace zelvora::test

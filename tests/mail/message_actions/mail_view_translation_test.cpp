// The reader's translation against the stand-in AI provider: the toolbar, the box, the stored
// translation of each message and the answers that come too late. Pictures land in
// build/test-shots/mail-view-translation/.
#include "models/app_database.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "repositories/mail_translation_repository.h"
#include "services/ai/deep_seek_service.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "support/session_workspace.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/mail/compose/mail_translation_language_drop.h"
#include "ui/mail/mail_body_view.h"
#include "ui/mail/mail_view_translation.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <chrono>
#include <memory>

namespace zelvora::test {
namespace {

// The screen as the translation sees it: its state, and a reader made again at every change with
// the toolbar and the box in front of the body, as the mail screen puts them.
class VtrHost : public MailViewTranslationHost {
  public:
    // Builds a root that holds the page, and a column in the page that receives each new reader.
    // The snack bar host sits on the root and is looked up from the page.
    VtrHost() {
        root.resize(720, 460);
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new QWidget(&root);
        column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        SnackBarHost::install(&root);
        root.show();
    }
    MailPageState& pageState() override { return state; }
    void pageChanged() override {
        ++changes;
        rebuild();
    }
    // A message counts as the same if it is the same header object or has the same key, so a row
    // fetched again with UID 7 still matches the old one. The test of `key` matters: without it,
    // two messages that have no key would compare as equal empty optionals.
    bool stillSelected(const MailHeaderRef& header, const std::optional<QString>& key) const override {
        if (!state._current) return false;
        return state._current == header || (key && messageKey(*state._current) == key);
    }
    // The first id present wins: UID, then sequence number, then the trimmed message id. A message
    // id of blanks counts as missing and leaves the message without a key.
    std::optional<QString> messageKey(const MailHeaderItem& h) const override {
        if (h.uid) return QStringLiteral("uid:%1").arg(*h.uid);
        if (h.seq) return QStringLiteral("seq:%1").arg(*h.seq);
        if (h.mid && !h.mid->trimmed().isEmpty()) return QStringLiteral("msgid:") + h.mid->trimmed();
        return std::nullopt;
    }
    QWidget* pageWidget() override { return page; }

    void rebuild() {
        // The old reader is hidden at once but deleted later, because a rebuild can start from a
        // click on one of its own buttons, and that button must outlive its signal.
        if (reader) {
            reader->hide();
            reader->deleteLater();
        }
        QList<QWidget*> leading{vtr._mailViewAiToolbar(bodyText)};
        // The box is only made when there is something to show, so the reader may have the toolbar
        // alone in front of the body.
        if (QWidget* box = vtr._translationBox()) leading << box;
        reader = new MailBodyView(bodyText, std::nullopt, leading, {}, page);
        column->addWidget(reader);
        reader->show();
    }
    // Opens a message as the screen does: its stored translation at once, no request running.
    void open(MailHeaderRef header) {
        state._current = std::move(header);
        // Starting a request is what sets this again. A request still running for the message
        // before must not make the new one look busy.
        state._vtrBusy = false;
        state._vtrText.reset();
        // Read from the state because `header` has been moved from. Without an account or a key
        // nothing is looked up and the text stays empty.
        const std::optional<QString> key = messageKey(*state._current);
        if (state._account && key)
            if (const auto stored = MailTranslationRepository::instance().translationFor(state._account->id, *key))
                state._vtrText = stored->translation;
        // Comes last, so that the rebuilt reader already has the stored translation and shows its
        // box.
        pageChanged();
    }
    template <typename T> T* find(const char* name) const {
        // Only the live reader: the one before waits for its deferred delete.
        return reader ? reader->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    // Gives an empty string both when the page has no snack bar host and when no bar is showing.
    QString message() const {
        TimedSnackBar* bar = SnackBarHost::of(page) ? SnackBarHost::of(page)->current() : nullptr;
        return bar ? bar->message() : QString();
    }

    // Owns the page and, through it, the readers. As the first member it is destroyed last, after
    // `vtr`.
    QWidget root;
    QWidget* page = nullptr;
    QVBoxLayout* column = nullptr;
    MailPageState state;
    // Receives the host while the host is still being built: `state` above is ready by then, but
    // `page` is still null and `reader` and `bodyText` do not exist yet.
    MailViewTranslation vtr{*this};
    // Turns null by itself when the reader is deleted along with the page, and `find` then returns
    // null.
    QPointer<QWidget> reader;
    QString bodyText = QStringLiteral("Dear Ann,\nthe study group meets on Friday.");
    int changes = 0;
};

// The arguments choose which ids the message has: vtrHeader(7) has a UID only,
// vtrHeader(std::nullopt, 12) a sequence number only.
MailHeaderRef vtrHeader(std::optional<qint64> uid, std::optional<qint64> seq = {}, std::optional<QString> mid = {}) {
    auto h = std::make_shared<MailHeaderItem>();
    h->uid = uid;
    h->seq = seq;
    h->mid = mid;
    h->s = QStringLiteral("Friday");
    return h;
}

// Preferences, settings, locale and the translation repository are shared by the whole process, so
// they are set up anew for each test and put back after it.
class ViewTranslation : public ::testing::Test {
  protected:
    void SetUp() override {
        // The in-memory preferences come first, since the consent flag on the next line is written
        // to whatever instance is in place.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        // Requires that the fake store is already installed; with any other store the cast would
        // give null.
        dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance())->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-test"));
        appSettings().load();
        appSettings().setDeepSeekApiUrl(server.url());
        appSettings().setDeepSeekModel(QStringLiteral("test-model"));
        using std::chrono::milliseconds;
        // Replaces the service's own retry timing until TearDown, so that a test in which every
        // attempt fails still ends within the 20 seconds of `translate`.
        DeepSeekService::instance().setRetryTimingForTests({milliseconds(5000), milliseconds(20), milliseconds(40)});
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // The new database must be in place before the repository is touched. The repository then
        // drops what it held for the test before, creates its table and reads it.
        db = openFreshSessionDatabase();
        MailTranslationRepository::instance().unload();
        MailTranslationRepository::instance().ensureTable();
        MailTranslationRepository::instance().reload();
        host = std::make_unique<VtrHost>();
        EmailAccount a;
        // The same id that `stored` looks up; a translation kept under another account would not
        // be found there.
        a.id = QStringLiteral("acc-1");
        a.incomingType = QStringLiteral("imap");
        host->state._account = a;
    }
    // Held answers are let go before the host is destroyed, and the readers waiting for their
    // deferred delete go right after it. The repository is unloaded while the session database is
    // still set.
    void TearDown() override {
        server.release();
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MailTranslationRepository::instance().unload();
        setSessionDatabase(nullptr);
        DeepSeekService::instance().setRetryTimingForTests({});
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        Preferences::setInstance(nullptr);
    }
    // Runs a translation of the open body to its end.
    void translate() { awaitTask(host->vtr._translateViewer(host->bodyText), 20000); }
    static std::optional<MailTranslation> stored(const QString& key) {
        return MailTranslationRepository::instance().translationFor(QStringLiteral("acc-1"), key);
    }
    static QString tr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

    LocalAiServer server;
    std::shared_ptr<AppDatabase> db;
    std::unique_ptr<VtrHost> host;
};

// zh, zh_TW and zh_HK all show ZH, while mn and fa fall back to EN. The followed language is not
// written to the preferences; only a choice by the user is.
TEST_F(ViewTranslation, TargetFollowsTheUiLanguageUntilTheUserPicksOne) {
    const struct {
        const char* ui;
        const char* face;
    } cases[] = {{"en", "EN"}, {"ko", "KO"}, {"ja", "JA"}, {"zh", "ZH"}, {"zh_TW", "ZH"}, {"zh_HK", "ZH"},
                 {"th", "TH"}, {"ar", "AR"}, {"mn", "EN"}, {"fa", "EN"}};
    host->open(vtrHeader(7));
    for (const auto& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.ui));
        // The toolbar works out its target when it is built, so each change of language needs a
        // new reader.
        host->rebuild();
        auto* target = host->find<MailTrLangDrop>("mvtr-tgt");
        ASSERT_TRUE(target) << c.ui;
        EXPECT_EQ(target->faceText(), QString::fromLatin1(c.face)) << c.ui;
    }
    EXPECT_FALSE(Preferences::instance().contains(MailViewTranslation::kTgtKey)) << "no choice, nothing stored";

    // The user picks JA; after a restart in another UI language it stays JA.
    auto* target = host->find<MailTrLangDrop>("mvtr-tgt");
    target->setCurrentIndex(target->findData(QStringLiteral("ja")));
    // QComboBox sends `activated` only when a user chooses, not from setCurrentIndex, so the
    // signal is sent by hand.
    Q_EMIT target->activated(target->currentIndex());
    EXPECT_EQ(host->state._vtrTgtSaved, std::optional<QString>(QStringLiteral("ja")));
    EXPECT_EQ(Preferences::instance().getString(MailViewTranslation::kTgtKey), std::optional<QString>(QStringLiteral("ja")));
    // Picking a target writes the source as well, here the untouched "auto".
    EXPECT_EQ(Preferences::instance().getString(MailViewTranslation::kSrcKey), std::optional<QString>(QStringLiteral("auto")));
    // A new host stands for the restart: its state starts empty while the preferences stay. It has
    // no account, so opening the message looks up no translation.
    host = std::make_unique<VtrHost>();
    L10nService::instance().setLocaleByCode(QStringLiteral("mn"));
    host->open(vtrHeader(7));
    EXPECT_EQ(host->find<MailTrLangDrop>("mvtr-tgt")->faceText(), QStringLiteral("JA"));
}

// A code that is not in the language table is treated like a missing one: the source xx_old
// becomes "auto" and the target tlh becomes no saved choice.
TEST_F(ViewTranslation, StoredChoicesOutsideTheTableLoadAsDefaults) {
    const struct {
        std::optional<QString> src, tgt;
        QString wantSrc;
        std::optional<QString> wantTgt;
    } cases[] = {
        {std::nullopt, std::nullopt, QStringLiteral("auto"), std::nullopt},
        {QStringLiteral("xx_old"), QStringLiteral("tlh"), QStringLiteral("auto"), std::nullopt},
        {QStringLiteral("auto"), QStringLiteral("ja"), QStringLiteral("auto"), QStringLiteral("ja")},
        {QStringLiteral("de"), QStringLiteral("ko"), QStringLiteral("de"), QStringLiteral("ko")},
    };
    for (const auto& c : cases) {
        // Both keys are removed first, because a case without a value must not see the one stored
        // by the case before.
        Preferences::instance().remove(MailViewTranslation::kSrcKey);
        Preferences::instance().remove(MailViewTranslation::kTgtKey);
        if (c.src) Preferences::instance().setString(MailViewTranslation::kSrcKey, *c.src);
        if (c.tgt) Preferences::instance().setString(MailViewTranslation::kTgtKey, *c.tgt);
        // The choices are read once per screen, so each case needs a fresh host.
        host = std::make_unique<VtrHost>();
        host->open(vtrHeader(7));
        EXPECT_TRUE(host->state._vtrPrefsLoaded);
        EXPECT_EQ(host->state._vtrSrc, c.wantSrc) << c.src.value_or("-").toStdString();
        EXPECT_EQ(host->state._vtrTgtSaved, c.wantTgt) << c.tgt.value_or("-").toStdString();
    }
    // Read once per screen: a later change of the store is not taken.
    Preferences::instance().setString(MailViewTranslation::kSrcKey, QStringLiteral("fr"));
    host->rebuild();
    // This is still the host of the last case, which loaded "de" before "fr" was stored.
    EXPECT_EQ(host->state._vtrSrc, QStringLiteral("de"));
}

TEST_F(ViewTranslation, EmptyTextDisablesTheButton) {
    for (const QString& body : {QStringLiteral(" \n\t "), QString()}) {
        host->bodyText = body;
        host->open(vtrHeader(7));
        ASSERT_TRUE(host->find<QPushButton>("mvtr-go"));
        EXPECT_FALSE(host->find<QPushButton>("mvtr-go")->isEnabled());
        // Calls the translation directly, past the disabled button, so the text has to be checked
        // there too: blanks end the task without a request.
        awaitTask(host->vtr._translateViewer(body));
        EXPECT_FALSE(host->state._vtrBusy);
    }
    EXPECT_TRUE(server.requests().isEmpty());
    host->bodyText = QStringLiteral("Hi");
    host->rebuild();
    EXPECT_TRUE(host->find<QPushButton>("mvtr-go")->isEnabled());
}

TEST_F(ViewTranslation, NarrowLayoutKeepsFingerTargets) {
    // Gives the box something to show; its close button would not exist otherwise.
    host->state._vtrText = QStringLiteral("번역");
    for (const bool narrow : {false, true}) {
        host->state._narrow = narrow;
        host->rebuild();
        ASSERT_TRUE(host->find<QPushButton>("mvtr-go"));
        ASSERT_TRUE(host->find<QToolButton>("mvtr-close"));
        // Comparing with `narrow` checks both directions: at least 40 pixels in the narrow layout,
        // and fewer in the wide one.
        EXPECT_EQ(host->find<QPushButton>("mvtr-go")->minimumHeight() >= 40, narrow);
        EXPECT_EQ(host->find<QToolButton>("mvtr-close")->minimumWidth() >= 14 + 24, narrow);
    }
}

TEST_F(ViewTranslation, AnswerIsShownStoredAndShownAgainWithoutARequest) {
    host->open(vtrHeader(7));
    // Slow: the toolbar shows only the progress while the request runs.
    LocalAiServer::Reply slow = LocalAiServer::chat(QStringLiteral("친애하는 앤에게"));
    slow.delayMs = 300;
    server.queue(slow);
    host->find<QPushButton>("mvtr-go")->click();
    // The click runs the translation up to its first wait, so the busy state and the rebuilt
    // toolbar can be checked straight away, well before the 300 ms answer.
    EXPECT_TRUE(host->state._vtrBusy);
    EXPECT_TRUE(host->find<QWidget>("mvtr-busy"));
    EXPECT_FALSE(host->find<QWidget>("mvtr-go"));
    EXPECT_FALSE(host->find<QWidget>("mvtr-src"));
    QTRY_COMPARE_WITH_TIMEOUT(host->state._vtrText, std::optional<QString>(QStringLiteral("친애하는 앤에게")), 20000);
    EXPECT_FALSE(host->state._vtrBusy);
    ASSERT_EQ(server.requests().size(), 1);
    // The first message of the request names the two languages; the second is the body, unchanged.
    EXPECT_TRUE(LocalAiServer::messageContent(server.requests()[0], 0).contains(QStringLiteral("(detect it automatically) into English")));
    EXPECT_EQ(LocalAiServer::messageContent(server.requests()[0], 1), host->bodyText);
    ASSERT_TRUE(stored(QStringLiteral("uid:7")));
    // The direction joins the source and target codes: "auto" into "en" gives auto_en, "en" into
    // "ko" gives en_ko.
    EXPECT_EQ(stored(QStringLiteral("uid:7"))->direction, QStringLiteral("auto_en"));
    EXPECT_EQ(stored(QStringLiteral("uid:7"))->translation, QStringLiteral("친애하는 앤에게"));
    ASSERT_TRUE(host->find<QLabel>("mvtr-text"));
    EXPECT_TRUE(host->find<QLabel>("mvtr-text")->text().contains(QStringLiteral("친애하는 앤에게")));

    // A second translation, from English into Korean, replaces the first.
    host->state._vtrSrc = QStringLiteral("en");
    host->state._vtrTgtSaved = QStringLiteral("ko");
    server.queue(LocalAiServer::chat(QStringLiteral("앤에게, 금요일 모임")));
    translate();
    EXPECT_TRUE(LocalAiServer::messageContent(server.requests()[1], 0).contains(QStringLiteral("from English into Korean")));
    // A translation is kept per account and message, not per direction, so en_ko takes the place
    // of auto_en and the count stays at one.
    EXPECT_EQ(MailTranslationRepository::instance().translations().size(), 1);
    EXPECT_EQ(stored(QStringLiteral("uid:7"))->direction, QStringLiteral("en_ko"));

    // Another message and back: the stored translation shows at once, without a request.
    host->open(vtrHeader(8));
    EXPECT_FALSE(host->find<QWidget>("mvtr-box"));
    host->open(vtrHeader(7));
    ASSERT_TRUE(host->find<QLabel>("mvtr-text"));
    EXPECT_TRUE(host->find<QLabel>("mvtr-text")->text().contains(QStringLiteral("앤에게, 금요일 모임")));
    // Still the two requests made above; coming back to the message added none.
    EXPECT_EQ(server.requests().size(), 2);

    // Closing the box deletes it; reopening shows no box.
    host->find<QToolButton>("mvtr-close")->click();
    // The end of the closing is waited for, as the click may return before it is done.
    QTRY_VERIFY_WITH_TIMEOUT(!host->state._vtrText.has_value(), 10000);
    EXPECT_FALSE(stored(QStringLiteral("uid:7")));
    // Going through another message makes `open` read the store again, which shows that the
    // translation is gone there and not just hidden.
    host->open(vtrHeader(8));
    host->open(vtrHeader(7));
    EXPECT_FALSE(host->find<QWidget>("mvtr-box"));
}

TEST_F(ViewTranslation, MessageKeysAndTheMessagesWithout) {
    const struct {
        MailHeaderRef header;
        std::optional<QString> key;
    } cases[] = {
        {vtrHeader(std::nullopt, 12), QStringLiteral("seq:12")},
        {vtrHeader(std::nullopt, std::nullopt, QStringLiteral("  <m1@example.org> ")), QStringLiteral("msgid:<m1@example.org>")},
        {vtrHeader(std::nullopt, std::nullopt, QStringLiteral("  ")), std::nullopt},
    };
    for (const auto& c : cases) {
        MailTranslationRepository::instance().reload();
        // Counted in each case because the translations add up: the third case starts with the two
        // stored by the cases before it and must leave it at two.
        const qsizetype before = MailTranslationRepository::instance().translations().size();
        host->open(c.header);
        server.queue(LocalAiServer::chat(QStringLiteral("번역")));
        translate();
        EXPECT_EQ(host->state._vtrText, std::optional<QString>(QStringLiteral("번역"))) << "shown in every case";
        if (c.key) EXPECT_TRUE(stored(*c.key)) << c.key->toStdString();
        else EXPECT_EQ(MailTranslationRepository::instance().translations().size(), before) << "nothing to store it under";
    }
}

TEST_F(ViewTranslation, FailureKeepsTheStoredTranslation) {
    // Stored before the message is opened, since `open` is where it is read.
    MailTranslationRepository::instance().upsertTranslation(QStringLiteral("acc-1"), QStringLiteral("auto_en"),
                                                            QStringLiteral("uid:7"), QStringLiteral("earlier"));
    host->open(vtrHeader(7));
    ASSERT_EQ(host->state._vtrText, std::optional<QString>(QStringLiteral("earlier")));
    // Nothing is queued, so every attempt gets the 500, retries included. A single queued failure
    // would cover only the first attempt.
    server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::status(500, "engine down"); };
    translate();
    EXPECT_FALSE(host->state._vtrBusy);
    // Asking again takes the old text off the screen, and a failure does not put it back. The
    // stored one is left alone and returns when the message is opened again.
    EXPECT_FALSE(host->state._vtrText.has_value()) << "the box stays hidden";
    EXPECT_FALSE(host->find<QWidget>("mvtr-box"));
    EXPECT_TRUE(host->message().startsWith(tr("mailAiTranslateFail") + QStringLiteral(": "))) << host->message().toStdString();
    EXPECT_TRUE(host->message().contains(QStringLiteral("500"))) << host->message().toStdString();
    host->open(vtrHeader(8));
    host->open(vtrHeader(7));
    EXPECT_EQ(host->state._vtrText, std::optional<QString>(QStringLiteral("earlier")));
}

TEST_F(ViewTranslation, LateAnswersAreNeitherShownNorStored) {
    for (const bool fails : {false, true}) {
        // The server keeps its answer back until released, which gives the test time to switch to
        // another message while the request is under way.
        server.setHolding(true);
        // The second round begins with requests already on record, so a new one is recognised by
        // the count rising above this value.
        const qsizetype asked = server.requests().size();
        if (fails) server.queue(LocalAiServer::status(500, "late failure"));
        else server.queue(LocalAiServer::chat(QStringLiteral("늦은 답")));
        host->open(vtrHeader(7));
        bool done = false;
        // The coroutine reaches `done` through the lambda's captures, so both the lambda and
        // `done` have to live until the task has ended.
        auto run = [&]() -> QCoro::Task<> {
            co_await host->vtr._translateViewer(host->bodyText);
            done = true;
        };
        auto task = run();
        // The request must have arrived before the message is switched; otherwise the answer would
        // not be a late one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() > asked; }, 20000));
        // The user opens another message, which starts its own request.
        host->open(vtrHeader(8));
        host->state._vtrBusy = true;
        // A marker: if the late failure showed its own message, this one would be replaced.
        SnackBarHost::showMessage(host->page, QStringLiteral("-"));
        server.setHolding(false);
        server.release();
        // The checks below expect that nothing happened, which only means something once the task
        // has really finished.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        EXPECT_FALSE(host->state._vtrText.has_value());
        EXPECT_TRUE(host->state._vtrBusy) << "the other message's request still runs";
        EXPECT_EQ(host->message(), QStringLiteral("-"));
        EXPECT_FALSE(stored(QStringLiteral("uid:7")));
        host->state._vtrBusy = false;
    }
}

TEST_F(ViewTranslation, ScreenClosedWhileAsking) {
    server.setHolding(true);
    server.queue(LocalAiServer::chat(QStringLiteral("아무도 없음")));
    host->open(vtrHeader(7));
    bool done = false;
    // The translation and the text are parameters, so the coroutine keeps its own copy of the text
    // and does not depend on the host it was read from.
    auto run = [&](MailViewTranslation& vtr, QString text) -> QCoro::Task<> {
        co_await vtr._translateViewer(text);
        done = true;
    };
    // The translation outlives nothing of the screen's: it is held apart from the host here.
    auto other = std::make_unique<VtrHost>();
    // Takes over the account and the open message, so a key to store under exists and only the
    // closed page can keep the answer out of the store.
    other->state = host->state;
    auto task = run(other->vtr, host->bodyText);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 20000));
    // Takes the readers and the column's layout with it, so `rebuild` must not run on this host
    // any more. The host itself stays, because the task still uses its `vtr`.
    delete other->page;
    other->page = nullptr;
    server.setHolding(false);
    server.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    EXPECT_FALSE(stored(QStringLiteral("uid:7")));
}

// The parameter is the code of the UI language; the set-up is that of the other translation tests.
class ViewTranslationShots : public ViewTranslation, public ::testing::WithParamInterface<const char*> {};

TEST_P(ViewTranslationShots, ToolbarAndBox) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots/mail-view-translation");
    QDir().mkpath(dir);
    L10nService::instance().setLocaleByCode(QString::fromLatin1(GetParam()));
    // Put straight into the store, so opening the message shows the box without a request.
    MailTranslationRepository::instance().upsertTranslation(
        QStringLiteral("acc-1"), QStringLiteral("auto_ko"), QStringLiteral("uid:7"),
        QStringLiteral("앤에게,\n스터디 모임은 금요일에 모입니다.\n\n평안을 빌며, 민"));
    host->bodyText = QStringLiteral("Dear Ann,\nthe study group meets on Friday.\n\nPeace, Min");
    host->open(vtrHeader(7));
    // Lets pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    const QString path = dir + QStringLiteral("/reader-") + QString::fromLatin1(GetParam()) + QStringLiteral(".png");
    // Checks only that the picture could be saved; its content is not compared.
    EXPECT_TRUE(host->root.grab().save(path)) << path.toStdString();
    // The busy state is set by hand with no request behind it. `rebuild` is used instead of
    // `open`, which would clear the flag and load the stored translation again.
    host->state._vtrBusy = true;
    host->state._vtrText.reset();
    host->rebuild();
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->root.grab().save(dir + QStringLiteral("/busy-") + QString::fromLatin1(GetParam()) + QStringLiteral(".png")));
}

// Each language writes a reader and a busy picture, such as reader-ko.png and busy-ko.png, so the
// code in the name keeps the runs from overwriting each other.
INSTANTIATE_TEST_SUITE_P(Languages, ViewTranslationShots, ::testing::Values("en", "ko"));

} // namespace
} // namespace zelvora::test

/*
 * Fixture that brings the shared AI services into a known state and lets a test read back the
 * requests they sent. A test adds glossaries with domain, runs a prompt coroutine through outcome,
 * and then inspects the recorded request with system, user and temperature. The services are
 * singletons that outlive a test, so a derived fixture with its own SetUp or TearDown must call
 * these as well.
 */
#pragma once

#include "models/app_database.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "repositories/scripture_repository.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/tr_engine.h"
#include "services/research/cards/quote_xref_service.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/cross_ref_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "support/qstring_print.h"
#include "qstring_stream.h"
#include "support/session_workspace.h"
#include "util/state_error.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// Consent given, the primary provider on a stand-in, an English UI, a workspace of its own, and
// the glossaries, boxes and honorific rules emptied so that each test states the ones it needs.
class PromptsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        Preferences::instance().setBool(AiConsent::kPrefKey, true);
        CredentialStore::instance().remove(QStringLiteral("secondaryApiKey"));
        // The cast gives null for another store type, so a FakeCredentialStore must be installed
        // before this runs.
        dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance())
            ->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-primary"));
        AppSettings& s = appSettings();
        // Loading comes after the new preferences are installed, since the settings object is
        // shared between tests.
        s.load();
        s.setDeepSeekApiUrl(server.url());
        s.setDeepSeekModel(QStringLiteral("primary-model"));
        using std::chrono::milliseconds;
        DeepSeekService::instance().setRetryTimingForTests({milliseconds(5000), milliseconds(20), milliseconds(40)});
        trEngine() = TrEngineState();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        for (const QString& name : s.domainGlossaryNamesInOrder()) s.removeDomainGlossary(name);
        for (const QString& lang : GlossarySettings::glossaryLanguages()) {
            s.setTavirGlossaryFor(lang, QString());
            s.setRefineGlossaryFor(lang, QString());
            s.setAiHonorificOnFor(lang, false);
            // The types are on while their texts are empty, so a test only has to set a text.
            for (const QString& type : {QStringLiteral("tavir"), QStringLiteral("refine"), QStringLiteral("domain")})
                s.setGlossaryTypeEnabledFor(type, lang, true);
        }
        for (int box = 1; box <= 8; ++box) s.setPolishBox(box, false);
        // With this on a prompt carries the whole glossary; with it off, only the lines that fit
        // the text.
        s.setFullGlossaryCache(true);
        db = openFreshSessionDatabase();
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
        QuoteXrefService::instance().ensureTables(*db);
        CrossRefService::instance().bind(*db);
        // A test that cares only about the prompt gets this reply without queueing one.
        server.fallback = [](const LocalAiServer::Request&) { return LocalAiServer::chat(QStringLiteral("answer")); };
    }
    void TearDown() override {
        // The timing set in SetUp would otherwise carry over into later tests.
        DeepSeekService::instance().setRetryTimingForTests({});
        setSessionDatabase(nullptr);
        Preferences::setInstance(nullptr);
    }

    // A domain glossary for English to Korean with the given features, switched on.
    static void domain(const QString& name, const QString& text, const QStringList& features,
                       const QString& tgt = QStringLiteral("ko")) {
        AppSettings& s = appSettings();
        s.setDomainGlossary(name, text);
        s.setDomainGlossaryLangs(name, QStringLiteral("en"), tgt);
        // Both features are written, so one that is not in the list is switched off and not left
        // as it was.
        for (const QString& f : {QStringLiteral("translate"), QStringLiteral("refine")}) s.setDomainGlossaryFeature(name, f, features.contains(f));
        s.setDomainActive(name, true);
    }

    // A paragraph whose English text has the user's translation `ko`.
    qint64 translated(const QString& en, const QString& ko) {
        // The counter names the books b1, b2 and so on, so one test can add several paragraphs.
        const qint64 book = scriptureRepository().addBook(QStringLiteral("b%1").arg(++_books), QStringLiteral("c"),
                                                          QStringLiteral("Book"), QStringLiteral("책"));
        const qint64 id = scriptureRepository().addParagraph(en, QString(), book, std::nullopt, QStringLiteral("1"), 0);
        ParagraphExtrasService::instance().setUserNote(id, ko);
        return id;
    }

    // Folds both endings into one string for a single comparison: a reply x gives "ok:x", a
    // StateError gives "error:" and its message. Other exceptions pass through to the test.
    template <typename T> static QString outcome(QCoro::Task<T>&& task) {
        try {
            return QStringLiteral("ok:") + awaitTask(std::move(task), 20000);
        } catch (const StateError& e) {
            return QStringLiteral("error:") + e.message();
        }
    }

    // A negative i picks the last request, otherwise i counts from 0 in sending order. At least
    // one request must be recorded, since at() does not accept index -1.
    QString system(int i = -1) const {
        const auto& r = server.requests();
        return LocalAiServer::messageContent(r.at(i < 0 ? r.size() - 1 : i), 0);
    }
    QString user(int i = -1) const {
        const auto& r = server.requests();
        return LocalAiServer::messageContent(r.at(i < 0 ? r.size() - 1 : i), 1);
    }
    // A request without a numeric temperature gives -1, which no expected value equals.
    double temperature(int i = -1) const {
        const auto& r = server.requests();
        return r.at(i < 0 ? r.size() - 1 : i).json().value(QStringLiteral("temperature")).toDouble(-1);
    }

    LocalAiServer server;
    std::shared_ptr<AppDatabase> db;

  private:
    int _books = 0;
};

} // namespace zelvora::test

#pragma once

#include "cards_db_file.h"
#include "platform/preferences.h"
#include "services/research/cards/sr_gloss.h"
#include "services/research/hub/research_db_hub.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Failure messages name the text of a case.
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

namespace zelvora::test {

inline QString u8(const char* s) { return QString::fromUtf8(s); }

inline const QString kKoGlossary = QStringLiteral("타비르 기본 용어집");
inline const QString kKoProper = QStringLiteral("타비르 음차 규칙");

// A research database that the sqlite3 program makes at `path` from a committed SQL file of the
// source tree, imported into the hub.
inline void importResearchSql(const QString& sqlFile, const QString& path) {
    writeResearchSql(sqlFile, path);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(awaitTask(ResearchDbHub::instance().importFile(path), 30000));
}

// Settings holding only the rule glossaries a test puts in, with a Korean interface.
class CardsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        auto& l10n = L10nService::instance();
        l10n.ensureLoaded();
        l10n.setLocaleByCode(QStringLiteral("ko"));
        appSettings().load();
        for (const QString& n : appSettings().domainGlossaryNamesInOrder()) appSettings().removeDomainGlossary(n);
    }
    void TearDown() override {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        Preferences::setInstance(nullptr);
    }
    static void glossary(const QString& name, const QString& text, const QString& tgt = QStringLiteral("ko")) {
        appSettings().setDomainGlossary(name, text);
        appSettings().setDomainGlossaryLangs(name, QStringLiteral("en"), tgt);
    }
};

} // namespace zelvora::test

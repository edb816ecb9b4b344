/*
 * Runs report tests on English texts and in-memory preferences, and builds their entries from
 * plain literals.
 */
#pragma once

#include "models/biz_models.h"
#include "platform/preferences.h"
#include "services/finance/frp_records.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// English texts and preferences in memory: the report's labels are read in English.
class FrpEnglish : public ::testing::Test {
  protected:
    void SetUp() override {
        // A new instance for each test, set before the texts load, so preferences saved by one
        // test do not reach the next.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }
    static QString tr(const char* key) { return l10n().tr(QString::fromLatin1(key)); }
};

// Fields without a parameter keep their defaults; a test sets them on the returned copy.
inline FinanceEntry frpEntry(const char* id, const char* date, const char* kind, qint64 amount,
                             const char* category = "rent", const char* source = "manual") {
    FinanceEntry e;
    e.id = QString::fromLatin1(id);
    e.date = QString::fromLatin1(date);
    e.kind = QString::fromLatin1(kind);
    e.amount = amount;
    e.category = QString::fromLatin1(category);
    e.source = QString::fromLatin1(source);
    return e;
}

// The order of the entries is kept, so comparing with an expected list checks the sorting as well.
inline QStringList frpIds(const FrpEntries& entries) {
    QStringList out;
    for (const FinanceEntry* e : entries) out.append(e->id);
    return out;
}

} // namespace zelvora::test

/*
 * Checks that turning the third-party suggestion switch on and off stores the value, raises the
 * shared counter by one per call and sends that counter with the signal.
 */
#include "platform/preferences.h"
#include "services/analysis/sug_lang.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zelvora;

TEST(SugLangFlag, SettingItStoresItAndBumpsTheCounter) {
    QSignalSpy spy(&SugLang::changed(), &SugLangChanged::changed);
    // The counter outlives a single test, so the checks count from its value here.
    const int before = SugLang::changed().value();
    SugLang::set(true);
    EXPECT_EQ(SugLang::changed().value(), before + 1);
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("sug_third_party")), true);
    EXPECT_TRUE(SugLang::enabled());
    SugLang::set(false);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.last().value(0).toInt(), before + 2);
    EXPECT_FALSE(SugLang::enabled());
}

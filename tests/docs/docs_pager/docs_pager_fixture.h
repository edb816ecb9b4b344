#pragma once

#include "platform/plugin_registry.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"

#include "support/fake_plugins.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// English texts, fresh preferences and a folder for the files a page shows; the share sheet a
// test registers goes with the test.
class DocsPagerFixture : public ::testing::Test {
  public:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { PluginRegistry::instance().clear(); }

    RecordingShareSheet* shareSheet() {
        PluginRegistry::instance().clear();
        auto* sheet = new RecordingShareSheet;
        PluginRegistry::instance().registerPlugin(sheet);
        return sheet;
    }

    QTemporaryDir dir;
};

} // namespace zelvora::test

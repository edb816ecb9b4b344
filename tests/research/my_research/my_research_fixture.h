/*
 * Gives the research tests a common start: new in-memory preferences, a reset store and an emptied
 * writings root, with helpers for the paths inside that root.
 */
#pragma once

#include "platform/preferences.h"
#include "services/research/tree/my_research_store.h"
#include "services/settings/l10n_service.h"
#include "services/writing/my_writings_service.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "support/write_test_file.h"
#include "util/json_text.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

inline QString readAll(const QString& path) {
    QFile f(path);
    // The marker keeps a missing file apart from an empty one, which reads as "".
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<unreadable>");
}

// A fresh store on fresh preferences, and an empty writings root.
class MyResearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        store()._reset();
        root = MyWritingsService::root();
        // Files left by an earlier test would take names in the trash and shift the expected "
        // (1)" endings, so the root is cleared and then asked for again.
        QDir(root).removeRecursively();
        root = MyWritingsService::root();
    }
    MyResearchStore& store() { return MyResearchStore::instance(); }
    QString research() const { return QDir(root).filePath(QStringLiteral("나의 리서치")); }
    QString trash() const { return QDir(root).filePath(QStringLiteral("휴지통")); }
    QString root;
};

} // namespace zelvora::test

#pragma once

#include "packages/packages/zip_maker.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/temp_home.h"
#include "util/iso_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Fresh preferences in memory, the English UI and a scratch folder of the test's own.
class StudyFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        _base = QDir(TempHome::current()->path())
                    .filePath(QStringLiteral("study-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(_base));
    }
    QString file(const QString& name) const { return QDir(_base).filePath(name); }

  private:
    QString _base;
};

} // namespace zelvora::test

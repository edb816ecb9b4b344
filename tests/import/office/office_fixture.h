#pragma once

#include "services/backup/device_backup_zip.h"
#include "services/import/text_import_service.h"
#include "services/settings/l10n_service.h"
#include "support/temp_home.h"
#include "util/state_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

namespace zelvora::test {

using OfficeEntries = QList<std::pair<QString, QByteArray>>;

// A private folder for one test's documents, with the localisation loaded for error texts.
class OfficeFiles : public ::testing::Test {
  protected:
    void SetUp() override { L10nService::instance().ensureLoaded(); }

    QString path(const QString& name) const { return _dir.filePath(name); }

    QString write(const QString& name, const QByteArray& bytes) const {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }

    // The entries in this order, deflated unless `level` is 0.
    QString writeZip(const QString& name, const OfficeEntries& entries, int level = 6) const {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).path());
        ZipWriter w(p);
        for (const auto& [entry, bytes] : entries) w.addBytes(entry, bytes, level, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        w.close();
        return p;
    }

    static QByteArray readAll(const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QString fixture(const char* name) { return fixturePath(QStringLiteral("office/") + QLatin1String(name)); }

    static QString tr(const char* key) { return L10nService::instance().tr(QLatin1String(key)); }

    const TextImportService& svc() const { return textImportService(); }

  private:
    QTemporaryDir _dir;
};

// Runs `f`, expecting a StateError with the localised text of `key`.
template <typename F> void expectStateError(F&& f, const char* key) {
    try {
        f();
        ADD_FAILURE() << "no error, expected " << key;
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), L10nService::instance().tr(QLatin1String(key))) << key;
    }
}

// Runs `f`, expecting the StateError that says the file is not of its kind.
template <typename F> void expectWrongKind(F&& f, const char* kind) {
    try {
        f();
        ADD_FAILURE() << "no error, expected a file that is not " << kind;
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), L10nService::instance().t(QStringLiteral("textImportWrongKind"),
                                                         {{QStringLiteral("kind"), QLatin1String(kind)}}));
    }
}

} // namespace zelvora::test

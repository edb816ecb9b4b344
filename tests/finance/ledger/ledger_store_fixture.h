/*
 * Gives a test its own workspace, finance store and input files, then resets the shared services.
 * SetUp makes two folders under the temp home: root, which becomes the active workspace, and
 * outside, where the write helpers put source files. A test writes a file there, passes its path
 * to stored() and looks at the result through receiptFiles(). The store, registry and workspace
 * service are process-wide singletons, so each test must reload the store after its workspace
 * opens and undo its settings at the end.
 */
#pragma once

#include "platform/preferences.h"
#include "repositories/biz_repository.h"
#include "services/calendar/tavir_era.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "support/await_task.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_plugins.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// A real workspace opened as the active one (so receipts have a folder), the finance store on it,
// fake file dialogs and a recording share sheet, English texts.
class Fb3Test : public ::testing::Test {
  protected:
    void SetUp() override {
        // Preferences come first, so the language is loaded and set against the in-memory ones.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        dialogs = &FakeFileDialogs::install();
        share = new RecordingShareSheet();
        PluginRegistry::instance().registerPlugin(share);
        auto& ws = DatabaseWorkspaceService::instance();
        ws.initialize();
        root = QDir(TempHome::current()->path()).filePath(QStringLiteral("ws-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(root);
        const auto made = ws.createWorkspace(QStringLiteral("fb3"), root, false);
        ws.openWorkspace(made.id());
        // From here root is the path as the workspace gives it, and receiptsFolder() builds on
        // that spelling.
        root = ws.activeWorkspace()->rootPath();
        // The day is set before the reload, so the reload already works with it.
        store().setTodayForTests(QDate::currentDate());
        store().reload();
        outside = QDir(TempHome::current()->path()).filePath(QStringLiteral("in-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(outside);
    }
    void TearDown() override {
        // Qt holds back deferred deletes unless they are asked for by type, hence the second call.
        // A deleted object may post further events, so the pair runs several times, with a fixed
        // bound so that it ends.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        store().setTodayForTests(std::nullopt);
        PluginRegistry::instance().clear();
    }

    static BizRepository& store() { return BizRepository::instance(); }
    QString receiptsFolder() const { return QDir(root).filePath(QStringLiteral("receipts")); }
    // Hidden and system files are listed too, so a stray leftover shows up in a test's count. A
    // missing folder gives an empty list.
    QStringList receiptFiles() const {
        return QDir(receiptsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // A file outside the workspace with these bytes.
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        const QString path = QDir(outside).filePath(name);
        // The name may hold subfolders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The top left quarter is red on blue, so a turned picture can be told apart: 100 by 60 gets a
    // red 50 by 30 corner.
    QString writePicture(const QString& name, QSize size, const char* format = "PNG") const {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0x2A, 0x78, 0xD6));
        QPainter p(&image);
        p.fillRect(QRect(QPoint(0, 0), size / 2), QColor(0xD6, 0x3A, 0x3A));
        p.end();
        const QString path = QDir(outside).filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    // A PDF of `pages` pages, each saying its number.
    QString writePdf(const QString& name, int pages) const {
        const QString path = QDir(outside).filePath(name);
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A6));
        QPainter p(&writer);
        QFont f = p.font();
        f.setPointSize(40);
        p.setFont(f);
        for (int i = 1; i <= pages; ++i) {
            // The writer already stands on page one when painting begins, so only later pages are
            // started here.
            if (i > 1) writer.newPage();
            p.drawText(QRect(0, 0, writer.width(), writer.height()), Qt::AlignCenter, QString::number(i));
        }
        p.end();
        return path;
    }
    QString stored(const QString& source) { return awaitTask(store().storeReceipt(source), 20000); }

    static FinanceEntry finEntry(const QString& date, const char* kind, qint64 amount, const char* category,
                                 const QString& memo = {}) {
        FinanceEntry e;
        e.date = date;
        e.kind = QString::fromLatin1(kind);
        e.category = QString::fromLatin1(category);
        e.amount = amount;
        e.memo = memo;
        e.source = QStringLiteral("manual");
        return e;
    }
    // The offset counts from the month's first day: 0 is the first, the default 2 the third.
    static QString dayIn(int y, int month, int plus = 2) {
        return teMonthStart(y, month).addDays(plus).toString(QStringLiteral("yyyy-MM-dd"));
    }

    FakeFileDialogs* dialogs = nullptr;
    RecordingShareSheet* share = nullptr;
    QString root;
    QString outside;
};

inline QString fb3Shot(const QString& name) {
    QDir().mkpath(screenshotFolder());
    return QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
}

} // namespace zelvora::test

/*
 * Builds reports for widget tests straight from lists of entries, with no database, and saves
 * pictures of the widgets.
 */
#pragma once

#include "models/biz_models.h"
#include "platform/preferences.h"
#include "services/finance/frp_builder.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

class FrpScreens : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }
    static QString tr(const char* key) { return l10n().tr(QString::fromLatin1(key)); }
};

inline FinanceEntry frpUiEntry(const char* id, const char* date, const char* kind, qint64 amount,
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

inline FrpReport frpUiReport(const QList<FinanceEntry>& entries, const char* type, const QStringList& columns = {},
                             const QList<FinanceEntry>& plans = {}, const char* range = "all") {
    FrpSource src;
    src.entries = entries;
    src.upcoming = plans;
    FrpOptions o;
    o.setType(QString::fromLatin1(type));
    o.range = QString::fromLatin1(range);
    // Passing plans is what turns them on; with an empty list the option stays off.
    o.includeRecurPlan = !plans.isEmpty();
    // Set after setType, so an explicit list has the last word over the columns of the type.
    if (!columns.isEmpty()) o.columns = columns;
    // The clock is fixed, so a report does not change with the day the tests run.
    return buildFinanceReport(src, o, QDateTime(QDate(2026, 1, 15), QTime(9, 0)));
}

inline void frpSaveShot(QWidget& w, const QString& name) {
    // Showing the widget and running the event loop lets its layout settle before the grab.
    w.show();
    QApplication::processEvents();
    // A picture that cannot be written fails the test without stopping it, so later shots are
    // still tried.
    EXPECT_TRUE(w.grab().toImage().save(QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"))))
        << name.toStdString();
}

} // namespace zelvora::test

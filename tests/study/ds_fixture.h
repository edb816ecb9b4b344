#pragma once

#include "study_page_fixture.h"

#include "platform/asset_bundle.h"
#include "services/study/study_datasets.h"
#include "support/qstring_print.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelvora::test {

// A dataset object in the data file's shape.
inline QJsonObject dsObject(const QString& id, const QStringList& cols, const QList<QStringList>& rows,
                            const QList<int>& rtl = {}) {
    QJsonArray r;
    for (const QStringList& row : rows) r.append(QJsonArray::fromStringList(row));
    QJsonArray t;
    for (int i : rtl) t.append(i);
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("cols"), QJsonArray::fromStringList(cols)},
                       {QStringLiteral("rtl"), t},
                       {QStringLiteral("rows"), r}};
}

// The study page over fresh dataset stores: the data file is written to a test asset folder and
// read from there, the edits start from the preferences the test leaves.
class DsFixture : public StudyPageFixture {
  protected:
    void SetUp() override {
        StudyPageFixture::SetUp();
        studyDatasets().reset();
        studyDatasetEdits().reset();
    }
    void TearDown() override {
        StudyPageFixture::TearDown();
        studyDatasets().reset();
        studyDatasetEdits().reset();
        AssetBundle::setRootFolderForTests({});
    }
    // Loads the data file `bytes` as the process's datasets.
    void loadDataFile(const QByteArray& bytes) {
        const QString root = file(QStringLiteral("assets-root"));
        writeFile(QDir(root).filePath(StudyDatasets::kAsset), bytes);
        AssetBundle::setRootFolderForTests(root);
        studyDatasets().reset();
        awaitTask(studyDatasets().ensureLoaded());
        AssetBundle::setRootFolderForTests({});
    }
    void loadDatasets(const QList<QJsonObject>& sets) {
        QJsonArray list;
        for (const QJsonObject& o : sets) list.append(o);
        loadDataFile(QJsonDocument(QJsonObject{{QStringLiteral("datasets"), list}}).toJson());
    }
    void loadEdits() {
        studyDatasetEdits().reset();
        awaitTask(studyDatasetEdits().ensureLoaded());
    }
    static QString pref(const QString& key) { return Preferences::instance().getString(key).value_or(QString()); }
};

} // namespace zelvora::test

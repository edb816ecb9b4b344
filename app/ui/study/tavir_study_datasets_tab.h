#pragma once

#include "services/research/study/guardian_anthology_store.h"
#include "services/study/study_datasets.h"
#include "ui/study/study_cat_button.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QFontMetrics;
class QWidget;

namespace zelvora {

class TavirStudyPage;

// Tabs 4 to 9: one dataset of the data file as a table, or as cards on a narrow window, with its
// search, notes, cell replacements, AI filling, export, category picker, user rows and the send
// to the anthology.
class StudyDatasetsTab {
  public:
    static constexpr int kCardsBelow = 600;

    // The row indexes shown for a category (only "guardianEnglish" has one) and a search, in file order.
    static QList<int> _visibleRows(const StudyDataset& ds, const QString& category, const QString& query);
    // The categories of "guardianEnglish": cell 3 of the rows that have more than 3 cells, most rows first.
    static QList<StudyCategory> _categories(const StudyDataset& ds);
    static bool _useCards(int windowWidth, int columnCount);
    // `text` cut with an ellipsis to fit `width`, as QFontMetrics::elidedText cuts it.
    static QString _elided(const QFontMetrics& fm, const QString& text, int width);
    // Every row of the file with its replacements and note, a tab between values.
    static QString _exportContent(const StudyDataset& ds);
    static QString _exportName(const QString& datasetId);
    static QString _dsAiSource(const QStringList& cells);
    // The rows a fill-all run would fill: shown, without a note, with something to translate.
    static QList<int> _aiCandidates(const StudyDataset& ds, const QList<int>& visible);
    static int _termColumn(const QString& datasetId);
    // The anthology pairs of a dataset's file rows and then its user rows.
    static QList<GuardianPair> _sendPairs(const StudyDataset& ds, const QList<QStringList>& userRows);

    static QWidget* _datasetTab(TavirStudyPage* page, int position);
    static QWidget* _pending(QWidget* parent);
    static QWidget* _dsUserAddSection(TavirStudyPage* page, const QString& id, const QStringList& cols);

    static QCoro::Task<> _dsEdit(QPointer<TavirStudyPage> page, QString id, int row, QString current);
    static QCoro::Task<> _dsEditCell(QPointer<TavirStudyPage> page, QString id, int row, int col, QString colName,
                                     QString current);
    static QCoro::Task<> _dsAiOne(QPointer<TavirStudyPage> page, QString id, int row, QStringList cells);
    static QCoro::Task<> _dsAiAll(QPointer<TavirStudyPage> page, QString id, QList<int> rows);
    static QCoro::Task<> _dsSendToWordClean(QPointer<TavirStudyPage> page, QString id);
    static QCoro::Task<> _export(QPointer<TavirStudyPage> page, QString id);
};

} // namespace zelvora

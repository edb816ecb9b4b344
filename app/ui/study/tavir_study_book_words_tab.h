#pragma once

#include "services/study/study_book_words.h"
#include "ui/study/study_cat_button.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace zelvora {

class TavirStudyPage;

// The word a book-words row asked to look up; nothing follows it yet.
class StudySearchRequest : public QObject {
    Q_OBJECT
  public:
    QString value() const { return _value; }
    void set(const QString& word) {
        _value = word;
        Q_EMIT changed();
    }
  Q_SIGNALS:
    void changed();

  private:
    QString _value;
};
StudySearchRequest& studySearchRequest();

// Tab 1: a book's words with their origins and the user's Korean terms and context translations.
class StudyBookWordsTab {
  public:
    static constexpr double kMinPickerW = 120;
    static constexpr double kMaxPickerW = 560;
    // The author groups of the picker, in their order.
    static const QStringList& groupOrder();
    static QString groupLabel(const QString& code);
    // The books of one group, in index order.
    static QList<StudyBookEntry> booksOf(const QList<StudyBookEntry>& index, const QString& code);
    static QString fmtNum(qint64 n);

    // The listed words of `book` for the search text, category filter and sort mode.
    static QList<StudyBookWord> listed(const QList<StudyBookWord>& words, const QString& book, const QString& query,
                                       const QString& cat, int sort);
    // The categories of the book's words, most frequent first.
    static QList<StudyCategory> categories(const QList<StudyBookWord>& words);
    static QString _bwTermKoOf(const QString& book, const QString& word, const QString& context);
    // The Korean column labels in their order, their colours (invalid for none) and shown labels.
    static const QStringList& columns();
    static QColor _bwTone(const QString& koLabel);
    static QString _bwColLabel(const QString& koLabel);
    static QString exportName(const QList<StudyBookEntry>& index, const QString& path);
    static QString exportText(const QString& book, const QList<StudyBookWord>& words);
    static QString aiOnePrompt(const QString& word, const QString& example);
    static QString aiAllPrompt(const QString& word, const QString& example);

    static QWidget* _bookWordsTab2(TavirStudyPage* page);
    static QCoro::Task<> _bwLoad(QPointer<TavirStudyPage> page, QString path);
    static QCoro::Task<> _bwEdit(QPointer<TavirStudyPage> page, QString word, QString context);
    static QCoro::Task<> _bwAiOne(QPointer<TavirStudyPage> page, QString word, QString example);
    static QCoro::Task<> _bwAiAll(QPointer<TavirStudyPage> page, QList<StudyBookWord> words);
    static QCoro::Task<> _bwExport(QPointer<TavirStudyPage> page);
};

} // namespace zelvora

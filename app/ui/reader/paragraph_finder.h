#pragma once

#include "models/library_tables.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace zelvora {

// Finds paragraphs of one open book by number or by a piece of their text. The texts are taken
// once, lower-cased, when the finder is made, so a keystroke touches no database.
class ParagraphFinder {
  public:
    static constexpr int kMaxResults = 80;
    static constexpr int kTitleChars = 90;

    // `userNote` gives the user's translation of a paragraph (empty when none).
    ParagraphFinder(QList<Paragraph> paragraphs, const std::function<QString(qint64)>& userNote);

    // Indexes into paragraphs(), in book order, at most `limit`.
    QList<int> search(const QString& query, const QString& lang, int limit = kMaxResults) const;

    // "en": the English text; "ko": the user's translation when not blank, else the Korean text.
    QString bodyOf(int index, const QString& lang) const;
    const QList<Paragraph>& paragraphs() const { return _paragraphs; }

    static QString rowLabel(const Paragraph& paragraph);
    static QString rowTitle(const QString& body);

  private:
    struct Entry {
        QString number;
        QString bodyEn;
        QString bodyKo;
        // Lower case in UTF-8: a valid UTF-8 needle only matches on character boundaries, and
        // byte search is several times faster than a search over UTF-16 units.
        std::string lowerEn;
        std::string lowerKo;
    };
    QList<Paragraph> _paragraphs;
    QList<Entry> _entries;
};

// The finder's sheet content: title with language chips, the query field and the results.
class ParagraphFinderPanel : public QWidget {
    Q_OBJECT
  public:
    // `uiLang` decides the starting language and whether the Korean chip shows.
    ParagraphFinderPanel(ParagraphFinder finder, const QString& uiLang, QWidget* parent = nullptr);

    QString searchLanguage() const { return _lang; }
    void setSearchLanguage(const QString& lang);
    QLineEdit* queryField() const { return _query; }
    QListWidget* resultList() const { return _list; }

  Q_SIGNALS:
    // The user picked a row.
    void chosen(const Paragraph& paragraph);

  private:
    void _refilter();

    ParagraphFinder _finder;
    QString _lang;
    QLineEdit* _query = nullptr;
    QListWidget* _list = nullptr;
    QPushButton* _koChip = nullptr;
    QPushButton* _enChip = nullptr;
    QList<int> _shown;
    bool _picked = false;
};

} // namespace zelvora

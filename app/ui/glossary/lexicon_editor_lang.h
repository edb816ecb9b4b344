#pragma once

#include "util/locale_table.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPushButton>
#include <QWidget>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;

namespace zelvora {

// The lexicon language chip: flag, native name and arrow; a tap opens the picker.
class LexLangChip : public QPushButton {
    Q_OBJECT
  public:
    explicit LexLangChip(QWidget* parent = nullptr);
    void refresh();

  protected:
    void changeEvent(QEvent* event) override;
};

// The picker's rows and counts, in the order shown.
struct LexLangChoice {
    QList<LocaleInfo> rows;
    QHash<QString, int> counts;
};
LexLangChoice lexLangChoice(const QString& uiLang);

// The picker's panel: a search over native names, English names and code starts, and the list.
class LexLangPanel : public QWidget {
    Q_OBJECT
  public:
    LexLangPanel(LexLangChoice choice, QString uiLang, QString current, QWidget* parent = nullptr);
    // Lower-cased, without whitespace, "-", "_", "(", ")" and "·".
    static QString _norm(const QString& text);
    void setSearch(const QString& text);
    // Enter: the only listed language, when exactly one is listed.
    void submit();
    QStringList listedCodes() const;

  Q_SIGNALS:
    void picked(const QString& code);

  private:
    void _refill();

    LexLangChoice _choice;
    QString _uiLang, _current, _search;
    QLineEdit* _field = nullptr;
    QListWidget* _list = nullptr;
    QLabel* _none = nullptr;
};

// Opens the picker below `anchor` and stores the choice.
void pickLexLang(QWidget* anchor);
// Makes sure an in-app database of the lexicon language exists for each role; reports over `from`.
QCoro::Task<> lexCreateExternal(QWidget* from, QStringList roles);

} // namespace zelvora

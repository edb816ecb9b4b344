#pragma once

#include "util/locale_table.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPushButton>
#include <QStringList>

namespace zelvora {

// The lexicon language chip: flag, native name and arrow; a tap opens the picker.
class LexLangChip : public QPushButton {
    Q_OBJECT
  public:
    explicit LexLangChip(QWidget* parent = nullptr);
    void refresh();
};

// The picker's rows and counts, in the order shown.
struct LexLangChoice {
    QList<LocaleInfo> rows;
    QHash<QString, int> counts;
};
LexLangChoice lexLangChoice(const QString& uiLang);

// Opens the picker below `anchor` and stores the choice.
void pickLexLang(QWidget* anchor);
// Makes sure an in-app database of the lexicon language exists for each role; reports over `from`.
QCoro::Task<> lexCreateExternal(QWidget* from, QStringList roles);

} // namespace zelvora

#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace zelvora {

struct LocaleInfo;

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

// The lexicon editor for a role in the lexicon language, or an offer to create that database.
class LexiconEditorHost : public QWidget {
    Q_OBJECT
  public:
    LexiconEditorHost(QString role, std::optional<QString> initialGlossary, std::function<void()> onClose,
                      QWidget* parent = nullptr);
    ~LexiconEditorHost() override;
    // The library's lexicon row: "음차" in the name opens the transliteration role.
    static void open(QWidget* from, const QString& lexiconName);
    QWidget* current() const { return _current; }

  private:
    void _rebuild();

    QString _role;
    std::optional<QString> _initialGlossary;
    std::function<void()> _onClose;
    QVBoxLayout* _layout = nullptr;
    QWidget* _current = nullptr;
    QString _shownPath;
};

} // namespace zelvora

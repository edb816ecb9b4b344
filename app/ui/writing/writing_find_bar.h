#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLineEdit;
class QMenu;
class QPushButton;
class QTextEdit;
class QToolButton;

namespace zelvora {

// Finds and replaces in the writing's plain text, remembers searched texts and stores a pair as
// one of the user's rewrite entries. Every change goes through the editor's document, as typing.
class WritingFindBar : public QWidget {
    Q_OBJECT
  public:
    using Toast = std::function<void(const QString& message)>;
    WritingFindBar(QTextEdit* editor, Toast toast, std::function<void()> onClose, QWidget* parent = nullptr);

    QLineEdit* findField() const { return _find; }
    QLineEdit* replaceField() const { return _replace; }
    QToolButton* historyButton() const { return _historyButton; }
    QToolButton* caseButton() const { return _caseButton; }
    QMenu* historyMenu() const;
    bool caseSensitive() const { return _case; }
    void setCaseSensitive(bool on);
    QStringList history() const { return _history; }

    QString text() const;
    void findNext();
    void select(int start, int length);
    void replaceOne();
    void replaceAll();
    void pushHistory(const QString& query);
    void loadHistory();
    void registerToDict();
    void pickHistory(const QString& entry);

  private:
    void _refreshHistory();
    void _replaceRange(int start, int end, const QString& with);

    QPointer<QTextEdit> _editor;
    Toast _toast;
    std::function<void()> _onClose;
    bool _case = false;
    QStringList _history;
    QLineEdit* _find = nullptr;
    QLineEdit* _replace = nullptr;
    QToolButton* _historyButton = nullptr;
    QToolButton* _caseButton = nullptr;
};

} // namespace zelvora

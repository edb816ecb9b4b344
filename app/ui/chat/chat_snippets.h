#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

// The bar above the chat input: the snippets menu button and the favourites of the UI language as
// chips. A chip sends its snippet at once; a menu entry inserts it at the caret.
class ChatSnippetsBar : public QWidget {
    Q_OBJECT
  public:
    explicit ChatSnippetsBar(QWidget* parent = nullptr);
    // Builds the menu and the chips again from the settings.
    void rebuild();
    QToolButton* menuButton() const { return _menuButton; }
    QList<QWidget*> chips() const { return _chips; }
    bool showsPinHint() const;
    // Shown text of a chip: 18 UTF-16 units, then "…".
    static QString chipText(const QString& snippet);

  Q_SIGNALS:
    void sendImmediately(const QString& text);
    void insertAtCursor(const QString& text);
    void manageRequested();

  private:
    QToolButton* _menuButton = nullptr;
    QHBoxLayout* _chipRow = nullptr;
    QLabel* _pinHint = nullptr;
    QList<QWidget*> _chips;
};

// The snippet dialog: the snippets of the UI language with their stars and crosses, and a field to
// add more. Choosing a row closes it with that snippet.
class AiSnippetsDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AiSnippetsDialog(QWidget* parent = nullptr);
    QString chosen() const { return _chosen; }
    QPlainTextEdit* field() const { return _field; }
    void add();
    void choose(const QString& text);
    int rowCount() const;

  private:
    void _rebuildList();

    QVBoxLayout* _list = nullptr;
    QPlainTextEdit* _field = nullptr;
    QString _chosen;
};

} // namespace zelvora

#pragma once

#include <QFrame>
#include <QPlainTextEdit>
#include <QStringList>

class QPushButton;

namespace zelvora {

// The chat's text field: Enter sends instead of breaking the line; it grows from one to six lines.
class ChatInputEdit : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit ChatInputEdit(QWidget* parent = nullptr);
    // Whether the user ever put the caret somewhere (else inserts go at the end).
    bool caretPlaced() const { return _caretPlaced; }
    void setFontSize(double size);

  Q_SIGNALS:
    void submitted();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void _fitHeight();
    bool _caretPlaced = false;
};

// The input at the bottom of the chat column: the field and its send or stop button. The whole
// area takes files dropped from the desktop, also while an answer is being generated.
class ChatInputArea : public QFrame {
    Q_OBJECT
  public:
    explicit ChatInputArea(QWidget* parent = nullptr);

    ChatInputEdit* edit() const { return _edit; }
    QPushButton* button() const { return _button; }
    bool dragOver() const { return _dragOver; }
    void setGenerating(bool generating);
    void setFontSize(double size) { _edit->setFontSize(size); }

    QString text() const { return _edit->toPlainText(); }
    // Replaces the text and puts the caret at its end, with the focus.
    void setTextAtEnd(const QString& text);
    // Adds the pieces of the files at `paths` after the text.
    void attachByPaths(const QStringList& paths);
    // Replaces the selection (or inserts at the caret; at the end when none was ever placed).
    void insertAtCursor(const QString& text);

  Q_SIGNALS:
    void sendRequested();
    void stopRequested();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void _setDragOver(bool on);

    ChatInputEdit* _edit = nullptr;
    QPushButton* _button = nullptr;
    bool _generating = false;
    bool _dragOver = false;
};

} // namespace zelvora

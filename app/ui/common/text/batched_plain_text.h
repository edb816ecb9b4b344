#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;

namespace zelvora {

// Fills a plain text editor with a long text one piece per turn of the event loop, so that a text
// of tens of megabytes never holds the screen. While it fills, the editor is read-only and keeps no
// undo; `text` already answers with the whole text.
class BatchedPlainText : public QObject {
    Q_OBJECT
  public:
    // Texts up to this length go in at once.
    static constexpr qsizetype kAtOnce = 256 * 1024;
    // The text goes in pieces of about this much, up to the end of a line where there is one, for
    // about kSliceMs per turn.
    static constexpr qsizetype kPiece = 16 * 1024;
    static constexpr int kSliceMs = 5;

    // Replaces the editor's text; a fill still running for it stops first.
    static void set(QPlainTextEdit* editor, const QString& text);
    // The text the editor holds, or will hold once it is filled.
    static QString text(const QPlainTextEdit* editor);
    // The fill running for the editor, or none.
    static BatchedPlainText* of(const QPlainTextEdit* editor);

  Q_SIGNALS:
    // The whole text is in the editor.
    void filled();

  private:
    BatchedPlainText(QPlainTextEdit* editor, QString text);
    void _next();
    void _finish();

    QPlainTextEdit* _editor;
    QString _text;
    qsizetype _at = 0;
    bool _wasReadOnly = false;
    bool _hadUndo = true;
};

} // namespace zelvora

#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QTextLayout>

namespace zelvora {

// A plain multi-line editor that marks the text the input method is still composing (a Korean
// syllable being assembled) on an amber background, underlined.
// Qt's text layout draws the underline in the font's own thickness.
class ComposingHighlightController : public QPlainTextEdit {
    Q_OBJECT
  public:
    static inline const QColor kComposingBackground = QColor(0xFF, 0xC1, 0x07, 115);

    explicit ComposingHighlightController(const QString& text = QString(), QWidget* parent = nullptr);

    // The runs to draw for a composing text of `length` units: one run over all of it, or none
    // when nothing is composed or composing is not to be shown.
    static QList<QTextLayout::FormatRange> buildTextSpan(int length, bool showComposing = true);
    // The composing text shown now; empty when nothing is being composed.
    QString composingText() const { return _composing; }

  protected:
    void inputMethodEvent(QInputMethodEvent* event) override;

  private:
    QString _composing;
};

} // namespace zelvora

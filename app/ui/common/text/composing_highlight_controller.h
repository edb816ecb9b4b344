#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <optional>
#include <utility>

namespace zelvora {

// A styled run of text, with nested runs.
struct ComposingSpan {
    QString text;
    QTextCharFormat style;
    QList<ComposingSpan> children;
};

// Marks the text an input method is still composing (Korean syllables being assembled) with an
// amber background and a thick underline. Attached to a text field it restyles the field's
// pre-edit text; `buildTextSpan` gives the runs for a text and its composing range.
class ComposingHighlightController : public QObject {
  public:
    static inline const QColor kComposingBackground = QColor(0xFF, 0xC1, 0x07, 115);
    static constexpr int kUnderlineThickness = QTextFormat::UserProperty + 1;

    explicit ComposingHighlightController(QObject* parent = nullptr) : QObject(parent) {}

    // Styles the pre-edit text of `field` (a line or text edit) from now on.
    void attach(QObject* field);

    static QTextCharFormat composingStyle(const QTextCharFormat& style);
    // One run of the whole text; with a valid, non-empty range and `withComposing`, one run holding
    // the text before, the range (composing style) and the text after.
    static ComposingSpan buildTextSpan(const QString& text, std::optional<std::pair<int, int>> composing,
                                  const QTextCharFormat& style, bool withComposing);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool _forwarding = false;
};

} // namespace zelvora

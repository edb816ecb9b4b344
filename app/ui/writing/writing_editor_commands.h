#pragma once

#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

class QMenu;
class QTextEdit;

namespace zelvora {

// The writing editor's own shortcuts, right-click menu and selection auto-scroll, bound around
// its editor. Clipboard commands work on plain text; an image is one character of it.
class WritingEditorCommands : public QObject {
    Q_OBJECT
  public:
    static constexpr int kEdge = 36;
    static constexpr int kTickMs = 16;
    static constexpr int kLazyLayoutChars = 20000;

    enum class Command { none, selectAll, copy, cut, paste, undo, redo };
    enum class Lookup { google, naver, tavirLibrary, tavirSite, ocean, translate };

    // `hasCaret` tells whether the user ever placed the caret; until then a paste appends.
    WritingEditorCommands(QTextEdit* editor, std::function<bool()> hasCaret, QWidget* panel);
    ~WritingEditorCommands() override;

    // The command of a key with its modifiers; none for anything outside the map.
    static Command commandFor(int key, Qt::KeyboardModifiers modifiers);
    // The pixels one tick scrolls for a pointer at `y` (negative: upwards); none inside the band.
    static std::optional<double> autoScrollStep(double y, double top, double bottom);
    // The page a lookup opens; the library pages carry no text (it goes to the clipboard).
    static QUrl lookupAddress(Lookup lookup, const QString& text);
    // Appends `text` before the final line break as one undo step, keeping the caret, the
    // selection and the view. A long text is laid out a step at a time afterwards instead of
    // all at once, as a long writing is when it opens.
    static void appendText(QTextEdit* editor, const QString& text);

    // The ranges of `text` (one block) that are laid out without shaping: runs of precomposed
    // Hangul syllables, with the blanks between them, not followed by anything that combines
    // with the syllable before it. Shaping is most of the cost of laying out Korean text and
    // changes nothing for these characters.
    static QList<QTextLayout::FormatRange> unshapedRuns(const QString& text);
    // Whether `font` draws Hangul syllables identically with and without shaping; a font that
    // kerns or substitutes them keeps them shaped.
    static bool syllablesNeedNoShaping(const QFont& font);

    void run(Command command);
    void selectAll();
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();

    // The plain text of the selection, trimmed; empty for a caret.
    QString selectedText() const;
    void showContextMenu(QPoint global);
    QMenu* openMenu() const { return _menu; }
    void lookUp(Lookup lookup);

    void pointerDown(QPoint global);
    void pointerMove(QPoint global);
    void tick();
    void stopAutoScroll();
    bool autoScrolling() const { return _timer.isActive(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // The document's plain text with its final line break, as positions count it.
    QString _text() const;
    bool _alive() const;
    std::optional<int> _positionAt(QPoint global) const;
    // Sets the unshaped runs of the blocks an edit touched, before the layout sees them. Layout
    // formats only: the document, its undo steps and what is saved stay as they are.
    void _hintBlocks(int from, int added);

    QPointer<QTextEdit> _editor;
    std::function<bool()> _hasCaret;
    QPointer<QWidget> _panel;
    QPointer<QMenu> _menu;
    QTimer _timer;
    std::optional<int> _anchor;
    std::optional<QPoint> _pointer;
    double _offset = 0;
};

} // namespace zelvora

#pragma once

#include <QContextMenuEvent>
#include <QMimeData>
#include <QTextEdit>
#include <functional>

namespace zelvora {

// The editing area of the rich-text editors over a DeltaDocument: the clipboard gives plain text
// only (pasted HTML could name files and URLs to load), and the context menu is the owner's.
class DeltaTextEdit : public QTextEdit {
  public:
    explicit DeltaTextEdit(QWidget* parent = nullptr) : QTextEdit(parent) { setAcceptRichText(false); }

    // Called for the context menu in its place; none shows nothing.
    std::function<void(const QPoint& globalPos)> onContextMenu;

  protected:
    void insertFromMimeData(const QMimeData* source) override {
        if (source && source->hasText()) textCursor().insertText(source->text());
    }
    bool canInsertFromMimeData(const QMimeData* source) const override { return source && source->hasText(); }
    void contextMenuEvent(QContextMenuEvent* e) override {
        e->accept();
        if (onContextMenu) onContextMenu(e->globalPos());
    }
};

} // namespace zelvora

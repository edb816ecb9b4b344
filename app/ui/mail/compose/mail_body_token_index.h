#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class QTextDocument;

namespace zelvora {

// The placeholder keys of a body document, kept per block and re-read only in the blocks an edit
// touched: a keystroke in a long body does not search the whole of it again. No token spans a
// line, so the blocks' keys in order are those of the whole text.
class MailBodyTokenIndex : public QObject {
  public:
    explicit MailBodyTokenIndex(QTextDocument* doc);

    // The known keys in the body, each once, in the order of their first token.
    QStringList keys() const;

  private:
    void _onChange(int position, int removed, int added);
    void _rebuild();
    QStringList _blockKeys(int blockNumber) const;

    QTextDocument* _doc;
    QList<QStringList> _blocks;
};

} // namespace zelvora

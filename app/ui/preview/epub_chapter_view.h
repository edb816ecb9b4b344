#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

namespace zelvora {

// Shows a chapter made of pieces, each a rich text document parsed elsewhere (on a worker), one
// below the other. The pieces are laid out here a few per turn of the event loop, so a long chapter
// never holds the screen; what is laid out shows at once. Text can be selected with the mouse and
// copied; nothing can be edited.
class EpubChapterView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    // A turn of the event loop lays out pieces for about this long.
    static constexpr int kLayoutSliceMs = 12;

    explicit EpubChapterView(QWidget* parent = nullptr);

    // The pieces in order, to be laid out `width` pixels wide; the view does not own them.
    void setPieces(const QList<QTextDocument*>& pieces, int width);
    QList<QTextDocument*> pieces() const;
    bool isLaidOut() const { return _next >= _pieces.size(); }
    QString toPlainText() const;
    QString selectedText() const;

  Q_SIGNALS:
    // Every piece is laid out: the scroll range is the chapter's.
    void laidOut();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct Piece {
        QPointer<QTextDocument> doc;
        qreal top = 0;
        qreal height = 0;
    };
    // A place in the text: a piece and a position in it.
    struct Place {
        int piece = -1;
        int position = -1;
        bool operator<(const Place& o) const { return piece != o.piece ? piece < o.piece : position < o.position; }
        bool operator==(const Place&) const = default;
    };
    void _layoutSome();
    void _updateRange();
    Place _hit(const QPoint& viewportPoint) const;
    // The part of `piece` that the selection covers, as positions; none when it covers nothing.
    std::optional<std::pair<int, int>> _selectedIn(int piece) const;

    QList<Piece> _pieces;
    int _next = 0;
    int _width = 1;
    QTimer _step;
    Place _anchor;
    Place _position;
};

} // namespace zelvora

#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace zelvora {

// The life map's ink: the card's texts and the screen's title.
inline const QColor kLifeMapInk(0x12, 0x33, 0x3E);

// The white card over the map: a title (with the layer's icon and a close button for a place),
// a line and a description, painted once per change and kept: it is drawn again with every frame
// of a pan. Only the buttons are widgets of their own.
class LifeMapCard : public QWidget {
  public:
    static constexpr int kPad = 14;
    static constexpr int kGap = 4;
    static constexpr int kDescLines = 4;

    explicit LifeMapCard(QWidget* parent);
    struct Content {
        QString title;
        QString line;
        QString desc;
        QString icon;
        QColor iconColour;
    };
    void setContent(const Content& content, QWidget* button, QWidget* close);
    const QString& title() const { return _c.title; }
    const QString& line() const { return _c.line; }
    const QString& desc() const { return _c.desc; }
    int heightFor(int w) const;
    int _heightOf(int w) const;

  protected:
    void resizeEvent(QResizeEvent*) override { _placeButtons(); }
    void paintEvent(QPaintEvent*) override;

  private:
    static int _inner(int w) { return std::max(1, w - 2 * kPad); }
    int _titleInset() const { return (_c.icon.isEmpty() ? 0 : 24) + (_closeButton ? 30 : 0); }
    int _descHeight(int inner) const;
    // At most four lines, the last cut with an ellipsis.
    QString _elidedDesc(int inner) const;
    void _placeButtons();
    static int _textHeight(const QFont& font, const QString& text, int width);

    QFont _titleFont;
    QFont _lineFont;
    QFont _descFont;
    Content _c;
    QPointer<QWidget> _button;
    QPointer<QWidget> _closeButton;
    QPixmap _look;
    // Laying out the texts is the dearest part of placing the card, and it is placed at every rebuild.
    struct HeightMemo {
        int width;
        bool withButton;
        int height;
    };
    mutable std::optional<HeightMemo> _heightMemo;
};

} // namespace zelvora

#pragma once

#include "services/glossary/translit_ruby_dict.h"
#include "services/reading/wqm_highlight.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTextLayout>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace zelvora {

class RubyTextView;

// The screen's two text faces at a size.
QFont srKoFont(double size);
QFont srEnFont(double size);

// Backgrounds of a paragraph text: flashed terms (of 2 or more characters when trimmed) first,
// then each highlight in stored order over what is not flashed; joined into maximal runs.
QList<QTextLayout::FormatRange> srHighlightRanges(const QString& text, const QList<WqmHighlight>& highlights,
                                                  const QSet<QString>& flashTerms, const QColor& flashColor);

// Ruby finds by text and style, emptied wholesale when a new entry comes past 800.
class SrRubyCache {
  public:
    static constexpr int kLimit = 800;
    // The names of `text` with the terms under them.
    const QList<RubyMatch>& matches(const QString& text, const QFont& font, const QColor& colour);
    int size() const { return int(_cache.size()); }
    void clear() { _cache.clear(); }

  private:
    QHash<QString, QList<RubyMatch>> _cache;
};

// The paragraph number in the form `_goNum` compares: lower case, no "§", leading zeros before a
// digit dropped, trimmed.
QString srNormNum(const QString& num);
// The index of the card `query` names: an exact number first, else one ending in "-", "." or a
// space and the number; -1 when none.
int srFindNum(const QList<QString>& nums, const QString& query);
// The typed text as a query: trimmed, lower case, without "§"; empty when nothing is left.
QString srNumQuery(const QString& text);

// A flip card: the Korean face until a click turns it to the English face and back. A press
// that moved 5 px or more, or lasted 300 ms or longer, is a selection and does not flip.
class SrFlipCard : public QWidget {
    Q_OBJECT
  public:
    SrFlipCard(QWidget* first, QWidget* second, bool showSecond, std::function<void(bool)> onFlip,
               QWidget* parent = nullptr);
    static constexpr int kFlipMs = 420;
    bool showsSecond() const { return _second; }
    // Turns to the other face over kFlipMs; the face counts as shown from the start.
    void flip();
    bool isFlipping() const;
    // The turn so far, 0 on the first face and 1 on the second.
    double turn() const { return _turn; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void _show();
    QWidget* _a;
    QWidget* _b;
    bool _second;
    double _turn = 0;
    QVariantAnimation* _anim = nullptr;
    QPixmap _faceA;
    QPixmap _faceB;
    std::function<void(bool)> _onFlip;
    std::optional<QPoint> _downAt;
    qint64 _downMs = 0;
};

// How a chip looks: its rounded box and its centred, elided text.
struct SrChipLook {
    QString text;
    QFont font;
    QColor ink, fill, line;
    double lineWidth = 1;
    double radius = 0;
    QSize size;
    qreal dpr = 1;
    double opacity = 1;
};
// The look drawn once into a picture and then handed out again: a grid frame shows hundreds of
// chips, and shaping and antialiasing each took a large part of it.
QPixmap srChipPixmap(const SrChipLook& look);
// A chip's size for its text and font: the text's advance with 8 px each side, the line height
// with 3; measured once per text and font.
QSize srChipSize(const QString& text, const QFont& font);

// A chip widget's picture, kept until its look changes: even the cache's key cost a part of a
// frame.
class SrChipPicture {
  public:
    const QPixmap& of(const SrChipLook& look);
    void drop() { _pix = QPixmap(); }

  private:
    QPixmap _pix;
    QSize _size;
    qreal _dpr = 0;
    double _opacity = -1;
};

// A rounded label painted in one colour: the chips, tags and badges of the grid. Painted, not
// styled, because a grid row holds dozens and a style sheet each makes scrolling slow.
class SrChip : public QWidget {
  public:
    SrChip(const QString& text, QColor text_, QColor fill, QColor line, double radius, const QFont& font,
           QWidget* parent = nullptr);
    QString text() const { return _text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QString _text;
    QColor _ink, _fill, _line;
    double _radius;
    SrChipPicture _picture;
};

// A face of the pair: the text on its ground, corner radius 4; flip faces keep room for a badge.
QWidget* srTextBox(QWidget* text, unsigned argb, const QString& badge, QWidget* parent);

} // namespace zelvora

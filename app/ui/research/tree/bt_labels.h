#pragma once

#include "services/research/tree/book_tree_store.h"

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

class QPainter;

namespace zelvora {

class ElidedLabel;

// The Korean text in a Korean interface, else the English one in the interface language.
QString btText(const QString& ko, const QString& en);

// Sets a label's font and colour, the colour in whichever role it draws with.
void btPaintLabel(QLabel* label, const QFont& font, const QColor& colour);

QColor btTypeColor(const QString& type);
QString btTypeLabel(const QString& type);
QString _unsortedName();

// A book's title lines: the main title with its detailed-analysis badge, and the English title
// below when both differ. The badge follows the counts as they refresh.
class BtTitleLines : public QWidget {
    Q_OBJECT
  public:
    BtTitleLines(const SrBook& book, bool selected, double fs, bool wrap, QWidget* parent = nullptr);

    QString firstLine() const { return _first; }
    // Empty when there is no second line.
    QString secondLine() const { return _second; }
    // The badge's number, 0 when none is shown.
    int badge() const { return _count; }
    QString badgeToolTip() const;

  private:
    void _updateBadge();

    QString _uid;
    QString _first;
    QString _second;
    double _fs;
    int _count = 0;
    QWidget* _badge = nullptr;
    QLabel* _badgeIcon = nullptr;
    QLabel* _badgeNumber = nullptr;
};

BtTitleLines* btTitleLines(const SrBook& book, bool selected, double fs = 13, bool wrap = false,
                           QWidget* parent = nullptr);

// One tag, painted: "type label: value" in the type's colour.
class BtTagChip : public QWidget {
    Q_OBJECT
  public:
    explicit BtTagChip(const BtTag& tag, QWidget* parent = nullptr);
    QString text() const { return _text; }
    QColor colour() const { return _colour; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The chip's look, for lists that paint many chips in one widget.
    static QFont chipFont(const QFont& base);
    static QSize chipSize(const QFontMetrics& fm, const QString& text);
    static void paintChip(QPainter& p, const QRect& box, const QString& text, const QColor& colour);
    // The chips' boxes in a wrapping row from (0, 0) within `width` (4 apart, rows 2 apart).
    static QList<QRect> flow(const QFontMetrics& fm, const QStringList& texts, int width);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString _text;
    QColor _colour;
};

// A tag's chip text: the type's label, ": " and the value.
QString btTagText(const BtTag& tag);

BtTagChip* btTagChip(const BtTag& tag, QWidget* parent = nullptr);
// The book's chips in a wrapping row; null when it has no tags.
QWidget* btTagWrap(const QString& uid, QWidget* parent = nullptr);

} // namespace zelvora

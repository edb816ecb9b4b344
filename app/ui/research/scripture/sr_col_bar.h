#pragma once

#include "ui/common/kept_picture.h"
#include "ui/research/scripture/sr_columns.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QWidget>
#include <functional>

namespace zelvora {

class SrPageState;
struct JudgeCell;
struct SrCell;

// Flips column `col` of the layout: shows a hidden one, hides a shown one unless it is the only
// one shown. False when nothing changed.
bool srToggleColumn(SrColLayout& cols, int col);

// The cards that have a library paragraph, in order, as the book-wide panels list them.
QList<JudgeCell> srJudgeCells(const QList<SrCell>& cells);

// A pill of the column bar: a dot or an icon, then its text, in one colour set.
class SrBarChip : public QWidget {
    Q_OBJECT
  public:
    struct Look {
        QColor text, fill, line;
        // The dot's colour; none draws the icon instead.
        QColor dot;
        QIcon icon;
    };
    SrBarChip(QString text, Look look, std::function<void()> onTap, QWidget* parent = nullptr);
    QString text() const { return _text; }
    const Look& look() const { return _look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString _text;
    Look _look;
    std::function<void()> _onTap;
    // Its text and look are fixed: the drawing changes with the palette and font only.
    struct Drawn {
        qint64 palette = 0;
        QFont font;
        bool operator==(const Drawn&) const = default;
    };
    KeptPicture<Drawn> _kept;
};

} // namespace zelvora

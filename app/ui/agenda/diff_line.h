#pragma once

#include "services/agenda/word_diff.h"

#include <QLabel>
#include <QTextDocument>

namespace zelvora {

// One side of a word diff as one rich text: the label in bold, removed words struck through in
// red on the before side, inserted words bold blue on the after side, everything else grey.
//
// A long diff is one long paragraph, and QLabel lays its document out several times for every
// size it is asked and again at each paint. The line keeps its own copy of the document, measures
// and paints with it, and lays it out only when the width it is asked changes; the label's own
// document stays behind mouse selection, copy and the context menu exactly as before.
class DiffLine : public QLabel {
    Q_OBJECT
  public:
    DiffLine(const QString& label, const QList<DiffToken>& tokens, bool beforeSide, double fontSize,
             QWidget* parent = nullptr);

    static QString html(const QString& label, const QList<DiffToken>& tokens, bool beforeSide, double fontSize);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QSize _sizeForWidth(int width) const;
    QSizeF _layoutAt(qreal textWidth) const;

    mutable QTextDocument _doc;
    mutable bool _hintsValid = false;
    mutable QSize _sizeHint;
    mutable QSize _minimumSizeHint;
};

} // namespace zelvora

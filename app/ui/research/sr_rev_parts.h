#pragma once

#include "services/analysis/revision_overlay.h"
#include "ui/common/kept_picture.h"

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

namespace zelvora {

// `font` at `px` pixels when that is a whole number; else as it is. The box's texts were always
// sized so: a fractional size left the default one.
QFont srRevSized(QFont font, double px);

// A decision of the proposal box: its label in bold in its colour inside a rounded outline of the
// same colour, grey when disabled. A push button that draws itself: a style sheet per button
// made most of making a grid row.
class SrRevButton : public QPushButton {
    Q_OBJECT
  public:
    SrRevButton(const QString& text, const QColor& colour, QWidget* parent = nullptr);
    QColor colour() const { return _colour; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor _colour;
    struct Look {
        QString text;
        bool enabled = true, down = false, hover = false, focus = false;
        qint64 palette = 0;
        QFont font;
        bool operator==(const Look&) const = default;
    };
    KeptPicture<Look> _kept;
};

// The head line of the proposal box, painted as one: the check mark in the box's tint, the status
// chip, the "EI" and review marks, and the grey caption (decision, who, when) cut to the width.
class SrRevHead : public QWidget {
    Q_OBJECT
  public:
    SrRevHead(const RevRow& row, const QString& caption, const QColor& tint, double size, QWidget* parent = nullptr);

    // The texts of the line in their order: mark, status, the marks present, the caption.
    QStringList texts() const;
    QString caption() const { return _caption; }
    bool ei() const { return _ei; }
    bool needsReview() const { return _review; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Mark {
        QString text;
        QFont font;
        int width = 0;
        int height = 0;
    };
    void _measure() const;
    // Where the caption starts.
    int _captionX() const;

    QString _status;
    QString _caption;
    QColor _tint;
    bool _ei;
    bool _review;
    double _size;
    mutable bool _measured = false;
    mutable Mark _check, _eiMark, _reviewMark;
    mutable QSize _chip;
    mutable QFont _captionFont;
    mutable int _height = 0;
    struct Look {
        qint64 palette = 0;
        QFont font;
        bool operator==(const Look&) const = default;
    };
    KeptPicture<Look> _kept;
};

} // namespace zelvora

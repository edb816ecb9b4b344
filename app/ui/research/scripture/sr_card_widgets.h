#pragma once

#include "services/research/cards/sr_card_engine.h"
#include "ui/research/scripture/sr_text.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace zelvora {

// A painted rounded chip that can be tapped: the marks, switches and buttons of a card row.
// Painted rather than styled, since a row holds several and a style sheet each slows scrolling.
class SrTapChip : public QWidget {
    Q_OBJECT
  public:
    SrTapChip(const QString& text, QColor ink, QColor fill, QColor line, double lineWidth, double radius,
              const QFont& font, QWidget* parent = nullptr);
    QString text() const { return _text; }
    void setText(const QString& text);
    void setColours(QColor ink, QColor fill, QColor line);
    void setBold(bool on);
    void setUnderline(bool on);
    // Tapping runs `clicked`; a chip without a listener shows the plain cursor.
    void setTappable(bool on);
    QColor ink() const { return _ink; }
    QColor fill() const { return _fill; }
    QColor line() const { return _line; }
    double lineWidth() const { return _lineWidth; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  Q_SIGNALS:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QString _text;
    QColor _ink, _fill, _line;
    double _lineWidth;
    double _radius;
    bool _pressed = false;
    SrChipPicture _picture;
};

// A filled circle: the revision dot.
class SrDot : public QWidget {
  public:
    SrDot(QColor colour, int size, QWidget* parent = nullptr);
    QColor colour() const { return _colour; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor _colour;
};

// One engine of the engine chip's menu: its radio mark, name and model.
class SrEngineMenuRow : public QWidget {
    Q_OBJECT
  public:
    SrEngineMenuRow(const SrEngineEntry& entry, bool current, const QString& noKey, QWidget* parent = nullptr);
    const SrEngineEntry& entry() const { return _entry; }
    bool current() const { return _current; }

  Q_SIGNALS:
    void chosen();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    SrEngineEntry _entry;
    bool _current;
    QString _second;
    bool _hover = false;
};

} // namespace zelvora

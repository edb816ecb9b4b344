#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>

class QPainter;

namespace zelvora {

// The sun mark of the daily readings: a disc (filled) or a ring (outlined) with eight rays.
void paintDrSun(QPainter& painter, const QRectF& box, const QColor& colour, bool filled);
QIcon drSunIcon(const QColor& colour, bool filled, int px);

// The small "Daily Reading" pill of a paragraph's action row: filled green while the paragraph's
// id key ("code|id") or number key ("code|#number") is scheduled, following every change.
class DailyReadingChip : public QWidget {
    Q_OBJECT
  public:
    static inline const QColor kFilled = QColor(0x3E, 0x8E, 0x5E);
    static inline const QColor kLightText = QColor(0x9A, 0x84, 0x55);
    static inline const QColor kDarkText = QColor(0x9F, 0xB0, 0xB8);

    DailyReadingChip(std::function<void()> onTap, bool dark, const QString& key, const QString& paraNumber,
                     QWidget* parent = nullptr);

    bool scheduled() const { return _scheduled; }
    QString label() const { return _label; }
    QColor textColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void _sync();
    void _relabel();
    QFont _font() const;

    std::function<void()> _onTap;
    bool _dark;
    QString _key;
    QString _number;
    QString _label;
    bool _scheduled = false;
    bool _pressed = false;
    bool _keyboardFocus = false;
};

} // namespace zelvora

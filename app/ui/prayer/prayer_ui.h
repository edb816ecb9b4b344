#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace zelvora {

// A card of the prayer screen: a white rounded panel, painted rather than styled, since a style
// sheet would send each of its many labels and buttons through the style-sheet style.
class PrayerCard : public QFrame {
  public:
    explicit PrayerCard(const QString& objectName, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// What the prayer screen's tabs share.
namespace prayerui {
inline const QColor kPrayerAccent(0x6A, 0x5A, 0x8E);
inline const QColor kPrayerInk(0x26, 0x32, 0x38);
inline const QColor kPrayerGrey(0x6B, 0x7C, 0x85);
inline const QColor kPrayerRed(0xB0, 0x41, 0x3E);
inline const QColor kPrayerGreen(0x2E, 0x7D, 0x5B);
inline const QColor kPrayerPurple(0x7A, 0x5C, 0x8E);

// A label that shows its text as written (never as markup).
QLabel* prayerLabel(QWidget* parent, const QString& text, int px, bool bold, const QColor& colour, bool wrap);
QPushButton* prayerButton(QWidget* parent, const QString& objectName, const QString& text, bool filled);
} // namespace prayerui

} // namespace zelvora

#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

class QPainter;

namespace zelvora {

class HolyPlace;

// The ink stamp of a visit: three rings, the label around them, a fleuron, a 9 and the month.
class StampPainter {
  public:
    StampPainter(QDateTime date, QString label);

    // One user-perceived character of the ring text, where it sits.
    struct RingGlyph {
        QString text;
        double width = 0; // unsqueezed, in pixels
        double angle = 0; // of its centre, clockwise from the positive x axis
    };
    struct RingLayout {
        QList<RingGlyph> glyphs;
        double squeeze = 1;
        double startAngle = 0;
    };

    // The label in upper case with its separator, laid out around a stamp of radius `r`.
    RingLayout ringLayout(double r) const;
    // What the ring says: the label, or the default text when it is empty.
    QString ringText() const;
    // The month under the 9.
    QString monthText() const;

    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const StampPainter& old) const;

    QDateTime date;
    QString label;
};

// A small tappable stamp, turned a little as if pressed by hand; a tap shows it enlarged.
class Stamp : public QWidget {
    Q_OBJECT
  public:
    Stamp(qint64 at, double size, QString label, QWidget* parent = nullptr);

    qint64 at() const { return _at; }
    QString label() const { return _label; }
    // The stamp's colour, #E0607A.
    static QColor ink();

    // Shows the enlarged stamp with its full date; the dialog deletes itself when closed.
    QDialog* openDialog();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    qint64 _at;
    QString _label;
};

// The enlarged stamp and the date of the visit under it.
class StampDialog : public QDialog {
    Q_OBJECT
  public:
    StampDialog(const QDateTime& date, const QString& label, QWidget* parent = nullptr);
    // The date line: "Y. M. D." without leading zeros.
    static QString dateLine(const QDate& date);
};

// The ring label of a place: its English name without parenthesised parts, at most 30
// characters, and its city unless the name already holds it.
QString _ringOf(const HolyPlace& place);
// An entry's short time label: the month and day as the UI language writes them, then HH:mm.
QString _stampText(qint64 ms);

} // namespace zelvora

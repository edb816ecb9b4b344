#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTransform>
#include <QWidget>

class QTimer;

namespace zelvora {

// Shows one face of the home page and turns from one face to the next like a card about the
// vertical axis: the old face turns away in the first half of the switch, the new one turns in
// during the second. Faces are told apart by their key; a face with the key shown now is kept.
class HomeCardSwitch : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDurationMs = 620;
    // The perspective entry (row 3, column 2) of the face's transform.
    static constexpr double kPerspective = 0.0014;

    explicit HomeCardSwitch(QWidget* parent = nullptr);

    // Takes ownership of `face`. The first face shows at once; a face with another key turns in.
    void setFace(QWidget* face, const QString& key);
    QWidget* face() const { return _face; }
    QString key() const { return _key; }
    bool animating() const;

    // Switch values (0 hidden, 1 shown) at the switch's progress t (0..1).
    static double incomingValue(double t);
    static double outgoingValue(double t);
    // The face's turn for a switch value, centred on a face of that size.
    static QTransform faceTransform(double value, const QSizeF& size);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void _finish();

    QPointer<QWidget> _face;
    QPointer<QWidget> _outgoing;
    QString _key;
    QPixmap _fromShot;
    QPixmap _toShot;
    QElapsedTimer _clock;
    QTimer* _frames = nullptr;
};

} // namespace zelvora

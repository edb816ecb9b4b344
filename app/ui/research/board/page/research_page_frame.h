#pragma once

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;

namespace zelvora {

// The dot of a lexicon entry on the rail: orange while the app's glossaries hold an older version
// of the file than the file itself, else green.
inline constexpr QRgb kRsLexDotOrange = 0xFFF39C12;
inline constexpr QRgb kRsLexDotGreen = 0xFF2ECC40;

// A sheet sliding in from the right edge of `host` over a dimmed barrier; a press on the barrier
// or Esc closes it. It deletes itself when closed.
class RsInsightSheet : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kOpenMs = 260;

    RsInsightSheet(QWidget* host, QWidget* content);

    QWidget* sheet() const { return _sheet; }
    QPropertyAnimation* slide() const { return _slide; }
    void close();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void _place();

    QPointer<QWidget> _host;
    QWidget* _sheet = nullptr;
    QPropertyAnimation* _slide = nullptr;
};

} // namespace zelvora

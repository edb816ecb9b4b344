#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>

namespace zelvora {

// The light of the research page's top bar: green while a research database is linked, else
// red, with a tooltip that says why; a press opens the research-database manager.
class DbLinkLed : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kGreen = 0xFF2E7D32;
    static constexpr QRgb kRed = 0xFFD32F2F;

    // `onChanged` runs after the manager reports a change.
    explicit DbLinkLed(std::function<void()> onChanged, QWidget* parent = nullptr);

    bool linked() const { return _linked; }
    QString label() const { return _label; }
    // Reads the hub again: its files on the disk, the light, the label and the tooltip.
    void rebuild();

    // The tooltip for the hub's present state.
    static QString tooltipNow();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QCoro::Task<> _openManager();
    QFont _labelFont() const;

    std::function<void()> onChanged;
    bool _linked = false;
    bool _rebuilding = false;
    QString _label;
};

// The lines of the master view's research-database tooltip, as rich text for a dark background:
// each attached file with a light of its state, then the files not found.
QString _rdbLedSpan();

} // namespace zelvora

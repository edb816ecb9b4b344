#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

class QToolButton;
class QFrame;

namespace zelvora {

class Preferences;

// One channel's mapping for brightness b and text darkness k: x -> b*k*x + b*255*(1-k), clipped.
std::array<std::uint8_t, 256> srShadeTable(double bright, double ink);

// A stored shade value: a finite number as stored (out of the slider's range too), else 1.0.
double srShadeValue(const Preferences& prefs, const QString& key);

// Lies over the page, above every child of it, and maps what is painted beneath through the
// shade with blend modes: only the part being repainted is shaded, and nothing is copied.
class SrShadeVeil : public QWidget {
  public:
    explicit SrShadeVeil(QWidget* page);
    void setValues(double bright, double ink);
    double bright() const { return _bright; }
    double ink() const { return _ink; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    double _bright = 1.0;
    double _ink = 1.0;
    std::array<std::uint8_t, 256> _table = srShadeTable(1.0, 1.0);
};

// The screen's brightness and text darkness: the values, the filter on the page, the button
// and its sheet, and their storage under "sr_bright_v1" and "sr_ink_v1".
class SrShade : public QObject {
    Q_OBJECT
  public:
    static constexpr double kBrightMin = 0.55, kBrightMax = 1.0;
    static constexpr double kInkMin = 0.6, kInkMax = 2.2;

    explicit SrShade(QObject* parent = nullptr);

    double _bright = 1.0;
    double _ink = 1.0;

    bool on() const { return _bright != 1.0 || _ink != 1.0; }
    // Sets the page the filter is drawn on; the dock's panels and every sheet stay outside it.
    void attach(QWidget* page);
    // The page as it is when both values are 1.0, else with the filter laid over it.
    QWidget* _shade(QWidget* page);
    // The filter over the page while it is on; null otherwise.
    QWidget* veil() const;
    // A new brightness button; every button made follows the values.
    QToolButton* _shadeBtn(QWidget* parent);
    // The sheet with the two sliders, at the top right of `over`; it closes on a press outside.
    QFrame* _openShade(QWidget* over);
    QFrame* sheet() const { return _sheet; }
    void _saveShade() const;
    void _loadShade();
    void setValues(double bright, double ink);

  Q_SIGNALS:
    void changed();

  private:
    void _refresh();
    void _fillSheet();

    QPointer<QWidget> _page;
    QPointer<SrShadeVeil> _veil;
    QList<QPointer<QToolButton>> _buttons;
    QPointer<QFrame> _sheet;
};

} // namespace zelvora

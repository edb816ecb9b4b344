/*
 * Dims a page and softens its ink by laying a mouse-transparent child widget over it, which
 * rewrites the pixels already painted beneath through a 256-entry lookup table. SrShade holds the
 * brightness and ink values, and changes made through setValues pass to _refresh, which updates
 * the veil, the buttons and the open sheet before changed() is emitted. A slider move or a reset
 * also writes both values to the preferences, while loading goes through setValues without saving.
 * The veil exists only while shading is on, and it watches its page's events to stay full-size and
 * on top.
 */
#include "ui/research/scripture/sr_shade.h"

#include "ui/research/scripture/sr_tr.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

constexpr unsigned kShadeTeal = 0xFF00695C;
constexpr unsigned kShadeGrey = 0xFF6B7C85;
// QSlider works in whole numbers, so each value range is spread over this many steps.
constexpr int kSliderSteps = 1000;


int sliderPos(double v, double lo, double hi) {
    return int(std::lround((std::clamp(v, lo, hi) - lo) / (hi - lo) * kSliderSteps));
}
double sliderValue(int pos, double lo, double hi) { return lo + (hi - lo) * pos / kSliderSteps; }

QString percent(double v) { return QString::number(std::llround(v * 100)) + QLatin1Char('%'); }

} // namespace

// Each channel becomes bright * (ink * x + 255 * (1 - ink)): ink pulls values towards white, then
// bright scales the result. With bright 0.8 and ink 0.5, black becomes 102 and white 204. With
// both at 1.0 the table maps every value to itself. An ink above 1 makes the offset negative, so
// dark values are clamped at 0.
std::array<std::uint8_t, 256> srShadeTable(double bright, double ink) {
    std::array<std::uint8_t, 256> t{};
    const double scale = bright * ink;
    const double offset = bright * 255.0 * (1.0 - ink);
    for (int x = 0; x < 256; ++x) t[x] = std::uint8_t(std::clamp(std::lround(scale * x + offset), 0L, 255L));
    return t;
}

// A missing or non-finite entry reads as 1.0, the neutral value. A finite one is returned as
// stored, even outside the slider's range.
double srShadeValue(const Preferences& prefs, const QString& key) {
    const std::optional<double> v = prefs.getDouble(key);
    return v && std::isfinite(*v) ? *v : 1.0;
}

SrShadeVeil::SrShadeVeil(QWidget* page) : QWidget(page) {
    setObjectName(QStringLiteral("srShadeVeil"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The veil reads what is painted beneath it, so Qt must not fill its area with a background
    // first.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(page->rect());
    // Resizes and new children are reported to the page, not to the veil, so eventFilter has to
    // listen there.
    page->installEventFilter(this);
    raise();
}

void SrShadeVeil::setValues(double bright, double ink) {
    // SrShade::_refresh calls this on every pass; unchanged values cost neither a new table nor a
    // repaint.
    if (bright == _bright && ink == _ink) return;
    _bright = bright;
    _ink = ink;
    _table = srShadeTable(bright, ink);
    update();
}

bool SrShadeVeil::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent()) {
        // A child added later would lie above the veil and go unshaded.
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
            auto* child = static_cast<QChildEvent*>(event)->child();
            if (child != this && child->isWidgetType()) raise();
        } else if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        }
    }
    // The page's events are only observed; the base result lets them travel on to the page.
    return QWidget::eventFilter(watched, event);
}

namespace {

// Maps the pixels of `r` through the table in place, written through `bits` so that a picture
// being painted is never detached from its painter.
void shadeRect(QImage& image, const QRect& r, const std::array<std::uint8_t, 256>& table) {
    // The rectangle must already lie inside the image, since nothing here checks bounds. An empty
    // one runs no iterations.
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    uchar* bits = const_cast<uchar*>(image.constBits());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + qsizetype(y) * image.bytesPerLine());
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = line[x];
            // The map is affine, not linear: a see-through premultiplied pixel is mapped as the
            // colour it stands for.
            if (premultiplied && qAlpha(p) != 255) {
                // A fully transparent pixel has no colour to map, and the table's offset would
                // give it one.
                if (qAlpha(p) == 0) continue;
                const QRgb u = qUnpremultiply(p);
                line[x] = qPremultiply(qRgba(table[qRed(u)], table[qGreen(u)], table[qBlue(u)], qAlpha(p)));
                continue;
            }
            // The top byte is kept as it is, so opacity never changes.
            line[x] = (p & 0xFF000000u) | (QRgb(table[qRed(p)]) << 16) | (QRgb(table[qGreen(p)]) << 8) | table[qBlue(p)];
        }
    }
}

// These formats store one 32-bit QRgb per pixel, which is how shadeRect reads a line.
bool shadable(const QImage& image) {
    const QImage::Format f = image.format();
    return f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_ARGB32 || f == QImage::Format_RGB32;
}

} // namespace

void SrShadeVeil::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    QPaintDevice* device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    const QTransform to = p.deviceTransform();
    // Under rotation or shear a rectangle no longer maps to a rectangle, so nothing is shaded
    // then.
    if (!device || to.type() > QTransform::TxScale) return;
    // Collecting into a region merges overlaps, so a pixel that two scaled rectangles both touch
    // is mapped once. The map does not settle: at bright 0.8 and ink 1.0, white goes to 204, and a
    // second pass would make it 163.
    QRegion target;
    for (const QRect& r : event->region()) target += to.mapRect(r);
    if (device->devType() == QInternal::Image) {
        // The window's own picture: the pixels beneath are changed where they lie.
        auto* image = static_cast<QImage*>(device);
        if (shadable(*image)) {
            for (const QRect& r : target) shadeRect(*image, r.intersected(image->rect()), _table);
            return;
        }
    }
    // An image in a format shadable() refuses also ends here and stays unshaded.
    if (device->devType() != QInternal::Pixmap) return;
    // A picture of the window (a grab): what lies beneath is copied out, shaded and put back.
    auto* pixmap = static_cast<QPixmap*>(device);
    const QRect box = target.boundingRect().intersected(QRect(QPoint(0, 0), pixmap->size()));
    if (box.isEmpty()) return;
    QImage under = pixmap->copy(box).toImage();
    if (!shadable(under)) under.convertTo(QImage::Format_ARGB32_Premultiplied);
    shadeRect(under, under.rect(), _table);
    p.resetTransform();
    // The copy covers the whole bounding box and is shaded throughout; the clip keeps the parts
    // outside the region from being written back.
    p.setClipRegion(target);
    // Source mode replaces the pixels. The default mode would blend a see-through pixel with its
    // own unshaded version.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(box.topLeft(), under);
}

SrShade::SrShade(QObject* parent) : QObject(parent) {}

void SrShade::attach(QWidget* page) {
    _page = page;
    _refresh();
}

// Brings the veil in line with the current state and returns the page unchanged. Turning shading
// off deletes the veil, and a different page gets a new one, because the veil's size and event
// filter are tied to its parent.
QWidget* SrShade::_shade(QWidget* page) {
    if (!page) return page;
    if (!on()) {
        delete _veil.data();
        return page;
    }
    if (!_veil || _veil->parentWidget() != page) {
        delete _veil.data();
        _veil = new SrShadeVeil(page);
    }
    // Values go in before show(), so the first paint already uses the right table.
    _veil->setValues(_bright, _ink);
    _veil->show();
    return page;
}

QWidget* SrShade::veil() const { return _veil; }

QToolButton* SrShade::_shadeBtn(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("srShade"));
    b->setText(QStringLiteral("☀"));
    b->setAutoRaise(true);
    b->setCheckable(true);
    b->setToolTip(srTr("srShadeTip"));
    connect(b, &QToolButton::clicked, this, [this, b] {
        _openShade(b->window());
        // A click flips the checkable button by itself; _refresh sets it back to whether shading
        // is on, as opening the sheet changes no value.
        _refresh();
    });
    _buttons.append(b);
    _refresh();
    return b;
}

// Builds a popup that deletes itself on close, closing any earlier one first. The sliders are
// created without values; _fillSheet sets them once _sheet points to the new frame.
QFrame* SrShade::_openShade(QWidget* over) {
    if (_sheet) _sheet->close();
    auto* sheet = new QFrame(over, Qt::Popup);
    sheet->setObjectName(QStringLiteral("srShadeSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedWidth(340);
    sheet->setStyleSheet(QStringLiteral("#srShadeSheet { background: white; border-radius: 12px; border: 1px solid #D5E3E0; }"));
    auto* shadow = new QGraphicsDropShadowEffect(sheet);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 3);
    sheet->setGraphicsEffect(shadow);
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(16, 14, 16, 10);
    auto* title = new QLabel(srTr("srShadeTitle"), sheet);
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: #00695C;"));
    col->addWidget(title);
    // The label's name is the slider's name plus "Value", and _fillSheet finds both by these
    // names, so they must change together.
    auto row = [&](const char* name, const QString& icon, const QString& label, double lo, double hi, bool bright) {
        auto* line = new QHBoxLayout;
        auto* i = new QLabel(icon, sheet);
        i->setStyleSheet(QStringLiteral("color: #00695C;"));
        line->addWidget(i);
        auto* l = new QLabel(label, sheet);
        l->setFixedWidth(74);
        line->addWidget(l);
        auto* s = new QSlider(Qt::Horizontal, sheet);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, kSliderSteps);
        line->addWidget(s, 1);
        auto* v = new QLabel(sheet);
        v->setObjectName(QString::fromLatin1(name) + QStringLiteral("Value"));
        v->setFixedWidth(38);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(v);
        connect(s, &QSlider::valueChanged, this, [this, lo, hi, bright](int pos) {
            const double x = sliderValue(pos, lo, hi);
            // The other value is passed on from its member, not read from its slider, so moving
            // one slider leaves an out-of-range stored value of the other intact.
            if (bright) setValues(x, _ink);
            else setValues(_bright, x);
            _saveShade();
        });
        col->addLayout(line);
    };
    row("srBrightSlider", QStringLiteral("☀"), srTr("srBright"), kBrightMin, kBrightMax, true);
    row("srInkSlider", QStringLiteral("A"), srTr("srInk"), kInkMin, kInkMax, false);
    auto* reset = new QToolButton(sheet);
    reset->setObjectName(QStringLiteral("srShadeReset"));
    reset->setText(QStringLiteral("↺ ") + srTr("srShadeReset"));
    reset->setAutoRaise(true);
    connect(reset, &QToolButton::clicked, this, [this] {
        setValues(1.0, 1.0);
        _saveShade();
    });
    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    foot->addWidget(reset);
    col->addLayout(foot);
    _sheet = sheet;
    _fillSheet();
    sheet->adjustSize();
    if (over) {
        // A popup is placed in screen coordinates. Its right edge sits 12 pixels inside that of
        // `over`: for a width of 400 the sheet starts at 400 - 12 - 340 = 48. adjustSize must have
        // run before this.
        const QPoint at = over->mapToGlobal(QPoint(over->width() - 12 - sheet->width(), 56));
        sheet->move(at);
    }
    sheet->show();
    return sheet;
}

void SrShade::_fillSheet() {
    if (!_sheet) return;
    auto put = [&](const char* name, double v, double lo, double hi) {
        // Blocking signals also breaks a loop: a slider move reaches setValues, _refresh and then
        // this setValue, which would otherwise fire valueChanged and save again.
        if (auto* s = _sheet->findChild<QSlider*>(QString::fromLatin1(name))) {
            // The thumb shows the value within its range; a value stored outside stays as it is.
            const QSignalBlocker quiet(s);
            s->setValue(sliderPos(v, lo, hi));
        }
        if (auto* l = _sheet->findChild<QLabel*>(QString::fromLatin1(name) + QStringLiteral("Value")))
            l->setText(percent(v));
    };
    put("srBrightSlider", _bright, kBrightMin, kBrightMax);
    put("srInkSlider", _ink, kInkMin, kInkMax);
}

// Applies the values without storing them; the slider and reset handlers call _saveShade
// afterwards. Listeners to changed() find the veil and buttons already updated.
void SrShade::setValues(double bright, double ink) {
    _bright = bright;
    _ink = ink;
    _refresh();
    emit changed();
}

void SrShade::_refresh() {
    _shade(_page);
    const QColor c = QColor::fromRgba(on() ? kShadeTeal : kShadeGrey);
    for (const QPointer<QToolButton>& b : std::as_const(_buttons)) {
        // A button destroyed with its window leaves a null entry in the list.
        if (!b) continue;
        b->setChecked(on());
        b->setProperty("srColor", c);
        QPalette pal = b->palette();
        pal.setColor(QPalette::ButtonText, c);
        b->setPalette(pal);
    }
    _fillSheet();
}

void SrShade::_saveShade() const {
    Preferences& prefs = Preferences::instance();
    prefs.setDouble(QStringLiteral("sr_bright_v1"), _bright);
    prefs.setDouble(QStringLiteral("sr_ink_v1"), _ink);
}

void SrShade::_loadShade() {
    const Preferences& prefs = Preferences::instance();
    const double b = srShadeValue(prefs, QStringLiteral("sr_bright_v1"));
    const double k = srShadeValue(prefs, QStringLiteral("sr_ink_v1"));
    // Stored values equal to the current ones cause no refresh and no changed() signal.
    if (b != _bright || k != _ink) setValues(b, k);
}

} // namespace zelvora

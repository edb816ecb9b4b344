/*
 * Builds the viewer settings panel and the swatch grid in it. A click on a swatch, chip or switch
 * writes to ViewerPrefs, and a slider movement writes the font size to appSettings(). Both
 * announce changes through signals that lead back to _refresh(), which sets every control from the
 * stored values, so no control has to know about another. _syncing is raised while code moves a
 * control, so that the slider and the switch do not write that movement back. Texts come from
 * _retranslate(), which runs at the end of the constructor and on each language change and
 * finishes with _refresh().
 */
#include "ui/reader/viewer_settings_sheet.h"

#include "services/reading/viewer_prefs.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/sheet_presenter.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/palette.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

const QColor kThinRing(0xC9, 0xDA, 0xDF);
constexpr int kSwatch = 40;
constexpr int kSwatchGap = 12;
constexpr int kSliderScale = 100; // the slider counts hundredths, so 14.5 stands where it is

// Sets only the font; the text is filled in later by _retranslate() or, for the size heading, by
// _refresh().
QLabel* heading(QWidget* parent) {
    auto* l = new QLabel(parent);
    QFont f = l->font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

QPushButton* chip(QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setCheckable(true);
    // Qt does not keep the chips of a row exclusive. _refresh() checks the one whose key matches
    // the stored preference and unchecks the others.
    b->setAutoExclusive(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: white; color: #1B2A30; border: 1px solid #C9DADF; border-radius: 8px; "
            "padding: 4px 12px; min-height: 22px; }"
            "QPushButton:checked { background: #CFE6F0; color: %1; border: 1px solid %2; }")
            .arg(palette::hex(palette::kBrandDeep), palette::hex(palette::kBrand)));
    return b;
}

} // namespace

// --- swatches ---

SwatchGrid::SwatchGrid(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes the height depend on the width, so a layout asks heightForWidth() and gives the grid
    // more room when the swatches wrap.
    p.setHeightForWidth(true);
    setSizePolicy(p);
    // The grid keeps no selection of its own: paintEvent() reads the stored background, so a
    // change of preference needs just a repaint.
    connect(&ViewerPrefs::i(), &ViewerPrefs::changed, this, qOverload<>(&QWidget::update));
}

int SwatchGrid::_perLine(int width) const {
    // n swatches need 52n - 12 pixels, as the last one has no gap after it; adding one gap to the
    // width makes the division exact. At 200 pixels, 212 / 52 gives 4. The minimum of 1 keeps the
    // callers from dividing by zero in a very narrow widget.
    return std::max(1, (width + kSwatchGap) / (kSwatch + kSwatchGap));
}

int SwatchGrid::heightForWidth(int width) const {
    const int n = int(ViewerPrefs::backgrounds().size());
    // Rounds up to whole lines. With 8 swatches and a width of 200 there are 4 per line, so 2
    // lines and a height of 2 * 40 + 12 + 4 = 96. The last 4 pixels are the margin of 2 above and
    // below.
    const int lines = (n + _perLine(width) - 1) / _perLine(width);
    return lines * kSwatch + (lines - 1) * kSwatchGap + 4;
}

QSize SwatchGrid::sizeHint() const {
    const int n = int(ViewerPrefs::backgrounds().size());
    // Prefers all swatches on a single line; narrower widths wrap.
    const int w = n * kSwatch + (n - 1) * kSwatchGap + 4;
    return {w, heightForWidth(w)};
}

QSize SwatchGrid::minimumSizeHint() const {
    return {kSwatch + 4, heightForWidth(kSwatch + 4)};
}

QPoint SwatchGrid::centreOf(const QString& key) const {
    const auto& list = ViewerPrefs::backgrounds();
    const int per = _perLine(width() - 4);
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].key != key) continue;
        const int x = 2 + (i % per) * (kSwatch + kSwatchGap) + kSwatch / 2;
        const int y = 2 + (i / per) * (kSwatch + kSwatchGap) + kSwatch / 2;
        return {x, y};
    }
    // A key that is not in the palette gives the point (0, 0).
    return {};
}

void SwatchGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString current = ViewerPrefs::i().bg();
    for (const ViewerBackground& b : ViewerPrefs::backgrounds()) {
        const QPointF c = centreOf(b.key);
        const bool marked = b.key == current;
        const qreal ring = marked ? 2.4 : 1.0;
        p.setPen(QPen(marked ? palette::kBrand : kThinRing, ring));
        p.setBrush(b.color);
        // The pen is centred on the outline, so half the ring is taken off the radius. Both kinds
        // of swatch then end exactly 20 pixels from the centre: 18.8 + 1.2 when marked, 19.5 + 0.5
        // otherwise.
        const qreal r = kSwatch / 2.0 - ring / 2;
        p.drawEllipse(c, r, r);
        if (!marked) continue;
        // The tick must stand out from the swatch it lies on, hence white on dark colours and the
        // brand colour on light ones.
        QPen tick(b.dark ? QColor(Qt::white) : palette::kBrand, 2.4, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(c + QPointF(-8, 0));
        path.lineTo(c + QPointF(-2.5, 5.5));
        path.lineTo(c + QPointF(8.5, -6));
        p.drawPath(path);
    }
}

void SwatchGrid::mouseReleaseEvent(QMouseEvent* event) {
    for (const ViewerBackground& b : ViewerPrefs::backgrounds()) {
        const QPointF d = event->position() - QPointF(centreOf(b.key));
        // Only the circle itself counts; a release in a gap or in the corner of a cell picks
        // nothing.
        if (std::hypot(d.x(), d.y()) <= kSwatch / 2.0) {
            emit picked(b.key);
            return;
        }
    }
}

// --- sheet ---

ViewerSettingsSheet::ViewerSettingsSheet(QWidget* parent) : QWidget(parent) {
    // The colour page theme in every theme mode, e-ink too.
    applyTheme(this, colorTheme());
    // paintEvent() draws the white shape itself. A background filled by Qt would also colour the
    // area outside the rounded top corners.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_StyledBackground, false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 18, 20, 20);
    root->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("x-office-document"),
                                     style()->standardIcon(QStyle::SP_FileDialogContentsView))
                        .pixmap(20, 20));
    _title = new QLabel(this);
    QFont tf = _title->font();
    tf.setPixelSize(16);
    tf.setBold(true);
    _title->setFont(tf);
    titleRow->addWidget(icon);
    titleRow->addWidget(_title, 1);
    root->addLayout(titleRow);

    _bgHeading = heading(this);
    root->addWidget(_bgHeading);
    _swatches = new SwatchGrid(this);
    root->addWidget(_swatches);
    connect(_swatches, &SwatchGrid::picked, this,
            [](const QString& key) { ViewerPrefs::i().set({.bg2 = key}); });

    _fontHeading = heading(this);
    root->addWidget(_fontHeading);
    auto* fontRow = new QHBoxLayout;
    for (const ViewerFont& f : ViewerPrefs::fonts()) {
        QPushButton* b = chip(this);
        // _refresh() reads this key back and compares it with the stored font to decide whether
        // the chip is checked.
        b->setProperty("fontKey", f.key);
        QFont bf;
        bf.setFamily(installedFontFamilyFor(f.family));
        bf.setPixelSize(13);
        b->setFont(bf);
        connect(b, &QPushButton::clicked, this, [key = f.key] { ViewerPrefs::i().set({.font2 = key}); });
        fontRow->addWidget(b);
        // The chips stay in the order of ViewerPrefs::fonts(), because _retranslate() pairs them
        // with the fonts by index.
        _fontChips.append(b);
    }
    fontRow->addStretch(1);
    root->addLayout(fontRow);

    _sizeHeading = heading(this);
    root->addWidget(_sizeHeading);
    _slider = new QSlider(Qt::Horizontal, this);
    _slider->setRange(10 * kSliderScale, 32 * kSliderScale);
    _slider->setSingleStep(kSliderScale);
    _slider->setPageStep(kSliderScale);
    _slider->setTickInterval(kSliderScale);
    root->addWidget(_slider);
    // A drag to 1437 rounds to 14, so the slider is put back to 1400 and 14 is stored. The inner
    // setValue() emits valueChanged again, and _syncing makes that nested call return at once.
    connect(_slider, &QSlider::valueChanged, this, [this](int value) {
        if (_syncing) return;
        // Every movement lands on a whole size: 22 steps from 10 to 32.
        const int whole = qRound(double(value) / kSliderScale);
        if (value != whole * kSliderScale) {
            _syncing = true;
            _slider->setValue(whole * kSliderScale);
            _syncing = false;
        }
        appSettings().setReaderFontSize(whole);
    });

    _flowHeading = heading(this);
    root->addWidget(_flowHeading);
    auto* flowRow = new QHBoxLayout;
    // The order matters: _retranslate() labels index 0 as scroll and index 1 as page.
    for (const char* key : {"scroll", "page"}) {
        QPushButton* b = chip(this);
        b->setProperty("flowKey", QString::fromLatin1(key));
        connect(b, &QPushButton::clicked, this,
                [k = QString::fromLatin1(key)] { ViewerPrefs::i().set({.flow2 = k}); });
        flowRow->addWidget(b);
        _flowChips.append(b);
    }
    flowRow->addStretch(1);
    root->addLayout(flowRow);

    auto* animRow = new QHBoxLayout;
    _animLabel = new QLabel(this);
    _anim = new QCheckBox(this);
    _anim->setStyleSheet(
        QStringLiteral("QCheckBox::indicator { width: 40px; height: 22px; border-radius: 11px; }"
                       "QCheckBox::indicator:unchecked { background: #C9DADF; }"
                       "QCheckBox::indicator:checked { background: %1; }")
            .arg(palette::hex(palette::kBrand)));
    animRow->addWidget(_animLabel, 1);
    animRow->addWidget(_anim);
    root->addLayout(animRow);
    root->addStretch(1);
    // toggled also fires when _refresh() calls setChecked(), so it needs the guard. The chips use
    // clicked, which setChecked() does not emit.
    connect(_anim, &QCheckBox::toggled, this, [this](bool on) {
        if (!_syncing) ViewerPrefs::i().set({.anim2 = on});
    });

    connect(&ViewerPrefs::i(), &ViewerPrefs::changed, this, &ViewerSettingsSheet::_refresh);
    connect(&appSettings(), &AppSettings::changed, this, &ViewerSettingsSheet::_refresh);
    connect(&L10nService::instance(), &L10nService::changed, this, &ViewerSettingsSheet::_retranslate);
    // Must come last, as it writes to every label and chip created above.
    _retranslate();
}

void ViewerSettingsSheet::_retranslate() {
    const L10nService& l = L10nService::instance();
    _title->setText(l.tr(QStringLiteral("wqmViewerSettings")));
    _bgHeading->setText(l.tr(QStringLiteral("wqmViewerBg")));
    _fontHeading->setText(l.tr(QStringLiteral("wqmViewerFont")));
    _flowHeading->setText(l.tr(QStringLiteral("wqmViewerFlow")));
    _animLabel->setText(l.tr(QStringLiteral("wqmViewerAnim")));
    const auto& fonts = ViewerPrefs::fonts();
    for (int i = 0; i < _fontChips.size(); ++i) {
        const ViewerFont& f = fonts[i];
        // These two keys have translated names; the other fonts show their own label.
        if (f.key == QLatin1String("batang"))
            _fontChips[i]->setText(l.tr(QStringLiteral("wqmFontSerif")));
        else if (f.key == QLatin1String("dotum"))
            _fontChips[i]->setText(l.tr(QStringLiteral("wqmFontGothic")));
        else
            _fontChips[i]->setText(f.label); // a family name, the same in every language
    }
    _flowChips[0]->setText(l.tr(QStringLiteral("wqmFlowScroll")));
    _flowChips[1]->setText(l.tr(QStringLiteral("wqmFlowPage")));
    // The size heading joins a translated text and a number, so it is rebuilt in _refresh() and
    // not here.
    _refresh();
}

void ViewerSettingsSheet::_refresh() {
    const ViewerPrefs& prefs = ViewerPrefs::i();
    // Without the guard, loading a stored size of 14.5 would run the slider's handler, which would
    // round it and store 15.
    _syncing = true;
    for (QAbstractButton* b : std::as_const(_fontChips))
        b->setChecked(b->property("fontKey").toString() == prefs.font());
    for (QAbstractButton* b : std::as_const(_flowChips))
        b->setChecked(b->property("flowKey").toString() == prefs.flow());
    _anim->setChecked(prefs.anim());
    const double size = appSettings().readerFontSize();
    // A size outside 10 to 32 puts the slider at the nearest end and leaves the stored value as it
    // is.
    _slider->setValue(qRound(std::clamp(size, 10.0, 32.0) * kSliderScale));
    _syncing = false;
    _sizeHeading->setText(fontSizeHeading());
    _swatches->update();
}

QString ViewerSettingsSheet::markedBackground() const {
    // Returns the stored key only if the palette contains it. Otherwise the result is empty, which
    // matches paintEvent() marking no swatch.
    const QString bg = ViewerPrefs::i().bg();
    for (const ViewerBackground& b : ViewerPrefs::backgrounds())
        if (b.key == bg) return bg;
    return {};
}

QString ViewerSettingsSheet::fontSizeHeading() const {
    // std::lround: halves go away from zero.
    return L10nService::instance().tr(QStringLiteral("wqmViewerFontSize")) + QStringLiteral(" — ") +
           QString::number(std::lround(appSettings().readerFontSize()));
}

void ViewerSettingsSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // White, with rounded top corners only.
    const QRectF r = rect();
    QPainterPath path;
    // The rounded rectangle and the plain one over the lower half overlap. The default odd-even
    // rule would leave that overlap unfilled; the winding rule fills both as one shape, with
    // square bottom corners.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(r, 20, 20);
    path.addRect(r.adjusted(0, r.height() / 2, 0, 0));
    p.fillPath(path, Qt::white);
}

void showWqmViewerSettings(QWidget* context) {
    SheetPresenter::present(context, new ViewerSettingsSheet);
}

} // namespace zelvora

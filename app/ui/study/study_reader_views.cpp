/*
 * Shows paired left and right paragraphs in two full-page views: a dark reader with falling stars
 * and a paper-like e-book page. Both feed a ParagraphListView through a row-counting model and a
 * cell factory whose callback builds a row's widgets from _paras and the current mode, so a mode
 * change has to reset the model. In the dark reader, scrolling dims the text and brings out the
 * stars, and two timers undo this after a pause. The image, font and text helpers are shared by
 * both views, and each view must detach its list from the factory before deleting it.
 */
#include "ui/study/study_reader_views.h"

#include "services/settings/app_settings.h"
#include "ui/common/counted_rows.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/reader/formatted_text_view.h"

#include <QBuffer>
#include <QEasingCurve>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace zelvora {

namespace {

// Colours of the dark reader; the e-book page takes its own from paperFor.
const QColor kReaderPage(0x07, 0x0B, 0x14);
const QColor kReaderCard(0x0D, 0x14, 0x22);
const QColor kReaderBlue(0x7F, 0xB7, 0xFF);
const QColor kReaderLeft(0xE6, 0xEE, 0xFB);
const QColor kReaderRight(0xCF, 0xE0, 0xF5);

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

// Style sheets take the alpha here as 0 to 255: kReaderBlue at an alpha of 0.2 becomes
// "rgba(127,183,255,51)".
QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// QImageReader's own allocation limit is one value for the whole process, which other readers
// set as they need: the size the header declares is held to ours before anything is decoded.
QImage decodeImageDevice(QIODevice* device) {
    QImageReader reader(device);
    reader.setAutoTransform(true);
    // Counts four bytes per pixel, so 4000 x 3000 stands for 48000000 bytes. The cast comes first
    // so that the product is computed in 64 bits. A format that does not report its size passes
    // this test and goes straight to read().
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > qint64(kStudyImageAllocMb) * 1024 * 1024)
        return {};
    return reader.read();
}

// An image painted to fit its width (and a height limit) without cropping.
class StudyImageBox : public QWidget {
  public:
    // The limits are in pixels, and 0 or less means no limit; a radius of 0 paints square corners.
    StudyImageBox(QImage image, int maxWidth, int maxHeight, Qt::Alignment align, double radius, QWidget* parent)
        : QWidget(parent), _image(std::move(image)), _maxW(maxWidth), _maxH(maxHeight), _align(align), _radius(radius) {
        setObjectName(QStringLiteral("studyImage"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // The height follows from the width, so layouts must ask heightForWidth; otherwise a narrowed
    // box would keep the height of the wide one.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return _fitted(w).height(); }
    QSize sizeHint() const override { return _fitted(std::min(_maxW > 0 ? _maxW : _image.width(), _image.width())); }
    const QImage& image() const { return _image; }

  protected:
    void paintEvent(QPaintEvent*) override {
        // Uses the same calculation as heightForWidth, so the painted picture matches the height
        // the layout was told. Left alignment is the case where x stays 0.
        const QSize s = _fitted(width());
        int x = 0;
        if (_align & Qt::AlignHCenter) x = (width() - s.width()) / 2;
        else if (_align & Qt::AlignRight) x = width() - s.width();
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF target(x, 0, s.width(), s.height());
        if (_radius > 0) {
            QPainterPath clip;
            clip.addRoundedRect(target, _radius, _radius);
            p.setClipPath(clip);
        }
        p.drawImage(target, _image);
    }

  private:
    // Shrinks but does not enlarge, since the width is capped by the image's own. An 800 x 600
    // image offered 400 becomes 400 x 300, and with a height limit of 150 it becomes 200 x 150.
    QSize _fitted(int width) const {
        if (_image.isNull() || width <= 0) return {0, 0};
        int w = std::min(width, _image.width());
        if (_maxW > 0) w = std::min(w, _maxW);
        QSize s = _image.size().scaled(QSize(w, _maxH > 0 ? _maxH : INT_MAX / 2), Qt::KeepAspectRatio);
        // A very flat image would round to no height: 3000 x 2 at width 300 gives 0, which is
        // raised to 1. A null image has already returned an empty size above.
        return s.expandedTo(QSize(1, 1));
    }
    QImage _image;
    int _maxW;
    int _maxH;
    Qt::Alignment _align;
    double _radius;
};

// A rounded card painted in one widget: cheaper than a style sheet per card.
class ReaderCardFrame : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(kReaderBlue, 0.2), 1));
        p.setBrush(kReaderCard);
        // The half-pixel inset puts the one-pixel pen on whole pixels, so the border is neither
        // blurred nor cut at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

QLabel* colouredLabel(const QString& text, const QColor& color, int px, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Keeps markup characters in a title or label literal instead of letting QLabel detect rich
    // text.
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

QToolButton* modeButton(const QString& text, bool current, const QColor& fg, const QColor& currentBg,
                        const QColor& otherFg, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    // A click flips the checked state by itself, so the owner has to set the right one again when
    // the current mode is clicked.
    b->setCheckable(true);
    b->setChecked(current);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; padding: 3px 8px; font-size: "
                                    "12px; color: %1; background: %2; }")
                         .arg(rgba(current ? fg : otherFg), current ? rgba(currentBg) : QStringLiteral("transparent")));
    return b;
}

QToolButton* closeButton(const QColor& color, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("studyViewClose"));
    b->setText(QStringLiteral("✕"));
    b->setAutoRaise(true);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; color: %1; font-size: 18px; }").arg(rgba(color)));
    return b;
}

QLabel* bookIcon(const QColor& color, QWidget* parent) {
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6));
    p.drawRoundedRect(QRectF(2.5, 3.5, 7, 13), 1.5, 1.5);
    p.drawRoundedRect(QRectF(10.5, 3.5, 7, 13), 1.5, 1.5);
    // Painting has to end before the label takes the pixmap, as a pixmap should not be copied
    // while a painter is active on it.
    p.end();
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("studyBookIcon"));
    label->setPixmap(pm);
    return label;
}

QWidget* readerDivider(const QColor& color, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain QWidget draws nothing of its own; filling it with the Window colour set below is
    // what makes the line visible.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, color);
    line->setPalette(pal);
    return line;
}

FormattedTextStyle textStyle(const QColor& color, double size) {
    FormattedTextStyle s;
    s.color = color;
    s.fontSize = size;
    return s;
}

} // namespace

// Accepts either "b64:" followed by encoded image data or a file path. Every failure, from an
// empty reference to an undecodable image, gives a null image, so callers need just one isNull
// test.
QImage studyImageFromRef(const QString& ref) {
    if (ref.startsWith(QLatin1String("b64:"))) {
        // The length is tested on the encoded text, without the four characters of the prefix,
        // before memory is spent on decoding.
        if (ref.size() - 4 > kStudyImageBase64Max) return {};
        const auto decoded =
            QByteArray::fromBase64Encoding(ref.mid(4).trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // Decoding stops at the first invalid character, so damaged data is refused as a whole
        // rather than decoded in part.
        if (!decoded || decoded.decoded.isEmpty()) return {};
        QByteArray bytes = decoded.decoded;
        // The buffer reads from bytes without owning it, so bytes has to stay alive until the
        // image is decoded.
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::ReadOnly)) return {};
        return decodeImageDevice(&buffer);
    }
    if (ref.isEmpty()) return {};
    const QFileInfo info(ref);
    // A pipe or a device would block or never end; a huge file is not worth reading.
    if (!info.isFile() || info.size() > kStudyImageFileMax) return {};
    QFile file(ref);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Read no more than the limit, whatever the file became since it was looked at.
    QByteArray bytes = file.read(kStudyImageFileMax + 1);
    // Asking for one byte more than the limit tells a file of exactly the limit, which is
    // accepted, from a longer one.
    if (bytes.size() > kStudyImageFileMax) return {};
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    return decodeImageDevice(&buffer);
}

QWidget* studyImageBox(const QImage& image, int maxWidth, int maxHeight, Qt::Alignment align, double radius,
                       QWidget* parent) {
    return new StudyImageBox(image, maxWidth, maxHeight, align, radius, parent);
}

// Empty when the setting is blank, which studyUseScriptureFont takes as "keep the widget's font".
QString studyScriptureFont() {
    return appSettings().userNoteFont().trimmed();
}

// Replaces just the family and keeps size and weight, so it can be called on a text widget that is
// already styled.
void studyUseScriptureFont(QWidget* text) {
    const QString family = studyScriptureFont();
    if (family.isEmpty()) return;
    QFont f = text->font();
    f.setFamily(family);
    text->setFont(f);
}

FormattedTextView* tsFmtText(const QString& text, const FormattedTextStyle& style, QWidget* parent) {
    auto* view = new FormattedTextView(parent);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    view->setMarkup(text, style);
    return view;
}

// ---- stars ----

int StarFallPainter::trailAlpha(double level) {
    // At level 1 this is 0.18 * 255 = 45.9, rounded to 46; the dot's 191 makes it stand out from
    // its trail.
    return int(std::lround(0.18 * level * 255));
}

int StarFallPainter::dotAlpha(double level) {
    return int(std::lround(0.75 * level * 255));
}

// Height wraps around, so a star leaving at the bottom comes in again at the top: phase 0.9, speed
// 0.5 and t 0.4 give 1.1, which becomes 0.1. fmod keeps the sign of its argument, hence the
// correction for negative values.
QPointF StarFallPainter::starPoint(const FallingStar& star, double t, const QSizeF& size) {
    double y = std::fmod(star.phase + star.speed * t, 1.0);
    if (y < 0) y += 1.0;
    return {star.x * size.width(), y * size.height()};
}

void StarFallPainter::paint(QPainter& painter, const QSizeF& size) const {
    if (level <= 0.01) return;
    QColor trail = kReaderBlue;
    trail.setAlpha(trailAlpha(level));
    QColor dot(Qt::white);
    dot.setAlpha(dotAlpha(level));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const FallingStar& star : stars) {
        const QPointF at = starPoint(star, t, size);
        painter.setPen(QPen(trail, 1));
        // The trail reaches upwards because the stars fall: a star of size 2 gets a line of 14
        // pixels above it.
        painter.drawLine(at, QPointF(at.x(), at.y() - 7 * star.size));
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(at, star.size, star.size);
    }
    painter.restore();
}

// Compares time and level but not the star list, which the reader fills once in its constructor.
// NaN differs from everything, itself included, which serves as "no frame yet".
bool StarFallPainter::shouldRepaint(const StarFallPainter& previous) const {
    const auto differs = [](double a, double b) { return std::isnan(a) || std::isnan(b) || a != b; };
    return differs(t, previous.t) || differs(level, previous.level);
}

class StarLayer : public QWidget {
  public:
    explicit StarLayer(ScriptureReaderView* view) : QWidget(view), _view(view) {
        setObjectName(QStringLiteral("studyStarLayer"));
        // The layer covers the same area as the list, so mouse events have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // Repaints only when the frame would differ and something is drawn in either.
    void tick() {
        const StarFallPainter next = _view->painter();
        if (!next.shouldRepaint(_last)) return;
        // The previous level counts too: when it drops from 1 to 0, one more update is needed to
        // wipe the stars already on screen. After that, ticks cause no repaint until the level
        // rises.
        const bool visible = next.level > 0.01 || _last.level > 0.01;
        _last = next;
        if (visible) update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const StarFallPainter frame = _view->painter();
        if (frame.level <= 0.01) return;
        QPainter p(this);
        frame.paint(p, QSizeF(size()));
        // Counts frames that were really drawn; a paint at level 0 has returned before this.
        ++_view->_starFrames;
    }

  private:
    ScriptureReaderView* _view;
    // The NaN time makes the first tick differ from this starting frame, whatever the clock shows.
    StarFallPainter _last{{}, std::nan(""), 0};
};

// ---- immersive reader ----

ScriptureReaderView::ScriptureReaderView(QList<StudyReaderPara> paras, QString leftLabel, QString rightLabel,
                                         QString title, QWidget* parent)
    : QWidget(parent), _paras(std::move(paras)), _leftLabel(std::move(leftLabel)), _rightLabel(std::move(rightLabel)),
      _title(std::move(title)) {
    setObjectName(QStringLiteral("scriptureReaderView"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kReaderPage);
    setPalette(pal);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 0);
    root->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->addWidget(bookIcon(kReaderBlue, this));
    auto* title_ = colouredLabel(_title, Qt::white, 16, true, this);
    title_->setObjectName(QStringLiteral("studyViewTitle"));
    // With the Ignored policy a long title cannot force the page wider, and the text itself is cut
    // at 600 pixels.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_->setText(title_->fontMetrics().elidedText(_title, Qt::ElideRight, 600));
    header->addWidget(title_, 1);
    auto* modes = new QHBoxLayout;
    modes->setSpacing(2);
    header->addLayout(modes);
    for (int i = 0; i < 3; ++i) {
        auto* holder = new QWidget(this);
        holder->setObjectName(QStringLiteral("studyModeHolder"));
        modes->addWidget(holder);
        _modeButtons << holder;
    }
    auto* close = closeButton(withAlpha(Qt::white, 0.7), this);
    connect(close, &QToolButton::clicked, this, &ScriptureReaderView::closeRequested);
    header->addWidget(close);
    root->addLayout(header);
    root->addWidget(readerDivider(withAlpha(Qt::white, 0.13), this));

    auto* area = new QWidget(this);
    auto* stack = new QStackedLayout(area);
    // Shows both widgets at once, one over the other; the default mode would hide all but the
    // current one.
    stack->setStackingMode(QStackedLayout::StackAll);
    _list = new ParagraphListView(area);
    _list->setObjectName(QStringLiteral("readerList"));
    // Focus stays with the page, so that space and the arrow keys reach keyPressEvent below.
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setFrameShape(QFrame::NoFrame);
    // The list and its viewport must stay unfilled, or they would cover the stars behind them.
    _list->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    _list->setContentPadding(QMargins(4, 8, 4, 24));
    // The callback reads the size of _paras whenever it is asked, so the model keeps no count of
    // its own.
    _model = new CountedRowModel([this] { return int(_paras.size()); }, this);
    // Runs _card for a row on demand, with the list's parent for the cell. The lambda captures
    // this, which is why the destructor has to detach the factory.
    _factory = new RowCellFactory([this](int row, QWidget* parent) { return _card(row, parent); });
    _list->setCellFactory(_factory);
    _list->setModel(_model);
    _starLayer = new StarLayer(this);
    _starLayer->setParent(area);
    stack->addWidget(_list);
    stack->addWidget(_starLayer);
    // The stars stand behind the text.
    _starLayer->lower();
    root->addWidget(area, 1);

    _opacity = new QGraphicsOpacityEffect(_list);
    _opacity->setOpacity(1.0);
    // Off at the start, because the text is fully opaque until the first scroll.
    _opacity->setEnabled(false);
    _list->setGraphicsEffect(_opacity);
    _fade = new QVariantAnimation(this);
    _fade->setDuration(kFadeMs);
    _fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double o = v.toDouble();
        _opacity->setOpacity(o);
        // Full opacity costs nothing when the effect is off.
        _opacity->setEnabled(o < 0.999);
    });

    // The stars, then their clock, then the scroll listener.
    auto* random = QRandomGenerator::global();
    // x and phase lie in [0, 1) as fractions of the area, so a resize needs no new stars. Speed
    // lies between 0.25 and 1 height per cycle, size between 0.7 and 2.5 pixels.
    for (int i = 0; i < kStarCount; ++i) {
        FallingStar s;
        s.x = random->generateDouble();
        s.phase = random->generateDouble();
        s.speed = 0.25 + 0.75 * random->generateDouble();
        s.size = 0.7 + 1.8 * random->generateDouble();
        _stars << s;
    }
    _starCtrl = new QVariantAnimation(this);
    _starCtrl->setStartValue(0.0);
    _starCtrl->setEndValue(1.0);
    _starCtrl->setDuration(kStarCycleMs);
    // Loops without end, even while the stars are hidden; tick then finds nothing visible and
    // skips the repaint.
    _starCtrl->setLoopCount(-1);
    connect(_starCtrl, &QVariantAnimation::valueChanged, this,
            [this](const QVariant&) { static_cast<StarLayer*>(_starLayer)->tick(); });
    _starCtrl->start();
    connect(_list, &ParagraphListView::scrollOffsetChanged, this, [this](int) { _onScroll(); });

    _keyScroll = new QVariantAnimation(this);
    _keyScroll->setDuration(250);
    _keyScroll->setEasingCurve(QEasingCurve::OutCubic);
    connect(_keyScroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _list->setScrollOffset(v.toInt()); });

    // Both timers are single-shot and are started again by each scroll event, so they fire once
    // the list has been still for their interval.
    _textBackTimer.setSingleShot(true);
    _textBackTimer.setInterval(kTextBackMs);
    connect(&_textBackTimer, &QTimer::timeout, this, &ScriptureReaderView::_textBack);
    _starHideTimer.setSingleShot(true);
    _starHideTimer.setInterval(kStarHideMs);
    connect(&_starHideTimer, &QTimer::timeout, this, &ScriptureReaderView::_starHide);

    _rebuildModes();
    setFocus();
}

// The child widgets outlive this body and the members, since QWidget's destructor deletes them
// later. The list therefore has to let go of the model and the factory now, as their callbacks use
// _paras and this. The factory has no parent and is deleted by hand.
ScriptureReaderView::~ScriptureReaderView() {
    _textBackTimer.stop();
    _starHideTimer.stop();
    _starCtrl->stop();
    _list->setModel(nullptr);
    _list->setCellFactory(nullptr);
    delete _factory;
}

void ScriptureReaderView::_rebuildModes() {
    const QStringList modes{QStringLiteral("both"), QStringLiteral("left"), QStringLiteral("right")};
    // The combined mode is labelled with both names, such as "A·B" for the labels "A" and "B". The
    // order must match the modes list, as both are read with the same index.
    const QStringList labels{_leftLabel + QStringLiteral("·") + _rightLabel, _leftLabel, _rightLabel};
    for (int i = 0; i < 3; ++i) {
        QWidget* holder = _modeButtons[i];
        // A widget accepts one layout at a time, so the old one has to go before a new one is set.
        // Deleting it leaves its widgets alive, which the next line removes.
        delete holder->layout();
        qDeleteAll(holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        auto* lay = new QHBoxLayout(holder);
        lay->setContentsMargins(0, 0, 0, 0);
        auto* b = modeButton(labels[i], _mode == modes[i], Qt::white, withAlpha(kReaderBlue, 0.2),
                             withAlpha(Qt::white, 0.54), holder);
        b->setObjectName(QStringLiteral("studyMode_") + modes[i]);
        const QString mode = modes[i];
        connect(b, &QToolButton::clicked, this, [this, mode] { setMode(mode); });
        lay->addWidget(b);
    }
}

void ScriptureReaderView::setMode(const QString& mode) {
    // Clicking the current mode has unchecked its button, so the buttons are made again to show it
    // checked. The rows stay as they are, which also spares them a rebuild.
    if (mode == _mode) {
        _rebuildModes();
        return;
    }
    _mode = mode;
    _rebuildModes();
    // Cells are built for one mode, so the model is reset after _mode is stored; the other order
    // would let new cells see the old mode.
    _model->reset();
}

// While the effect is disabled the list is drawn fully opaque, whatever value the effect still
// holds.
double ScriptureReaderView::shownOpacity() const {
    return _opacity->isEnabled() ? _opacity->opacity() : 1.0;
}

double ScriptureReaderView::clockValue() const {
    return _starCtrl->currentValue().toDouble();
}

void ScriptureReaderView::setClockValue(double t) {
    // The remainder maps t = 1 to time 0, the start of the next cycle, and keeps the time within
    // one loop. Values outside 0 to 1 are clamped first.
    _starCtrl->setCurrentTime(int(std::lround(std::clamp(t, 0.0, 1.0) * kStarCycleMs)) % kStarCycleMs);
    static_cast<StarLayer*>(_starLayer)->tick();
}

StarFallPainter ScriptureReaderView::painter() const {
    return StarFallPainter{_stars, clockValue(), _starLevel};
}

// Starts from the opacity on screen, so a fade that is reversed halfway continues from there
// without a jump.
void ScriptureReaderView::_fadeTo(double opacity) {
    _fade->stop();
    _fade->setStartValue(shownOpacity());
    _fade->setEndValue(opacity);
    _fade->start();
}

void ScriptureReaderView::_onScroll() {
    // _textOpacity is the target of the fade, not the value shown at the moment. Once the stars
    // are out and that target is at or below 0.35, further scroll events skip this block and
    // merely push both timers back, so the fade is not restarted.
    if (_starLevel < 1 || _textOpacity > 0.35) {
        _starLevel = 1;
        _textOpacity = kDimmed;
        _fadeTo(_textOpacity);
        static_cast<StarLayer*>(_starLayer)->tick();
    }
    _starHideTimer.start();
    _textBackTimer.start();
}

// Sets the target back to 1, which also makes the test in _onScroll true again for the next
// scroll.
void ScriptureReaderView::_textBack() {
    if (!isVisible()) return;
    _textOpacity = 1;
    _fadeTo(_textOpacity);
}

// The tick repaints at once, so the stars go without waiting for the clock.
void ScriptureReaderView::_starHide() {
    if (!isVisible()) return;
    _starLevel = 0;
    static_cast<StarLayer*>(_starLayer)->tick();
}

void ScriptureReaderView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool ours = key == Qt::Key_Space || key == Qt::Key_Down || key == Qt::Key_Up;
    // Keys held down count once, and keys not handled here go to QWidget so that a parent can use
    // them. Without a visible viewport there is no step to compute.
    if (!ours || event->isAutoRepeat() || _list->viewport()->height() <= 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A step is 85% of the visible height, so some lines stay in view: 600 pixels move by 510. The
    // target is held inside the list, so Up from offset 300 stops at 0 instead of -210.
    const int step = int(std::lround(0.85 * _list->viewport()->height()));
    const int current = _list->scrollOffset();
    const int target = std::clamp(key == Qt::Key_Up ? current - step : current + step, 0, _list->maxScrollOffset());
    _scrollTarget = target;
    _keyScroll->stop();
    _keyScroll->setStartValue(current);
    _keyScroll->setEndValue(target);
    // At either end there is no distance to animate, yet the key is still accepted and goes no
    // further.
    if (target != current) _keyScroll->start();
    event->accept();
}

namespace {
// The font is applied after the text and style are set, and replaces the family alone.
FormattedTextView* viewText(const QString& text, const FormattedTextStyle& style, QWidget* parent) {
    FormattedTextView* view = tsFmtText(text, style, parent);
    studyUseScriptureFont(view);
    return view;
}

// Left and right texts side by side, sharing the width equally, aligned at their tops.
QWidget* textPair(const QString& left, const FormattedTextStyle& leftStyle, const QString& right,
                  const FormattedTextStyle& rightStyle, int gap, const QString& prefix, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(prefix + QStringLiteral("Pair"));
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(gap);
    auto* l = viewText(left, leftStyle, row);
    l->setProperty("part", prefix + QStringLiteral("Left"));
    auto* r = viewText(right, rightStyle, row);
    r->setProperty("part", prefix + QStringLiteral("Right"));
    // The equal stretch of 1 splits the width evenly. Top alignment keeps a short text level with
    // the first line of a longer one beside it.
    lay->addWidget(l, 1, Qt::AlignTop);
    lay->addWidget(r, 1, Qt::AlignTop);
    return row;
}
} // namespace

// The order of the tests decides the fallback: "right" shows the right text even if blank, "both"
// makes a pair when there is a right text, and everything else shows the left text. A paragraph
// with the right text empty therefore uses the full width in "both".
QWidget* ScriptureReaderView::_body(const StudyReaderPara& para, QWidget* parent) const {
    const QString left = para.left.trimmed();
    const QString right = para.right.trimmed();
    const FormattedTextStyle leftStyle = textStyle(kReaderLeft, 17);
    const FormattedTextStyle rightStyle = textStyle(kReaderRight, 17);
    if (_mode == QLatin1String("right")) return viewText(right, rightStyle, parent);
    if (_mode == QLatin1String("both") && !right.isEmpty())
        return textPair(left, leftStyle, right, rightStyle, 18, QStringLiteral("reader"), parent);
    auto* l = viewText(left, leftStyle, parent);
    l->setProperty("part", QStringLiteral("readerLeft"));
    return l;
}

QWidget* ScriptureReaderView::_card(int row, QWidget* parent) const {
    const StudyReaderPara& para = _paras.at(row);
    auto* cell = new QWidget(parent);
    auto* outer = new QVBoxLayout(cell);
    outer->setContentsMargins(0, 0, 0, 12);
    auto* card = new ReaderCardFrame(cell);
    card->setObjectName(QStringLiteral("readerCard"));
    outer->addWidget(card);
    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(16, 12, 16, 14);
    lay->setSpacing(8);
    // The colour goes into the text: under the list's opacity effect a label's palette colour
    // was drawn black.
    const QString numText = QStringLiteral("§") + para.number;
    auto* num = colouredLabel(QString(), kReaderBlue, 12, false, card);
    num->setObjectName(QStringLiteral("readerNumber"));
    num->setTextFormat(Qt::RichText);
    num->setText(QStringLiteral("<span style=\"color:%1\">%2</span>").arg(kReaderBlue.name(), numText.toHtmlEscaped()));
    // The label's own text is now markup, so the bare number is kept as a property.
    num->setProperty("plain", numText);
    lay->addWidget(num, 0, Qt::AlignLeft);
    for (const QString& ref : para.images) {
        // Decoded again whenever the cell is built, as no cache is kept here. A reference that
        // yields no image is skipped and leaves no gap.
        const QImage img = studyImageFromRef(ref);
        if (img.isNull()) continue;
        lay->addWidget(studyImageBox(img, 0, 0, Qt::AlignLeft, 8, card));
    }
    // A paragraph with images alone gets no empty text widget below them.
    if (!para.left.trimmed().isEmpty() || !para.right.trimmed().isEmpty()) lay->addWidget(_body(para, card));
    return cell;
}

// ---- e-book ----

ScriptureEbookView::Paper ScriptureEbookView::paperFor(bool dark) {
    if (dark) return {QColor(0xE8, 0xE4, 0xDC), QColor(0xB9, 0xB4, 0xAA), QColor(0x1E, 0x1E, 0x22)};
    return {QColor(0x2B, 0x26, 0x20), QColor(0x6B, 0x62, 0x57), QColor(0xFA, 0xF6, 0xEF)};
}

ScriptureEbookView::ScriptureEbookView(QList<StudyReaderPara> paras, QString leftLabel, QString rightLabel,
                                       QString title, QWidget* parent)
    : QWidget(parent), _paras(std::move(paras)), _leftLabel(std::move(leftLabel)), _rightLabel(std::move(rightLabel)),
      _title(std::move(title)) {
    setObjectName(QStringLiteral("scriptureEbookView"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 0);
    root->setSpacing(6);
    // Left empty here; _restyle fills it and does so again after each change of mode or theme.
    _header = new QWidget(this);
    root->addWidget(_header);
    _list = new ParagraphListView(this);
    _list->setObjectName(QStringLiteral("ebookList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->viewport()->setAutoFillBackground(false);
    _list->setContentPadding(QMargins(16, 18, 16, 24));
    _model = new CountedRowModel([this] { return int(_paras.size()); }, this);
    _factory = new RowCellFactory([this](int row, QWidget* parent) { return _block(row, parent); });
    _list->setCellFactory(_factory);
    _list->setModel(_model);
    root->addWidget(_list, 1);
    // Comes last because it resets the model and fills the header, so both must exist by now.
    _restyle();
}

ScriptureEbookView::~ScriptureEbookView() {
    // Same order as in the other view: the list releases model and factory first, then the
    // factory, which has no parent, is deleted.
    _list->setModel(nullptr);
    _list->setCellFactory(nullptr);
    delete _factory;
}

void ScriptureEbookView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Setting the palette in _restyle sends a PaletteChange back here; the flag keeps that from
    // starting another restyle without end.
    if (event->type() == QEvent::PaletteChange && !_styling) _restyle();
}

// The theme is read from the palette the page inherits; the page's own colours are set on its
// background role only, which the check below ignores.
void ScriptureEbookView::_restyle() {
    _styling = true;
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QPalette();
    // A window colour with a lightness under 128 of 255 counts as a dark theme. The page's own
    // palette would not do here, as it holds the colour set by the previous run.
    _dark = inherited.color(QPalette::Window).lightness() < 128;
    const Paper p = paper();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, p.page);
    pal.setColor(QPalette::Base, p.page);
    setPalette(pal);

    delete _header->layout();
    qDeleteAll(_header->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* col = new QVBoxLayout(_header);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->addWidget(bookIcon(p.secondary, _header));
    auto* title = colouredLabel(_title, p.text, 16, true, _header);
    title->setObjectName(QStringLiteral("studyViewTitle"));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setText(title->fontMetrics().elidedText(_title, Qt::ElideRight, 600));
    row->addWidget(title, 1);
    // The buttons it pointed to were deleted with the header's children above.
    _modeButtons.clear();
    const QStringList modes{QStringLiteral("both"), QStringLiteral("left"), QStringLiteral("right")};
    const QStringList labels{_leftLabel + QStringLiteral("·") + _rightLabel, _leftLabel, _rightLabel};
    for (int i = 0; i < 3; ++i) {
        auto* b = modeButton(labels[i], _mode == modes[i], p.text, withAlpha(p.text, 0.1), withAlpha(p.text, 0.5),
                             _header);
        b->setObjectName(QStringLiteral("studyMode_") + modes[i]);
        const QString mode = modes[i];
        connect(b, &QToolButton::clicked, this, [this, mode] { setMode(mode); });
        row->addWidget(b);
        _modeButtons << b;
    }
    auto* close = closeButton(p.secondary, _header);
    connect(close, &QToolButton::clicked, this, &ScriptureEbookView::closeRequested);
    row->addWidget(close);
    col->addLayout(row);
    col->addWidget(readerDivider(withAlpha(p.secondary, 0.25), _header));
    // Text colours are fixed when a cell is built, so the rows have to be made again for the new
    // paper and mode.
    _model->reset();
    _styling = false;
}

// The header buttons and the rows both depend on the mode, and _restyle rebuilds both.
void ScriptureEbookView::setMode(const QString& mode) {
    _mode = mode;
    _restyle();
}

// Returns a widget even when the image cannot be read: then a box of fixed height 0, which _block
// recognises and deletes.
QWidget* ScriptureEbookView::_imgW(const QString& ref, QWidget* parent) const {
    const QImage img = studyImageFromRef(ref);
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("ebookImage"));
    auto* lay = new QVBoxLayout(box);
    if (img.isNull()) {
        lay->setContentsMargins(0, 0, 0, 0);
        box->setFixedHeight(0);
        return box;
    }
    lay->setContentsMargins(0, 10, 0, 10);
    lay->addWidget(studyImageBox(img, 520, 0, Qt::AlignHCenter, 6, box));
    return box;
}

QWidget* ScriptureEbookView::_block(int row, QWidget* parent) const {
    const StudyReaderPara& para = _paras.at(row);
    const QString left = para.left.trimmed();
    const QString right = para.right.trimmed();
    const Paper p = paper();
    FormattedTextStyle leftStyle = textStyle(p.text, 17);
    FormattedTextStyle rightStyle = textStyle(p.text, 17);
    auto* cell = new QWidget(parent);
    cell->setObjectName(QStringLiteral("ebookBlock"));
    QList<QWidget*> parts;
    auto* column = new QWidget(cell);
    auto* lay = new QVBoxLayout(column);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(6);
    for (const QString& ref : para.images) {
        QWidget* image = _imgW(ref, column);
        // A maximum height of 0 is the mark of an unreadable image, since a box with a picture
        // keeps Qt's large default maximum.
        if (image->maximumHeight() == 0) delete image;
        else parts << image;
    }
    // A pair needs both texts. In "both" with just one of them, the branch below adds that one
    // alone: left "a" and an empty right pass the first test and fail the second.
    if (_mode == QLatin1String("both") && !left.isEmpty() && !right.isEmpty()) {
        parts << textPair(left, leftStyle, right, rightStyle, 48, QStringLiteral("ebook"), column);
    } else {
        if (_mode != QLatin1String("right") && !left.isEmpty()) {
            auto* l = viewText(left, leftStyle, column);
            l->setProperty("part", QStringLiteral("ebookLeft"));
            parts << l;
        }
        if (_mode != QLatin1String("left") && !right.isEmpty()) {
            auto* r = viewText(right, rightStyle, column);
            r->setProperty("part", QStringLiteral("ebookRight"));
            parts << r;
        }
    }
    auto* outer = new QHBoxLayout(cell);
    // The list still has a row for this paragraph, so an empty one becomes a cell of height 0
    // instead of being left out.
    if (parts.isEmpty()) {
        delete column;
        outer->setContentsMargins(0, 0, 0, 0);
        cell->setFixedHeight(0);
        return cell;
    }
    for (QWidget* w : parts) lay->addWidget(w);
    // Limits the line length for reading: two columns may take 1100 pixels together, a single text
    // 720.
    column->setMaximumWidth(_mode == QLatin1String("both") ? 1100 : 720);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->setContentsMargins(0, 0, 0, 14);
    // The stretches on both sides share what the column leaves over, which centres it. In "both",
    // a row of 1400 pixels leaves 150 on each side.
    outer->addStretch(0);
    outer->addWidget(column, 1);
    outer->addStretch(0);
    return cell;
}

} // namespace zelvora

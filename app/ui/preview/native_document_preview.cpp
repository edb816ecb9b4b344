/*
 * Shows one document inside the app as a video player, a zoomable picture or a placeholder with
 * buttons that open it elsewhere. The frame's constructor creates a player for video paths and
 * then calls build, which picks the view; each switch goes through present, which swaps the widget
 * in the stack and announces the change. Pictures are decoded off the UI thread, and a generation
 * counter discards results that arrive after a newer build. The zoomable picture keeps its pan and
 * zoom in a single matrix, which the buttons, wheel and drag replace through setMatrix so that
 * label, painting and signal stay in step. Launching other programs goes through one shared opener
 * whose actions can be substituted.
 */
#include "ui/preview/native_document_preview.h"

#include "services/library/file_format.h"
#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"
#include "ui/theme/scaled_font.h"
#include "util/when_finished.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

// Opaque light grey as ARGB. The style sheets take it through QColor::name(), which writes only
// the RGB part.
constexpr QRgb kPreviewBorder = 0xFFE0E0E0;

QString previewText(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

// The frame's own icons on the 24-unit grid; the shared painter lacks these drawings.
void paintPreviewIcon(QPainter& p, const QString& name, const QColor& color) {
    // Strokes only, with no fill, unless a branch sets a brush itself. A name that matches no
    // branch draws nothing, so a misspelt icon name gives a blank icon rather than an error.
    p.setRenderHint(QPainter::Antialiasing);
    const QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("remove")) {
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    } else if (name == QLatin1String("add")) {
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
    } else if (name == QLatin1String("center_focus_strong")) {
        p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
        for (const QPolygonF& c : {QPolygonF{{4, 8}, {4, 4}, {8, 4}}, QPolygonF{{16, 4}, {20, 4}, {20, 8}},
                                   QPolygonF{{20, 16}, {20, 20}, {16, 20}}, QPolygonF{{8, 20}, {4, 20}, {4, 16}}})
            p.drawPolyline(c);
    } else if (name == QLatin1String("fit_screen")) {
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.drawPolyline(QPolygonF{{7, 11}, {7, 8}, {10, 8}});
        p.drawPolyline(QPolygonF{{17, 13}, {17, 16}, {14, 16}});
    } else if (name == QLatin1String("broken_image")) {
        p.drawPolyline(QPolygonF{{4, 12}, {4, 4}, {20, 4}, {20, 11}});
        p.drawPolyline(QPolygonF{{4, 15}, {4, 20}, {20, 20}, {20, 14}});
        p.drawPolyline(QPolygonF{{4, 13}, {8, 9}, {12, 13}, {16, 9}, {20, 12}});
    } else if (name == QLatin1String("desktop_windows")) {
        p.drawRoundedRect(QRectF(3, 4, 18, 12), 1.5, 1.5);
        p.drawLine(QPointF(12, 16), QPointF(12, 20));
        p.drawLine(QPointF(8, 20), QPointF(16, 20));
    } else if (name == QLatin1String("description")) {
        p.drawPolygon(QPolygonF{{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}});
        p.drawLine(QPointF(9, 13), QPointF(16, 13));
        p.drawLine(QPointF(9, 17), QPointF(16, 17));
    } else if (name == QLatin1String("table_chart")) {
        p.drawRect(QRectF(4, 4, 16, 16));
        p.drawLine(QPointF(4, 9), QPointF(20, 9));
        p.drawLine(QPointF(4, 14.5), QPointF(20, 14.5));
        p.drawLine(QPointF(10, 9), QPointF(10, 20));
    } else if (name == QLatin1String("slideshow")) {
        p.drawRect(QRectF(3, 4, 18, 16));
        // The play triangle is filled as well as stroked, so the brush is set after the frame's
        // rectangle has been drawn; set earlier, it would fill the whole slide.
        p.setBrush(color);
        p.drawPolygon(QPolygonF{{10, 8.5}, {15.5, 12}, {10, 15.5}});
    } else if (name == QLatin1String("preview")) {
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        p.drawEllipse(QPointF(12, 13.5), 3, 2.2);
        p.drawLine(QPointF(3, 7), QPointF(21, 7));
    } else if (name == QLatin1String("arrow_back")) {
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        p.drawPolyline(QPolygonF{{11, 6}, {5, 12}, {11, 18}});
    } else if (name == QLatin1String("close")) {
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    } else if (name == QLatin1String("open_in_new")) {
        p.drawPolyline(QPolygonF{{11, 5}, {5, 5}, {5, 19}, {19, 19}, {19, 13}});
        p.drawPolyline(QPolygonF{{14, 5}, {19, 5}, {19, 10}});
        p.drawLine(QPointF(19, 5), QPointF(11, 13));
    }
}

QIcon previewIcon(const QString& name, const QColor& color, int px) {
    return gridIcon(px, [&](QPainter& p) { paintPreviewIcon(p, name, color); });
}

} // namespace

QIcon nativePreviewIcon(const QString& name, const QColor& color, int px) { return previewIcon(name, color, px); }

// The parent must not be null: its palette supplies the icon colour. The colour is painted into
// the icon here, so a later palette change does not recolour an existing button.
QToolButton* nativePreviewButton(QWidget* parent, const QString& objectName, const QString& icon, const char* tipKey, int px) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIcon(previewIcon(icon, parent->palette().color(QPalette::ButtonText), px));
    b->setIconSize(QSize(px, px));
    // A QIcon does not give back the name it was drawn from, so the name is kept as a dynamic
    // property that can be read from the button.
    b->setProperty("iconName", icon);
    b->setToolTip(previewText(tipKey));
    return b;
}

// Chooses by the text from the last dot of the file name, in lower case: "Report.v2.DOCX" gives
// ".docx" and matches Word, while "notes" has no dot and gives no app. The dot belongs to the
// suffix, so the lists below must include it.
std::optional<_EditAppInfo> _editAppFor(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return std::nullopt;
    const QString ext = name.mid(dot).toLower();
    auto in = [&ext](std::initializer_list<const char*> list) {
        return std::any_of(list.begin(), list.end(), [&ext](const char* e) { return ext == QLatin1String(e); });
    };
    if (in({".docx", ".doc"})) return _EditAppInfo{QStringLiteral("Edit in MS Word"), QStringLiteral("winword"), false, QStringLiteral("description"), QColor::fromRgba(0xFF2B579A)};
    if (in({".xlsx", ".xls", ".xlsm"})) return _EditAppInfo{QStringLiteral("Edit in MS Excel"), QStringLiteral("excel"), false, QStringLiteral("table_chart"), QColor::fromRgba(0xFF217346)};
    if (in({".pptx", ".ppt"})) return _EditAppInfo{QStringLiteral("Edit in MS PowerPoint"), QStringLiteral("powerpnt"), false, QStringLiteral("slideshow"), QColor::fromRgba(0xFFD24726)};
    // The three Apple formats carry no program name and are marked macOnly. Both build and the
    // placeholder filter such entries out, so they produce no edit button there.
    if (ext == QLatin1String(".pages")) return _EditAppInfo{QStringLiteral("Edit in Pages"), {}, true, QStringLiteral("description"), QColor::fromRgba(0xFFFF9500)};
    if (ext == QLatin1String(".numbers")) return _EditAppInfo{QStringLiteral("Edit in Numbers"), {}, true, QStringLiteral("table_chart"), QColor::fromRgba(0xFF34C759)};
    if (ext == QLatin1String(".key")) return _EditAppInfo{QStringLiteral("Edit in Keynote"), {}, true, QStringLiteral("slideshow"), QColor::fromRgba(0xFF007AFF)};
    return std::nullopt;
}

// One opener for the whole process, made on first use. The three methods below each prefer the
// function stored in the opener and fall back to Qt when none is set.
PreviewOutsideOpener& PreviewOutsideOpener::instance() {
    static PreviewOutsideOpener opener;
    return opener;
}

// With no substitute this searches the executable path and returns an empty string when the
// program is not found, which _openInEditApp treats as a reason to fall back.
QString PreviewOutsideOpener::find(const QString& program) const {
    return _find ? _find(program) : QStandardPaths::findExecutable(program);
}

// The Qt fallback starts the program detached: it outlives this app, and the result says only
// whether it started, not whether it could open the file.
bool PreviewOutsideOpener::start(const QString& program, const QStringList& arguments) const {
    return _start ? _start(program, arguments) : QProcess::startDetached(program, arguments);
}

// fromLocalFile builds a proper file URL, so characters such as '#' or '%' in a file name are not
// taken for URL syntax.
bool PreviewOutsideOpener::openDefault(const QString& path) const {
    return _openDefault ? _openDefault(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void _openInEditApp(const QString& path, const _EditAppInfo& app) {
    const PreviewOutsideOpener& out = PreviewOutsideOpener::instance();
    if (!app.program.isEmpty()) {
        const QString program = out.find(app.program);
        // A path that starts with a dash would read as an option: hand it over absolute.
        if (!program.isEmpty() && out.start(program, {QFileInfo(path).absoluteFilePath()})) return;
    }
    // Reached when the entry names no program, when the program is not found and when it fails to
    // start. The system's default application is the last resort, and its result is not reported.
    out.openDefault(path);
}

// The callbacks are invoked without a check, so all four must be callable. Reset is wired twice:
// to the percentage label and to the last button.
_ZoomControls::_ZoomControls(std::function<void()> zoomIn, std::function<void()> zoomOut, std::function<void()> center,
                             std::function<void()> reset, double scale, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("previewZoomControls"));
    QColor face = palette().color(QPalette::Base);
    face.setAlphaF(0.95);
    setStyleSheet(QStringLiteral("#previewZoomControls { background: %1; border-radius: 8px; border: 1px solid %2; }")
                      .arg(face.name(QColor::HexArgb), QColor::fromRgba(kPreviewBorder).name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(0);
    // The name does double duty as the object name and the translation key of the tooltip, so
    // renaming a button also changes which text is looked up.
    const auto zoomButton = [this](const char* name, const char* icon) {
        QToolButton* b = nativePreviewButton(this, QString::fromLatin1(name), QString::fromLatin1(icon), name, 18);
        b->setStyleSheet(QStringLiteral("QToolButton { padding: 6px; border-radius: 6px; }"));
        return b;
    };
    auto* out = zoomButton("previewZoomOut", "remove");
    _label = new QToolButton(this);
    _label->setObjectName(QStringLiteral("previewZoomLabel"));
    _label->setAutoRaise(true);
    _label->setFocusPolicy(Qt::NoFocus);
    QFont f = _label->font();
    scaleFontSize(f, f, 1, -1);
    f.setWeight(QFont::DemiBold);
    _label->setFont(f);
    auto* in = zoomButton("previewZoomIn", "add");
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(18);
    auto* centre = zoomButton("previewZoomCenter", "center_focus_strong");
    auto* resetButton = zoomButton("previewZoomReset", "fit_screen");
    for (QWidget* w : {static_cast<QWidget*>(out), static_cast<QWidget*>(_label), static_cast<QWidget*>(in), static_cast<QWidget*>(divider),
                       static_cast<QWidget*>(centre), static_cast<QWidget*>(resetButton)})
        row->addWidget(w);
    connect(out, &QToolButton::clicked, this, [zoomOut] { zoomOut(); });
    connect(in, &QToolButton::clicked, this, [zoomIn] { zoomIn(); });
    connect(_label, &QToolButton::clicked, this, [reset] { reset(); });
    connect(centre, &QToolButton::clicked, this, [center] { center(); });
    connect(resetButton, &QToolButton::clicked, this, [reset] { reset(); });
    // Comes last because it writes to the label and then sizes the bar, which needs the label
    // created and the row filled.
    setScale(scale);
}

// Rounds to a whole percentage, so 1.256 reads "126%". The bar floats over the picture outside any
// layout, so it has to adjust its own size when the text changes width.
void _ZoomControls::setScale(double scale) {
    _label->setText(QString::number(std::lround(scale * 100)) + QLatin1Char('%'));
    adjustSize();
}

QString _ZoomControls::scaleText() const { return _label->text(); }

_ZoomableImage::_ZoomableImage(const QImage& image, QWidget* parent) : QWidget(parent), _image(image) {
    setObjectName(QStringLiteral("previewZoomableImage"));
    setFocusPolicy(Qt::NoFocus);
    // The bar is a child of this widget, so the callbacks that capture this cannot be called by a
    // bar that outlives it. The starting 1.0 matches the untouched matrix.
    _controls = new _ZoomControls([this] { zoomIn(); }, [this] { zoomOut(); }, [this] { center(); }, [this] { reset(); }, 1.0, this);
}

// Measures the lengths of the matrix's two axis vectors and takes the larger. Translation plays no
// part, so panning leaves the reported scale unchanged.
double _ZoomableImage::scale() const {
    return std::max({std::hypot(_matrix.m11(), _matrix.m12()), std::hypot(_matrix.m21(), _matrix.m22())});
}

void _ZoomableImage::zoomIn() { applyScale(scale() * kStep); }
void _ZoomableImage::zoomOut() { applyScale(scale() / kStep); }
void _ZoomableImage::reset() { setMatrix(QTransform()); }
// Keeps the current scale but drops the pan. Unlike applyScale, it centres an enlarged picture
// too.
void _ZoomableImage::center() { setMatrix(centredScale(std::clamp(scale(), kMinScale, kMaxScale))); }

// Scales around the middle of the viewport. QTransform applies the last call first, so a point is
// moved to the origin, scaled and moved back. In a 400 by 300 viewport at 0.5, the corner (0, 0)
// lands on (100, 75) and (400, 300) on (300, 225).
QTransform _ZoomableImage::centredScale(double s) const {
    const QPointF c(_viewport.width() / 2.0, _viewport.height() / 2.0);
    QTransform m;
    m.translate(c.x(), c.y());
    m.scale(s, s);
    m.translate(-c.x(), -c.y());
    return m;
}

// Builds a fresh matrix instead of adjusting the current one, so zooming with the buttons discards
// any pan. The wheel handler keeps it.
void _ZoomableImage::applyScale(double s) {
    s = std::clamp(s, kMinScale, kMaxScale);
    // Enlarged, the picture is read from its top-left corner; shrunk, it stays in the middle.
    setMatrix(s > 1 ? QTransform::fromScale(s, s) : centredScale(s));
}

// Changes to the matrix go through here, which keeps the percentage, the painted picture and
// listeners consistent. Assigning _matrix directly would leave the label stale.
void _ZoomableImage::setMatrix(const QTransform& m) {
    _matrix = m;
    _controls->setScale(scale());
    update();
    emit matrixChanged();
}

// Limits panning by shifting the matrix so that an area reaching one viewport beyond each side
// still covers the view. Example: at scale 1 in a view 400 wide, a pan of 500 puts the area's left
// edge at 100, so dx is -100 and the pan ends at 400. The opposite direction stops at -400 in the
// same way.
QTransform _ZoomableImage::bounded(QTransform m) const {
    // Until a size is known, 1000 stands in so that the area is not empty.
    const double w = _viewport.width() > 0 ? _viewport.width() : 1000;
    const double h = _viewport.height() > 0 ? _viewport.height() : 1000;
    const QRectF box = m.mapRect(QRectF(-w, -h, 3 * w, 3 * h));
    double dx = 0, dy = 0;
    if (box.left() > 0) dx = -box.left();
    else if (box.right() < _viewport.width()) dx = _viewport.width() - box.right();
    if (box.top() > 0) dy = -box.top();
    else if (box.bottom() < _viewport.height()) dy = _viewport.height() - box.bottom();
    // Multiplied on the right, so the correction applies after the scaling and is measured in
    // widget pixels, like dx and dy.
    return m * QTransform::fromTranslate(dx, dy);
}

// Records the size that centring and pan limits work with, leaving the matrix as it was. The bar
// is sized before it is moved because its position depends on its width: in a view 400 wide, a bar
// of 150 starts at x = 240.
void _ZoomableImage::resizeEvent(QResizeEvent*) {
    _viewport = size();
    _controls->adjustSize();
    _controls->move(width() - _controls->width() - 10, height() - _controls->height() - 10);
}

void _ZoomableImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(clip, palette().color(QPalette::Base));
    // The clip is set before the zoom matrix, so the rounded corners stay fixed to the widget
    // while the picture moves beneath them.
    p.setClipPath(clip);
    if (_image.isNull() || width() <= 0 || height() <= 0) return;
    // At scale 1 the whole picture fits with its proportions kept: 2000 by 1000 in a 400 by 300
    // widget becomes 400 by 200, with 50 pixels free above and below.
    const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
    // The true argument combines the matrix with the transform the painter already has instead of
    // replacing it.
    p.setTransform(_matrix, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, _image);
}

// Only the left button starts a drag; other buttons go to the base class.
void _ZoomableImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _dragging = true;
    _dragFrom = event->position().toPoint();
}

void _ZoomableImage::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) return QWidget::mouseMoveEvent(event);
    const QPoint now = event->position().toPoint();
    const QPoint d = now - _dragFrom;
    // Each move is measured from the previous event, not from the press, because the matrix
    // already contains the earlier movement.
    _dragFrom = now;
    // The shift is applied after the scaling, so the picture follows the pointer pixel for pixel
    // at any zoom until the limits stop it.
    setMatrix(bounded(_matrix * QTransform::fromTranslate(d.x(), d.y())));
}

void _ZoomableImage::mouseReleaseEvent(QMouseEvent* event) {
    _dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void _ZoomableImage::wheelEvent(QWheelEvent* event) {
    // A standard wheel notch is 120 units. Finer devices send less, and the fraction becomes a
    // fractional power of kStep, so small movements zoom smoothly.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return QWidget::wheelEvent(event);
    const double now = scale();
    const double next = std::clamp(now * std::pow(kStep, steps), kMinScale, kMaxScale);
    // At a zoom limit nothing changes, so no signal is sent. The positive check also protects the
    // division below.
    if (now <= 0 || next == now) return;
    const QPointF at = event->position();
    // Only the ratio between new and old scale is applied, around the pointer, so the spot under
    // it stays put and the pan survives. Going from 2 to 2.5 gives k = 1.25: with the pointer at x
    // = 100, a point seen at 180 moves to 200. The pan limits may then shift the result.
    const double k = next / now;
    QTransform about;
    about.translate(at.x(), at.y());
    about.scale(k, k);
    about.translate(-at.x(), -at.y());
    setMatrix(bounded(_matrix * about));
}

// Builds a centred column of icon, title, message and buttons. The edit chip appears only for an
// app that is not macOnly and names a program; the button for opening externally is made in every
// case.
_PreviewPlaceholder::_PreviewPlaceholder(const QString& icon, const QString& title, const QString& message,
                                         std::function<void()> onOpenExternal, const std::optional<_EditAppInfo>& editApp,
                                         const QString& path, QWidget* parent)
    : QFrame(parent), _icon(icon) {
    setObjectName(QStringLiteral("previewPlaceholder"));
    setStyleSheet(QStringLiteral("#previewPlaceholder { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(palette().color(QPalette::AlternateBase).name(), QColor::fromRgba(kPreviewBorder).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    // This stretch and the one at the end share the spare height, which keeps the contents
    // vertically centred.
    column->addStretch(1);
    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("previewPlaceholderIcon"));
    iconLabel->setPixmap(previewIcon(icon, palette().color(QPalette::Highlight), 40).pixmap(40, 40));
    iconLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(iconLabel);
    column->addSpacing(12);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("previewPlaceholderTitle"));
    QFont tf = titleLabel->font();
    scaleFontSize(tf, tf, 1, 3);
    tf.setWeight(QFont::DemiBold);
    titleLabel->setFont(tf);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    column->addSpacing(8);
    auto* messageLabel = new QLabel(message, this);
    messageLabel->setObjectName(QStringLiteral("previewPlaceholderMessage"));
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    QPalette mp = messageLabel->palette();
    mp.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    messageLabel->setPalette(mp);
    column->addWidget(messageLabel);
    if (editApp && !editApp->macOnly && !editApp->program.isEmpty()) {
        column->addSpacing(16);
        const QColor brand = editApp->color;
        // The brand colour at 40 and 8 percent opacity gives a soft outline and tint. These two
        // are written as HexArgb below because the plain name() would drop the alpha and make them
        // solid.
        QColor border = brand, fill = brand;
        border.setAlphaF(0.4);
        fill.setAlphaF(0.08);
        _chip = new QPushButton(previewIcon(editApp->icon, brand, 16), L10nService::instance().tE(editApp->label), this);
        _chip->setObjectName(QStringLiteral("previewEditChip"));
        _chip->setFocusPolicy(Qt::NoFocus);
        _chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 12px; font-weight: 600; border: 1px solid %2;"
                                            " background: %3; border-radius: 14px; padding: 5px 12px; }")
                                 .arg(brand.name(), border.name(QColor::HexArgb), fill.name(QColor::HexArgb)));
        column->addWidget(_chip, 0, Qt::AlignHCenter);
        // The click handler runs long after the constructor has returned, so it captures a copy of
        // the entry instead of the caller's reference.
        const _EditAppInfo app = *editApp;
        connect(_chip, &QPushButton::clicked, this, [path, app] { _openInEditApp(path, app); });
    }
    column->addSpacing(12);
    _open = new QPushButton(previewIcon(QStringLiteral("open_in_new"), palette().color(QPalette::ButtonText), 18),
                            previewText("previewOpenExternal"), this);
    _open->setObjectName(QStringLiteral("previewOpenExternal"));
    _open->setFocusPolicy(Qt::NoFocus);
    column->addWidget(_open, 0, Qt::AlignHCenter);
    // An empty callback is allowed; the button is still shown, but clicking it does nothing.
    connect(_open, &QPushButton::clicked, this, [onOpenExternal] {
        if (onOpenExternal) onOpenExternal();
    });
    column->addStretch(1);
}

// Entries are in lower case with their dot, the form in which build prepares the suffix before
// comparing.
const QStringList& NativeDocumentPreviewFrame::imageExtensions() {
    static const QStringList list{QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                  QStringLiteral(".gif"), QStringLiteral(".webp"), QStringLiteral(".bmp")};
    return list;
}

// Reports failure through the result: a null image with tooLarge set when over the pixel limit,
// and a null image alone when the size or the pixels cannot be read. It works from the path alone
// and touches no widget, which lets build run it on a worker thread.
NativeDocumentPreviewFrame::Decoded NativeDocumentPreviewFrame::decodeImage(const QString& path) {
    QImageReader reader(path);
    // Applies the orientation stored in the file, so photos taken sideways appear upright.
    reader.setAutoTransform(true);
    // The size is asked for before the pixels are decoded, so an oversized picture is refused
    // without allocating memory for it. A format that cannot report its size in advance counts as
    // unreadable.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return {};
    // Widened to 64 bits before multiplying: 50000 by 50000 is 2.5 billion, which would overflow a
    // 32-bit int.
    if (qint64(size.width()) * size.height() > kMaxImagePixels) return {QImage(), true};
    Decoded out;
    out.image = reader.read();
    return out;
}

NativeDocumentPreviewFrame::NativeDocumentPreviewFrame(const QString& filePath, const QString& fileName,
                                                       std::function<void()> onOpenExternal, QWidget* parent)
    : NativeDocumentPreviewFrame(filePath, fileName, std::move(onOpenExternal), Options{}, parent) {}

NativeDocumentPreviewFrame::NativeDocumentPreviewFrame(const QString& filePath, const QString& fileName,
                                                       std::function<void()> onOpenExternal, const Options& options, QWidget* parent)
    : QWidget(parent), _path(filePath), _onOpenExternal(std::move(onOpenExternal)), _options(options) {
    setObjectName(QStringLiteral("nativeDocumentPreview"));
    // The title falls back to the name in the path when the given name is empty or only spaces. It
    // has to be set before build, which may create a placeholder that shows it.
    _title = fileName.trimmed();
    if (_title.isEmpty()) _title = QFileInfo(filePath).fileName();
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    // The player is made once, for the path the frame starts with.
    if (isVideoPath(_path)) _media = new MediaPreview(_path, _options.media, _options.renderer, this);
    build();
}

NativeDocumentPreviewFrame::~NativeDocumentPreviewFrame() = default;

// Replaces the visible widget and brings the typed pointers in line with it. The view kind must
// match the widget's real type, because the casts below are unchecked. A null widget is valid and
// is used while a picture is decoding.
void NativeDocumentPreviewFrame::present(QWidget* w, View v) {
    // The outgoing widget is discarded unless it is being shown again or is the player, which has
    // to survive because build presents the same one each time. deleteLater puts off the deletion,
    // so a switch triggered from the old widget's own handler does not destroy it mid-call.
    if (_current && _current != w && _current != _media) {
        _stack->removeWidget(_current);
        _current->deleteLater();
    }
    if (w && _stack->indexOf(w) < 0) _stack->addWidget(w);
    _current = w;
    if (w) _stack->setCurrentWidget(w);
    _image = v == View::image ? static_cast<_ZoomableImage*>(w) : nullptr;
    _placeholder = (v == View::placeholder || v == View::brokenImage) ? static_cast<_PreviewPlaceholder*>(w) : nullptr;
    _view = v;
    // Sent after the fields are updated, so a listener sees the new view and its widget.
    emit viewChanged();
}

// The icon name also decides the reported state: "broken_image" means a picture that could not be
// shown, any other icon an ordinary placeholder.
void NativeDocumentPreviewFrame::showPlaceholder(const QString& icon, const QString& message, const std::optional<_EditAppInfo>& app) {
    present(new _PreviewPlaceholder(icon, _title, message, _onOpenExternal, app, _path, this),
            icon == QLatin1String("broken_image") ? View::brokenImage : View::placeholder);
}

// Tries the player first, then a picture, then the placeholder. A picture needs a known suffix and
// an existing regular file; a missing "photo.png" therefore ends at the placeholder without
// starting a decode.
void NativeDocumentPreviewFrame::build() {
    // Makes any decode still running out of date, since its callback compares the number it
    // captured with this one.
    ++_generation;
    if (_media) {
        present(_media, View::media);
        return;
    }
    std::optional<_EditAppInfo> app = _editAppFor(_path);
    if (app && app->macOnly) app.reset();
    const QString name = QFileInfo(_path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot).toLower();
    if (imageExtensions().contains(ext) && !_path.trimmed().isEmpty() && QFileInfo(_path).isFile()) {
        // Clears the old view at once, so nothing outdated is shown while the worker runs.
        present(nullptr, View::decoding);
        const int generation = _generation;
        QPointer<NativeDocumentPreviewFrame> self(this);
        whenFinished(QtConcurrent::run(&NativeDocumentPreviewFrame::decodeImage, _path), this, [self, generation](const Decoded& d) {
            // The result may arrive after the frame is gone or has been rebuilt. The guarded
            // pointer covers the first case and the generation the second; the pointer has to be
            // tested first because the generation is read through it.
            if (!self || self->_generation != generation) return;
            if (d.image.isNull())
                self->showPlaceholder(QStringLiteral("broken_image"),
                                      previewText(d.tooLarge ? "previewImageTooLarge" : "nativePreviewUnsupported"), std::nullopt);
            else
                self->present(new _ZoomableImage(d.image, self), View::image);
        });
        return;
    }
    showPlaceholder(QStringLiteral("desktop_windows"), previewText("nativePreviewUnsupported"), app);
}

} // namespace zelvora

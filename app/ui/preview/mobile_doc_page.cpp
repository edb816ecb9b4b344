/*
 * Puts one document's preview on a page of its own, with a title bar for back, share and, for some
 * formats, viewer settings. The constructor gives the scaffold two builders, one for the bar's
 * buttons and one for the preview, then adds the back button to the bar the scaffold made. Colours
 * come from ViewerPrefs: its change signal runs _applyLook, which redraws the icons in the new
 * ink. Closing goes through docPagePop, which asks the navigator first; a page it cannot pop emits
 * backRequested instead.
 */
#include "ui/preview/mobile_doc_page.h"

#include "services/reading/viewer_prefs.h"
#include "services/settings/l10n_service.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/preview/mobile_document_preview.h"
#include "ui/reader/viewer_settings_sheet.h"
#include "ui/reader/wqm_reader_chrome.h"
#include "ui/shell/wqm_share.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// Drawn on the 24-unit grid the application's icons use.
void docIconShare(QPainter& p) {
    const QPointF a(17.5, 5.5), b(6.5, 12), c(17.5, 18.5);
    p.drawLine(a, b);
    p.drawLine(b, c);
    p.save();
    // The pen's colour as brush makes the dots solid; save and restore keep that brush from
    // reaching later drawing.
    p.setBrush(p.pen().color());
    for (const QPointF& dot : {a, b, c}) p.drawEllipse(dot, 2.6, 2.6);
    p.restore();
}

// Each row is a line broken around its knob, so the ring stays open: with the knob at 15, the line
// runs from 3.5 to 12.8 and again from 17.2 to 20.5.
void docIconTune(QPainter& p) {
    const double rows[] = {6, 12, 18};
    const double knobs[] = {15, 8, 13};
    for (int i = 0; i < 3; ++i) {
        p.drawLine(QPointF(3.5, rows[i]), QPointF(knobs[i] - 2.2, rows[i]));
        p.drawLine(QPointF(knobs[i] + 2.2, rows[i]), QPointF(20.5, rows[i]));
        p.drawEllipse(QPointF(knobs[i], rows[i]), 2.2, 2.2);
    }
}

// The lower edge repeats the upper one 3.5 units further down, point for point (17 against 13.5 at
// x = 7), which leaves an even gap as the tear.
void docIconBrokenImage(QPainter& p) {
    // A picture frame torn across, with a hill and the sun in its lower half.
    QPainterPath top(QPointF(3.5, 12));
    top.lineTo(3.5, 3.5);
    top.lineTo(20.5, 3.5);
    top.lineTo(20.5, 10);
    top.lineTo(16, 13.5);
    top.lineTo(11.5, 9.5);
    top.lineTo(7, 13.5);
    top.lineTo(3.5, 12);
    p.drawPath(top);
    QPainterPath bottom(QPointF(3.5, 15.5));
    bottom.lineTo(7, 17);
    bottom.lineTo(11.5, 13);
    bottom.lineTo(16, 17);
    bottom.lineTo(20.5, 13.5);
    bottom.lineTo(20.5, 20.5);
    bottom.lineTo(3.5, 20.5);
    bottom.closeSubpath();
    p.drawPath(bottom);
    p.drawEllipse(QPointF(8, 7.5), 1.6, 1.6);
}

} // namespace

QIcon docPageIcon(const QString& name, const QColor& color, int px) {
    if (name == QLatin1String("arrow_back")) return IconPainter::icon(IconFamily::glyph, name, color, px);
    void (*draw)(QPainter&) = nullptr;
    if (name == QLatin1String("share")) draw = docIconShare;
    if (name == QLatin1String("tune")) draw = docIconTune;
    if (name == QLatin1String("broken_image")) draw = docIconBrokenImage;
    if (!draw) return {};
    QIcon icon;
    // The painter counts in logical pixels once the ratio is set, so one scale serves both sizes:
    // for px = 21 the pixmaps are 21 and 42 pixels wide and the scale is 0.875 in each.
    for (const qreal dpr : {1.0, 2.0}) {
        QPixmap pixmap(QSize(px, px) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(px / 24.0, px / 24.0);
        p.setPen(IconPainter::pen(color, IconPainter::kStroke));
        p.setBrush(Qt::NoBrush);
        draw(p);
        // The painter has to let go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QToolButton* docPageButton(QWidget* bar, const QString& objectName, const QString& icon, const QString& tip,
                           const QColor& color, int px) {
    auto* button = new QToolButton(bar);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(px, px));
    button->setIcon(docPageIcon(icon, color, px));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

QToolButton* MobileDocPage::_barButton(QWidget* bar, const QString& objectName, const QString& icon, const QString& tip) {
    return docPageButton(bar, objectName, icon, tip, bar->palette().color(QPalette::WindowText), kActionIconPx);
}

// Compares the end of the lower-cased path, so "NOTES.TXT" counts as ".txt".
bool MobileDocPage::_hasViewerPrefs(const QString& path) {
    static const char* const kReflowed[] = {".epub", ".txt", ".md", ".markdown", ".docx", ".csv", ".pptx", ".xlsx"};
    const QString lower = path.toLower();
    for (const char* ext : kReflowed)
        if (lower.endsWith(QLatin1String(ext))) return true;
    return false;
}

MobileDocPage::MobileDocPage(const QString& path, const QString& title, QWidget* parent)
    : QWidget(parent), _path(path), _title(title) {
    setObjectName(QStringLiteral("mobileDocPage"));
    setFocusPolicy(Qt::StrongFocus);
    // Both builders fill members of this page: _actions sets _share and perhaps _settings, the
    // second one sets _preview. _applyLook uses _share without a null test, so the actions have to
    // exist before it first runs at the end of this constructor.
    _scaffold = new WqmImmersiveScaffold(
        title, [this](QWidget* bar) { return _actions(bar); },
        [this](QWidget*, WqmReaderChrome* chrome) {
            MobileDocumentPreview::Options options;
            // The bars' heights go to the preview as insets, so that it can keep its content clear
            // of them.
            options.safeTop = WqmImmersiveScaffold::kTitleBarHeight;
            options.safeBottom = WqmProgressBar::kRowHeight;
            // The preview's own share offer (its placeholder's button) points at the whole page.
            _preview = new MobileDocumentPreview(_path, _title, [this] { _shareFrom(this); }, chrome, options);
            return _preview;
        },
        ViewerPrefs::i().bgColor(), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scaffold);

    // The scaffold's bar holds the title and the actions; the way back goes in front of them.
    QWidget* bar = _scaffold->titleBar();
    _back = _barButton(bar, QStringLiteral("mobileDocBack"), QStringLiteral("arrow_back"),
                         L10nService::instance().tr(QStringLiteral("homePlainBack")));
    connect(_back, &QToolButton::clicked, this, &MobileDocPage::_goBack);
    if (auto* row = qobject_cast<QBoxLayout*>(bar->layout())) row->insertWidget(0, _back);

    // The settings opened from this page change its background: the bars follow at once.
    connect(&ViewerPrefs::i(), &ViewerPrefs::changed, this, &MobileDocPage::_applyLook);
    _applyLook();
}

// Runs once from the constructor and then on each change of the preferences. The icons are pixmaps
// in a fixed colour, so a new palette alone would not recolour them and they are drawn again.
void MobileDocPage::_applyLook() {
    const ViewerPrefs& prefs = ViewerPrefs::i();
    QPalette page = _scaffold->palette();
    page.setColor(QPalette::Window, prefs.bgColor());
    _scaffold->setPalette(page);
    // Only the title bar lies on the background; the progress bar keeps its own light face.
    QWidget* bar = _scaffold->titleBar();
    QPalette ink = bar->palette();
    ink.setColor(QPalette::WindowText, QColor::fromRgba(prefs.isDark() ? TextFuture::kDarkText : TextFuture::kLightText));
    bar->setPalette(ink);
    const QColor colour = ink.color(QPalette::WindowText);
    _back->setIcon(docPageIcon(QStringLiteral("arrow_back"), colour, kActionIconPx));
    _share->setIcon(docPageIcon(QStringLiteral("share"), colour, kActionIconPx));
    if (_settings) _settings->setIcon(docPageIcon(QStringLiteral("tune"), colour, kActionIconPx));
}

QList<QWidget*> MobileDocPage::_actions(QWidget* bar) {
    auto& l10n = L10nService::instance();
    QList<QWidget*> out;
    if (_hasViewerPrefs(_path)) {
        _settings = _barButton(bar, QStringLiteral("mobileDocSettings"), QStringLiteral("tune"),
                                 l10n.tr(QStringLiteral("wqmViewerSettings")));
        connect(_settings, &QToolButton::clicked, this, [this] { showWqmViewerSettings(this); });
        out << _settings;
    }
    _share = _barButton(bar, QStringLiteral("mobileDocShare"), QStringLiteral("share"),
                          l10n.tr(QStringLiteral("commonShare")));
    connect(_share, &QToolButton::clicked, this, [this] { _shareFrom(_share); });
    out << _share;
    return out;
}

void MobileDocPage::_shareFrom(QWidget* anchor) {
    // The share reports its own failures; nothing waits for it here.
    auto sharing = wqmShareFiles(anchor, QList<ShareableFile>{ShareableFile{_path, {}}}, _title);
    Q_UNUSED(sharing);
}

// Pops only a page that lies on top and is not the navigator's home page; a page covered by
// another stays, and the caller gets false.
bool docPagePop(QWidget* inside) {
    DeskNavigator* nav = DeskNavigator::of(inside);
    QWidget* page = DeskNavigator::pageOf(inside);
    if (!nav || !page || page == nav->home() || nav->top() != page) return false;
    return nav->pop();
}

void MobileDocPage::_goBack() {
    if (!docPagePop(this)) Q_EMIT backRequested();
}

void MobileDocPage::keyPressEvent(QKeyEvent* event) {
    // Only a bare Esc closes the page; with a modifier held the key goes on to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        _goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MobileDocPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const QWidget* focused = QApplication::focusWidget();
    // Key presses reach this page only with the focus on it or inside it, so Esc would do nothing
    // without this. Focus already held by a child is left there.
    if (!focused || !isAncestorOf(focused)) setFocus(Qt::OtherFocusReason);
}

} // namespace zelvora

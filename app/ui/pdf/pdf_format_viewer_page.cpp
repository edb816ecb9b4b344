/*
 * Shows a PDF page as an image beside the text blocks of its layout map, and lets the user
 * translate, inspect and export those blocks. The constructor builds the widgets and starts
 * _init(), which opens the document on a worker thread, gets the map and then has the current page
 * rendered. State lives in members; code that changes it calls _rebuild(), which carries it into
 * the widgets. Longer work runs in coroutines on the UI thread, and those that go on using the
 * page after a wait first check a QPointer to it. Translation itself belongs to a shared job
 * service, whose signals bring the page up to date.
 */
#include "ui/pdf/pdf_format_viewer_page.h"

#include "services/pdf/pdf_document.h"
#include "services/pdf/pdf_format_translate_job.h"
#include "services/pdf/pdf_layout_export_service.h"
#include "services/settings/l10n_service.h"
#include "services/writing/memo_strip_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/text/elided_label.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/lock/password_dialog_parts.h"
#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "platform/reveal_in_folder.h"
#include "services/export/notes_export_service.h"
#include "ui/pdf/batch_cost_dialog.h"
#include "ui/pdf/pdf_as_seen_export_dialog.h"
#include "ui/pdf/pdf_compare_export_dialog.h"
#include "ui/pdf/pdf_format_block_pane.h"
#include "ui/pdf/pdf_format_tray.h"
#include "ui/pdf/pdf_format_tune_dialog.h"
#include "ui/settings/ai_settings_dropdown.h"
#include "util/state_error.h"

#include <QApplication>
#include <QFileInfo>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace zelvora {

// The page's own document, used by one worker at a time (renders run one after another).
struct FormatViewerDoc {
    // Held by the worker for the whole of an open or a render. The struct is shared through a
    // shared_ptr, so a worker still running when the page is destroyed keeps both the mutex and
    // the document alive.
    std::mutex mutex;
    std::unique_ptr<PdfDocument> doc;
};

namespace {

constexpr QRgb kFmtLeftInk = 0xFF16537E;
constexpr QRgb kFmtRightInk = 0xFF00897B;
constexpr QRgb kFmtTeal = 0xFF00695C;
constexpr QRgb kFmtBlue = 0xFF1565C0;
constexpr QRgb kFmtRed = 0xFFD32F2F;
// Bounds of the text scale, for the buttons as well as for pinching.
constexpr double kFmtMinScale = 0.5;
constexpr double kFmtMaxScale = 3.0;

QString fmtText(const char* key) {
    return L10nService::instance().tr(QString::fromLatin1(key));
}

// Drops the alpha byte and pads to six digits, so that a colour with a small red part stays valid:
// 0xFF00897B becomes "#00897b".
QString fmtHex(QRgb c) {
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// A label strip over a pane: the text in the colour, bold and centred, on the colour at 8 %.
QLabel* fmtPaneLabel(const QString& text, QRgb color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPixelSize(12);
    f.setBold(true);
    l->setFont(f);
    const QColor c = QColor::fromRgba(color);
    // The alpha is 20 out of 255, about 8 %. For kFmtLeftInk this yields "color: #16537e;
    // background: rgba(22, 83, 126, 20)".
    l->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2, %3, %4, 20); padding: 4px;")
                         .arg(fmtHex(color))
                         .arg(c.red())
                         .arg(c.green())
                         .arg(c.blue()));
    return l;
}

// A null tipKey leaves the button without a tooltip, as the page buttons need. NoFocus keeps a
// click from taking the keyboard focus away from the page, where keyPressEvent handles Escape.
QToolButton* fmtToolButton(QWidget* parent, const char* name, const QString& text, const char* tipKey) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    if (tipKey) b->setToolTip(fmtText(tipKey));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QPushButton* fmtTextButton(QWidget* parent, const char* name, const char* key, QRgb color) {
    auto* b = new QPushButton(fmtText(key), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: bold; border: none; padding: 4px 8px; }").arg(fmtHex(color)));
    return b;
}

} // namespace

// The left pane's body: the page image fitted into the pane with its aspect kept, inside an
// 8-pixel margin, or a spinner while the image of the current page is not there.
class FormatImagePane : public QWidget {
  public:
    explicit FormatImagePane(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("pdfFormatImagePane"));
        setMinimumSize(1, 1);
        _spin.setInterval(80);
        QObject::connect(&_spin, &QTimer::timeout, this, [this] {
            // Thirty degrees every 80 ms, so one full turn takes twelve ticks, or 960 ms.
            _angle = (_angle + 30) % 360;
            update();
        });
    }
    // Keeps the pointer and copies nothing, so the image has to outlive its display; the page
    // passes the address of its own member. A null pointer means that the current page's image is
    // not ready. The spinner timer starts here only when the pane is visible, and otherwise in
    // showEvent.
    void setImage(const QImage* image) {
        _imageShown = image;
        if (image) _spin.stop(); else if (isVisible()) _spin.start();
        update();
    }
    bool showsImage() const { return _imageShown != nullptr; }

  protected:
    // A hidden pane needs no animation, so the timer does not run on behind another stack page.
    // Showing the pane starts it again if there is still no image.
    void hideEvent(QHideEvent*) override { _spin.stop(); }
    void showEvent(QShowEvent*) override {
        if (!_imageShown) _spin.start();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(PdfFormatBlockPane::kPaneGrey));
        if (_imageShown && !_imageShown->isNull()) {
            // Scales the image to the largest size that fits and centres it. In a pane of 616 by
            // 816 the room is 600 by 800; a square image of 1200 by 1200 becomes 600 by 600, with
            // 100 pixels of room left above and below it.
            const QRectF room = QRectF(rect()).adjusted(8, 8, -8, -8);
            QSizeF s = _imageShown->size();
            s.scale(room.size(), Qt::KeepAspectRatio);
            const QRectF target(room.center() - QPointF(s.width() / 2, s.height() / 2), s);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, *_imageShown);
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(rect().center());
        p.rotate(_angle);
        p.setPen(QPen(QColor::fromRgba(kFmtLeftInk), 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, so this draws three quarters of a circle
        // around the translated origin.
        p.drawArc(QRectF(-14, -14, 28, 28), 0, 270 * 16);
    }

  private:
    const QImage* _imageShown = nullptr;
    QTimer _spin;
    int _angle = 0;
};

PdfFormatViewerPage::PdfFormatViewerPage(const QString& path, const QString& title, QWidget* parent)
    : QWidget(parent), _path(path), _title(title), _doc(std::make_shared<FormatViewerDoc>()) {
    setObjectName(QStringLiteral("pdfFormatViewerPage"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::StrongFocus);

    // The target follows the UI language; a job already running for this file brings its own.
    _tgt = &_findLang(L10nService::instance().currentCode());
    PdfFormatTranslateJobService& job = PdfFormatTranslateJobService::instance();
    if (job.runningFor(_path)) {
        if (job.tgt()) _tgt = job.tgt();
        _glossary = job.glossary();
    }
    // The service is shared by all viewer pages, so both handlers have to check whether the job
    // concerns this page's file.
    connect(&job, &PdfFormatTranslateJobService::changed, this, &PdfFormatViewerPage::_onJob);
    connect(&job, &PdfFormatTranslateJobService::progressChanged, this, [this] {
        if (PdfFormatTranslateJobService::instance().runningFor(_path)) _rebuild();
    });

    // _buildBar() and _buildBody() add to layout(), which is this column, so it has to exist
    // before them. Their order puts the bar on top, and _rebuild() needs the widgets of both.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _buildBar();
    _buildBody();
    _rebuild();
    // The task starts running at once and goes on by itself after the returned object is dropped.
    // The other discarded tasks in this class work the same way, so their errors have to be
    // handled inside them.
    auto init = _init();
    Q_UNUSED(init);
}

// The worker's lambda owns its own shared pointers to the document and to the cancel flag, so
// neither is freed under it when the page goes.
PdfFormatViewerPage::~PdfFormatViewerPage() {
    // The worker goes on alone; it stops drawing a page nobody will see.
    if (_renderCancel) _renderCancel->cancel();
}

// ---- building

void PdfFormatViewerPage::_buildBar() {
    _bar = new QWidget(this);
    _bar->setObjectName(QStringLiteral("pdfFormatBar"));
    _bar->setAttribute(Qt::WA_StyledBackground, true);
    _bar->setStyleSheet(QStringLiteral("#pdfFormatBar { border-bottom: 1px solid palette(mid); background: palette(base); }"));
    auto* row = new QHBoxLayout(_bar);
    row->setContentsMargins(4, 4, 8, 4);
    row->setSpacing(2);
    const QColor ink = palette().color(QPalette::Text);

    auto* back = fmtToolButton(_bar, "pdfFormatBack", QString(), "homePlainBack");
    back->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), ink, 24));
    back->setIconSize(QSize(24, 24));
    connect(back, &QToolButton::clicked, this, &PdfFormatViewerPage::_back);
    row->addWidget(back);
    auto* title = new ElidedLabel(fmtText("pdfFormatView") + QStringLiteral(" — ") + _title, 1, _bar);
    title->setObjectName(QStringLiteral("pdfFormatTitle"));
    QFont tf = title->font();
    tf.setPixelSize(15);
    tf.setBold(true);
    title->setFont(tf);
    row->addWidget(title, 1);

    _chip = fmtToolButton(_bar, "pfvLangChip", QString(), "pfvLangTip");
    _chip->setPopupMode(QToolButton::InstantPopup);
    QFont chipFont = _chip->font();
    chipFont.setBold(true);
    _chip->setFont(chipFont);
    auto* langMenu = new QMenu(_chip);
    langMenu->setObjectName(QStringLiteral("pfvLangMenu"));
    // Filled each time it opens, so the star and the order follow the UI language of that moment.
    connect(langMenu, &QMenu::aboutToShow, this, [this, langMenu] { _fillLanguageMenu(langMenu); });
    _chip->setMenu(langMenu);
    row->addWidget(_chip);

    _progress = new QLabel(_bar);
    _progress->setObjectName(QStringLiteral("pfvJobProgress"));
    row->addWidget(_progress);
    _stop = fmtToolButton(_bar, "pfvJobStop", QStringLiteral("■"), "wsAiStopTip");
    _stop->setStyleSheet(QStringLiteral("color: %1;").arg(fmtHex(kFmtRed)));
    // Cancels whatever job the service is running. That is this page's job, because _rebuild()
    // shows the button only while runningFor() is true for its path.
    connect(_stop, &QToolButton::clicked, this, [] { PdfFormatTranslateJobService::instance().cancel(); });
    row->addWidget(_stop);
    _translateBtn = fmtTextButton(_bar, "pfvBtnTranslate", "pfvBtnTranslate", kFmtTeal);
    connect(_translateBtn, &QPushButton::clicked, this, [this] {
        auto run = _translatePage();
        Q_UNUSED(run);
    });
    row->addWidget(_translateBtn);
    _tuneBtn = fmtToolButton(_bar, "pfvTune", QString(), "pfvTuneTitle");
    _tuneBtn->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("settings"), QColor(0x75, 0x75, 0x75), 18));
    // Passing false labels the main button as a plain OK; the answer is ignored, because the
    // dialog's choices have already reached the page through its signals.
    connect(_tuneBtn, &QToolButton::clicked, this, [this] {
        auto tune = _showTuneDialog(false);
        Q_UNUSED(tune);
    });
    row->addWidget(_tuneBtn);
    _translateAllBtn = fmtTextButton(_bar, "pfvBtnTranslateAll", "pfvBtnTranslateAll", kFmtBlue);
    connect(_translateAllBtn, &QPushButton::clicked, this, [this] {
        auto run = _translateAll();
        Q_UNUSED(run);
    });
    row->addWidget(_translateAllBtn);
    row->addSpacing(6);

    auto* minus = fmtToolButton(_bar, "pfvZoomOut", QStringLiteral("−"), "pfvZoomOut");
    connect(minus, &QToolButton::clicked, this, [this] { setTextScale(_textScale - 0.1); });
    row->addWidget(minus);
    _scaleBtn = fmtToolButton(_bar, "pfvZoomReset", QString(), "pfvZoomReset");
    connect(_scaleBtn, &QToolButton::clicked, this, [this] { setTextScale(1.0); });
    row->addWidget(_scaleBtn);
    auto* plus = fmtToolButton(_bar, "pfvZoomIn", QStringLiteral("+"), "pfvZoomIn");
    connect(plus, &QToolButton::clicked, this, [this] { setTextScale(_textScale + 0.1); });
    row->addWidget(plus);
    row->addSpacing(6);

    _exportStatus = new QLabel(_bar);
    _exportStatus->setObjectName(QStringLiteral("pfvExportStatus"));
    row->addWidget(_exportStatus);
    _exportBtn = fmtToolButton(_bar, "pfvExport", QString(), "pfvExportTip");
    _exportBtn->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("open_in_new"), QColor::fromRgba(kFmtRed), 20));
    connect(_exportBtn, &QToolButton::clicked, this, [this] {
        auto run = _exportPdf();
        Q_UNUSED(run);
    });
    row->addWidget(_exportBtn);

    _optionsBtn = fmtToolButton(_bar, "pfvOptions", QString(), "pfvOptions");
    _optionsBtn->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("settings"), ink, 20));
    _optionsBtn->setPopupMode(QToolButton::InstantPopup);
    _options = new QMenu(_optionsBtn);
    _options->setObjectName(QStringLiteral("pfvOptionsMenu"));
    QAction* glossary = _options->addAction(fmtText("pfvOptGlossary"));
    // The triggered handler tells actions apart by these data strings, since the visible texts
    // change with the UI language. A new entry needs its own string here and a branch there.
    glossary->setData(QStringLiteral("glossary"));
    glossary->setCheckable(true);
    QAction* original = _options->addAction(fmtText("pfvOptShowOriginal"));
    original->setData(QStringLiteral("original"));
    original->setCheckable(true);
    _options->addSeparator();
    _options->addAction(fmtText("pfvPull"))->setData(QStringLiteral("pull"));
    _options->addAction(fmtText("pfvCmpExport"))->setData(QStringLiteral("cmp_export"));
    _options->addSeparator();
    QAction* hint = _options->addAction(fmtText("pfvOptCompareHint"));
    hint->setEnabled(false);
    QFont hf = _options->font();
    hf.setPixelSize(11);
    hint->setFont(hf);
    // The tick marks are set from the members just before the menu opens, as both can change
    // elsewhere: the glossary in the tune dialog, and the original view when a translation starts.
    connect(_options, &QMenu::aboutToShow, this, [this, glossary, original] {
        glossary->setChecked(_glossary);
        original->setChecked(_showOriginal);
    });
    connect(_options, &QMenu::triggered, this, [this](QAction* a) {
        const QString v = a->data().toString();
        if (v == QLatin1String("glossary")) {
            // Flips the member instead of reading the action. Qt has already toggled the action by
            // now, and as both were equal when the menu opened, they are equal again afterwards.
            _glossary = !_glossary;
            _rebuild();
        } else if (v == QLatin1String("original")) {
            _showOriginal = !_showOriginal;
            _rebuild();
        } else if (v == QLatin1String("pull")) {
            auto pull = _ensureParas();
            Q_UNUSED(pull);
        } else if (v == QLatin1String("cmp_export")) {
            auto run = _compareExport();
            Q_UNUSED(run);
        }
    });
    _optionsBtn->setMenu(_options);
    row->addWidget(_optionsBtn);

    auto* prev = fmtToolButton(_bar, "pfvPrevPage", QString(), nullptr);
    prev->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), ink, 22));
    connect(prev, &QToolButton::clicked, this, [this] { _go(-1); });
    row->addWidget(prev);
    _indicator = fmtToolButton(_bar, "pfvPageIndicator", QString(), nullptr);
    connect(_indicator, &QToolButton::clicked, this, [this] {
        // Until the document is open there is no page count, and so no valid range to offer in the
        // dialog.
        if (_pageCount <= 0) return;
        auto jump = _jumpToPageDialog();
        Q_UNUSED(jump);
    });
    row->addWidget(_indicator);
    auto* next = fmtToolButton(_bar, "pfvNextPage", QString(), nullptr);
    next->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_right"), ink, 22));
    connect(next, &QToolButton::clicked, this, [this] { _go(1); });
    row->addWidget(next);
    layout()->addWidget(_bar);
}

// Adds three pages to the stack in a fixed order: loading is index 0, the error text 1 and the
// panes 2. _rebuild() selects them by these numbers, so a change of order has to be made in both
// places.
void PdfFormatViewerPage::_buildBody() {
    _stack = new QStackedWidget(this);
    _stack->setObjectName(QStringLiteral("pdfFormatBody"));

    auto* loading = new QWidget(_stack);
    auto* lc = new QVBoxLayout(loading);
    lc->addStretch(1);
    auto* spinner = new QProgressBar(loading);
    // A range of 0 to 0 turns the bar into a busy indicator; the count, when there is one, stands
    // in the label below it.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    lc->addWidget(spinner, 0, Qt::AlignHCenter);
    _loadingText = new QLabel(loading);
    _loadingText->setObjectName(QStringLiteral("pdfFormatLoading"));
    _loadingText->setAlignment(Qt::AlignCenter);
    lc->addWidget(_loadingText);
    lc->addStretch(1);
    _stack->addWidget(loading);

    _errorText = new QLabel(_stack);
    _errorText->setObjectName(QStringLiteral("pdfFormatError"));
    _errorText->setAlignment(Qt::AlignCenter);
    _errorText->setWordWrap(true);
    _errorText->setContentsMargins(24, 24, 24, 24);
    _stack->addWidget(_errorText);

    auto* panes = new QWidget(_stack);
    panes->setObjectName(QStringLiteral("pdfFormatPanes"));
    auto* row = new QHBoxLayout(panes);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto divider = [panes] {
        auto* d = new QWidget(panes);
        d->setFixedWidth(1);
        d->setAttribute(Qt::WA_StyledBackground, true);
        d->setStyleSheet(QStringLiteral("background: #D0D4DA;"));
        return d;
    };
    auto* left = new QWidget(panes);
    auto* leftCol = new QVBoxLayout(left);
    leftCol->setContentsMargins(0, 0, 0, 0);
    leftCol->setSpacing(0);
    leftCol->addWidget(fmtPaneLabel(fmtText("pdfFormatLeft"), kFmtLeftInk, left));
    _image = new FormatImagePane(left);
    leftCol->addWidget(_image, 1);
    // Both panes get stretch 1 and share the width equally, while the tray gets none. When the
    // tray is shown, it therefore takes its room from both.
    row->addWidget(left, 1);
    row->addWidget(divider());
    auto* right = new QWidget(panes);
    auto* rightCol = new QVBoxLayout(right);
    rightCol->setContentsMargins(0, 0, 0, 0);
    rightCol->setSpacing(0);
    rightCol->addWidget(fmtPaneLabel(fmtText("pdfFormatRight"), kFmtRightInk, right));
    _blocks = new PdfFormatBlockPane(right);
    rightCol->addWidget(_blocks, 1);
    row->addWidget(right, 1);
    // Kept in a member, unlike the first divider, because it is shown and hidden together with the
    // tray.
    _trayDivider = divider();
    row->addWidget(_trayDivider);
    _tray = new PdfFormatTray(panes);
    row->addWidget(_tray);
    _stack->addWidget(panes);
    layout()->addWidget(_stack);

    connect(_blocks, &PdfFormatBlockPane::blockTapped, this, [this](int page, int index) {
        auto open = _openTray(page, index);
        Q_UNUSED(open);
    });
    connect(_blocks, &PdfFormatBlockPane::selectionChanged, this, [this](const QString& text) { _selectedText = text; });
    connect(_blocks, &PdfFormatBlockPane::memoRequested, this, [this](int list, const QString& text) {
        auto memo = _memo(list, text);
        Q_UNUSED(memo);
    });
    connect(_blocks, &PdfFormatBlockPane::pinchStarted, this, &PdfFormatViewerPage::_pinchStarted);
    connect(_blocks, &PdfFormatBlockPane::pinchScaled, this, &PdfFormatViewerPage::_pinchScaled);
    // Closing only forgets which block was chosen; the _rebuild() that follows finds no tray block
    // and hides the tray along with its divider.
    connect(_tray, &PdfFormatTray::closeRequested, this, [this] {
        _trayBlock.reset();
        _rebuild();
    });
    connect(_tray, &PdfFormatTray::memoRequested, this, [this](int list, const QString& text) {
        auto memo = _memo(list, text);
        Q_UNUSED(memo);
    });
}

QWidget* PdfFormatViewerPage::body() const {
    return _stack->currentWidget();
}

// Carries the members into the widgets, and can be called again at any point once both build
// methods have run. It starts no loading or rendering, so a page change also needs _renderPage().
// The rebuilt signal is sent whichever stack page was chosen.
void PdfFormatViewerPage::_rebuild() {
    PdfFormatTranslateJobService& job = PdfFormatTranslateJobService::instance();
    const bool mine = job.runningFor(_path);
    _chip->setText(QStringLiteral("→ ") + (_tgt ? _tgt->nativeName : QString()));
    _progress->setVisible(mine);
    _stop->setVisible(mine);
    // Takes the first line of the progress text only, since the label sits in the one-line bar.
    if (mine) _progress->setText(job.progress().section(QLatin1Char('\n'), 0, 0));
    _translateBtn->setVisible(!mine);
    _tuneBtn->setVisible(!mine);
    _translateAllBtn->setVisible(!mine);
    // Rounds before the conversion to an integer, because a scale such as 1.1 times 100 is
    // slightly off 110 in binary, and cutting it could show one percent too little for other
    // values.
    _scaleBtn->setText(QStringLiteral("%1%").arg(qint64(std::round(_textScale * 100))));
    _exportStatus->setVisible(_exporting);
    // _status serves three purposes: the count while loading, the error text when there is no map,
    // and the count during an export. Code that ends one of these states has to leave it fit for
    // the next.
    _exportStatus->setText(_status);
    _exportBtn->setVisible(!_exporting);
    _indicator->setText(_pageCount > 0 ? QStringLiteral("%1 / %2").arg(_page + 1).arg(_pageCount) : QString());

    // The order of the cases matters. During loading there is no map yet, so testing the map first
    // would show the error page instead of the spinner.
    if (_loading) {
        _loadingText->setText(fmtText("pdfFormatExtracting") + QLatin1Char(' ') + _status);
        _stack->setCurrentIndex(0);
    } else if (!_map) {
        _errorText->setText(_status);
        _stack->setCurrentIndex(1);
    } else {
        _stack->setCurrentIndex(2);
        // _pageImage may still hold a page that was left. Comparing _imagePage with _page keeps
        // that old picture from appearing beside the new page's blocks; the pane shows its spinner
        // until the right image arrives.
        _image->setImage(!_pageImage.isNull() && _imagePage == _page ? &_pageImage : nullptr);
        _blocks->setSource(_map, _page, _showOriginal, _textScale);
        // Looked up afresh on every rebuild, so the tray picks up a translation that has come in
        // since, and disappears when its block can no longer be found.
        const PdfLayoutJson* tray = trayBlock();
        _tray->setVisible(tray != nullptr);
        _trayDivider->setVisible(tray != nullptr);
        if (tray) _tray->setBlock(*tray);
    }
    emit rebuilt();
}

// ---- keys

void PdfFormatViewerPage::_back() {
    // An overlay around the page has first claim and is closed with an empty result. Otherwise the
    // page is popped only if it is the top one and not the home page, so a late call cannot remove
    // a page that lies above it.
    if (ModalOverlay::finishFrom(this, {})) return;
    DeskNavigator* nav = DeskNavigator::of(this);
    QWidget* page = DeskNavigator::pageOf(this);
    if (nav && page && page != nav->home() && nav->top() == page) nav->pop();
}

void PdfFormatViewerPage::keyPressEvent(QKeyEvent* event) {
    // Escape with a modifier is passed on to QWidget. The event is accepted before _back(), so it
    // does not travel on to a parent as well.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        _back();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Takes the focus so that Escape works without a click first, but leaves it alone if one of the
// page's children already has it.
void PdfFormatViewerPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused)) setFocus(Qt::OtherFocusReason);
}

// ---- loading and rendering

QCoro::Task<> PdfFormatViewerPage::_init() {
    // Becomes null when the page is destroyed during a wait. It is tested before members are
    // touched again, in the catch block too.
    QPointer<PdfFormatViewerPage> self(this);
    const QString path = _path;
    const QString title = _title;
    try {
        std::shared_ptr<FormatViewerDoc> doc = _doc;
        // The lambda copies the shared document and the path and does not touch the page, which
        // may be gone before the file is open.
        const auto opened = QtConcurrent::run([doc, path] {
            std::lock_guard lock(doc->mutex);
            // Starts as damaged, so a status that is never written counts as a failure.
            PdfDocument::Status st = PdfDocument::Status::damaged;
            doc->doc = PdfDocument::open(path, &st);
            return std::pair<int, int>(int(st), doc->doc ? doc->doc->pageCount() : 0);
        });
        const auto [status, pages] = co_await opened;
        if (!self) co_return;
        if (status != int(PdfDocument::Status::opened)) {
            const char* key = status == int(PdfDocument::Status::locked)    ? "pdfViewerLocked"
                              : status == int(PdfDocument::Status::missing) ? "pdfViewerMissing"
                                                                            : "pdfViewerDamaged";
            // Thrown so that an unopened document takes the same way as other failures: the catch
            // block below ends the loading state and puts the message on the error page.
            throw StateError(L10nService::instance().t(QString::fromLatin1(key), {{QStringLiteral("name"), title}}));
        }
        // Set before the map is there, so the bar can already show "1 / 12" for a file of twelve
        // pages while the layout is still being read.
        _pageCount = pages;
        _rebuild();

        PdfFormatTranslateJobService& job = PdfFormatTranslateJobService::instance();
        PdfLayoutMap map;
        QString notice;
        // A running job for this file already has a map. Using that one instead of loading another
        // lets the page show the translations the job writes.
        if (job.runningFor(path) && job.map()) {
            map = job.map();
        } else {
            auto progress = [self](int done, int count) {
                // Reports that arrive after the page is gone, or after loading has ended, are
                // dropped; otherwise a late count would overwrite a _status that now means
                // something else.
                if (!self || !self->_loading) return;
                self->_status = QStringLiteral("%1 / %2").arg(done).arg(count);
                self->_rebuild();
            };
            auto load = PdfLayoutMapService::instance().loadOrBuild(path, this, progress);
            PdfLayoutMapLoad loaded = co_await std::move(load);
            map = loaded.map;
            notice = loaded.notice();
        }
        if (!self) co_return;
        _map = map;
        _loading = false;
        _status.clear();
        // A running job has fixed the target, so the map's language may replace it only when there
        // is none. This comes before _rebuild(), so the chip shows the adopted language at once.
        if (!job.runningFor(path)) _adoptMapLang();
        _rebuild();
        // A map that did not load was kept aside before the rebuild; the user is told where.
        if (!notice.isEmpty()) SnackBarHost::showMessage(this, notice);
        // Last, because the blocks are usable without the picture: the right pane is already
        // filled while the left one still shows its spinner.
        co_await _renderPage();
    } catch (const std::exception& e) {
        if (!self) co_return;
        _loading = false;
        _status = SnackBarHost::messageFor(e);
        _rebuild();
    }
}

// Draws the current page, one render at a time. A call during a render returns at once; the
// running one notices at its end that _page has moved and starts over. Going from page 3 past 4 to
// 5 during one render therefore draws 5 next and never 4.
QCoro::Task<> PdfFormatViewerPage::_renderPage() {
    if (_rendering || _pageCount <= 0) co_return;
    const int p = _page;
    if (p >= _pageCount) co_return;
    _rendering = true;
    ++_renders;
    QPointer<PdfFormatViewerPage> self(this);
    std::shared_ptr<FormatViewerDoc> doc = _doc;
    const auto cancel = std::make_shared<PdfRenderCancel>();
    // The member lets _showPage() and the destructor reach the flag. The local copy is kept
    // because the member is reset before the flag is read at the end.
    _renderCancel = cancel;
    QImage image;
    try {
        // Two pixels per point, brought down under the engine's pixel cap for huge pages.
        const auto render = QtConcurrent::run([doc, p, cancel] {
            // Waits for the document if _init()'s worker still holds it. A document that is not
            // open gives a null image, which counts as not drawn.
            std::lock_guard lock(doc->mutex);
            return doc->doc ? doc->doc->renderPage(p, 2.0, cancel.get()) : QImage();
        });
        image = co_await render;
    } catch (...) {
        // A failed render becomes a null image. It is not repeated as long as the page is
        // unchanged and nobody cancelled, which keeps a page that cannot be drawn from being tried
        // without end.
        image = QImage();
    }
    if (!self) co_return;
    _rendering = false;
    _renderCancel.reset();
    const bool drawn = !image.isNull();
    if (drawn) {
        // Stored together with its page number even when the user has moved on; _rebuild()
        // compares the two and does not show a picture of another page.
        _pageImage = std::move(image);
        _imagePage = p;
        _rebuild();
        emit rendered(p);
    }
    // Left and come back to while it was drawn: the cancelled render is made again.
    if (_page != p || (!drawn && cancel->isCancelled())) co_await _renderPage();
}

void PdfFormatViewerPage::_go(int delta) {
    if (_pageCount <= 0) return;
    // Stepping past either end stays on the end page: with 10 pages and _page at 9, a step of 1
    // clamps 10 back to 9, and the next line returns without a new render.
    const int t = std::clamp(_page + delta, 0, _pageCount - 1);
    if (t == _page) return;
    _showPage(t);
}

// Expects a valid zero-based index; both callers clamp it first. The running render is cancelled
// before _renderPage() is called. That call then returns at once if the worker has not finished,
// and the ending render takes up the new page itself.
void PdfFormatViewerPage::_showPage(int page) {
    _page = page;
    // The page left is not drawn on: its render ends and the next one starts.
    if (_renderCancel) _renderCancel->cancel();
    _rebuild();
    auto render = _renderPage();
    Q_UNUSED(render);
}

// Turns a typed page number, counted from 1, into an index. In a file of 12 pages " 3 " goes to
// index 2, "50" to 11 and "0" to 0. Text that is no whole number, or too large for 64 bits,
// returns false and changes nothing. True means that the number was understood, even if the page
// was already shown.
bool PdfFormatViewerPage::_goToTyped(const QString& typed) {
    bool ok = false;
    const qint64 n = typed.trimmed().toLongLong(&ok);
    if (!ok || _pageCount <= 0) return false;
    const int t = int(std::clamp<qint64>(n - 1, 0, _pageCount - 1));
    if (t != _page) _showPage(t);
    return true;
}

QCoro::Task<> PdfFormatViewerPage::_jumpToPageDialog() {
    if (_pageCount <= 0) co_return;
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("pfvJumpDialog"));
    dialog->setAttribute(Qt::WA_StyledBackground, true);
    dialog->setStyleSheet(QStringLiteral("#pfvJumpDialog { background: white; }"));
    dialog->setMinimumWidth(300);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(22, 20, 22, 14);
    auto* heading = new QLabel(fmtText("pfvJumpTitle"), dialog);
    QFont hf = heading->font();
    hf.setPixelSize(17);
    hf.setBold(true);
    heading->setFont(hf);
    col->addWidget(heading);
    // Holds the current page number, fully selected, so that typing replaces it and Enter alone
    // stays on the page.
    auto* field = new QLineEdit(QString::number(_page + 1), dialog);
    field->setObjectName(QStringLiteral("pfvJumpField"));
    field->setPlaceholderText(QStringLiteral("1 ~ %1").arg(_pageCount));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->selectAll();
    col->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = passwordDialogButton(dialog, fmtText("commonCancel"), false);
    auto* go = passwordDialogButton(dialog, fmtText("pfvJumpGo"), true);
    go->setObjectName(QStringLiteral("pfvJumpGo"));
    buttons->addWidget(cancel);
    buttons->addWidget(go);
    col->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { ModalOverlay::finishFrom(dialog, {}); });
    // Hands back the raw text and does not check it; _goToTyped() parses and clamps it. Cancel
    // gives an invalid QVariant, which is how the two are told apart below.
    const auto goTo = [dialog, field] { ModalOverlay::finishFrom(dialog, field->text()); };
    connect(go, &QPushButton::clicked, dialog, goTo);
    connect(field, &QLineEdit::returnPressed, dialog, goTo);
    // Put off to the next turn of the event loop, because the dialog is not on screen yet and the
    // focus could not take hold.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    QPointer<PdfFormatViewerPage> self(this);
    const QVariant typed = co_await ModalOverlay::open(this, dialog);
    if (!self || !typed.isValid()) co_return;
    _goToTyped(typed.toString());
}

// While a job runs, its path decides. Once it has ended, running() is false and the page is
// rebuilt without comparing paths, which brings the translate buttons back in place of the
// progress and the stop button.
void PdfFormatViewerPage::_onJob() {
    PdfFormatTranslateJobService& job = PdfFormatTranslateJobService::instance();
    // A job for another file changes nothing here while it runs.
    if (job.running() && job.pdfPath() != _path) return;
    _rebuild();
}

// The rounding is to thousandths and removes the binary error that repeated steps of 0.1 build up:
// 1.1 + 0.1 gives 1.2000000000000002, stored as 1.2. Values beyond 0.5 and 3.0 stop at the bound.
void PdfFormatViewerPage::setTextScale(double scale) {
    // One decimal, so that thirty steps up from 1.0 end at exactly 3.0.
    _textScale = std::clamp(std::round(scale * 1000) / 1000, kFmtMinScale, kFmtMaxScale);
    _rebuild();
}

void PdfFormatViewerPage::_pinchStarted() {
    _scaleAtStart = _textScale;
}

void PdfFormatViewerPage::_pinchScaled(double factor) {
    if (factor == 1) return;
    _textScale = std::clamp(_scaleAtStart * factor, kFmtMinScale, kFmtMaxScale);
    _rebuild();
}

// ---- translation controls

const GreenLang& PdfFormatViewerPage::_findLang(const QString& code) {
    for (const GreenLang* l : greenLangs())
        if (l->code == code) return *l;
    static const GreenLang* korean = [] {
        for (const GreenLang* l : greenLangs())
            if (l->code == QLatin1String("ko")) return l;
        return greenLangs().isEmpty() ? nullptr : greenLangs().first();
    }();
    return *korean;
}

QList<const GreenLang*> PdfFormatViewerPage::languageList() {
    QList<const GreenLang*> all = greenLangs();
    const QString ui = L10nService::instance().currentCode();
    // Sorts a copy, so greenLangs() keeps its order. The UI language comes first and the others
    // follow by lower-case name; two entries that compare equal keep their relative order.
    std::stable_sort(all.begin(), all.end(), [&ui](const GreenLang* a, const GreenLang* b) {
        const bool au = a->code == ui, bu = b->code == ui;
        if (au != bu) return au;
        return a->name.toLower() < b->name.toLower();
    });
    return all;
}

// Counts the translated blocks per language and returns the most frequent one, or nothing if no
// block qualifies. Blocks with a blank translation or no language code do not count. On a tie the
// language met first wins: en, ja, ja, en gives en.
std::optional<QString> PdfFormatViewerPage::_mapDominantTrLang() const {
    if (!_map) return std::nullopt;
    QHash<QString, int> counts;
    // Remembers the order of first appearance. QHash has no fixed iteration order, so going
    // through it directly could settle a tie differently from run to run.
    QStringList order;
    const PdfLayoutJson* pages = PdfLayoutMapService::array(*_map, "pages");
    if (!pages) return std::nullopt;
    for (const PdfLayoutJson& page : *pages) {
        const PdfLayoutJson* blocks = page.is_object() ? PdfLayoutMapService::array(page, "blocks") : nullptr;
        if (!blocks) continue;
        for (const PdfLayoutJson& b : *blocks) {
            if (!b.is_object()) continue;
            const QString lang = PdfLayoutMapService::text(b, "trLang");
            if (PdfLayoutMapService::text(b, "tr").trimmed().isEmpty() || lang.isEmpty()) continue;
            if (!counts.contains(lang)) order << lang;
            ++counts[lang];
        }
    }
    if (order.isEmpty()) return std::nullopt;
    QString best = order.first();
    for (const QString& l : order)
        if (counts[l] > counts[best]) best = l;
    return best;
}

// Moves the target to the map's main language, but only if no block is translated into the current
// target. With ko as target and five ja blocks it becomes ja; a single translated ko block is
// enough to keep ko.
void PdfFormatViewerPage::_adoptMapLang() {
    if (!_map || !_tgt) return;
    if (const PdfLayoutJson* pages = PdfLayoutMapService::array(*_map, "pages")) {
        for (const PdfLayoutJson& page : *pages) {
            const PdfLayoutJson* blocks = page.is_object() ? PdfLayoutMapService::array(page, "blocks") : nullptr;
            if (!blocks) continue;
            for (const PdfLayoutJson& b : *blocks)
                if (b.is_object() && PdfLayoutMapService::text(b, "trLang") == _tgt->code &&
                    !PdfLayoutMapService::text(b, "tr").trimmed().isEmpty())
                    return;
        }
    }
    const std::optional<QString> dominant = _mapDominantTrLang();
    if (!dominant || *dominant == _tgt->code) return;
    // The dominant code comes from the map and may be one the language list does not have; the
    // target then stays as it was.
    for (const GreenLang* l : greenLangs()) {
        if (l->code == *dominant) {
            _tgt = l;
            return;
        }
    }
}

void PdfFormatViewerPage::_setTarget(const GreenLang* lang) {
    if (!lang) return;
    _tgt = lang;
    _rebuild();
}

void PdfFormatViewerPage::_fillLanguageMenu(QMenu* menu) {
    // The menu owns the actions it creates, so clearing it deletes the old ones together with
    // their connections, and nothing fires twice.
    menu->clear();
    const QString ui = L10nService::instance().currentCode();
    for (const GreenLang* l : languageList()) {
        const bool isUi = l->code == ui;
        QAction* a = menu->addAction((isUi ? QStringLiteral("★ ") : QString()) + l->nativeName + QStringLiteral(" (") + l->code +
                                     QLatin1Char(')'));
        if (isUi) {
            QFont f = menu->font();
            f.setBold(true);
            a->setFont(f);
        }
        // The target is set before the dialog is made, so the dialog opens on the language just
        // picked and shows that language's settings.
        connect(a, &QAction::triggered, this, [this, l] {
            _setTarget(l);
            auto tune = _showTuneDialog(false);
            Q_UNUSED(tune);
        });
    }
}

// Gives true for the main button, false for Cancel, and nothing if the overlay closed without an
// answer or the page is gone. Language and glossary changes reach the page through the two signals
// while the dialog is open, so they stay in force after a Cancel too.
QCoro::Task<std::optional<bool>> PdfFormatViewerPage::_showTuneDialog(bool confirmRun) {
    QPointer<PdfFormatViewerPage> self(this);
    auto* dialog = new PdfFormatTuneDialog(languageList(), _tgt, _glossary, confirmRun);
    connect(dialog, &PdfFormatTuneDialog::targetChosen, this, [this](const GreenLang* l) { _setTarget(l); });
    connect(dialog, &PdfFormatTuneDialog::glossaryChosen, this, [this](bool on) {
        _glossary = on;
        _rebuild();
    });
    const QVariant answer = co_await ModalOverlay::open(this, dialog);
    if (!self || !answer.isValid()) co_return std::nullopt;
    co_return answer.toBool();
}

QCoro::Task<> PdfFormatViewerPage::_translatePage() {
    co_await _translateRange(_page, _page);
}

// Translates the pages from first to last, both zero-based and both included. It does nothing
// without a map or a target, or while a job is running for any file, since the service is shared.
QCoro::Task<> PdfFormatViewerPage::_translateRange(int first, int last) {
    PdfFormatTranslateJobService& job = PdfFormatTranslateJobService::instance();
    if (!_map || job.running() || !_tgt) co_return;
    // Switched back to the translated view before the job starts, so that the user sees the
    // results as they arrive.
    _showOriginal = false;
    _rebuild();
    QPointer<PdfFormatViewerPage> self(this);
    try {
        co_await job.start(_path, _map, _tgt, _title, first, last, _glossary);
    } catch (const std::exception& e) {
        // The job outlives the page, so a failure is reported only if there is still a page to
        // show it on. The rebuild below runs after success and failure alike.
        if (self) SnackBarHost::showError(this, e);
    }
    if (self) _rebuild();
}

// Collects what the cost dialog needs. The blocks "Hello" and "Bye" give the text "Hello\nBye\n",
// 8 characters and 2 cells: the separating line breaks are in the text but not in the count. A map
// without pages gives an estimate with nothing added.
PdfFormatViewerPage::Estimate PdfFormatViewerPage::_estimate(const PdfLayoutJson& map) {
    Estimate e;
    const PdfLayoutJson* pages = PdfLayoutMapService::array(map, "pages");
    if (!pages) return e;
    for (const PdfLayoutJson& page : *pages) {
        const PdfLayoutJson* blocks = page.is_object() ? PdfLayoutMapService::array(page, "blocks") : nullptr;
        if (!blocks) continue;
        for (const PdfLayoutJson& b : *blocks) {
            if (!b.is_object() || PdfLayoutMapService::_skipCell(b)) continue;
            const QString t = PdfLayoutMapService::text(b, "t");
            e.text += t + QLatin1Char('\n');
            e.chars += t.size();
            ++e.cells;
        }
    }
    return e;
}

// Two questions come before the run: the tune dialog, then the cost. The estimate is made between
// them, so it uses the language chosen in the first. Anything but a clear yes to either ends it
// without a job.
QCoro::Task<> PdfFormatViewerPage::_translateAll() {
    QPointer<PdfFormatViewerPage> self(this);
    const std::optional<bool> go = co_await _showTuneDialog(true);
    // Three different cases end here besides a lost page: no answer, Cancel, and a map or target
    // that is not there. The optional has to be tested before its value is read.
    if (!self || !go || !*go || !_map || !_tgt) co_return;
    const Estimate e = _estimate(*_map);
    const bool confirmed = co_await confirmBatchWithSnapshot(e.text, this, e.chars, _tgt->code, e.cells);
    if (!self || !confirmed || !_map) co_return;
    const PdfLayoutJson* pages = PdfLayoutMapService::array(*_map, "pages");
    // The last page is included, so three pages give 0 to 2. Without a page list the end is -1, an
    // empty range.
    co_await _translateRange(0, pages ? int(pages->size()) - 1 : -1);
}

// ---- tray and memos

QCoro::Task<> PdfFormatViewerPage::_ensureParas() {
    // No paragraphs are matched to blocks yet: the pull completes at once and changes nothing.
    co_return;
}

// Resolves the remembered page and block numbers against the present map, checking each level
// before it is indexed. The pointer leads into _map, so it should be used at once and not kept
// over a wait or a change of the map.
const PdfLayoutJson* PdfFormatViewerPage::trayBlock() const {
    if (!_trayBlock || !_map) return nullptr;
    const PdfLayoutJson* pages = PdfLayoutMapService::array(*_map, "pages");
    const auto [p, i] = *_trayBlock;
    if (!pages || p < 0 || p >= int(pages->size()) || !(*pages)[size_t(p)].is_object()) return nullptr;
    const PdfLayoutJson* blocks = PdfLayoutMapService::array((*pages)[size_t(p)], "blocks");
    if (!blocks || i < 0 || i >= int(blocks->size()) || !(*blocks)[size_t(i)].is_object()) return nullptr;
    return &(*blocks)[size_t(i)];
}

QCoro::Task<> PdfFormatViewerPage::_openTray(int page, int index) {
    QPointer<PdfFormatViewerPage> self(this);
    co_await _ensureParas();
    if (!self) co_return;
    // Stores numbers and not a pointer, so the choice survives changes to the map; trayBlock()
    // checks them on each use. The block may lie on another page than the one shown.
    _trayBlock = std::pair(page, index);
    _trayPara = -1;
    _rebuild();
}

// The page number is counted from 1 as in the bar: title "Report" at index 4 gives "Report p.5".
// It names the page shown, even when the tray holds a block of another one.
QString PdfFormatViewerPage::memoSource() const {
    return _title + QStringLiteral(" p.") + QString::number(_page + 1);
}

// List 0 goes to the main memo strip and any other number to the find-and-replace strip; the
// message shown follows the same test.
QCoro::Task<> PdfFormatViewerPage::_memo(int list, QString text) {
    MemoStripService& strip = list == 0 ? MemoStripService::instance() : MemoStripService::findReplace();
    strip.load();
    strip.add(text, memoSource());
    SnackBarHost::showMessage(this, fmtText(list == 0 ? "ctxMemoAddedEditor" : "ctxMemoAddedFix"));
    co_return;
}

// ---- exports

QList<PdfFormatViewerPage::LabelledBlock> PdfFormatViewerPage::_labelledBlocks(const PdfLayoutJson& map, int first, int last) {
    QList<LabelledBlock> out;
    const PdfLayoutJson* pages = PdfLayoutMapService::array(map, "pages");
    if (!pages) return out;
    for (int p = std::max(0, first); p <= last && p < int(pages->size()); ++p) {
        const PdfLayoutJson& page = (*pages)[size_t(p)];
        const PdfLayoutJson* blocks = page.is_object() ? PdfLayoutMapService::array(page, "blocks") : nullptr;
        if (!blocks) continue;
        int n = 0;
        for (const PdfLayoutJson& b : *blocks) {
            if (!b.is_object() || PdfLayoutMapService::_skipCell(b)) continue;
            out.append({QStringLiteral("§%1-%2").arg(p + 1).arg(++n), &b});
        }
    }
    return out;
}

namespace {

// A registered plugin takes precedence; the Qt one is made on first need and lives until the
// program ends, so the returned reference stays valid.
FileDialogPlugin& fmtFileDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

// Where a layout export goes, as the user picks it: the dialog opens in the PDF's folder on the
// next free "_fmt_" name; empty when cancelled. The chosen name keeps the format's extension.
QString fmtAskExportPath(const QString& pdfPath, const QString& lang, const QString& ext) {
    const QFileInfo suggested(PdfLayoutExportService::_outPathExt(pdfPath, lang, ext));
    QString chosen = fmtFileDialogs().pickSaveFile(suggested.fileName(), fmtText("notesCompleteExportDialog"),
                                                   suggested.absolutePath());
    chosen = chosen.trimmed();
    if (chosen.isEmpty()) return {};
    // The comparison ignores case and the extension is added, not exchanged: for "html", "a.HTML"
    // stays, "a" becomes "a.html" and "a.txt" becomes "a.txt.html".
    if (!chosen.endsWith(QLatin1Char('.') + ext, Qt::CaseInsensitive)) chosen += QLatin1Char('.') + ext;
    return chosen;
}

void fmtExportDone(QWidget* page, const QString& path) {
    TimedSnackBarOptions options;
    options.duration = std::chrono::seconds(8);
    // The path is copied into the action, since the button may be pressed long after the export
    // coroutine has ended.
    options.action = SnackBarAction{fmtText("revealInFolder"), [path] { revealInFolder(path); }};
    SnackBarHost::showMessage(page, fmtText("pfvExportDone") + QLatin1Char('\n') + path, options);
}

} // namespace

QCoro::Task<> PdfFormatViewerPage::_exportPdf() {
    if (_exporting) co_return;
    // Done before the dialog, so that the export uses a language the map really has translations
    // in, if the current target has none.
    _adoptMapLang();
    _rebuild();
    const PdfLayoutJson* pagesList = _map ? PdfLayoutMapService::array(*_map, "pages") : nullptr;
    const int n = pagesList ? int(pagesList->size()) : 0;
    StillShownGuard shown(this);
    QPointer<PdfFormatViewerPage> self(this);
    auto* dialog = new PdfAsSeenExportDialog(n, _page + 1);
    // The dialog's answer says only yes or no; the options come through the signal. The shared
    // holder belongs to the lambda as well as to this coroutine, so a signal sent late still
    // writes to live memory. It stays empty if no options were sent, which ends the export below.
    auto chosen = std::make_shared<std::optional<PdfAsSeenExportDialog::Options>>();
    connect(dialog, &PdfAsSeenExportDialog::chosen, this, [chosen](const PdfAsSeenExportDialog::Options& o) { *chosen = o; });
    const QVariant answer = co_await ModalOverlay::open(this, dialog);
    if (!shown || !self || !answer.isValid() || !answer.toBool() || !*chosen) co_return;
    const PdfAsSeenExportDialog::Options o = **chosen;
    const auto [first, last] = PdfAsSeenExportDialog::range(o.first, o.last, n);
    const QString lang = _tgt ? _tgt->code : QString();
    // Set only now, once the options are known: it hides the export button and shows the status
    // label. From here on, each way out with the page still alive has to clear it again, or the
    // button stays hidden.
    _exporting = true;
    _rebuild();
    std::optional<QString> written;
    std::optional<QString> failure;
    try {
        // RTF goes through the notes export as labelled text entries. The other formats go through
        // the layout export and ask for a path here first.
        if (o.format == QLatin1String("rtf")) {
            QList<NoteExportEntry> entries;
            if (_map) {
                for (const LabelledBlock& lb : _labelledBlocks(*_map, first, last)) {
                    const QString src = PdfLayoutMapService::text(*lb.block, "t");
                    const QString tr =
                        PdfLayoutMapService::text(*lb.block, "trLang") == lang ? PdfLayoutMapService::text(*lb.block, "tr") : QString();
                    // With source "Hello" and translation "Hola", both languages give
                    // "Hello\nHola" and translation alone gives "Hola". A block with no
                    // translation in the target language falls back to "Hello", so it is not lost
                    // from the file.
                    const QString body = tr.isEmpty() ? src : o.multi ? src + QLatin1Char('\n') + tr : tr;
                    entries.append({lb.label, body});
                }
            }
            auto run = NotesExportService::instance().exportNotes(entries, NoteExportFormat::rtf, _title);
            written = co_await std::move(run);
        } else {
            PdfLayoutExportService& ex = PdfLayoutExportService::instance();
            PdfLayoutExportOptions options;
            options.lang = lang;
            options.fromPage = first;
            options.toPage = last;
            options.multi = o.multi;
            options.stacked = o.stacked;
            options.boxes = o.boxes;
            // The reader's current zoom goes into the export, so the size of the text follows what
            // the page shows.
            options.scale = _textScale;
            options.outPath = fmtAskExportPath(_path, lang, o.format);
            if (options.outPath.isEmpty()) {
                // Cancelled: the page goes back to what it was and says nothing.
                _exporting = false;
                _rebuild();
                co_return;
            }
            if (o.format == QLatin1String("pdf")) {
                // Only the PDF export reports its progress. The count goes into _status, which
                // _rebuild() puts beside the hidden export button. The callback can outlive the
                // page and so tests it first.
                auto progress = [self](int done, int total) {
                    if (!self) return;
                    self->_status = QStringLiteral("%1 / %2").arg(done).arg(total);
                    self->_rebuild();
                };
                auto run = ex.exportTranslated(_path, options, o.onImage, this, progress);
                written = co_await std::move(run);
            } else if (o.format == QLatin1String("docx")) {
                auto run = ex.exportDocxAsSeen(_path, options);
                written = co_await std::move(run);
            } else {
                auto run = ex.exportHtml(_path, options);
                written = co_await std::move(run);
            }
        }
    } catch (const std::exception& e) {
        // Kept until the export state is cleared and the bar rebuilt, so the message appears over
        // a page that is ready for another try.
        failure = SnackBarHost::messageFor(e);
    }
    if (!self) co_return;
    _exporting = false;
    _status.clear();
    _rebuild();
    // An error text containing "no-translation" gets its own message; other failures show the
    // general one followed by the reason.
    if (failure) {
        TimedSnackBarOptions options;
        options.duration = std::chrono::seconds(8);
        SnackBarHost::showMessage(this,
                                  failure->contains(QLatin1String("no-translation")) ? fmtText("pfvExportNoTr")
                                                                                     : fmtText("pfvExportFail") + QLatin1Char(' ') + *failure,
                                  options);
    } else if (written && !written->isEmpty()) {
        fmtExportDone(this, *written);
    }
    // A cancelled save dialog says nothing: the user chose to stop.
}

// Exports source and translation of the whole document side by side, whatever page is shown.
// Unlike _exportPdf(), it takes a block's translation in any language and does not compare it with
// the target.
QCoro::Task<> PdfFormatViewerPage::_compareExport() {
    if (!_map) co_return;
    QPointer<PdfFormatViewerPage> self(this);
    co_await _ensureParas();
    if (!self || !_map) co_return;
    QList<CompareExportRow> rows;
    // The upper bound is simply larger than any page count, and _labelledBlocks() stops at the
    // last page. The texts are fetched into rows here, before the dialog opens, so the block
    // pointers are not needed after the wait.
    for (const LabelledBlock& lb : _labelledBlocks(*_map, 0, std::numeric_limits<int>::max() - 1))
        rows.append({lb.label, PdfLayoutMapService::text(*lb.block, "t"), PdfLayoutMapService::text(*lb.block, "tr"), QString()});
    // With nothing to compare, the dialog is not opened at all.
    if (rows.isEmpty()) co_return;
    StillShownGuard shown(this);
    auto* dialog = new PdfCompareExportDialog;
    auto chosen = std::make_shared<std::optional<std::pair<NoteExportFormat, NoteExportLayout>>>();
    connect(dialog, &PdfCompareExportDialog::chosen, this,
            [chosen](NoteExportFormat f, const NoteExportLayout& l) { *chosen = std::pair(f, l); });
    const QVariant answer = co_await ModalOverlay::open(this, dialog);
    if (!shown || !self || !answer.isValid() || !answer.toBool() || !*chosen) co_return;
    const auto [format, layout] = **chosen;
    try {
        auto run = NotesExportService::instance().exportCompare(format, layout, fmtText("pfvSrc"), fmtText("pfvTr"), rows,
                                                                std::nullopt, _title);
        const std::optional<QString> path = co_await std::move(run);
        // No path means that no file was written, and nothing is announced; a failure arrives as
        // an exception instead.
        if (!self || !path) co_return;
        fmtExportDone(this, *path);
    } catch (const std::exception& e) {
        if (self) SnackBarHost::showMessage(this, fmtText("pfvExportFail") + QLatin1Char(' ') + SnackBarHost::messageFor(e));
    }
}

} // namespace zelvora

/*
 * Shows one file by its extension: as text, a picture, a PDF, an EPUB, audio or video, or as a
 * placeholder with a button to open it elsewhere. rebuild() is the centre: it picks the view
 * through _makeContent and viewFor, adds an EditInAppBar where an editing program is known, and
 * swaps the new content for the old. Text is read through a QFuture that outlives rebuilds, so new
 * fonts or colours need only a new TextFuture on the same result. That view and the chrome work
 * both ways: scrolling reports progress, and the chrome's seek hook moves the scroll bar.
 */
#include "ui/preview/mobile_document_preview.h"

#include "services/reading/viewer_prefs.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/pdf/pdf_page_view.h"
#include "ui/preview/mobile_epub_view.h"
#include "ui/preview/native_document_preview.h"
#include "ui/preview/zoomable_image.h"
#include "ui/reader/wqm_reader_chrome.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

QString mdpText(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

// The previews lie on the reader's background: on a dark one, the theme's muted and text colours
// would not be read.
QColor mdpMuted(const QWidget* w) {
    return ViewerPrefs::i().isDark() ? QColor(0xA0, 0xA4, 0xA8) : w->palette().color(QPalette::PlaceholderText);
}

void mdpReaderText(QWidget* w) {
    if (!ViewerPrefs::i().isDark()) return;
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(TextFuture::kDarkText));
    w->setPalette(p);
}

// The preview's own drawings on the 24-unit grid.
QIcon mdpIcon(const QString& name, const QColor& color, int px) {
    return gridIcon(px, [name, color](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (name == QLatin1String("folder_off")) {
            p.drawPolyline(QPolygonF{{3, 7}, {3, 19}, {19, 19}});
            p.drawPolyline(QPolygonF{{7, 5}, {10, 5}, {12, 7}, {21, 7}, {21, 17}});
            p.drawLine(QPointF(3, 3), QPointF(21, 21));
        } else if (name == QLatin1String("error")) {
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawLine(QPointF(12, 7), QPointF(12, 13));
            p.drawPoint(QPointF(12, 16.5));
        } else if (name == QLatin1String("visibility")) {
            QPainterPath eye;
            eye.moveTo(2, 12);
            eye.quadTo(12, 2, 22, 12);
            eye.quadTo(12, 22, 2, 12);
            p.drawPath(eye);
            p.drawEllipse(QPointF(12, 12), 3, 3);
        } else if (name == QLatin1String("edit_document")) {
            p.drawPolyline(QPolygonF{{13, 3}, {5, 3}, {5, 21}, {12, 21}});
            p.drawPolyline(QPolygonF{{13, 3}, {19, 9}, {19, 11}});
            p.drawLine(QPointF(14, 20), QPointF(21, 13));
        } else {   // "file"
            p.drawPolyline(QPolygonF{{14, 3}, {6, 3}, {6, 21}, {18, 21}, {18, 7}, {14, 3}, {14, 7}, {18, 7}});
            p.drawLine(QPointF(9, 13), QPointF(15, 13));
            p.drawLine(QPointF(9, 17), QPointF(15, 17));
        }
    });
}

// The chrome's seek hook as a type of its own, so a view on its way out can tell whether it is
// still the one installed.
struct TextFutureSeek {
    QPointer<TextFuture> view;
    void operator()(double f) const {
        if (view) view->_seek(f);
    }
};

const QStringList& mdpImageExtensions() {
    static const QStringList list{QStringLiteral(".png"), QStringLiteral(".jpg"),  QStringLiteral(".jpeg"),
                                  QStringLiteral(".gif"), QStringLiteral(".webp"), QStringLiteral(".bmp"),
                                  QStringLiteral(".heic")};
    return list;
}

const QStringList& mdpMediaExtensions() {
    static const QStringList list{QStringLiteral(".mp4"), QStringLiteral(".mov"), QStringLiteral(".m4v"),
                                  QStringLiteral(".webm"), QStringLiteral(".mkv"), QStringLiteral(".avi"),
                                  QStringLiteral(".mp3"), QStringLiteral(".m4a"), QStringLiteral(".wav"),
                                  QStringLiteral(".aac"), QStringLiteral(".flac"), QStringLiteral(".ogg")};
    return list;
}

const QStringList& mdpTextExtensions() {
    static const QStringList list{QStringLiteral(".txt"), QStringLiteral(".md"),  QStringLiteral(".markdown"),
                                  QStringLiteral(".json"), QStringLiteral(".log"), QStringLiteral(".html"),
                                  QStringLiteral(".htm")};
    return list;
}

// The extension with its dot, lower-cased; empty when the name has none.
QString mdpExtension(const QString& path) {
    // Only the file name is searched, so a dot in a folder's name does not count. "a.tar.gz" gives
    // ".gz", and ".profile" gives ".profile" whole.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

} // namespace

// The program's name for the edit bar, or nullopt, which also means that no bar is shown and that
// viewFor may treat the file as plain text. Takes the extension with its dot, in either case.
std::optional<QString> editorAppForExtension(const QString& extension) {
    const QString ext = extension.toLower();
    auto in = [&ext](std::initializer_list<const char*> list) {
        for (const char* e : list)
            if (ext == QLatin1String(e)) return true;
        return false;
    };
    if (in({".docx", ".doc", ".rtf"})) return QStringLiteral("Word");
    if (in({".pptx", ".ppt"})) return QStringLiteral("PowerPoint");
    if (in({".xlsx", ".xls", ".csv"})) return QStringLiteral("Excel");
    if (in({".hwp", ".hwpx"})) {
        const L10nService& l10n = L10nService::instance();
        return l10n.uiLanguage() == QLatin1String("ko") ? QStringLiteral("한글") : l10n.tE(QStringLiteral("Hangul"));
    }
    if (ext == QLatin1String(".pages")) return QStringLiteral("Pages");
    if (ext == QLatin1String(".numbers")) return QStringLiteral("Numbers");
    if (ext == QLatin1String(".key")) return QStringLiteral("Keynote");
    return std::nullopt;
}

// A column centred between two stretches. The icon and the message use the muted colour, while the
// title follows the palette that mdpReaderText sets on the whole widget.
Placeholder::Placeholder(const QString& icon, const QString& title, const QString& message,
                         std::function<void()> onOpenExternal, QWidget* parent)
    : QWidget(parent), _icon(icon) {
    setObjectName(QStringLiteral("mobilePreviewPlaceholder"));
    mdpReaderText(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(mdpIcon(icon, mdpMuted(this), 48).pixmap(48, 48));
    iconLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(iconLabel);
    column->addSpacing(12);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("mobilePreviewPlaceholderTitle"));
    QFont tf = titleLabel->font();
    tf.setPixelSize(16);
    tf.setBold(true);
    titleLabel->setFont(tf);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    column->addSpacing(6);
    _message = new QLabel(message, this);
    _message->setObjectName(QStringLiteral("mobilePreviewPlaceholderMessage"));
    QFont mf = _message->font();
    mf.setPixelSize(12);
    _message->setFont(mf);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    QPalette mp = _message->palette();
    mp.setColor(QPalette::WindowText, mdpMuted(this));
    _message->setPalette(mp);
    column->addWidget(_message);
    column->addSpacing(16);
    _open = new QPushButton(nativePreviewIcon(QStringLiteral("open_in_new"), palette().color(QPalette::HighlightedText), 18),
                            mdpText("previewOpenExternal"), this);
    _open->setObjectName(QStringLiteral("mobilePreviewOpenExternal"));
    _open->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 18px;"
                                        " padding: 8px 18px; }")
                             .arg(palette().color(QPalette::HighlightedText).name(),
                                  palette().color(QPalette::Highlight).name()));
    column->addWidget(_open, 0, Qt::AlignHCenter);
    // The callback is moved into the connection, which ends with the button or this widget; an
    // empty callback makes the click do nothing.
    connect(_open, &QPushButton::clicked, this, [onOpenExternal = std::move(onOpenExternal)] {
        if (onOpenExternal) onOpenExternal();
    });
    column->addStretch(1);
}

QString Placeholder::message() const { return _message->text(); }

EditInAppBar::EditInAppBar(const QString& appName, std::function<void()> onOpenExternal, QWidget* parent)
    : QWidget(parent), _app(appName) {
    setObjectName(QStringLiteral("editInAppBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* eye = new QLabel(this);
    eye->setPixmap(mdpIcon(QStringLiteral("visibility"), mdpMuted(this), 14).pixmap(14, 14));
    row->addWidget(eye, 0, Qt::AlignVCenter);
    _hintText = mdpText("previewHintInApp");
    _hint = new QLabel(_hintText, this);
    _hint->setObjectName(QStringLiteral("editInAppHint"));
    _hint->setMinimumWidth(40);
    // With the Ignored policy the hint's text does not widen the bar: the label takes what the eye
    // and the button leave, down to 40 pixels.
    _hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont small = _hint->font();
    // 11.5 logical pixels: pixel sizes are whole, points at 96 dpi are not.
    small.setPointSizeF(11.5 * 72 / 96);
    _hint->setFont(small);
    QPalette hp = _hint->palette();
    hp.setColor(QPalette::WindowText, mdpMuted(this));
    _hint->setPalette(hp);
    // The height is fixed at two lines, so the bar does not change its height when the hint goes
    // from one line to two.
    _hint->setFixedHeight(QFontMetrics(small).lineSpacing() * 2);
    row->addWidget(_hint, 1);
    const QColor red = QColor::fromRgba(kEditRed);
    _edit = new QPushButton(mdpIcon(QStringLiteral("edit_document"), red, 16),
                            L10nService::instance().t(QStringLiteral("previewEditIn"), {{QStringLiteral("app"), appName}}),
                            this);
    _edit->setObjectName(QStringLiteral("editInAppButton"));
    _edit->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 12px; font-weight: bold; background: transparent;"
                                        " border: 1px solid %1; border-radius: 8px; padding: 5px 10px; }")
                             .arg(red.name()));
    row->addWidget(_edit, 0, Qt::AlignVCenter);
    connect(_edit, &QPushButton::clicked, this, [onOpenExternal = std::move(onOpenExternal)] {
        if (onOpenExternal) onOpenExternal();
    });
}

// Breaks the text into at most two lines joined by a newline. The first is what the layout fits
// into the width; the second takes all the rest, not just its own share, so that the ellipsis
// shows that something was cut. A width of zero or less gives the text back whole.
QString EditInAppBar::twoLines(const QString& text, const QFont& font, int width) {
    if (width <= 0) return text;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == 1) {
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

// Starts from the full _hintText each time, not from the label's text, which may already be cut;
// so words come back when the bar widens.
void EditInAppBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _hint->setText(twoLines(_hintText, _hint->font(), _hint->width()));
}

MobileVideo::MobileVideo(const QString& path, const MpvPlayer::Options& options, MediaSurface::Renderer renderer,
                         int safeBottom, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("mobileVideo"));
    // The surface is the black box the picture is fitted in; the controls keep the page's colours
    // so their icons stay visible.
    auto* column = new QVBoxLayout(this);
    // The bottom margin lifts the controls above the space the caller reserves there.
    column->setContentsMargins(0, 0, 0, safeBottom);
    // The player opens the file paused; it goes with this view.
    _media = new MediaPreview(path, options, renderer, this);
    column->addWidget(_media);
}

// Shows a spinner until the text is there, then _settle puts the text or an error in its place.
// The chrome may be null; then no hook is set and no progress is reported.
TextFuture::TextFuture(QFuture<PreviewText> text, bool markdown, const QString& title,
                       std::function<void()> onOpenExternal, WqmReaderChrome* chrome, bool underBar, int safeTop,
                       QWidget* parent)
    : QWidget(parent), _markdown(markdown), _title(title), _onOpenExternal(std::move(onOpenExternal)), _chrome(chrome),
      _underBar(underBar), _safeTop(safeTop) {
    setObjectName(QStringLiteral("textFuture"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    auto* busy = new QWidget(this);
    auto* busyLayout = new QVBoxLayout(busy);
    auto* spinner = new QProgressBar(busy);
    spinner->setObjectName(QStringLiteral("textFutureSpinner"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    busyLayout->addWidget(spinner, 0, Qt::AlignCenter);
    _stack->addWidget(busy);
    if (_chrome) {
        // The chrome shows its own percentage: no leading controls, no label of ours.
        _chrome->setOnSeek(TextFutureSeek{this});
        _chrome->setLeadingBuilder({});
        _chrome->setLabelBuilder({});
    }
    // A future can end without a result, as a cancelled one may, and result() must not be called
    // on it then; it becomes a failure with the general message.
    auto resultOf = [](const QFuture<PreviewText>& f) {
        return f.resultCount() > 0 ? f.result() : PreviewText::failure(mdpText("nativePreviewUnsupported"));
    };
    // A text already read (a rebuild) shows at once, without a spinner in between.
    if (text.isFinished()) {
        _settle(resultOf(text));
        return;
    }
    _watcher = new QFutureWatcher<PreviewText>(this);
    // Connected before setFuture, so that the end of a quick read is not missed.
    connect(_watcher, &QFutureWatcher<PreviewText>::finished, this,
            [this, resultOf] { _settle(resultOf(_watcher->future())); });
    _watcher->setFuture(text);
}

// Takes the seek hook away only if it is this view's or points at nothing. In a rebuild the next
// view installs its own hook before the old one is deleted, and clearing without the check would
// leave the new view deaf to seeking.
TextFuture::~TextFuture() {
    if (!_chrome) return;
    if (const auto* h = _chrome->onSeek().target<TextFutureSeek>(); h && (!h->view || h->view == this))
        _chrome->setOnSeek({});
}

QString TextFuture::shownText() const { return _view ? _view->document()->toPlainText() : QString(); }

int TextFuture::scrollValue() const { return _view ? _view->verticalScrollBar()->value() : 0; }

// Stores the value and tries it at once; if the view is not ready, _applyRestore comes back to it
// after the first show and on each change of the scroll range. Zero needs no restoring, since a
// new view starts at the top.
void TextFuture::restoreScroll(int value) {
    if (value <= 0) return;
    _restore = value;
    _applyRestore();
}

void TextFuture::_applyRestore() {
    // Not before the first show: a text edit's first show scrolls to its cursor.
    if (!_restore || !_shown || !_view) return;
    QScrollBar* bar = _view->verticalScrollBar();
    // A bar that is still too short would clamp the value: 900 waits while the maximum is 400 and
    // is set once it reaches 900 or more. The stored value is cleared before setValue runs, so it
    // is used once and later range changes do not pull the reader back.
    if (bar->maximum() >= *_restore) bar->setValue(*std::exchange(_restore, std::nullopt));
}

bool TextFuture::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the event before the text view does, so the zero timer puts the restore
    // after the view's own handling of its first show. With this as its context, the timer's call
    // is dropped if the widget goes first.
    if (watched == _view && event->type() == QEvent::Show && !_shown)
        QTimer::singleShot(0, this, [this] {
            _shown = true;
            _applyRestore();
        });
    return QWidget::eventFilter(watched, event);
}

// Turns the chrome's fraction into a scroll value: 0.25 of a maximum of 2000 gives 500. Fractions
// outside 0 to 1 are clamped. The changed value then goes back to the chrome through _report.
void TextFuture::_seek(double fraction) {
    if (!_view) return;
    QScrollBar* bar = _view->verticalScrollBar();
    bar->setValue(qRound(std::clamp(fraction, 0.0, 1.0) * bar->maximum()));
}

// Progress is value over maximum, so 500 of 2000 is 0.25; a text that fits whole has a maximum of
// 0 and reports 0.0 instead of dividing by it.
void TextFuture::_report() {
    if (!_chrome || !_view) return;
    const QScrollBar* bar = _view->verticalScrollBar();
    _chrome->setProgress(bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 0.0);
}

// Ends the loading state. A failure leaves _view null, so seeking, reporting and restoring do
// nothing from then on.
void TextFuture::_settle(const PreviewText& result) {
    if (result.failed) {
        _error = new Placeholder(QStringLiteral("error"), _title, result.error, _onOpenExternal, this);
        _stack->addWidget(_error);
        _stack->setCurrentWidget(_error);
        _state = State::failed;
        Q_EMIT settled();
        return;
    }
    ViewerPrefs& prefs = ViewerPrefs::i();
    _view = new QTextEdit;
    _view->setObjectName(QStringLiteral("textFutureText"));
    _view->setReadOnly(true);
    _view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _view->setFrameShape(QFrame::NoFrame);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette p = _view->palette();
    // Colours are read here, when the view is made; a later change reaches the screen through a
    // rebuild by MobileDocumentPreview.
    p.setColor(QPalette::Base, prefs.bgColor());
    p.setColor(QPalette::Text, QColor::fromRgba(prefs.isDark() ? kDarkText : kLightText));
    _view->setPalette(p);
    QTextDocument* doc = _view->document();
    QFont font(prefs.fontFamily());
    font.setPixelSize(qRound(AppSettings::instance().readerFontSize() + 1));
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);
    // The block and frame formats further down follow the text, since setting a text replaces the
    // blocks they apply to.
    if (_markdown) {
        doc->setMarkdown(result.text, QTextDocument::MarkdownDialectGitHub);
    } else {
        // An empty file would be a blank page, so plain text shows a message instead.
        doc->setPlainText(result.text.isEmpty() ? mdpText("nativePreviewUnsupported") : result.text);
    }
    // The view's cursor went along with the inserted text; at the end it would scroll the view there.
    _view->moveCursor(QTextCursor::Start);
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    QTextBlockFormat line;
    // Proportional height is in percent. Merging changes just this property and leaves the others,
    // such as those Markdown sets on headings and lists.
    line.setLineHeight(kLineHeight * 100, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(line);
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    frame.setLeftMargin(kSideMargin);
    frame.setRightMargin(kSideMargin);
    frame.setBottomMargin(kBottomMargin);
    // Under the edit bar, the strip above it has already taken up safeTop; without the bar the
    // text starts at the very top, so its margin adds safeTop. As the margin belongs to the
    // document, it scrolls away with the text.
    frame.setTopMargin(_underBar ? kTopMargin : _safeTop + kTopMargin);
    doc->rootFrame()->setFrameFormat(frame);
    QScrollBar* bar = _view->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { _report(); });
    // The range changes with layout and size, so a pending scroll is tried again first, then the
    // progress is worked out anew.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        _applyRestore();
        _report();
    });
    _view->installEventFilter(this);
    auto* wake = new WqmTapWake(_chrome, _view, this);
    _stack->addWidget(wake);
    _stack->setCurrentWidget(wake);
    _state = State::showing;
    _report();
    Q_EMIT settled();
}

MobileDocumentPreview::MobileDocumentPreview(const QString& path, const QString& title,
                                             std::function<void()> onOpenExternal, WqmReaderChrome* chrome,
                                             QWidget* parent)
    : MobileDocumentPreview(path, title, std::move(onOpenExternal), chrome, Options{}, parent) {}

MobileDocumentPreview::MobileDocumentPreview(const QString& path, const QString& title,
                                             std::function<void()> onOpenExternal, WqmReaderChrome* chrome,
                                             const Options& options, QWidget* parent)
    : QWidget(parent), _path(path), _title(title), _onOpenExternal(std::move(onOpenExternal)), _chrome(chrome),
      _options(options) {
    setObjectName(QStringLiteral("mobileDocumentPreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The text view's look comes from these; the other viewers follow them on their own.
    auto restyle = [this] {
        if (_view == View::text) rebuild();
    };
    connect(&ViewerPrefs::i(), &ViewerPrefs::changed, this, restyle);
    connect(&AppSettings::instance(), &AppSettings::changed, this, restyle);
    rebuild();
}

MobileDocumentPreview::~MobileDocumentPreview() = default;

// Replaces the content as a whole. The order matters: the scroll position is read before the
// pointers are cleared, the new content is made while the old still lives, and the old is deleted
// last. The make functions set the pointers again, so afterwards only those of the current content
// are non-null.
void MobileDocumentPreview::rebuild() {
    const int scroll = _text ? _text->scrollValue() : 0;
    QWidget* old = _content;
    _bar = nullptr;
    _placeholder = nullptr;
    _text = nullptr;
    _image = nullptr;
    _video = nullptr;
    _pdf = nullptr;
    _epub = nullptr;

    const QFileInfo file(_path);
    // isFile() is also false for a folder, so a folder is shown as not found.
    if (_path.trimmed().isEmpty() || !file.isFile()) {
        _view = View::notFound;
        _content = _makePlaceholder(QStringLiteral("folder_off"),
                                    L10nService::instance().t(QStringLiteral("previewNotFound"),
                                                              {{QStringLiteral("path"), _path}}));
    } else {
        const QString ext = mdpExtension(_path);
        const std::optional<QString> app = editorAppForExtension(ext);
        QWidget* inner = _makeContent(ext, app);
        if (!app) {
            _content = inner;
        } else {
            // The bar names the program that edits the file, above whatever is shown of it.
            _content = new QWidget;
            auto* column = new QVBoxLayout(_content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            auto* strip = new QWidget(_content);
            // Pushes the edit bar down by the height the caller keeps for its title bar; with a
            // safeTop of 0 the strip takes no room.
            strip->setFixedHeight(_options.safeTop);
            column->addWidget(strip);
            _bar = new EditInAppBar(*app, _onOpenExternal, _content);
            column->addWidget(_bar);
            column->addWidget(inner, 1);
        }
    }
    if (_text && scroll > 0) _text->restoreScroll(scroll);
    layout()->addWidget(_content);
    // The old view's destructor runs with the new seek hook already in the chrome. Deleting also
    // takes the old widget out of the layout.
    delete old;
    Q_EMIT rebuilt();
}

QWidget* MobileDocumentPreview::_makePlaceholder(const QString& icon, const QString& message) {
    _placeholder = new Placeholder(icon, _title, message, _onOpenExternal);
    return _placeholder;
}

// A rebuild during the reading joins the same future, and one after it gets the finished text,
// which TextFuture shows without a spinner. A file changed on disk in the meantime keeps showing
// its first text.
QWidget* MobileDocumentPreview::_makeText(bool markdown, bool underBar,
                                          const std::function<QFuture<PreviewText>()>& start) {
    _view = View::text;
    // The path never changes: its text is read once and kept while the widget lives.
    if (!_pending) _pending = start();
    _text = new TextFuture(*_pending, markdown, _title, _onOpenExternal, _chrome, underBar, _options.safeTop);
    return _text;
}

QWidget* MobileDocumentPreview::_makeImage() {
    _view = View::image;
    _image = new ZoomableImage;
    // The decoding runs on a worker thread and its result comes back here. The watcher is a child
    // of the picture, so if the picture is deleted first, the watcher and this callback go with it
    // and the late result reaches nobody.
    auto* watcher = new QFutureWatcher<NativeDocumentPreviewFrame::Decoded>(_image);
    connect(watcher, &QFutureWatcher<NativeDocumentPreviewFrame::Decoded>::finished, _image, [image = _image, watcher] {
        // A picture that does not decode, or is too large, leaves the area empty.
        if (watcher->future().resultCount() > 0) image->setImage(watcher->result().image);
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(&NativeDocumentPreviewFrame::decodeImage, _path));
    return _image;
}

// The order of the tests settles mixed cases. ".txt" has no editing program and is in the text
// list, so it is text; ".csv" has one and is among the extracted formats, so it is text too;
// ".doc" has one but is not among them, so it is unsupported. Expects a lower-cased extension with
// its dot.
MobileDocumentPreview::View MobileDocumentPreview::viewFor(const QString& ext) {
    if (ext == QLatin1String(".pdf")) return View::pdf;
    if (ext == QLatin1String(".epub")) return View::epub;
    if (mdpImageExtensions().contains(ext)) return View::image;
    if (mdpMediaExtensions().contains(ext)) return View::media;
    if (!editorAppForExtension(ext)) return mdpTextExtensions().contains(ext) ? View::text : View::unsupported;
    for (const char* extracted : {".docx", ".pptx", ".xlsx", ".csv"})
        if (ext == QLatin1String(extracted)) return View::text;
    return View::unsupported;
}

// HTML is ruled out first, since viewFor would count it as text. A PDF, a picture and media do
// count.
bool MobileDocumentPreview::showsReadingOf(const QString& path) {
    const QString ext = mdpExtension(path);
    if (ext == QLatin1String(".html") || ext == QLatin1String(".htm")) return false;
    return viewFor(ext) != View::unsupported;
}

QWidget* MobileDocumentPreview::_makeContent(const QString& ext, const std::optional<QString>& app) {
    const QString path = _path;
    switch (viewFor(ext)) {
    case View::pdf: {
        _view = View::pdf;
        PdfViewSettings settings;
        settings.pageMargin = kPdfPageMargin;
        settings.background = kPdfBackground;
        // The view needs the controller in its constructor, so the controller is made first and
        // gets the view as parent afterwards; it is then deleted together with the view.
        auto* controller = new PdfViewController;
        _pdf = new PdfPageView(settings, controller);
        controller->setParent(_pdf);
        _pdf->setObjectName(QStringLiteral("mobile-pdf-") + path);
        _pdf->openFile(path);
        return _pdf;
    }
    case View::epub:
        _view = View::epub;
        _epub = new MobileEpubView(path, _chrome);
        _epub->setTopInset(_options.safeTop);
        return _epub;
    case View::image:
        return _makeImage();
    case View::media:
        _view = View::media;
        _video = new MobileVideo(path, _options.media, _options.renderer, _options.safeBottom);
        return _video;
    case View::text:
        // No program means no edit bar, so the text itself sits at the top and underBar is false.
        // The formats below have the bar. Slides and sheets are passed on as Markdown, ".docx" and
        // ".csv" as plain text.
        if (!app) {
            const bool markdown = ext == QLatin1String(".md") || ext == QLatin1String(".markdown");
            return _makeText(markdown, false, [path] { return previewTextFile(path); });
        }
        if (ext == QLatin1String(".docx")) return _makeText(false, true, [path] { return _docxText(path); });
        if (ext == QLatin1String(".pptx")) return _makeText(true, true, [path] { return _pptxText(path); });
        if (ext == QLatin1String(".xlsx")) return _makeText(true, true, [path] { return _xlsxText(path); });
        return _makeText(false, true, [path] { return previewTextFile(path); });
    case View::notFound:
    case View::unsupported:
        break;
    }
    _view = View::unsupported;
    return _makePlaceholder(QStringLiteral("file"), mdpText("nativePreviewUnsupported"));
}

} // namespace zelvora

/*
 * Turns the result of LibraryFileOpener into something the user sees: a viewer page pushed on the
 * navigator, a short message, or nothing when another program has taken the file. The image viewer
 * stacks one PicturePage per file and moves through them by index, while the video viewer plays
 * nothing itself and offers to open the file outside. Both viewers use the same black bar, whose
 * back button pops the page and whose share button starts shareFile. Their texts are set by one
 * method each, which runs again when the UI language changes.
 */
#include "ui/library/library_file_open.h"

#include "repositories/library_tree_repository.h"
#include "services/library/library_file_opener.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/pdf/mobile_pdf_page.h"
#include "ui/shell/share_files.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zelvora {

namespace {

// Looks for a navigator around the context first and falls back to the app's current one. The page
// is handed over to this function, so callers must not use it afterwards.
void pushPage(QWidget* context, QWidget* page) {
    DeskNavigator* nav = context ? DeskNavigator::of(context) : nullptr;
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) {
        // The page was made without a parent, so with no navigator to take it nothing else would
        // free it.
        delete page;
        return;
    }
    (void)nav->push(page);
}

void popPage(QWidget* page) {
    if (DeskNavigator* nav = DeskNavigator::of(page)) nav->pop();
}

ShareOptions shareOptionsFor(QWidget* context, const LibraryFileItem& file) {
    ShareOptions options;
    options.context = context;
    options.subject = file.name;
    return options;
}

// The callers do not await this task, so the file is copied into the coroutine and errors are
// caught here. The context is a QPointer because the viewer may be closed while sharing is still
// going on.
QCoro::Task<> shareFile(QPointer<QWidget> context, LibraryFileItem file) {
    const QStringList paths{file.path};
    const ShareOptions options = shareOptionsFor(context, file);
    try {
        QCoro::Task<ShareResult> shared = shareFilesSafe(paths, options);
        co_await std::move(shared);
    } catch (const std::exception& e) {
        if (context) SnackBarHost::showError(context, e);
    }
}

// A black bar: back, the one-line title, the share button.
QWidget* darkBar(QWidget* page, QLabel*& title, QToolButton*& share) {
    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("libViewerBar"));
    bar->setStyleSheet(QStringLiteral("background: black; color: white;"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    auto* back = new QToolButton(bar);
    back->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), Qt::white, 24, 2.0));
    back->setAutoRaise(true);
    // Only the back button is wired here; the share button is returned through the reference for
    // the viewer to connect and label.
    QObject::connect(back, &QToolButton::clicked, page, [page] { popPage(page); });
    title = new QLabel(bar);
    title->setObjectName(QStringLiteral("libViewerTitle"));
    QFont f = title->font();
    f.setPixelSize(14);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: white;"));
    // With its width hint ignored, a long file name cannot widen the bar; the title takes just the
    // space the buttons leave.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    share = new QToolButton(bar);
    share->setObjectName(QStringLiteral("libViewerShare"));
    share->setAutoRaise(true);
    share->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(back);
    row->addWidget(title, 1);
    row->addWidget(share);
    return bar;
}

// Cuts the text to the label's width at the time of the call and keeps the full text in the
// tooltip. Widths under 40 pixels count as 40, so a very narrow label still gets some text.
void setElided(QLabel* label, const QString& text) {
    label->setToolTip(text);
    const int width = qMax(40, label->width());
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
}

// One picture fitted into the page, zoomable and panned inside its scroll area.
class PicturePage : public QScrollArea {
  public:
    explicit PicturePage(const QString& path, QWidget* parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("libPicturePage"));
        setFrameShape(QFrame::NoFrame);
        setAlignment(Qt::AlignCenter);
        setStyleSheet(QStringLiteral("background: black;"));
        _label = new QLabel;
        _label->setAlignment(Qt::AlignCenter);
        QImageReader reader(path);
        // Must be set before read, so that a photo with an orientation tag comes out upright.
        reader.setAutoTransform(true);
        _image = reader.read();
        // An unreadable or missing file gives a null image. The page then shows a faded icon, and
        // relayout leaves that pixmap alone.
        if (_image.isNull()) {
            QColor white(Qt::white);
            white.setAlphaF(0.54);
            _label->setPixmap(
                IconPainter::icon(IconFamily::line, QStringLiteral("photo_library"), white, 64, 1.7)
                    .pixmap(64, 64));
            _label->setObjectName(QStringLiteral("libPictureBroken"));
        }
        setWidget(_label);
        // relayout sets the label's size itself; a resizable widget would be fitted to the
        // viewport again and a zoomed picture could not be panned.
        setWidgetResizable(false);
    }

    bool broken() const { return _image.isNull(); }
    qreal zoom() const { return _zoom; }
    // 1.0 means fitted to the page and is also the lower limit, 6.0 the upper one: a step from 5.0
    // asks for 6.25 and gets 6.0.
    void setZoom(qreal z) {
        _zoom = std::clamp(z, 1.0, 6.0);
        relayout();
    }

  protected:
    // The fitted size depends on the viewport, so the picture is scaled again on each resize; the
    // zoom factor stays as it was.
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        relayout();
    }
    void wheelEvent(QWheelEvent* event) override {
        if (event->modifiers() & Qt::ControlModifier) {
            // The two factors undo each other (1.25 × 0.8 = 1), so a step in and a step out return
            // to the same zoom unless a limit was hit.
            setZoom(_zoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
            event->accept();
            return;
        }
        QScrollArea::wheelEvent(event);
    }

  private:
    void relayout() {
        if (_image.isNull()) {
            // The label fills the viewport so that its centred icon sits in the middle of the
            // page.
            _label->resize(viewport()->size());
            return;
        }
        // A 2000×1000 picture in an 800×600 viewport fits as 800×400, and at zoom 2 is shown as
        // 1600×800. Small pictures are enlarged to fit as well. The 1×1 minimum keeps a very thin
        // picture or an empty viewport from giving an empty size.
        const QSize fit = _image.size().scaled(viewport()->size(), Qt::KeepAspectRatio);
        const QSize shown = (QSizeF(fit) * _zoom).toSize().expandedTo(QSize(1, 1));
        // Scaling starts from the picture as it was read, not from the last pixmap, so repeated
        // zooming does not blur it further.
        _label->setPixmap(QPixmap::fromImage(_image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        // The label is at least as large as the viewport, which keeps a smaller picture centred;
        // once it is larger, the scroll area can pan it.
        _label->resize(shown.expandedTo(viewport()->size()));
    }

    QLabel* _label = nullptr;
    QImage _image;
    qreal _zoom = 1.0;
};

} // namespace

void openLibraryFile(QWidget* context, const LibraryFileItem& file) {
    // The opener has already acted when it returns; the switch only shows the matching page or
    // message.
    const LibraryFileAction action = LibraryFileOpener::instance().open(file);
    switch (action) {
    case LibraryFileAction::missing:
        SnackBarHost::showMessage(context, L10nService::instance().tr(QStringLiteral("sfileMissing")));
        return;
    case LibraryFileAction::pdfPage:
        pushPage(context, new MobilePdfPage(file.path, file.name));
        return;
    case LibraryFileAction::videoPage:
        pushPage(context, new LibVideoViewer(file));
        return;
    case LibraryFileAction::imageViewer: {
        // The pictures among the files of the same node come along with the position of this one,
        // so the viewer can move to its neighbours.
        const auto [pictures, at] =
            LibraryFileOpener::imageSiblings(file, LibraryTreeRepository::instance().filesOf(file.nodeId));
        pushPage(context, new LibImageViewer(pictures, at));
        return;
    }
    case LibraryFileAction::openedWith:
        return;
    case LibraryFileAction::openFailed:
        SnackBarHost::showMessage(context, L10nService::instance().tr(QStringLiteral("libFileOpenFailed")));
        return;
    case LibraryFileAction::shownFolder:
        SnackBarHost::showMessage(context, L10nService::instance().tr(QStringLiteral("libFileShownFolder")));
        return;
    case LibraryFileAction::refused:
        SnackBarHost::showMessage(context, L10nService::instance().tr(QStringLiteral("libFileRefused")));
        return;
    }
}

LibImageViewer::LibImageViewer(QList<LibraryFileItem> files, int initial, QWidget* parent)
    : QWidget(parent), _files(std::move(files)) {
    setObjectName(QStringLiteral("libImageViewer"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#libImageViewer { background: black; }"));
    // Without keyboard focus the arrow and zoom keys would not reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // darkBar fills _title and _shareButton, so it has to run before the button is connected
    // below.
    column->addWidget(darkBar(this, _title, _shareButton));
    connect(_shareButton, &QToolButton::clicked, this, [this] { _share(); });
    _pages = new QStackedWidget(this);
    // Pages are added in the order of _files, so one index serves both the stack and the list.
    // Each page reads its picture in its constructor, so opening the viewer loads all the pictures
    // at once.
    for (const LibraryFileItem& f : std::as_const(_files))
        _pages->addWidget(new PicturePage(f.path, _pages));
    column->addWidget(_pages, 1);

    auto* nav = new QWidget(this);
    nav->setStyleSheet(QStringLiteral("background: black;"));
    auto* row = new QHBoxLayout(nav);
    auto* prev = new QToolButton(nav);
    prev->setObjectName(QStringLiteral("libImagePrev"));
    prev->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), Qt::white, 24, 2.0));
    prev->setAutoRaise(true);
    auto* next = new QToolButton(nav);
    next->setObjectName(QStringLiteral("libImageNext"));
    next->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_right"), Qt::white, 24, 2.0));
    next->setAutoRaise(true);
    connect(prev, &QToolButton::clicked, this, [this] { showIndex(_i - 1); });
    connect(next, &QToolButton::clicked, this, [this] { showIndex(_i + 1); });
    row->addStretch();
    row->addWidget(prev);
    row->addWidget(next);
    row->addStretch();
    nav->setVisible(_files.size() > 1);
    column->addWidget(nav);

    connect(&L10nService::instance(), &L10nService::changed, this, [this] { _retitle(); });
    // Brings a start position outside the list back into it: 9 in a list of 5 becomes 4. The inner
    // maximum keeps the upper bound from falling to -1 for an empty list, which std::clamp does
    // not allow.
    showIndex(std::clamp(initial, 0, int(qMax<qsizetype>(0, _files.size() - 1))));
}

QString LibImageViewer::title() const {
    if (_files.isEmpty()) return {};
    const QString name = _files.at(_i).name;
    if (_files.size() < 2) return name;
    // For the second of five files this adds "  (2/5)". The numbers are put into the suffix before
    // it is joined, so a "%1" in a file name is left as it is.
    return name + QStringLiteral("  (%1/%2)").arg(_i + 1).arg(_files.size());
}

void LibImageViewer::showIndex(int i) {
    // The buttons and arrow keys pass _i - 1 or _i + 1 without checking; at either end the call
    // stops here, so there is no wrapping round.
    if (i < 0 || i >= _files.size()) return;
    _i = i;
    _pages->setCurrentIndex(i);
    _retitle();
}

qreal LibImageViewer::zoom() const {
    // The cast holds because only PicturePage widgets are added to the stack; the pointer is null
    // when there are no files. Each page keeps its own zoom, so coming back to a picture finds it
    // as it was left.
    auto* page = static_cast<PicturePage*>(_pages->currentWidget());
    return page ? page->zoom() : 1.0;
}

void LibImageViewer::setZoom(qreal factor) {
    if (auto* page = static_cast<PicturePage*>(_pages->currentWidget())) page->setZoom(factor);
}

bool LibImageViewer::showsBroken() const {
    auto* page = static_cast<PicturePage*>(_pages->currentWidget());
    return page && page->broken();
}

void LibImageViewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left) showIndex(_i - 1);
    else if (event->key() == Qt::Key_Right) showIndex(_i + 1);
    else if (event->key() == Qt::Key_Plus) setZoom(zoom() * 1.25);
    else if (event->key() == Qt::Key_Minus) setZoom(zoom() * 0.8);
    else QWidget::keyPressEvent(event);
}

// Runs on a change of picture and on a change of language, so it sets both the title and the share
// texts.
void LibImageViewer::_retitle() {
    setElided(_title, title());
    _shareButton->setText(L10nService::instance().tr(QStringLiteral("commonShare")));
    _shareButton->setToolTip(L10nService::instance().tr(QStringLiteral("commonShare")));
}

void LibImageViewer::_share() {
    // at() must not be called on an empty list, and _i is not a valid index then.
    if (_files.isEmpty()) return;
    shareFile(this, _files.at(_i));
}

LibVideoViewer::LibVideoViewer(LibraryFileItem file, QWidget* parent) : QWidget(parent), _file(std::move(file)) {
    setObjectName(QStringLiteral("libVideoViewer"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#libVideoViewer { background: black; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(darkBar(this, _title, _shareButton));
    connect(_shareButton, &QToolButton::clicked, this, [this] { shareFile(this, _file); });
    // This stretch and the one after the button share the spare height, which keeps the note and
    // the button in the middle of the page.
    column->addStretch();
    _note = new QLabel(this);
    _note->setObjectName(QStringLiteral("libVideoNote"));
    _note->setAlignment(Qt::AlignCenter);
    _note->setWordWrap(true);
    _note->setStyleSheet(QStringLiteral("color: white;"));
    column->addWidget(_note);
    _outside = new QToolButton(this);
    _outside->setObjectName(QStringLiteral("libVideoOutside"));
    _outside->setStyleSheet(QStringLiteral("color: white;"));
    connect(_outside, &QToolButton::clicked, this, [this] {
        const LibraryFileAction done = LibraryFileOpener::instance().openOutside(_file);
        // Only the outcomes that kept the file from opening give a message; after the others the
        // page simply stays as it is.
        if (done == LibraryFileAction::refused)
            SnackBarHost::showMessage(this, L10nService::instance().tr(QStringLiteral("libFileRefused")));
        else if (done == LibraryFileAction::missing)
            SnackBarHost::showMessage(this, L10nService::instance().tr(QStringLiteral("sfileMissing")));
        else if (done == LibraryFileAction::openFailed)
            SnackBarHost::showMessage(this, L10nService::instance().tr(QStringLiteral("libFileOpenFailed")));
    });
    column->addWidget(_outside, 0, Qt::AlignHCenter);
    column->addStretch();
    connect(&L10nService::instance(), &L10nService::changed, this, [this] { _retext(); });
    // The labels and buttons are created without text, so this first call fills them; later calls
    // come from a language change.
    _retext();
}

QString LibVideoViewer::title() const {
    return _file.name;
}

void LibVideoViewer::_retext() {
    setElided(_title, _file.name);
    _shareButton->setText(L10nService::instance().tr(QStringLiteral("commonShare")));
    _shareButton->setToolTip(L10nService::instance().tr(QStringLiteral("commonShare")));
    _note->setText(L10nService::instance().tr(QStringLiteral("libVideoNoPlayer")));
    _outside->setText(L10nService::instance().tr(QStringLiteral("libVideoOpenOutside")));
}

} // namespace zelvora

/*
 * Edits one writing file: a worker thread reads it, the document and the widgets are then built on
 * the GUI thread, and later edits feed a change counter and a restarting autosave timer. A save
 * takes the text on the GUI thread and writes it on a single write thread; the counter then tells
 * whether newer edits are still unsaved. Closing and renaming first wait for a write in flight.
 * Tray cards, memos, images and imported texts enter at the caret or at the end, and images are
 * resized, aligned and moved by replacing their one-character embed.
 */
#include "ui/writing/writing_editor_panel.h"

#include "services/library/bilingual_text.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/chat/ai_message_export_service.h"
#include "services/import/text_import_service.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "services/workspace/database_workspace_service.h"
#include "services/writing/memo_strip_service.h"
#include "services/writing/my_writings_service.h"
#include "services/writing/writing_transfer_service.h"
#include "util/state_error.h"
#include "ui/common/feedback/awaited_result.h"
#include "ui/common/ref_tray_chip.h"
#include "ui/common/rich_text/delta_text_edit.h"
#include "ui/common/rich_text/delta_toolbar.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/icons/icon_painter.h"
#include "ui/writing/gem_morph_overlay.h"
#include "ui/writing/korean_correction_panel.h"
#include "ui/writing/writing_editor_commands.h"
#include "ui/writing/writing_find_bar.h"
#include "ui/writing/local_image.h"
#include "ui/writing/memo_strip_panel.h"
#include "ui/writing/ref_tray_destination_picker.h"
#include "ui/writing/ref_tray_panel.h"
#include "ui/writing/writing_image_bar.h"
#include "util/debug_log.h"
#include "util/json_text.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextEdit>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

namespace zelvora {

using Json = RichTextDelta::Json;

namespace {

const QColor kEditorAccent(0x2F, 0x6B, 0xD8);
// Shared by the panels of the process. playGemMorph multiplies its duration by it, so 0 makes the
// animation take no time.
double gAnimationScale = 1.0;

// Every write of a writing goes through one thread, so a write asked for while another runs
// (the ending step's) lands after it, never beside it. Its destruction at exit waits for both.
QThreadPool& writePool() {
    static QThreadPool pool;
    // The initialiser of a function static runs once, so the limit of one thread is set before the
    // pool is handed to the first caller.
    static const bool once = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    (void)once;
    return pool;
}

// The task holds its own copies of the path and the text, so it can finish after the panel that
// asked for it is gone, which the destructor relies on. Exceptions end inside the task and come
// back as false; one that left it would be thrown again in the coroutine awaiting the result.
QFuture<bool> writeInBackground(const QString& target, const QString& text) {
    return QtConcurrent::run(&writePool(), [target, text] {
        try {
            MyWritingsService::write(target, text);
            return true;
        } catch (const std::exception& e) {
            debugLog("WEP", QStringLiteral("write failed: file=%1 error=%2").arg(QFileInfo(target).fileName(), QString::fromUtf8(e.what())));
        } catch (...) {
        }
        return false;
    });
}

FileDialogPlugin& writingFileDialogs() {
    if (auto* registered = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs)) return *registered;
    static QtFileDialogPlugin qtDialogs;
    return qtDialogs;
}

QToolButton* editorToolButton(const QString& text, const QString& tip, QWidget* parent) {
    return DeltaToolbar::button(text, tip, parent);
}

QFrame* editorLine(QWidget* parent, bool vertical) {
    return DeltaToolbar::divider(parent, vertical);
}

// For n = 3 this gives a blank start, "[3]" with the quoted text, then the source on a line of its
// own. The two-argument arg fills %2 and %3 in one pass, so a "%3" inside the card's text stays as
// it is; two chained calls would put the source there.
QString cardQuotation(const RefCard& card, int n) {
    return QStringLiteral("\n[%1] \u201C%2\u201D\n\u2014 %3\n\n").arg(n).arg(card.text, card.fullSource);
}

QString imageCardLabel(const RefCard& card, int n) {
    return QStringLiteral("\n[%1] (%2) \u2014 %3\n\n").arg(n).arg(l10n().tr(QStringLiteral("trayImageCard")), card.fullSource);
}

QString citationRule() {
    return QString(15, QChar(0x2501));
}

} // namespace

// The toolbar and the editor, which take tray cards, memos and image files dropped on them.
class WritingEditArea : public QWidget {
  public:
    explicit WritingEditArea(WritingEditorPanel* panel) : QWidget(panel), _panel(panel) { setAcceptDrops(true); }
    bool frameShown = false;

    // Looks at the kinds of data only, to answer quickly during a drag. acceptDrop can still
    // refuse what passes here, for example web links with no local file among them.
    static bool takes(const QMimeData* mime) {
        return mime && (mime->hasFormat(RefTrayListModel::kMimeType) || mime->hasUrls() || mime->hasText());
    }
    void setFrame(bool shown) {
        if (frameShown == shown) return;
        frameShown = shown;
        update();
    }

  protected:
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (!takes(e->mimeData())) return;
        e->acceptProposedAction();
        setFrame(true);
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (takes(e->mimeData())) e->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { setFrame(false); }
    void dropEvent(QDropEvent* e) override {
        setFrame(false);
        if (_panel->acceptDrop(e->mimeData(), mapToGlobal(e->position().toPoint()))) e->acceptProposedAction();
    }
    void paintEvent(QPaintEvent*) override {
        if (!frameShown) return;
        QPainter p(this);
        p.setPen(QPen(kEditorAccent, 2));
        // A 2-pixel pen is centred on its line, so the rectangle is drawn in by 1 pixel to keep
        // the whole stroke inside the widget. The area's layout margins of 2 pixels keep the
        // toolbar and the editor from covering it.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

  private:
    WritingEditorPanel* _panel;
};

namespace {
// The editor, whose drops go to the editing area.
class WritingTextEdit : public DeltaTextEdit {
  public:
    WritingTextEdit(WritingEditArea* area, QWidget* parent) : DeltaTextEdit(parent), _area(area) {
        setAcceptDrops(true);
        setViewportMargins(16, 12, 16, 12);
    }

  protected:
    // These overrides do not call the base class, so QTextEdit neither shows its drop caret nor
    // inserts the dragged data by itself.
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (!WritingEditArea::takes(e->mimeData())) return;
        e->acceptProposedAction();
        _area->setFrame(true);
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (WritingEditArea::takes(e->mimeData())) e->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { _area->setFrame(false); }
    void dropEvent(QDropEvent* e) override {
        _area->setFrame(false);
        auto* panel = static_cast<WritingEditorPanel*>(_area->parentWidget());
        if (panel->acceptDrop(e->mimeData(), viewport()->mapToGlobal(e->position().toPoint()))) e->acceptProposedAction();
    }

  private:
    WritingEditArea* _area;
};
} // namespace

void WritingEditorPanel::setAnimationScaleForTests(double scale) {
    gAnimationScale = scale;
}

WritingEditorPanel::WritingEditorPanel(QString path, OnClose onClose, OnRenamed onRenamed, QWidget* parent)
    : QWidget(parent), _path(std::move(path)), _onClose(std::move(onClose)), _onRenamed(std::move(onRenamed)) {
    _stack = new QStackedLayout(this);
    auto* progress = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(progress);
    auto* bar = new QProgressBar(progress);
    // A range from 0 to 0 turns the bar into a busy indicator without a percentage. The first
    // widget added to a stacked layout is the current one, so this shows until _load switches to
    // the editor.
    bar->setRange(0, 0);
    bar->setMaximumWidth(160);
    progressLayout->addStretch(1);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);
    progressLayout->addStretch(1);
    _stack->addWidget(progress);
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(kAutosaveMs);
    connect(&_saveTimer, &QTimer::timeout, this, [this] {
        if (_dirty) (void)save();
    });
    (void)_load();
    _insertSubscription = connect(&insertIntoEditorRequest(), &ChangeNotifier::changed, this, [this] { _onInsertRequest(); });
}

WritingEditorPanel::~WritingEditorPanel() {
    // Qt would drop these connections only in ~QObject, when this class's members are already
    // gone. The slots use those members, so both are cut before anything else.
    disconnect(_insertSubscription);
    disconnect(_traySubscription);
    _saveTimer.stop();
    // The ending step: what is left goes to the write thread after any write in flight.
    if (_dirty && _doc && _userChanged) {
        // The document is a child of the panel and is deleted after this body, so it can still be
        // turned into text here. Nobody waits for the result: the write thread works from its own
        // copies.
        QString target = _path;
        if (_fromRtf) {
            const QFileInfo info(_path);
            target = MyWritingsService::_unique(info.absolutePath(), info.completeBaseName(), QStringLiteral(".qdelta"));
        }
        writeInBackground(target, RichTextDelta::toText(*_doc));
    }
}

QString WritingEditorPanel::title() const {
    return QFileInfo(_path).completeBaseName();
}

QWidget* WritingEditorPanel::editArea() const {
    return _area;
}

bool WritingEditorPanel::dropFrameShown() const {
    return _area && _area->frameShown;
}

// Works out the widths without touching a widget. The tray shows only when it has cards and the
// body is at least 574 pixels wide; at that width 574 - 424 gives exactly the least tray width,
// 150. At 700 the limit is 276, so a wished width of 300 is shown as 276. The wish itself is not
// changed, so the tray grows back with the window.
WritingEditorPanel::BodyWidths WritingEditorPanel::bodyWidths(int width, double trayWidth, int cards) {
    BodyWidths out;
    out.trayShown = cards > 0 && width >= 574;
    if (out.trayShown) {
        const double m = std::clamp(double(width - 424), 150.0, 480.0);
        out.trayWidth = int(std::clamp(trayWidth, 150.0, m));
    }
    // With no tray, a body of 1000 leaves the memo 1000 - 56 - 1 = 943 at most. A shown tray takes
    // its own width and the grip's from that.
    out.memoMax = width - 56 - 1 - (out.trayShown ? kGripWidth + out.trayWidth : 0);
    return out;
}

// The tray stands right of the grip, so moving right makes it narrower: 300 with dx = 50 becomes
// 250, with dx = -50 it becomes 350. The wish stays at 170 or more, while bodyWidths may show the
// tray as narrow as 150.
double WritingEditorPanel::draggedTrayWidth(double trayWidth, double dx) {
    return std::clamp(trayWidth - dx, 170.0, 480.0);
}

// Text taken out of an RTF file is passed on without JSON, so a text that merely looks like a
// delta is not parsed here as one.
void WritingEditorPanel::readDocument(DeltaDocument& doc, const QString& text, bool plainText) {
    RichTextDelta::loadOrText(doc, text, plainText ? std::nullopt : std::optional<Json>(JsonText::parse(text)));
}

QCoro::Task<void> WritingEditorPanel::_load() {
    // The panel can be destroyed while a coroutine is suspended. The guarded pointer lives in the
    // coroutine's frame and is tested after an await before a member is used; the other coroutines
    // of the panel follow the same pattern.
    QPointer<WritingEditorPanel> self(this);
    const QString path = _path;
    const bool rtf = path.toLower().endsWith(QLatin1String(".rtf"));
    // Failure travels as a value beside the text, so an unreadable file still opens, as an empty
    // writing with _readFailed set. save leaves such a file alone until the user has changed
    // something.
    struct Read {
        QString text;
        bool failed = false;
    };
    // The worker gets copies of the path and the flag and touches no member, as the panel may go
    // away meanwhile.
    QFuture<Read> reading = QtConcurrent::run([path, rtf] {
        Read r;
        try {
            // A pipe or a device named like a writing would never end.
            if (rtf && !QFileInfo(path).isFile()) throw std::runtime_error("not a regular file");
            r.text = rtf ? TextImportService::instance().extractRtfText(path) : MyWritingsService::read(path);
        } catch (const std::exception& e) {
            debugLog("WEP", QStringLiteral("read failed: file=%1 error=%2").arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
            r.failed = true;
        } catch (...) {
            r.failed = true;
        }
        return r;
    });
    const Read read = co_await reading;
    if (!self) co_return;
    _readFailed = read.failed;
    _fromRtf = rtf;
    // Made only after the await, back on the GUI thread: the document is a child of the panel and
    // is shown by its editor, so it has to live on that thread.
    _doc = new DeltaDocument(this);
    _doc->setImageLoader([](const QString& p) { return loadLocalImage(p, 1600); });
    _settingUp = true;
    readDocument(*_doc, read.text, rtf);
    _settingUp = false;
    // Connected after the text is in, so loading does not count as a change. A report with nothing
    // removed and nothing added is not an edit and is passed over.
    connect(_doc, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (removed || added) _markDirty();
    });
    // Needs the filled document: the editor, the commands and the find bar are all made around it.
    // _loading ends only afterwards, so a save cannot start on a half-built panel.
    _buildReady();
    _loading = false;
    _stack->setCurrentWidget(_ready);
}

void WritingEditorPanel::_markDirty() {
    if (_settingUp) return;
    // The counter only goes up. save notes its value together with the text, and _afterWrite
    // compares the two to find edits made during the write; the flag _dirty alone could not show
    // them, as it is already set.
    ++_changes;
    _userChanged = true;
    if (!_dirty) {
        _dirty = true;
        _refreshSaveButton();
    }
    // Starting a running timer begins its interval again, so the autosave comes kAutosaveMs after
    // the last change of a burst of typing, not after the first.
    _saveTimer.start();
}

void WritingEditorPanel::_refreshSaveButton() {
    if (!_saveButton) return;
    _saveButton->setText(koOrE("저장", "Save") + (_dirty ? QStringLiteral(" *") : QString()));
    _saveButton->setEnabled(!_saving);
}

// Returns true when the file needs nothing more from this call, which includes a document left
// unwritten because the user did not change it, and false when the write failed or could not
// start. A call during a running write is turned away, not queued, so callers that need the result
// wait in _settle first.
QCoro::Task<bool> WritingEditorPanel::save() {
    if (_saving || _loading || !_doc) co_return false;
    // A document that does not reflect its file (a failed read, an RTF text) is written only
    // after the user changed it, and an RTF text never over its RTF file.
    if (!_userChanged && (_readFailed || _fromRtf)) co_return true;
    QString target = _path;
    if (_fromRtf) {
        const QFileInfo info(_path);
        // The text of an RTF file goes into a new .qdelta file in the same folder, under the same
        // base name as far as it is free.
        target = MyWritingsService::_unique(info.absolutePath(), info.completeBaseName(), QStringLiteral(".qdelta"));
    }
    // The text and the counter are taken in one go, with no await between them, so no edit can
    // slip in and be counted as written.
    const QString text = RichTextDelta::toText(*_doc);
    const quint64 startedAt = _changes;
    // Set before the first suspension. From here until _afterWrite a second save returns at once,
    // so two writes of this panel do not overlap.
    _saving = true;
    _refreshSaveButton();
    QPointer<WritingEditorPanel> self(this);
    QFuture<bool> writing = writeInBackground(target, text);
    _inflight = writing;
    const bool ok = co_await writing;
    // With the panel gone only the local result may be used: _afterWrite and the signal would work
    // on a destroyed object.
    if (!self) co_return ok;
    _afterWrite(ok, startedAt, target);
    // Sent after _afterWrite has cleared _saving, so a coroutine waiting in _settle finds the
    // panel free when it wakes.
    emit writeEnded();
    co_return ok;
}

// Settles the state after a write. If the count was 7 at the start and is 8 now, one edit is
// missing from the file and _dirty stays set. A failed write also leaves _dirty set but starts no
// timer: the next edit, the save button or closing tries again.
void WritingEditorPanel::_afterWrite(bool ok, quint64 startedAt, const QString& written) {
    _saving = false;
    if (ok) {
        // Changes made while the write ran are not in the file.
        if (_changes == startedAt) _dirty = false;
        else if (!_saveTimer.isActive()) _saveTimer.start();
        _readFailed = false;
        // The paths differ after the first save of an RTF text. From then on the panel belongs to
        // the new file; clearing _fromRtf makes later saves overwrite it instead of making another
        // one each time.
        if (written != _path) {
            const QString old = _path;
            _path = written;
            _fromRtf = false;
            bumpMyWritingsRevision();
            if (_titleButton) _titleButton->setText(title() + QStringLiteral(" \u270E"));
            // The owner may replace the panel in this callback but must not delete it at once: the
            // button is refreshed, the signal sent and the result returned after it.
            // WritingEditorPage uses deleteLater for that.
            if (_onRenamed) _onRenamed(old, written);
        }
    }
    _refreshSaveButton();
}

QCoro::Task<void> WritingEditorPanel::_settle() {
    QPointer<WritingEditorPanel> self(this);
    // A loop rather than one wait, as another save may have started by the time this coroutine
    // goes on.
    while (self && _saving) {
        SignalWait ended;
        ended.endOn(this, &WritingEditorPanel::writeEnded);
        co_await ended;
    }
}

// Closes only after a successful save, so a failed write leaves the panel open with its text.
// Edits made while that write ran keep _dirty set; the destructor hands them to the write thread.
QCoro::Task<void> WritingEditorPanel::closeWithSave() {
    QPointer<WritingEditorPanel> self(this);
    co_await _settle();
    if (!self) co_return;
    const bool ok = co_await save();
    if (!self || !ok) co_return;
    _saveTimer.stop();
    if (_onClose) _onClose();
}

QCoro::Task<void> WritingEditorPanel::renameTitle() {
    QPointer<WritingEditorPanel> self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("wepRenameDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(l10n().tr(QStringLiteral("wepRenameTitle")));
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(l10n().tr(QStringLiteral("wepRenameTitle")), dialog);
    auto* field = new QLineEdit(title(), dialog);
    field->setPlaceholderText(l10n().tr(QStringLiteral("wepNewTitle")));
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(l10n().tr(QStringLiteral("commonCancel")), QDialogButtonBox::RejectRole);
    buttons->addButton(l10n().tr(QStringLiteral("wepRename")), QDialogButtonBox::AcceptRole);
    layout->addWidget(heading);
    layout->addWidget(field);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    auto done = AwaitedResult::create();
    // Cancelling completes with an invalid QVariant, which differs from an accepted empty title.
    // The text is read here, while the field still exists: the dialog deletes itself after
    // closing.
    connect(dialog, &QDialog::finished, dialog, [done, field](int code) {
        done->complete(code == QDialog::Accepted ? QVariant(field->text()) : QVariant());
    });
    // Opened without an event loop of its own; the coroutine is suspended instead and goes on when
    // the dialog has finished.
    dialog->open();
    field->setFocus();
    field->selectAll();
    const QVariant answer = co_await AwaitedResult::Awaiter{done.get()};
    if (!self || !answer.isValid()) co_return;
    co_await renameTo(answer.toString());
}

// The answer is taken by value so that it lives in the coroutine's frame across the awaits; a
// reference could outlive its string. An empty answer, or the present title, changes nothing.
QCoro::Task<void> WritingEditorPanel::renameTo(QString answer) {
    QPointer<WritingEditorPanel> self(this);
    answer = answer.trimmed();
    if (answer.isEmpty() || answer == title()) co_return;
    // A write still under way aims at the old path and would bring the old file back after the
    // rename. So it is waited for, and unsaved edits are then written first; if that fails the
    // file keeps its name.
    co_await _settle();
    if (!self) co_return;
    if (_dirty) {
        const bool ok = co_await save();
        if (!self || !ok) co_return;
    }
    QString renamed;
    try {
        // _path is read only now, as the save above may have moved an RTF text to its new file.
        // The path returned is the one to keep, not one put together from the answer.
        renamed = MyWritingsService::rename(_path, answer);
    } catch (const std::exception& e) {
        _showRenameFailed(QString::fromUtf8(e.what()));
        co_return;
    }
    const QString old = _path;
    _path = renamed;
    if (_titleButton) _titleButton->setText(title() + QStringLiteral(" \u270E"));
    bumpMyWritingsRevision();
    if (_onRenamed) _onRenamed(old, renamed);
}

void WritingEditorPanel::_showRenameFailed(const QString& why) {
    TimedSnackBar::showIn(this, l10n().tr(QStringLiteral("wepRenameFailed")) + QStringLiteral(": ") + why);
}

// Builds everything the loaded panel shows. The order matters: the document goes into the editor
// first, then come the commands and bars that attach to the editor, and _relayoutBody runs last
// because it uses the memo, the grip and the tray without testing them.
void WritingEditorPanel::_buildReady() {
    _ready = new QWidget(this);
    auto* column = new QVBoxLayout(_ready);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top bar.
    auto* top = new QWidget(_ready);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(6, 4, 8, 4);
    _closeButton = new QToolButton(top);
    _closeButton->setAutoRaise(true);
    _closeButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("chevron_left"), QColor(0x33, 0x33, 0x33), 20));
    _closeButton->setToolTip(l10n().tr(QStringLiteral("commonClose")));
    connect(_closeButton, &QToolButton::clicked, this, [this] { (void)closeWithSave(); });
    _titleButton = new QToolButton(top);
    _titleButton->setAutoRaise(true);
    _titleButton->setText(title() + QStringLiteral(" \u270E"));
    _titleButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // With an ignored width hint a long title is cut short instead of holding the window wide. The
    // stretches 2 and 7 then share the row between the title and the buttons.
    _titleButton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    connect(_titleButton, &QToolButton::clicked, this, [this] { (void)renameTitle(); });
    auto* actions = new QWidget(top);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->addStretch(1);
    auto* rich = new QLabel(QStringLiteral("Rich (RTF)"), actions);
    rich->setStyleSheet(QStringLiteral("color: #888888;"));
    actionRow->addWidget(rich);
    _chip = new RefTrayChip(actions);
    _chip->onTap = [this] { (void)showRefTrayDestinationPicker(this); };
    actionRow->addWidget(_chip);
    _buildFileCommands(actionRow, actions);
    _imageButton = editorToolButton(QStringLiteral("\U0001F5BC"), l10n().tr(QStringLiteral("hcImportImage")), actions);
    connect(_imageButton, &QToolButton::clicked, this, [this] { (void)importImageFile(); });
    actionRow->addWidget(_imageButton);
    _saveButton = new QPushButton(actions);
    _saveButton->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("save"), Qt::white, 16));
    _saveButton->setStyleSheet(QStringLiteral("QPushButton { background: #2F6BD8; color: white; border-radius: 6px; padding: 4px 12px; }"
                                              "QPushButton:disabled { background: #9DB5E6; }"));
    connect(_saveButton, &QPushButton::clicked, this, [this] { (void)save(); });
    actionRow->addWidget(_saveButton);
    topRow->addWidget(_closeButton);
    topRow->addWidget(_titleButton, 2);
    topRow->addWidget(actions, 7);
    column->addWidget(top);
    column->addWidget(editorLine(_ready, false));
    _refreshSaveButton();
    // Made before the editor so the bar sits between the top bar and the editing area.
    auto* findSlot = new QVBoxLayout();
    findSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(findSlot);

    // Body.
    _body = new QWidget(_ready);
    column->addWidget(_body, 1);
    MemoStripPanel::Options memoOptions;
    memoOptions.onPick = [this](const QString& text) { insertPlainText(text); };
    memoOptions.stickyKey = QStringLiteral("writingEditor");
    _memo = new MemoStripPanel(memoOptions, _body);
    _memoDivider = editorLine(_body, true);
    _area = new WritingEditArea(this);
    _area->setParent(_body);
    auto* areaColumn = new QVBoxLayout(_area);
    areaColumn->setContentsMargins(2, 2, 2, 2);
    areaColumn->setSpacing(0);
    // In a scroll area, so that a narrow panel scrolls the buttons sideways instead of being kept
    // as wide as the whole toolbar.
    auto* toolbarScroll = new QScrollArea(_area);
    toolbarScroll->setFrameShape(QFrame::NoFrame);
    toolbarScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toolbarScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    toolbarScroll->setWidgetResizable(true);
    toolbarScroll->setFixedHeight(40);
    _toolbar = new QWidget(toolbarScroll);
    auto* toolbarRow = new QHBoxLayout(_toolbar);
    toolbarRow->setContentsMargins(6, 2, 6, 2);
    toolbarRow->setSpacing(1);
    auto* editor = new WritingTextEdit(_area, _area);
    _editor = editor;
    // Has to come before the commands are made: they connect to the change signal of whatever
    // document the editor holds at that moment. The caret signal is connected later too, so the
    // reset of the cursor by this call does not count as the user placing it.
    _editor->setDocument(_doc);
    _editor->setFrameShape(QFrame::NoFrame);
    // Qt asks the filter installed last first, and the commands install theirs further down. They
    // therefore see a mouse event before this panel does: a right press ends there with the menu,
    // as does a move while the selection scrolls, and a left press comes on to the image handling
    // here.
    _editor->viewport()->installEventFilter(this);
    _editor->installEventFilter(this);
    // Until the user places the caret, insertions go before the final line break.
    connect(_editor, &QTextEdit::cursorPositionChanged, this, [this] {
        // _ownEdit marks appends made by the panel, whose caret moves must not pass for the
        // user's. Without it the first appended memo would fix the insertion point.
        if (!_ownEdit) _hasCaret = true;
    });
    // Moves without a pressed button are reported only with tracking on. The resize pointer over
    // the handles of an image depends on them.
    _editor->viewport()->setMouseTracking(true);
    _commands = new WritingEditorCommands(_editor, [this] { return _hasCaret; }, this);
    _findBar = new WritingFindBar(_editor, [this](const QString& m) { _toast(m); }, [this] { setFindShown(false); }, _ready);
    _findBar->hide();
    _findBar->loadHistory();
    findSlot->addWidget(_findBar);
    _buildToolbar(toolbarRow);
    toolbarScroll->setWidget(_toolbar);
    areaColumn->addWidget(toolbarScroll);
    areaColumn->addWidget(editorLine(_area, false));
    areaColumn->addWidget(_editor, 1);
    // A child of the viewport, so its geometry is in viewport coordinates and it is clipped with
    // the writing.
    _imageBar = new WritingImageBar(_editor->viewport());
    _imageBar->hide();
    _imageBar->onAction = [this](WritingImageBar::Action a) {
        // The position is read when the button is pressed, not when the bar is shown, since edits
        // before the image move it.
        const int pos = selectedImage();
        if (pos < 0) return;
        switch (a) {
        case WritingImageBar::Action::alignLeft: persistImage(pos, std::nullopt, QStringLiteral("left")); break;
        case WritingImageBar::Action::alignCenter: persistImage(pos, std::nullopt, QStringLiteral("center")); break;
        case WritingImageBar::Action::alignRight: persistImage(pos, std::nullopt, QStringLiteral("right")); break;
        case WritingImageBar::Action::up: moveImageLine(pos, -1); break;
        case WritingImageBar::Action::down: moveImageLine(pos, 1); break;
        // The two factors undo each other apart from rounding: 200 goes to 174 (173.9 rounded),
        // and 174 back to 200 (200.1 rounded).
        case WritingImageBar::Action::smaller: sizeImageStep(pos, 1 / 1.15); break;
        case WritingImageBar::Action::larger: sizeImageStep(pos, 1.15); break;
        case WritingImageBar::Action::fit: fitImage(pos); break;
        }
    };
    _grip = new QWidget(_body);
    _grip->setCursor(Qt::SplitHCursor);
    _grip->setFixedWidth(kGripWidth);
    _grip->installEventFilter(this);
    _tray = new RefTrayPanel(refTray(), _body);
    // From left to right: memo, divider, editing area, correction panel, grip, tray. Only the area
    // has a stretch, so it takes up what the others leave or need.
    auto* bodyRow = new QHBoxLayout(_body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    bodyRow->addWidget(_memo);
    bodyRow->addWidget(_memoDivider);
    bodyRow->addWidget(_area, 1);
    _kPanel = new KoreanCorrectionPanel(_editor, [this](const QString& m) { _toast(m); }, _body);
    _kPanel->hide();
    _kPanel->onShow = [this] { setCorrectionShown(true); };
    _kPanel->onClose = [this] { setCorrectionShown(false); };
    _kPanel->onWidthChanged = [this] { _relayoutBody(); };
    bodyRow->addWidget(_kPanel);
    bodyRow->addWidget(_grip);
    bodyRow->addWidget(_tray);
    _body->installEventFilter(this);
    _tray->onTap = [this](int row, QPoint centre) {
        // The row is checked against the list as it is now, since a card may have left the tray
        // after the row was drawn.
        if (row >= 0 && row < refTray().cards().size()) (void)typeIn(refTray().cards()[row], centre);
    };
    _tray->onDumpAll = [this] { (void)dumpAllCardsToEditor(); };
    _traySubscription = connect(&refTray(), &RefTrayService::changed, this, [this] { _onTrayChanged(); });
    _stack->addWidget(_ready);
    _relayoutBody();
}

void WritingEditorPanel::_buildToolbar(QHBoxLayout* row) {
    DeltaToolbarSpec spec;
    spec.editor = [this] { return _editor; };
    spec.undoRedo = true;
    spec.blockQuote = true;
    spec.clipboard = true;
    DeltaToolbar::build(_toolbar, row, spec);
    row->addStretch(1);
}

void WritingEditorPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _placeImageBar();
}

void WritingEditorPanel::_onTrayChanged() {
    if (_tray) _tray->refresh();
    _relayoutBody();
}

// The one place where the body's columns get their widths. It runs when the body is resized, the
// tray's cards change, the grip is dragged or the correction panel is shown, hidden or resized,
// and it ends by placing the image bar, as the editor's width may have changed.
void WritingEditorPanel::_relayoutBody() {
    if (!_body) return;
    const BodyWidths widths = bodyWidths(_body->width(), _trayWidth, int(refTray().cards().size()));
    // Beside a column of memoMax the area keeps 48 pixels (the memo's handle and divider take the rest).
    _memo->setMaxWidth(widths.memoMax - std::max(0, kEditLeastWidth - 48));
    _grip->setVisible(widths.trayShown);
    _tray->setVisible(widths.trayShown);
    if (widths.trayShown) _tray->setFixedWidth(widths.trayWidth);
    if (_kPanel) {
        _kPanel->setVisible(_kPanelShown);
        if (_kPanelShown) {
            // What the memo and the shown tray leave over, to be shared by the editing area and
            // the correction panel. shownWidth fits the panel's preferred width into it.
            const int available = _body->width() - _memo->width() - (widths.trayShown ? kGripWidth + widths.trayWidth : 0);
            _kPanel->setFixedWidth(KoreanCorrectionPanel::shownWidth(_kPanel->preferredWidth(), available));
        }
    }
    _placeImageBar();
}

void WritingEditorPanel::dragGrip(double dx) {
    _trayWidth = draggedTrayWidth(_trayWidth, dx);
    _relayoutBody();
}

// Serves the body, the editor, the grip and the editor's viewport. Returning true keeps an event
// from its widget; that is done only for presses, moves and releases used up here, so the editor
// keeps its normal handling of the others.
bool WritingEditorPanel::eventFilter(QObject* watched, QEvent* e) {
    if (watched == _body && e->type() == QEvent::Resize) _relayoutBody();
    // Focus counts as placing the caret, even when the caret does not move and the editor sends no
    // signal.
    if (watched == _editor && e->type() == QEvent::FocusIn) _hasCaret = true;
    if (watched == _grip) {
        // The grip is a plain widget, so its line is painted from here. The event then goes on to
        // the widget, since this branch ends with false.
        if (e->type() == QEvent::Paint) {
            QPainter p(_grip);
            p.setPen(QColor(0, 0, 0, 30));
            p.drawLine(kGripWidth / 2, 0, kGripWidth / 2, _grip->height());
        } else if (e->type() == QEvent::MouseButtonPress) {
            _gripStartX = int(static_cast<QMouseEvent*>(e)->globalPosition().x());
            _gripStartWidth = _trayWidth;
            return true;
        } else if (e->type() == QEvent::MouseMove && (static_cast<QMouseEvent*>(e)->buttons() & Qt::LeftButton)) {
            // Each move starts again from the width at the press and applies the whole distance.
            // Adding steps to a limited width would lose what went past the limit: from 180, going
            // 50 right and 40 back gives 170 this way, but step by step 170 and then 210, with the
            // grip away from the pointer.
            _trayWidth = _gripStartWidth;
            dragGrip(static_cast<QMouseEvent*>(e)->globalPosition().x() - _gripStartX);
            return true;
        }
        return false;
    }
    if (_editor && watched == _editor->viewport() && _doc) {
        int& handleCorner = _handleCorner;
        double& lastX = _handleLastX;
        // Only mouse events are read as mouse events: the viewport sees every other kind too.
        const bool mouse = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove ||
                           e->type() == QEvent::MouseButtonRelease;
        if (!mouse) return QWidget::eventFilter(watched, e);
        auto* me = static_cast<QMouseEvent*>(e);
        // Image rectangles are in document coordinates, the mouse in viewport ones. The scroll
        // values join them: y = 40 in a view scrolled by 500 is 540 in the document.
        const QPointF docAt =
            me->position() + QPointF(_editor->horizontalScrollBar()->value(), _editor->verticalScrollBar()->value());
        if (e->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            // Set here as well, because a press where the caret already stands moves nothing and
            // sends no caret signal.
            _hasCaret = true;
            const int sel = selectedImage();
            if (sel >= 0) {
                const QRectF r = _doc->imageRect(sel);
                // The order of the corners carries meaning: even indexes are on the left side, odd
                // ones on the right, and 0 and 3 share a diagonal. The pointer shape and the
                // direction of the drag are worked out from the index, so both corner lists must
                // keep this order.
                const QPointF corners[] = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
                for (int i = 0; i < 4; ++i) {
                    if (QRectF(corners[i] - QPointF(8, 8), QSizeF(16, 16)).contains(docAt)) {
                        // Handles are tested before the image itself. Their 16-pixel squares reach
                        // into the picture, where the press would otherwise clear the selection.
                        handleCorner = i;
                        lastX = docAt.x();
                        return true;
                    }
                }
            }
            // A press on an image toggles its selection; anywhere else clears it.
            const QTextCursor hit = _editor->cursorForPosition(me->position().toPoint());
            // The cursor lands before or after an image depending on which half is pressed, so
            // both neighbouring positions are tried. The rectangle test then leaves out a press
            // beside the image on the same line.
            for (int pos : {hit.position(), hit.position() - 1}) {
                if (_imageAt(pos) && _doc->imageRect(pos).contains(docAt)) {
                    selectImage(pos == sel ? -1 : pos);
                    return true;
                }
            }
            if (sel >= 0) selectImage(-1);
            // A press on the box of a check-list line ticks it.
            const QTextBlock block = hit.block();
            const QString list = JsonText::field(RichTextDelta::lineAt(block), "list");
            // A press left of the text also gives position 0 of the line, like one on the first
            // letter. The x test below tells them apart: only up to 4 pixels past the left margin
            // counts as the box.
            if ((list == QLatin1String("checked") || list == QLatin1String("unchecked")) && hit.positionInBlock() == 0) {
                const QRectF lineRect = _doc->documentLayout()->blockBoundingRect(block);
                if (docAt.x() < lineRect.left() + block.blockFormat().leftMargin() + 4 && docAt.y() >= lineRect.top() &&
                    docAt.y() <= lineRect.bottom()) {
                    QTextCursor c(block);
                    RichTextDelta::setLine(c, "list", Json(list == QLatin1String("checked") ? "unchecked" : "checked"));
                    return true;
                }
            }
        } else if (e->type() == QEvent::MouseMove && handleCorner < 0 && !(me->buttons() & Qt::LeftButton)) {
            // Over a handle of the selected image the pointer shows which way it resizes.
            const int sel = selectedImage();
            Qt::CursorShape shape = Qt::IBeamCursor;
            if (sel >= 0) {
                const QRectF r = _doc->imageRect(sel);
                const QPointF corners[] = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
                for (int i = 0; i < 4; ++i)
                    if (QRectF(corners[i] - QPointF(8, 8), QSizeF(16, 16)).contains(docAt))
                        shape = i == 0 || i == 3 ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
            }
            if (shape != Qt::IBeamCursor) {
                // Kept from the editor, which would set its own pointer again.
                _editor->viewport()->setCursor(shape);
                return true;
            }
            // Set only when it differs, as this runs for each move of the mouse over the text.
            if (_editor->viewport()->cursor().shape() != shape) _editor->viewport()->setCursor(shape);
        } else if (e->type() == QEvent::MouseMove && handleCorner >= 0) {
            const double dx = docAt.x() - lastX;
            lastX = docAt.x();
            // On a left corner, moving left makes the image wider, so the sign is turned: dx = -10
            // on corner 0 adds 10. Vertical movement is ignored, since only a width is kept.
            dragImageHandle(selectedImage(), handleCorner % 2 == 0 ? -dx : dx, false);
            return true;
        } else if (e->type() == QEvent::MouseButtonRelease && handleCorner >= 0) {
            // The drag itself changes only the live width. The release writes it to the document
            // once, so the whole drag is a single edit.
            handleCorner = -1;
            dragImageHandle(selectedImage(), 0, true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---- Tray cards and plain texts ----

QCoro::Task<void> WritingEditorPanel::typeIn(RefCard card, std::optional<QPoint> from) {
    // One card at a time: a request made while another card is still flying in is dropped, not
    // queued. The flag is cleared at the end, after the text is in.
    if (_typing) co_return;
    QPointer<WritingEditorPanel> self(this);
    // The number is taken before the animation and joins the quotation to its citation, "[4]" in
    // both places. It is not given back if the insertion does not happen.
    const int n = ++_citeSeq;
    // A card counts as an image only if it has no text. One with text and pictures is inserted as
    // a quotation, without its pictures.
    const bool imageCard = card.text.trimmed().isEmpty() && !card.imagePaths.isEmpty();
    const QString shown = imageCard ? imageCardLabel(card, n) : cardQuotation(card, n);
    _typing = true;
    const QColor colour = RefTrayCardDelegate::colourOf(card);
    co_await playGemMorph(shown, from, colour);
    if (!self) co_return;
    if (_doc && !_loading) {
        QTextCursor c(_doc);
        // Asked for only after the animation, as the user may have moved the caret or edited the
        // text while it ran.
        c.setPosition(_insertionPoint());
        c.beginEditBlock();
        if (imageCard) {
            for (const QString& path : card.imagePaths) {
                // The label made for an image card is seen only in the animation; the writing gets
                // the pictures, each followed by a line break.
                RichTextDelta::insertEmbed(c, Json{{"image", JsonText::str(path)}});
                c.insertText(QStringLiteral("\n"), QTextCharFormat());
            }
        } else {
            c.insertText(shown, QTextCharFormat());
        }
        c.endEditBlock();
        _editor->setTextCursor(c);
        // The caret now stands after the card, and the citation below is appended without moving
        // it. The next card therefore follows this one. Were the caret still taken as not placed,
        // it would go to the very end, behind the citations.
        _hasCaret = true;
        appendCitationToBody(QStringLiteral("[%1] %2").arg(n).arg(card.fullSource));
    }
    _typing = false;
}

// The section is recognised by its heading in the text itself, so a reopened writing goes on with
// the one it has. The first citation writes two rules with the heading between them; later ones
// add just their line at the end of the document.
void WritingEditorPanel::appendCitationToBody(const QString& text) {
    if (!_doc) return;
    const QString line = QStringLiteral("\u2022 ") + text;
    const bool hasSection = _doc->toPlainText().contains(QStringLiteral("\U0001F4D1 CITATIONS"));
    QString insert;
    if (!hasSection)
        insert = QStringLiteral("\n\n") + citationRule() + QStringLiteral("\n\U0001F4D1 CITATIONS / 출처\n") + citationRule() + QStringLiteral("\n");
    insert += line + QStringLiteral("\n");
    _insertAtEnd(insert);
}

// The character count includes the break that ends the document, so the last valid place is one
// less: 0 in an empty writing. With a selection its anchor is used, and since the insertion does
// not replace it, the selected text stays.
int WritingEditorPanel::_insertionPoint() const {
    const int last = _doc->characterCount() - 1;
    if (!_hasCaret) return last;
    return std::clamp(_editor->textCursor().anchor(), 0, last);
}

void WritingEditorPanel::_insertAtEnd(const QString& text) {
    // The caret and the selection stay where they were, also when they stood at the end.
    _ownEdit = true;
    WritingEditorCommands::appendText(_editor, text);
    _ownEdit = false;
}

QCoro::Task<void> WritingEditorPanel::dumpAllCardsToEditor() {
    QPointer<WritingEditorPanel> self(this);
    // A copy of the list, as cards may be added to or taken from the tray while an animation is
    // awaited.
    const QList<RefCard> cards = refTray().cards();
    for (const RefCard& card : cards) {
        if (!self) co_return;
        if (_typing) continue; // another type-in runs: this card's turn is skipped
        co_await typeIn(card, std::nullopt);
    }
}

void WritingEditorPanel::insertPlainText(const QString& text) {
    if (text.trimmed().isEmpty() || !_doc) return;
    _insertAtEnd(text + QStringLiteral("\n"));
}

void WritingEditorPanel::_onInsertRequest() {
    auto& holder = insertIntoEditorRequest();
    if (!holder.value()) return;
    // The text is copied before the request is cleared, which would destroy it. Clearing comes
    // before inserting, so the same request is not taken twice; a notification sent by the
    // clearing finds no value and ends at the test above.
    const QString text = *holder.value();
    holder.set(std::nullopt);
    insertPlainText(text);
}

QCoro::Task<void> WritingEditorPanel::playGemMorph(QString text, std::optional<QPoint> from, QColor colour) {
    QWidget* window = this->window();
    // With nothing visible to fly to, the animation is left out and typeIn goes straight on to the
    // insertion.
    if (!_area || !window || !isVisible() || !_area->isVisible()) co_return;
    GemMorphOverlay::Params params;
    // The card lands near where text starts, 28 pixels in and 28 percent down: 140 in an area 500
    // high. The width leaves 28 pixels on both sides, so an area 700 wide gives 644, within 160 to
    // 760.
    params.target = QPointF(_area->mapToGlobal(QPoint(0, 0))) + QPointF(28, 0.28 * _area->height());
    params.maxWidth = std::clamp(double(_area->width() - 56), 160.0, 760.0);
    params.text = GemMorphOverlay::cut(text);
    if (from) params.from = QPointF(*from);
    params.areaSize = _area->size();
    params.color = colour;
    params.durationMs = int(GemMorphOverlay::durationFor(int(params.text.size())) * gAnimationScale);
    // A child of the window rather than of the editing area, so it can fly across other parts of
    // the window.
    auto* overlay = new GemMorphOverlay(window, params);
    SignalWait ended;
    ended.endOn(overlay, &GemMorphOverlay::done);
    co_await ended;
}

// Tries the kinds from the most specific to the most general. File drags often carry text as well,
// so asking for text first would insert a path where a picture was meant. The result tells the
// drop handler whether to accept the drop.
bool WritingEditorPanel::acceptDrop(const QMimeData* mime, QPoint globalAt) {
    if (!mime || !_doc) return false;
    if (mime->hasFormat(RefTrayListModel::kMimeType)) {
        const auto row = RefTrayListModel::dropIndex(mime, refTray());
        if (!row) return false;
        (void)typeIn(refTray().cards()[*row], globalAt);
        return true;
    }
    if (mime->hasUrls()) {
        QStringList files;
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) files << url.toLocalFile();
        // Links without a local file are refused here, even if the data also has text.
        if (files.isEmpty()) return false;
        (void)onImageDrop(files);
        return true;
    }
    if (mime->hasText()) {
        insertPlainText(mime->text());
        return true;
    }
    return false;
}

// ---- Images ----

QCoro::Task<void> WritingEditorPanel::onImageDrop(QStringList files) {
    for (const QString& file : files) {
        if (!isEditorImageName(file)) continue;
        // Each insertion leaves the caret after its image, so several files end up in the order
        // they were given. A file that cannot be copied is passed over and the rest go on.
        if (const auto copy = copyToEditorImages(file)) insertImageEmbed(*copy);
    }
    // Makes the function a coroutine. It awaits nothing, so the images are in the document by the
    // time the call returns.
    co_return;
}

QCoro::Task<void> WritingEditorPanel::importImageFile() {
    QPointer<WritingEditorPanel> self(this);
    QStringList chosen;
    try {
        chosen = writingFileDialogs().pickOpenFiles(
            {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")},
            true);
    } catch (const std::exception& e) {
        debugLog("WEP", QStringLiteral("no file dialog: error=%1").arg(QString::fromUtf8(e.what())));
    }
    // A dialog can run an event loop, in which the panel may be closed, so the panel is tested
    // here too. A failed dialog ends the same way as an empty choice.
    if (!self || chosen.isEmpty()) co_return;
    co_await onImageDrop(chosen);
}

std::optional<QString> WritingEditorPanel::copyToEditorImages(const QString& source) const {
    try {
        const QFileInfo info(source);
        // Only a regular file is copied: a pipe or a device would never end.
        if (!info.isFile()) return std::nullopt;
        const QString folder = DatabaseWorkspaceService::instance().ensureActiveStorageDirectory(QStringLiteral("editorImages"));
        // Two pictures of one name dropped in the same millisecond each get a name of their own:
        // the stamp moves on past a name already taken.
        const QDir dir(folder);
        qint64 stamp = QDateTime::currentMSecsSinceEpoch();
        QString target;
        // If 5000_a.png exists, 5001_a.png is tried next. QFile::copy does not overwrite, so a
        // name taken between the test and the copy makes the copy fail rather than replace a
        // picture.
        do target = dir.filePath(QStringLiteral("%1_%2").arg(stamp++).arg(info.fileName()));
        while (QFileInfo::exists(target));
        if (!QFile::copy(source, target)) return std::nullopt;
        return target;
    } catch (const std::exception& e) {
        debugLog("WEP", QStringLiteral("image not copied: error=%1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

void WritingEditorPanel::insertImageEmbed(const QString& path) {
    if (!_doc) return;
    QTextCursor c(_doc);
    c.setPosition(_insertionPoint());
    c.beginEditBlock();
    ImageEmbedData data;
    data.path = path;
    // The value of the embed is a string holding the dumped image data; _imageAt parses it back.
    RichTextDelta::insertEmbed(c, Json{{"image", JsonText::str(data.dump())}});
    c.insertText(QStringLiteral("\n"), QTextCharFormat());
    c.endEditBlock();
    _editor->setTextCursor(c);
    _hasCaret = true;
}

// Also the test whether an image stands at a position. The image methods ask it first, because a
// position kept from earlier may by now belong to text.
std::optional<ImageEmbedData> WritingEditorPanel::_imageAt(int position) const {
    if (!_doc) return std::nullopt;
    const Json insert = RichTextDelta::embedAt(*_doc, position);
    const Json* image = JsonText::member(insert, "image");
    if (!image || !image->is_string()) return std::nullopt;
    return ImageEmbedData::parse(JsonText::qstr(image->get<std::string>()));
}

void WritingEditorPanel::selectImage(int position) {
    if (!_doc) return;
    _doc->setSelectedEmbed(position >= 0 && _imageAt(position) ? position : -1);
    _placeImageBar();
}

int WritingEditorPanel::selectedImage() const {
    return _doc ? _doc->selectedEmbed() : -1;
}

void WritingEditorPanel::_placeImageBar() {
    if (!_imageBar || !_doc) return;
    const int pos = selectedImage();
    const auto data = _imageAt(pos);
    if (pos < 0 || !data) {
        _imageBar->hide();
        return;
    }
    _imageBar->setAlign(data->align);
    // Brings the image from document into viewport coordinates, the bar's own; the reverse of what
    // the mouse handling does.
    const QRectF r = _doc->imageRect(pos).translated(-_editor->horizontalScrollBar()->value(), -_editor->verticalScrollBar()->value());
    _imageBar->adjustSize();
    const QSize size = _imageBar->sizeHint();
    // Centred unless the image is aligned left or right. The bar sits 6 pixels above: an image at
    // y = 100 and a bar 30 high give 64. If that would be negative it stays at 0 and overlaps the
    // top of the image.
    double x = r.center().x() - size.width() / 2.0;
    if (data->align == QLatin1String("left")) x = r.left();
    if (data->align == QLatin1String("right")) x = r.right() - size.width();
    _imageBar->setGeometry(int(std::max(0.0, x)), int(std::max(0.0, r.top() - size.height() - 6)), size.width(), size.height());
    _imageBar->show();
    _imageBar->raise();
}

// During a drag the live width is what the user sees and counts before the stored one, but only
// for the selected image. Steps and drags therefore start from the width on screen.
double WritingEditorPanel::shownImageWidth(int position) const {
    const auto data = _imageAt(position);
    if (!data) return 0;
    if (position == selectedImage() && _doc->liveWidth) return *_doc->liveWidth;
    return DeltaDocument::shownWidth(*data, _doc->availableWidth());
}

// Takes the image out and puts it in again at a place counted after the removal. With X for the
// image, "abXcd" at 2 becomes "abcd", then a break before and one after give the lines "ab", "X"
// and "cd". An image already alone on its line needs neither break. The edit block makes it one
// undo step.
void WritingEditorPanel::_replaceEmbed(int position, const ImageEmbedData& data, int at) {
    QTextCursor c(_doc);
    c.beginEditBlock();
    c.setPosition(position);
    c.setPosition(position + 1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    c.setPosition(at);
    // An image stands on a line of its own.
    if (!c.atBlockStart()) c.insertBlock();
    RichTextDelta::insertEmbed(c, Json{{"image", JsonText::str(data.dump())}});
    if (!c.atBlockEnd()) {
        c.insertBlock();
        // The new break left the cursor on the following line; one step back puts it right behind
        // the image.
        c.movePosition(QTextCursor::PreviousCharacter);
    }
    c.endEditBlock();
    // A written change shows the image afresh, unselected.
    _doc->setSelectedEmbed(-1);
    _placeImageBar();
    const bool focused = _editor->hasFocus();
    _editor->setTextCursor(c);
    if (!focused) _editor->clearFocus();
}

// A width or alignment not given stays as it was, with one exception: a live width of the selected
// image is written too, so that a change of alignment does not throw away a resize. Widths are
// stored as whole pixels.
void WritingEditorPanel::persistImage(int position, std::optional<double> width, std::optional<QString> align) {
    auto data = _imageAt(position);
    if (!data) return;
    if (width) data->width = int(std::lround(*width));
    else if (position == selectedImage() && _doc->liveWidth) data->width = int(std::lround(*_doc->liveWidth));
    if (align) data->align = *align;
    _replaceEmbed(position, *data, position);
}

void WritingEditorPanel::sizeImageStep(int position, double factor) {
    if (!_imageAt(position)) return;
    const double a = _doc->availableWidth();
    const double s = shownImageWidth(position);
    // Between 80 pixels and the available width: 560 times 1.15 is 644 and becomes 600 where 600
    // are available. With less than 80 available the limits would be the wrong way round, which
    // std::clamp does not allow, so the available width is used as it is.
    persistImage(position, a < 80 ? a : std::clamp(s * factor, 80.0, a), std::nullopt);
}

void WritingEditorPanel::fitImage(int position) {
    if (!_imageAt(position)) return;
    persistImage(position, _doc->availableWidth(), std::nullopt);
}

void WritingEditorPanel::dragImageHandle(int position, double dx, bool done) {
    if (!_imageAt(position) || position != selectedImage()) return;
    const double a = _doc->availableWidth();
    if (!done) {
        const double s = shownImageWidth(position);
        _doc->liveWidth = a < 80 ? a : std::clamp(s + dx, 80.0, a);
        // Changing the live width does not touch the document, so the layout is told by hand that
        // this one character needs laying out again.
        _doc->markContentsDirty(position, 1);
        _placeImageBar();
        return;
    }
    // If the pointer did not move there may be no live width, and the stored one is then kept.
    persistImage(position, _doc->liveWidth, std::nullopt);
}

void WritingEditorPanel::moveImageLine(int position, int direction) {
    auto data = _imageAt(position);
    if (!data) return;
    if (position == selectedImage() && _doc->liveWidth) data->width = int(std::lround(*_doc->liveWidth));
    // The plain text with one character per embed and "\n" between lines, as the document counts.
    QString text;
    text.reserve(_doc->characterCount());
    for (QTextBlock b = _doc->begin(); b.isValid(); b = b.next()) {
        text += b.text();
        text += QLatin1Char('\n');
    }
    const int len = int(text.size());
    if (position < 0 || position >= len) return;
    if (direction < 0) {
        if (position == 0) return;
        // Start of the image's line: in "ab", break, X the image is at 3 and the last break before
        // it at 2, so s = 3. An s of 0 means the first line, with nothing above it.
        const int s = int(text.lastIndexOf(QLatin1Char('\n'), position - 1)) + 1;
        if (s == 0) return;
        // Start of the line above, 0 in that example. It lies before the image, so the removal
        // does not shift it. The case s = 1 is kept apart because lastIndexOf reads a start of -1
        // as the end of the text.
        const int target = s - 1 <= 0 ? 0 : int(text.lastIndexOf(QLatin1Char('\n'), s - 2)) + 1;
        _replaceEmbed(position, *data, target);
    } else {
        // The break that ends the image's line. If it is the last character of the text, there is
        // no line below.
        const int c = int(text.indexOf(QLatin1Char('\n'), position));
        if (c < 0 || c >= len - 1) return;
        // Found in any case, as each line was given a break above. With X, break, "ab", break: c =
        // 1, r = 4 and the target is 3, the end of "ab" once X is gone, and _replaceEmbed starts a
        // new line there.
        const int r = int(text.indexOf(QLatin1Char('\n'), c + 1));
        // After the deletion the line break of the line below stands one place earlier.
        const int target = r - 1;
        _replaceEmbed(position, *data, target);
    }
}

// ---- Find, correction, import and export ----

QString WritingEditorPanel::plainText() const {
    // toPlainText leaves out the break that ends the document. Adding it makes the length equal to
    // the document's character count.
    return _doc ? _doc->toPlainText() + QLatin1Char('\n') : QString();
}

void WritingEditorPanel::_toast(const QString& message) {
    // Commands may finish after the user has left the page; their message is then dropped.
    if (!isVisible()) return;
    TimedSnackBarOptions options;
    options.duration = std::chrono::seconds(2);
    TimedSnackBar::showIn(this, message, options);
}

void WritingEditorPanel::setFindShown(bool shown) {
    _showFind = shown;
    if (!_findBar) return;
    _findBar->setVisible(shown);
    if (shown) _findBar->findField()->setFocus(Qt::OtherFocusReason);
}

void WritingEditorPanel::setCorrectionShown(bool shown) {
    _kPanelShown = shown;
    _relayoutBody();
}

void WritingEditorPanel::toggleCorrection() {
    if (!_kPanel) return;
    // Running the correction does not show the panel by itself: the panel asks for that through
    // onShow, which sets the flag and the widths.
    if (_kPanelShown) setCorrectionShown(false);
    else _kPanel->run();
}

// Made before the find bar and the correction panel exist. The handlers look at those members only
// when clicked, so the order does no harm.
void WritingEditorPanel::_buildFileCommands(QHBoxLayout* row, QWidget* parent) {
    _findButton = editorToolButton(QString(), l10n().tr(QStringLiteral("frFind")), parent);
    _findButton->setObjectName(QStringLiteral("wepFindButton"));
    _findButton->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("search"), QColor(0x33, 0x33, 0x33), 18));
    connect(_findButton, &QToolButton::clicked, this, [this] { setFindShown(!_showFind); });
    row->addWidget(_findButton);
    _kButton = editorToolButton(QStringLiteral("\u2713\u2090"), l10n().tr(QStringLiteral("correctionListTitle")), parent);
    _kButton->setObjectName(QStringLiteral("wepCorrectionButton"));
    connect(_kButton, &QToolButton::clicked, this, [this] { toggleCorrection(); });
    row->addWidget(_kButton);
    _importButton = editorToolButton(QStringLiteral("\U0001F4E5"), l10n().tr(QStringLiteral("editorImportFile")), parent);
    _importButton->setObjectName(QStringLiteral("wepImportButton"));
    connect(_importButton, &QToolButton::clicked, this, [this] { (void)importExternalFile(); });
    row->addWidget(_importButton);
    _exportButton = editorToolButton(QStringLiteral("\U0001F4E4"), l10n().tr(QStringLiteral("commonExport")), parent);
    _exportButton->setObjectName(QStringLiteral("wepExportButton"));
    _exportButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(_exportButton);
    const QList<QPair<QString, NoteExportFormat>> formats{{QStringLiteral("PDF"), NoteExportFormat::pdf},
                                                          {QStringLiteral("DOCX (Word)"), NoteExportFormat::docx},
                                                          {QStringLiteral("TXT"), NoteExportFormat::txt},
                                                          {QStringLiteral("RTF"), NoteExportFormat::rtf},
                                                          {QStringLiteral("Markdown"), NoteExportFormat::md}};
    for (const auto& [label, format] : formats) {
        const NoteExportFormat f = format;
        connect(menu->addAction(label), &QAction::triggered, this, [this, f] { (void)exportEditor(f); });
    }
    menu->addSeparator();
    QAction* print = menu->addAction(QStringLiteral("\U0001F5A8  ") + l10n().tr(QStringLiteral("aiChatPdfPrint")));
    connect(print, &QAction::triggered, this, [this] { (void)exportEditor(NoteExportFormat::pdf, true); });
    _exportButton->setMenu(menu);
    row->addWidget(_exportButton);
}

QCoro::Task<void> WritingEditorPanel::importExternalFile() {
    QPointer<WritingEditorPanel> self(this);
    std::optional<PickedFile> picked;
    try {
        picked = TextImportService::pickFile();
    } catch (const std::exception& e) {
        debugLog("WEP", QStringLiteral("no file dialog: error=%1").arg(QString::fromUtf8(e.what())));
    }
    if (!self || !picked) co_return;
    const QString path = picked->path;
    // Read on a worker thread, as a large file would hold up the interface. The path is copied
    // into the task.
    QFuture<QString> reading = QtConcurrent::run([path] { return WritingTransferService::readImportText(path); });
    const QString text = co_await reading;
    if (!self || !isVisible()) co_return;
    if (text.trimmed().isEmpty()) {
        TimedSnackBar::showIn(this, l10n().tr(QStringLiteral("editorImportEmpty")));
        co_return;
    }
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("wepImportChoice"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(l10n().tr(QStringLiteral("editorImportFile")));
    dialog->setMinimumWidth(280);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(l10n().tr(QStringLiteral("editorImportFile")), dialog);
    QFont hf = heading->font();
    hf.setWeight(QFont::DemiBold);
    heading->setFont(hf);
    layout->addWidget(heading);
    auto done = AwaitedResult::create();
    auto choice = [&](const char* key, const char* icon, int value) {
        auto* b = new QPushButton(IconPainter::icon(IconFamily::line, QString::fromLatin1(icon), kEditorAccent, 18),
                                  l10n().tr(QString::fromLatin1(key)), dialog);
        b->setObjectName(QString::fromLatin1(key));
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; }"));
        // The choice becomes the dialog's result code. Dismissing the dialog gives
        // QDialog::Rejected, which is 0, so it cannot be mistaken for 1 or 2.
        connect(b, &QPushButton::clicked, dialog, [dialog, value] { dialog->done(value); });
        layout->addWidget(b);
    };
    choice("editorImportToCurrent", "library_add", 1);
    choice("editorImportAsNew", "description", 2);
    connect(dialog, &QDialog::finished, dialog, [done](int code) { done->complete(QVariant(code)); });
    dialog->open();
    const int chosen = (co_await AwaitedResult::Awaiter{done.get()}).toInt();
    if (!self || !isVisible() || (chosen != 1 && chosen != 2)) co_return;
    if (chosen == 1) {
        insertPlainText(text);
        co_return;
    }
    try {
        const QString made =
            WritingTransferService::createImported(MyWritingsService::root(), WritingTransferService::importTitle(picked->name), text);
        bumpMyWritingsRevision();
        // The panel does not open the new file itself; it sets the request that WritingEditorHost
        // listens to, which shows it on the desk. This comes after the file is written.
        openEditorFileRequest().set(DocumentRequest{made, true});
    } catch (const std::exception& e) {
        debugLog("WEP", QStringLiteral("import not written: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<void> WritingEditorPanel::exportEditor(NoteExportFormat format, bool printIt) {
    QPointer<WritingEditorPanel> self(this);
    // Text and title are taken before the first await, so the export shows the writing as it was
    // when asked for, even if it is edited meanwhile.
    const QString text = plainText();
    if (text.trimmed().isEmpty()) {
        _toast(l10n().tr(QStringLiteral("readerEmptyExport")));
        co_return;
    }
    const QList<NoteExportEntry> entries = WritingTransferService::exportEntries(text);
    const QString name = title();
    QString failure;
    try {
        // Printing goes through a PDF at a temporary path. If it cannot be printed, the PDF is
        // opened in the default application, and the user gets a message only if that fails as
        // well.
        if (printIt) {
            const QString target = co_await notesExportService().tempSharePath(name);
            auto exporting = notesExportService().exportNotes(entries, NoteExportFormat::pdf, name, target);
            const std::optional<QString> written = co_await exporting;
            if (!self || !written) co_return;
            const QString pdf = *written;
            auto printing = aiMessageExportService().printFile(pdf);
            if (co_await printing) co_return;
            auto opening = aiMessageExportService().openInDefaultApp(pdf);
            const bool opened = co_await opening;
            if (!self) co_return;
            if (!opened) _toast(l10n().tr(QStringLiteral("aiChatPdfPrintFailed")));
            co_return;
        }
        auto exporting = notesExportService().exportNotes(entries, format, name);
        const std::optional<QString> written = co_await exporting;
        // No path means that no file was written; this ends quietly, unlike an exception, which
        // leads to the message at the end.
        if (!self || !written) co_return;
        const QString message = l10n().t(QStringLiteral("readerExportDone"), {{QStringLiteral("format"), NoteExportFormatX::label(format)},
                                                                             {QStringLiteral("count"), 1},
                                                                             {QStringLiteral("path"), *written}});
        co_await showDoneDialog(message);
        co_return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (self) _toast(l10n().tF(QStringLiteral("Export failed: {0}"), {failure}));
}

// The message is taken by value, as the dialog is awaited below. The code the dialog ends with
// does not matter, so an empty value is enough to let the coroutine go on.
QCoro::Task<void> WritingEditorPanel::showDoneDialog(QString message) {
    if (!isVisible()) co_return;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("wepExportDone"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(message, dialog);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(l10n().tr(QStringLiteral("commonOk")), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    auto done = AwaitedResult::create();
    connect(dialog, &QDialog::finished, dialog, [done](int) { done->complete(QVariant()); });
    dialog->open();
    co_await AwaitedResult::Awaiter{done.get()};
}

} // namespace zelvora

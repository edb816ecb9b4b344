/*
 * Shows one journal entry as a full page and runs the actions on it. The constructor sets colours
 * and tool bar by the entry's kind, then either embeds a video preview or calls _rebuild, which
 * makes the body for a recording or a note and runs again after a play tap or an edit. Deleting
 * and editing are coroutines that hold a QPointer to the screen across their waits and stop
 * touching it once it is gone. An edit is written to the screen's own copy and to the store's
 * entry, which are matched by id.
 */
#include "ui/pilgrimage/entry_viewer_screen.h"

#include "services/records/pilgrimage_store.h"
#include "ui/browser/link_text.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/pilgrimage/note_editor_screen.h"
#include "ui/pilgrimage/pil_entry_actions.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/pilgrimage/stamp.h"
#include "ui/preview/media_surface.h"
#include "ui/shell/wqm_share.h"
#include "ui/theme/palette.h"

#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString evName(const HolyPlace& p) {
    return _journalKo() ? p.nameKo : p.nameEn;
}

} // namespace

// The options live for the whole process and are handed out by reference, so a caller changes them
// before a viewer makes its player.
MpvPlayer::Options& EntryViewerScreen::playerOptions() {
    static MpvPlayer::Options o;
    return o;
}

MediaSurface::Renderer& EntryViewerScreen::videoRenderer() {
    static MediaSurface::Renderer r = MediaSurface::Renderer::automatic;
    return r;
}

// Takes entry and place by value, so the screen keeps working on its own copies while the store's
// list changes. A video ends the constructor early, so _body stays null for it.
EntryViewerScreen::EntryViewerScreen(JEntry entry, HolyPlace place, QWidget* parent)
    : QWidget(parent), _entry(std::move(entry)), _place(std::move(place)) {
    setObjectName(QStringLiteral("entryViewer"));
    setFocusPolicy(Qt::StrongFocus);
    const bool video = _entry.kind == QLatin1String("video");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, video ? QColor(Qt::black) : QColor(0xFB, 0xF8, 0xF1));
    pal.setColor(QPalette::WindowText, video ? QColor(Qt::white) : QColor(0x22, 0x33, 0x3A));
    setPalette(pal);
    _col = new QVBoxLayout(this);
    _col->setContentsMargins(0, 0, 0, 0);
    _col->setSpacing(0);
    const QColor ink = video ? QColor(Qt::white) : QColor(0x22, 0x33, 0x3A);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 4);
    const auto tool = [&](const QString& name, const QString& icon, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; }"));
        b->setToolTip(tip);
        b->setIcon(IconPainter::icon(IconFamily::glyph, icon, ink, 22));
        return b;
    };
    QToolButton* backButton = tool(QStringLiteral("entryViewerBack"), QStringLiteral("arrow_back"), QString());
    connect(backButton, &QToolButton::clicked, this, &EntryViewerScreen::_back);
    bar->addWidget(backButton);
    auto* title = pilLabel(_stampText(_entry.time), this, 1.1, true, ink);
    title->setObjectName(QStringLiteral("entryViewerTitle"));
    bar->addWidget(title, 1);
    // Only a note has text to edit; recordings and videos get just share and delete.
    if (_entry.kind == QLatin1String("note")) {
        QToolButton* edit = tool(QStringLiteral("entryViewerEdit"), QStringLiteral("edit"), _t("고치기", "Edit"));
        connect(edit, &QToolButton::clicked, this, [this] { (void)_edit(); });
        bar->addWidget(edit);
    }
    QToolButton* share = tool(QStringLiteral("entryViewerShare"), QStringLiteral("upload_file"), _t("공유", "Share"));
    connect(share, &QToolButton::clicked, this, [this] { (void)_share(); });
    bar->addWidget(share);
    QToolButton* del = tool(QStringLiteral("entryViewerDelete"), QStringLiteral("delete"), _t("지우기", "Delete"));
    connect(del, &QToolButton::clicked, this, [this] { (void)_delete(); });
    bar->addWidget(del);
    _col->addLayout(bar);
    if (video) {
        // Only the entry's own file in the journal folder is ever handed to the player.
        if (const std::optional<QString> path = _path(); path && QFile::exists(*path)) {
            _video = new MediaPreview(*path, playerOptions(), videoRenderer(), this);
            _video->setObjectName(QStringLiteral("entryViewerVideo"));
            _player = _video->player();
            _startWhenLoaded();
            _col->addWidget(_video, 1);
        } else {
            // Without a file on disk the page keeps its bar over a plain black area, so the entry
            // can still be deleted.
            auto* empty = new QWidget(this);
            empty->setObjectName(QStringLiteral("entryViewerNoVideo"));
            _col->addWidget(empty, 1);
        }
        return;
    }
    _rebuild();
}

// Both members are QPointers: if deleting the preview also destroys its player, _player reads null
// and the second delete does nothing.
EntryViewerScreen::~EntryViewerScreen() {
    // The video view frees its renderer before its player; the player never goes first.
    delete _video;
    delete _player;
}

void EntryViewerScreen::_startWhenLoaded() {
    if (!_player) return;
    // A file opens paused; the play asked before it loaded may not hold, so it is asked again then.
    _player->setPaused(false);
    QPointer<MpvPlayer> player = _player;
    // The handler must end its own connection, which does not exist yet when the lambda is built.
    // The shared holder is filled by the assignment and read when the signal comes, so one start
    // reacts to one load.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(_player, &MpvPlayer::fileLoaded, this, [this, player, once] {
        QObject::disconnect(*once);
        // A recording stopped before its file loaded stays stopped.
        if (player && (_video || _playing)) player->setPaused(false);
    });
}

// Empty when the entry names no file; otherwise the store decides whether the name is acceptable,
// so callers handle an empty result.
std::optional<QString> EntryViewerScreen::_path() const {
    if (!_entry.file) return std::nullopt;
    return PilgrimageStore::instance().fileIn(*_entry.file);
}

// Replaces the whole body rather than updating it, so icon, label and text follow _playing and
// _entry as they are now. Kinds other than audio land in the text branch.
void EntryViewerScreen::_rebuild() {
    delete _body;
    _body = new QWidget(this);
    auto* col = new QVBoxLayout(_body);
    if (_entry.kind == QLatin1String("audio")) {
        col->addStretch(1);
        auto* wave = new QLabel(_body);
        wave->setAlignment(Qt::AlignCenter);
        wave->setPixmap(IconPainter::pixmap(IconFamily::glyph, QStringLiteral("audiotrack"), palette::kBrand, 96));
        col->addWidget(wave);
        _audioButton = new QPushButton(IconPainter::icon(IconFamily::glyph, _playing ? QStringLiteral("stop") : QStringLiteral("play_arrow"),
                                                         Qt::white, 20),
                                       _playing ? _t("멈춤", "Stop") : _t("듣기", "Play"), _body);
        _audioButton->setObjectName(QStringLiteral("entryViewerPlay"));
        _audioButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 18px; padding: 8px 20px; }").arg(palette::kBrand.name()));
        connect(_audioButton, &QPushButton::clicked, this, &EntryViewerScreen::toggleAudio);
        col->addWidget(_audioButton, 0, Qt::AlignHCenter);
        col->addStretch(1);
    } else {
        auto* scroll = new QScrollArea(_body);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* inner = new QWidget;
        auto* ic = new QVBoxLayout(inner);
        ic->setContentsMargins(18, 8, 18, 18);
        auto* name = pilLabel(evName(_place), inner, 0.85, true, QColor(0xB7, 0x79, 0x1F));
        ic->addWidget(name);
        QFont f = font();
        f.setPixelSize(19);
        auto* text = new LinkText(_entry.text, LinkTextStyle{f, QColor(0x22, 0x33, 0x3A)}, true, std::nullopt, {}, inner);
        text->setObjectName(QStringLiteral("entryViewerText"));
        ic->addWidget(text);
        ic->addStretch(1);
        scroll->setWidget(inner);
        col->addWidget(scroll);
    }
    _col->addWidget(_body, 1);
    Q_EMIT rebuilt();
}

// Starts or stops the recording. The player is made on the first tap and kept for later ones. A
// stop pauses it, and the next start opens the file anew instead of resuming.
void EntryViewerScreen::toggleAudio() {
    if (!_player) _player = new MpvPlayer(playerOptions(), this);
    if (_playing) {
        _player->setPaused(true);
    } else if (const std::optional<QString> path = _path()) {
        _player->open(*path);
        _startWhenLoaded();
    }
    // The button follows the taps only: a recording that played to its end still reads Stop.
    _playing = !_playing;
    _rebuild();
}

QString EntryViewerScreen::shareText() const {
    return pilShareText(_place, _entry);
}

// Asks first and goes on only if the answer is yes and the screen still exists. Page and screen
// may vanish during either wait, hence the second check before the navigator is looked up.
QCoro::Task<> EntryViewerScreen::_delete() {
    QPointer<EntryViewerScreen> self(this);
    QCoro::Task<bool> asking = pilConfirmDelete(this, _t("이 기록을 지울까요?", "Delete this entry?"), QStringLiteral("entry"),
                                                [this](QDialog* d) { Q_EMIT deleteDialogShown(d); });
    if (!co_await std::move(asking) || !self) co_return;
    // The player lets go of the file before it is removed.
    if (_player) _player->setPaused(true);
    QCoro::Task<> removing = pilRemoveEntry(this, _entry);
    co_await std::move(removing);
    if (!self) co_return;
    // Pops only while the navigator still holds this page, so a page that was closed during the
    // removal does not cost another one its place.
    if (DeskNavigator* nav = DeskNavigator::of(this); nav && nav->holds(DeskNavigator::pageOf(this))) nav->pop();
}

// A note is shared as text under the place's name; other kinds go out as their file. Nothing of
// the screen is used after the wait, so no guard is held.
QCoro::Task<> EntryViewerScreen::_share() {
    if (_entry.kind == QLatin1String("note")) {
        QCoro::Task<> sharing = wqmShareText(this, shareText(), evName(_place));
        co_await std::move(sharing);
        co_return;
    }
    QCoro::Task<> sharing = pilShareEntryFile(this, _place, _entry);
    co_await std::move(sharing);
}

// Opens the editor with the current text. No result means cancelled and changes nothing. Otherwise
// the trimmed text is stored, and the page is rebuilt only after a successful save.
QCoro::Task<> EntryViewerScreen::_edit() {
    QPointer<EntryViewerScreen> self(this);
    QCoro::Task<std::optional<QString>> editing = NoteEditorScreen::open(this, _place, _entry.text);
    const std::optional<QString> got = co_await std::move(editing);
    if (!got || !self) co_return;
    PilgrimageStore& store = PilgrimageStore::instance();
    _entry.text = got->trimmed();
    // Looked up by id after the wait, since the store's list may have changed while the editor was
    // open.
    for (JEntry& e : store.entries)
        if (e.id == _entry.id) e.text = _entry.text;
    try {
        co_await store.save();
    } catch (const std::exception& e) {
        if (self) TimedSnackBar::showIn(window(), QString::fromUtf8(e.what()));
        co_return;
    }
    if (self) _rebuild();
}

void EntryViewerScreen::_back() {
    if (DeskNavigator* nav = DeskNavigator::of(this)) (void)nav->maybePop();
}

// Escape does the same as the back button; other keys keep their default handling.
void EntryViewerScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        _back();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zelvora

#include "ui/pilgrimage/photo_slide_screen.h"

#include "services/records/pilgrimage_store.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/desk/desk_navigator.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/pilgrimage/photo_grid_screen.h"
#include "ui/pilgrimage/pil_photo_pager.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/pilgrimage/place_cover_viewer_screen.h"
#include "ui/pilgrimage/place_photo.h"
#include "ui/pilgrimage/stamp.h"
#include "ui/shell/share_files.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString psName(const HolyPlace& p) {
    return _journalKo() ? p.nameKo : p.nameEn;
}

} // namespace

PhotoSlideScreen::PhotoSlideScreen(HolyPlace place, std::optional<JEntry> entry, int index, QWidget* parent)
    : QWidget(parent), _place(std::move(place)) {
    setObjectName(QStringLiteral("photoSlide"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    _photos = _placePhotos(_place.id);
    int start = index;
    if (entry) {
        start = 0;
        for (int i = 0; i < _photos.size(); ++i)
            if (_photos[i].id == entry->id) start = i;
    }
    if (start < 0 || start >= _photos.size()) start = 0;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    _bar = new PilDarkBar(this);
    connect(qobject_cast<QToolButton*>(_bar->addAction(QStringLiteral("slideGrid"), QStringLiteral("grid_view"), _t("모두 보기", "All photos"))),
            &QToolButton::clicked, this, [this] { (void)_showGrid(); });
    connect(qobject_cast<QToolButton*>(_bar->addAction(QStringLiteral("slideShare"), QStringLiteral("upload_file"), _t("공유", "Share"))),
            &QToolButton::clicked, this, [this] { (void)_share(); });
    connect(qobject_cast<QToolButton*>(_bar->addAction(QStringLiteral("slideDelete"), QStringLiteral("delete"), _t("지우기", "Delete"))),
            &QToolButton::clicked, this, [this] { (void)_delete(); });
    col->addWidget(_bar);
    _pager = new PilPhotoPager({}, 0, false, this);
    col->addWidget(_pager, 1);
    _caption = pilCaptionStrip(_pager);
    _prev = pilChevron(_pager, true, 40);
    _next = pilChevron(_pager, false, 40);
    connect(_prev, &QToolButton::clicked, this, [this] { _go(-1); });
    connect(_next, &QToolButton::clicked, this, [this] { _go(1); });
    connect(_pager, &PilPhotoPager::pageChanged, this, [this] { _refresh(); });
    _reload(start);
}

QWidget* PhotoSlideScreen::page(HolyPlace place, std::optional<JEntry> entry, int index) {
    auto* screen = new PhotoSlideScreen(std::move(place), std::move(entry), index);
    QPointer<PhotoSlideScreen> s(screen);
    EdgeSwipeBackOptions options;
    options.edgeWidth = 28;
    options.rightEdgeWidth = 28;
    options.minDistance = 80;
    options.onRightEdgeSwipe = [s] {
        if (s) (void)s->_showGrid();
    };
    return new EdgeSwipeBack(screen, options);
}

void PhotoSlideScreen::_reload(int index) {
    const PilgrimageStore& store = PilgrimageStore::instance();
    QList<PilPhotoPager::Item> items;
    for (const JEntry& e : _photos) items << PilPhotoPager::Item{_pathOf(e), false};
    _pager->setItems(items);
    _pager->jumpTo(_photos.isEmpty() ? 0 : std::clamp(index, 0, int(_photos.size()) - 1));
    Q_UNUSED(store);
    _refresh();
}

int PhotoSlideScreen::current() const {
    return _pager->current();
}

std::optional<JEntry> PhotoSlideScreen::_cur() const {
    if (_photos.isEmpty()) return std::nullopt;
    return _photos.value(_pager->current());
}

QString PhotoSlideScreen::_pathOf(const JEntry& e) const {
    return e.file ? PilgrimageStore::instance().fileIn(*e.file).value_or(QString()) : QString();
}

QString PhotoSlideScreen::title() const {
    return _bar->title();
}

QString PhotoSlideScreen::caption() const {
    return _caption->isHidden() ? QString() : _caption->text();
}

void PhotoSlideScreen::_refresh() {
    const std::optional<JEntry> cur = _cur();
    if (!cur) {
        _bar->setTitle(psName(_place));
        _caption->hide();
        _prev->hide();
        _next->hide();
        _pager->setVisible(false);
        return;
    }
    _pager->setVisible(true);
    const int i = _pager->current();
    _bar->setTitle(QStringLiteral("%1 / %2 \u00B7 ").arg(i + 1).arg(_photos.size()) + _stampText(cur->time));
    QStringList parts{cur->whenShown()};
    if (!cur->period.isEmpty()) parts << cur->period;
    if (!cur->text.isEmpty()) parts << cur->text;
    _caption->setText(parts.join(QStringLiteral(" \u00B7 ")));
    _caption->show();
    _prev->setVisible(i >= 1);
    _next->setVisible(i < _photos.size() - 1);
    resizeEvent(nullptr);
}

void PhotoSlideScreen::_go(int step) {
    const int to = _pager->current() + step;
    if (to < 0 || to >= _photos.size()) return;
    _pager->animateTo(to);
}

QCoro::Task<> PhotoSlideScreen::_delete() {
    const std::optional<JEntry> cur = _cur();
    if (!cur) co_return;
    QPointer<PhotoSlideScreen> self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("photoDeleteDialog"));
    dialog->setWindowTitle(_t("이 사진을 지울까요?", "Delete this photo?"));
    auto* c = new QVBoxLayout(dialog);
    c->addWidget(pilLabel(dialog->windowTitle(), dialog, 1.1, true));
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(_t("취소", "Cancel"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("photoDeleteCancel"));
    buttons->addButton(_t("지우기", "Delete"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("photoDeleteYes"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    c->addWidget(buttons);
    dialog->open();
    Q_EMIT deleteDialogShown(dialog);
    SignalWait closed;
    closed.endOn(dialog, &QDialog::finished);
    const SignalWait::End end = co_await closed;
    if (end != SignalWait::End::signal || !self) co_return;
    const bool yes = dialog->result() == QDialog::Accepted;
    dialog->deleteLater();
    if (!yes) co_return;
    PilgrimageStore& store = PilgrimageStore::instance();
    const QString id = cur->id;
    store.entries.removeIf([&](const JEntry& e) { return e.id == id; });
    // Only the journal's own file: a plain name inside its folder.
    if (cur->file)
        if (const std::optional<QString> path = store.fileIn(*cur->file)) QFile::remove(*path);
    try {
        co_await store.save();
    } catch (const std::exception& e) {
        if (self) TimedSnackBar::showIn(window(), QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    const int at = _pager->current();
    _photos = _placePhotos(_place.id);
    if (_photos.isEmpty()) {
        if (DeskNavigator* nav = DeskNavigator::of(this); nav && nav->holds(DeskNavigator::pageOf(this))) nav->pop();
        co_return;
    }
    _reload(std::min(at, int(_photos.size()) - 1));
}

QCoro::Task<> PhotoSlideScreen::_share() {
    const std::optional<JEntry> cur = _cur();
    if (!cur) co_return;
    QPointer<PhotoSlideScreen> self(this);
    QString text = psName(_place) + QStringLiteral(" \u00B7 ") + _stampText(cur->time);
    if (!cur->text.isEmpty()) text += QStringLiteral("\n\n") + cur->text;
    ShareOptions options;
    options.context = this;
    options.subject = psName(_place);
    options.text = text;
    const QStringList paths{_pathOf(*cur)};
    try {
        QCoro::Task<ShareResult> sharing = shareFilesSafe(paths, options);
        (void)co_await std::move(sharing);
    } catch (const StateError& e) {
        if (self) TimedSnackBar::showIn(window(), e.message());
    } catch (const std::exception& e) {
        if (self) TimedSnackBar::showIn(window(), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> PhotoSlideScreen::_showGrid() {
    QPointer<PhotoSlideScreen> self(this);
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) co_return;
    QCoro::Task<QVariant> picking = nav->push(new PhotoGridScreen(_place, true));
    const QVariant got = co_await std::move(picking);
    if (!self || !got.isValid()) co_return;
    _photos = _placePhotos(_place.id);
    _reload(got.toInt());
}

void PhotoSlideScreen::keyPressEvent(QKeyEvent* e) {
    if (e->isAutoRepeat()) return QWidget::keyPressEvent(e);
    switch (e->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        _go(1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        _go(-1);
        break;
    default:
        return QWidget::keyPressEvent(e);
    }
    e->accept();
}

void PhotoSlideScreen::resizeEvent(QResizeEvent* e) {
    if (e) QWidget::resizeEvent(e);
    const QSize s = _pager->size();
    _prev->move(4, (s.height() - _prev->height()) / 2);
    _next->move(s.width() - 4 - _next->width(), (s.height() - _next->height()) / 2);
    const int h = _caption->heightForWidth(s.width());
    _caption->setGeometry(0, s.height() - h, s.width(), h);
    _caption->raise();
}

void PhotoSlideScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    setFocus();
    resizeEvent(nullptr);
}

} // namespace zelvora

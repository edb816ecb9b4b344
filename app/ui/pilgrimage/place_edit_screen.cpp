/*
 * Builds the edit form of one place and hands its values back through the page's result. The
 * constructor lays out the fields and keeps what has no text field in members: position, cover
 * name and group key; each change to those redraws its part and emits changed(). Four steps run as
 * coroutines that the buttons start without waiting: new category, cover, current position and
 * map. Each holds a QPointer to the screen and looks at it after co_await, since the page may
 * close meanwhile. Every way out goes through _close, and only _save gives it values.
 */
#include "ui/pilgrimage/place_edit_screen.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/calendar/fast_location.h"
#include "services/records/pilgrimage_store.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/pilgrimage/place_photo.h"
#include "ui/records/journeys/life_map_mobile_screen.h"
#include "ui/theme/palette.h"
#include "util/kill_point.h"

#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace zelvora {

namespace {

// A picked photo larger than this in memory is no cover: a bomb is refused before it is decoded.
constexpr int kCoverAllocMb = 256;

// A label that acts as a button. The class has no Q_OBJECT, so it offers a plain std::function in
// place of a signal, and an empty onTap does nothing.
class CoverBox : public QLabel {
  public:
    std::function<void()> onTap;
    using QLabel::QLabel;

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onTap) onTap();
        // The release of any button is accepted, not only the left one, so it does not travel on
        // to the parent widgets.
        e->accept();
    }
};

QLabel* editCaption(const QString& text, QWidget* parent) {
    return pilLabel(text, parent, 0.9, true, QColor(0x4A, 0x5B, 0x62));
}

} // namespace

// Runs on a worker thread from _pickCover, so it is static and works only on its arguments; it
// must not touch a widget or a member. Every failure, from an unreadable source to a failed
// commit, returns nullopt.
std::optional<QString> PlaceEditScreen::writeCover(const QString& source, const QString& dir, const QString& name) {
    QImageReader reader(source);
    reader.setAllocationLimit(kCoverAllocMb);
    reader.setAutoTransform(true);
    // The size is read before decoding, so a large picture can be shrunk while it is read: 4000 x
    // 3000 becomes 1600 x 1200. A very flat one, 100000 x 20, would round to height 0, so max
    // keeps at least 1. Height alone sets no limit: 1000 x 5000 stays as it is.
    const QSize size = reader.size();
    if (size.isValid() && size.width() > kCoverMaxWidth)
        reader.setScaledSize(QSize(kCoverMaxWidth, std::max(1, int(std::lround(double(size.height()) * kCoverMaxWidth / size.width())))));
    QImage img = reader.read();
    if (img.isNull()) return std::nullopt;
    // Needed although a scaled size was set above. reader.size() is the size before the rotation
    // stored in the file, and it may be invalid for some formats. A picture stored as 1500 x 2000
    // with a quarter turn passes the first test, comes out as 2000 x 1500, and is brought to 1600
    // x 1200 here.
    if (img.width() > kCoverMaxWidth) img = img.scaledToWidth(kCoverMaxWidth, Qt::SmoothTransformation);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed or broken write
    // never leaves half a JPEG under `name`.
    QSaveFile out(QDir(dir).filePath(name));
    if (!out.open(QIODevice::WriteOnly)) return std::nullopt;
    // JPEG has no alpha channel, so the image is brought to an opaque format before it is encoded.
    if (!img.convertToFormat(QImage::Format_RGB32).save(&out, "JPEG", kCoverQuality)) {
        out.cancelWriting();
        return std::nullopt;
    }
    // At this moment the whole picture has been handed to the temporary file, and the rename to
    // `name` has not happened yet.
    killPoint("pil.cover.commit");
    if (!out.commit()) return std::nullopt;
    return name;
}

// The order in here matters at the end: _fillCats, _showPosition and _showCover write into
// widgets, so they run once all of these exist. The values of `place` are copied into fields and
// members, and the place itself is not kept.
PlaceEditScreen::PlaceEditScreen(std::optional<HolyPlace> place, QStringList cats,
                                 std::function<QCoro::Task<>(QString)> onNewCat, QWidget* parent)
    : QWidget(parent), _isNew(!place), _cats(std::move(cats)), _onNewCat(std::move(onNewCat)) {
    setObjectName(QStringLiteral("placeEditScreen"));
    setFocusPolicy(Qt::StrongFocus);
    if (place) {
        _lat = place->lat;
        _lng = place->lng;
        // The position is whole or absent. A missing or non-finite half drops both, so lat 32.9
        // without lng gives no position. _showPosition relies on this: it tests only _lat and then
        // reads both.
        if (!_lat || !_lng || !std::isfinite(*_lat) || !std::isfinite(*_lng)) _lat = _lng = std::nullopt;
        _cover = place->cover;
    }
    // A new place, or one without a group, starts in "mine", which _fillCats always offers.
    _region = place && !place->region.isEmpty() ? place->region : QStringLiteral("mine");

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 12, 4);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("placeEditClose"));
    close->setAutoRaise(true);
    close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), palette::kBrand, 22));
    connect(close, &QToolButton::clicked, this, [this] { _close({}); });
    bar->addWidget(close);
    auto* title = pilLabel(_isNew ? _t("장소 직접 넣기", "Add a place") : _t("장소 고치기", "Edit place"), this, 1.2, true);
    title->setObjectName(QStringLiteral("placeEditTitle"));
    bar->addWidget(title, 1);
    const QString saveStyle = QStringLiteral("QPushButton { background: %1; color: white; border-radius: 16px; padding: 6px 16px; }")
                                  .arg(palette::kBrand.name());
    auto* saveTop = new QPushButton(_t("저장", "Save"), this);
    saveTop->setObjectName(QStringLiteral("placeEditSaveTop"));
    saveTop->setStyleSheet(saveStyle);
    connect(saveTop, &QPushButton::clicked, this, [this] { _save(); });
    bar->addWidget(saveTop);
    outer->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 8, 16, 24);
    col->setSpacing(8);

    auto* cover = new CoverBox(body);
    cover->setObjectName(QStringLiteral("placeEditCover"));
    cover->setFixedHeight(190);
    cover->setAlignment(Qt::AlignCenter);
    cover->setCursor(Qt::PointingHandCursor);
    cover->onTap = [this] { (void)_pickCover(); };
    _coverBox = cover;
    col->addWidget(cover);

    col->addWidget(editCaption(_t("이름", "Name"), body));
    // The form edits one name, the one in the journal's language, and values() returns it under
    // the single key "name".
    _name = new QLineEdit(place ? (_journalKo() ? place->nameKo : place->nameEn) : QString(), body);
    _name->setObjectName(QStringLiteral("placeEditName"));
    col->addWidget(_name);
    col->addWidget(editCaption(_t("도시·지역(선택)", "City / area (optional)"), body));
    _city = new QLineEdit(place ? place->cityShown() : QString(), body);
    _city->setObjectName(QStringLiteral("placeEditCity"));
    col->addWidget(_city);
    col->addWidget(editCaption(_t("카테고리", "Category"), body));
    _cat = new QComboBox(body);
    _cat->setObjectName(QStringLiteral("placeEditCategory"));
    col->addWidget(_cat);
    // activated comes only from a choice by the user, not from setCurrentIndex, so _fillCats can
    // rebuild the list without changing _region. Choosing the last item leaves _region as it was
    // and opens the dialog; kNewCat never gets into _region.
    connect(_cat, &QComboBox::activated, this, [this](int index) {
        const QString value = _cat->itemData(index).toString();
        if (value == kNewCat) {
            (void)_newCat();
            return;
        }
        _region = value;
        Q_EMIT changed();
    });
    col->addWidget(editCaption(_t("설명(선택)", "Description (optional)"), body));
    _desc = new QPlainTextEdit(place ? place->desc() : QString(), body);
    _desc->setObjectName(QStringLiteral("placeEditDesc"));
    // The field is between four and ten text lines tall, plus 12 pixels for the frame: with a line
    // of 18 pixels, 84 to 192. Longer text scrolls inside it.
    const int line = _desc->fontMetrics().lineSpacing();
    _desc->setMinimumHeight(line * 4 + 12);
    _desc->setMaximumHeight(line * 10 + 12);
    col->addWidget(_desc);

    auto* posRow = new QHBoxLayout;
    _position = pilLabel(QString(), body);
    _position->setObjectName(QStringLiteral("placeEditPosition"));
    posRow->addWidget(_position, 1);
    _clearPosition = new QToolButton(body);
    _clearPosition->setObjectName(QStringLiteral("placeEditClearPosition"));
    _clearPosition->setAutoRaise(true);
    _clearPosition->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), QColor(0x6B, 0x85, 0x90), 18));
    connect(_clearPosition, &QToolButton::clicked, this, [this] {
        _lat = _lng = std::nullopt;
        _showPosition();
    });
    posRow->addWidget(_clearPosition);
    col->addLayout(posRow);
    auto* buttons = new QHBoxLayout;
    _here = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("explore"), palette::kBrand, 18),
                            _t("현재 위치", "Current location"), body);
    _here->setObjectName(QStringLiteral("placeEditHere"));
    connect(_here, &QPushButton::clicked, this, [this] { (void)_currentPosition(); });
    buttons->addWidget(_here);
    auto* onMap = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("map"), palette::kBrand, 18),
                                  _t("지도에서", "On the map"), body);
    onMap->setObjectName(QStringLiteral("placeEditOnMap"));
    connect(onMap, &QPushButton::clicked, this, [this] { (void)_mapPosition(); });
    buttons->addWidget(onMap);
    col->addLayout(buttons);
    auto* save = new QPushButton(_t("저장", "Save"), body);
    save->setObjectName(QStringLiteral("placeEditSave"));
    save->setStyleSheet(saveStyle);
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    col->addWidget(save);
    col->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    _fillCats();
    _showPosition();
    _showCover();
}

// This runs at each show, so the name field of a new place takes the focus again if the page was
// hidden in between.
void PlaceEditScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_isNew) _name->setFocus();
}

// Rebuilds the whole list from _cats and selects _region. Each item's data is the group key: a
// fixed word for the built-in groups, "cat:" and the name for the user's own. _newCat also calls
// this to move the box off the "New category…" item.
void PlaceEditScreen::_fillCats() {
    _cat->clear();
    _cat->addItem(_t("악카 · 바흐지", "'Akká · Bahjí"), QStringLiteral("akka"));
    _cat->addItem(_t("하이파 · 카멜산", "Haifa · Mount Carmel"), QStringLiteral("haifa"));
    _cat->addItem(_t("런던", "London"), QStringLiteral("london"));
    _cat->addItem(_t("내가 넣은 곳", "My places"), QStringLiteral("mine"));
    for (const QString& name : _cats) _cat->addItem(name, QStringLiteral("cat:") + name);
    // The place may carry a category that _cats lacks. It gets an item of its own, with mid(4)
    // cutting off "cat:", so the selection below finds it.
    if (_region.startsWith(QLatin1String("cat:")) && !_cats.contains(_region.mid(4))) _cat->addItem(_region.mid(4), _region);
    _cat->addItem(IconPainter::icon(IconFamily::line, QStringLiteral("library_add"), palette::kBrand, 16),
                  _t("새 카테고리…", "New category…"), kNewCat);
    // For a key that no item carries, findData gives -1 and the box shows no selection; _region
    // still keeps the key and goes out with the values.
    const int at = _cat->findData(_region);
    _cat->setCurrentIndex(at);
}

// Redraws everything that hangs on the position or on _locating, so both must be set before the
// call. Five decimals are for display only (32.943611 shows as 32.94361); values() returns the
// full numbers.
void PlaceEditScreen::_showPosition() {
    const bool set = _lat.has_value();
    _position->setText(set ? QStringLiteral("%1, %2").arg(*_lat, 0, 'f', 5).arg(*_lng, 0, 'f', 5) : _t("위치 없음", "No location"));
    _position->setProperty("set", set);
    _clearPosition->setVisible(set);
    _here->setEnabled(!_locating);
    Q_EMIT changed();
}

// The first branch depends on a cover being named, not on its being readable: with an unreadable
// file the box stays empty but still offers to change the photo.
void PlaceEditScreen::_showCover() {
    const PilgrimageStore& store = PilgrimageStore::instance();
    QImage img;
    if (!_cover.isEmpty() && store.dir)
        if (const std::optional<QString> path = store.fileIn(_cover)) img = PlacePhoto::loadCached(*path, false);
    if (!_cover.isEmpty() && store.dir) {
        _coverBox->setText(QString());
        if (!img.isNull())
            _coverBox->setPixmap(QPixmap::fromImage(img.scaled(600, 190, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
        _coverBox->setToolTip(_t("사진 바꾸기", "Change photo"));
        // With a photo the label's own text is empty, so the caption is kept as a property in both
        // branches.
        _coverBox->setProperty("caption", _t("사진 바꾸기", "Change photo"));
        _coverBox->setStyleSheet(QStringLiteral("QLabel { background: #EEECE6; border-radius: 12px; }"));
    } else {
        _coverBox->setPixmap(QPixmap());
        _coverBox->setText(_t("소개 사진 넣기", "Add a cover photo"));
        _coverBox->setProperty("caption", _coverBox->text());
        _coverBox->setStyleSheet(QStringLiteral("QLabel { background: #EEF3F4; border-radius: 12px; color: #1D6073; }"));
    }
}

// All seven keys are present each time. Without a position, "lat" and "lng" hold invalid variants.
// The texts go out as typed: _save trims the name only for its blank test.
QVariantMap PlaceEditScreen::values() const {
    QVariantMap m;
    m.insert(QStringLiteral("name"), _name->text());
    m.insert(QStringLiteral("city"), _city->text());
    m.insert(QStringLiteral("desc"), _desc->toPlainText());
    m.insert(QStringLiteral("lat"), _lat ? QVariant(*_lat) : QVariant());
    m.insert(QStringLiteral("lng"), _lng ? QVariant(*_lng) : QVariant());
    m.insert(QStringLiteral("cover"), _cover);
    m.insert(QStringLiteral("region"), _region);
    return m;
}

bool PlaceEditScreen::_save() {
    if (_name->text().trimmed().isEmpty()) {
        TimedSnackBar::showIn(window(), _t("이름을 넣어 주세요", "Please enter a name"));
        return false;
    }
    _close(values());
    return true;
}

// Pops only while this page is on top. With the map picker above it, or once it has been popped,
// the call does nothing, so a second tap on Save cannot close the page below.
void PlaceEditScreen::_close(const QVariant& result) {
    DeskNavigator* nav = DeskNavigator::of(this);
    QWidget* page = DeskNavigator::pageOf(this);
    if (nav && page && nav->top() == page) nav->pop(result);
}

QCoro::Task<> PlaceEditScreen::_newCat() {
    QPointer<PlaceEditScreen> self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("newCatDialog"));
    dialog->setWindowTitle(_t("새 카테고리", "New category"));
    auto* col = new QVBoxLayout(dialog);
    col->addWidget(pilLabel(dialog->windowTitle(), dialog, 1.1, true));
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("newCatName"));
    field->setPlaceholderText(_t("예: 아시아 순방", "e.g. Asia trip"));
    col->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(_t("취소", "Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(_t("추가", "Add"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    col->addWidget(buttons);
    // open() returns at once, and the coroutine waits for finished below, so no nested event loop
    // runs.
    dialog->open();
    field->setFocus();
    Q_EMIT newCatDialogShown(dialog);
    SignalWait closed;
    closed.endOn(dialog, &QDialog::finished);
    // The dialog is a child of this screen and dies with it, so self is tested before the dialog
    // or the field is read.
    if (co_await closed != SignalWait::End::signal || !self) co_return;
    const QString name = dialog->result() == QDialog::Accepted ? field->text().trimmed() : QString();
    dialog->deleteLater();
    if (name.isEmpty()) {
        // After a cancel or a blank name the box still stands on "New category…"; the rebuild puts
        // it back on _region.
        _fillCats();
        co_return;
    }
    if (_onNewCat) {
        // The callback is copied into the coroutine. If the screen closes during the wait,
        // _onNewCat is destroyed, and a coroutine lambda still running would lose its captures
        // with it.
        std::function<QCoro::Task<>(QString)> callback = _onNewCat;
        QCoro::Task<> task = callback(name);
        co_await std::move(task);
    }
    if (!self) co_return;
    // A name that exists already is selected, not added twice.
    if (!_cats.contains(name)) _cats << name;
    _region = QStringLiteral("cat:") + name;
    _fillCats();
    Q_EMIT changed();
}

QCoro::Task<> PlaceEditScreen::_pickCover() {
    QPointer<PlaceEditScreen> self(this);
    auto* dialogs = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs);
    const PilgrimageStore& store = PilgrimageStore::instance();
    if (!dialogs || !store.dir) co_return;
    const QStringList picked =
        dialogs->pickOpenFiles({QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
                                QStringLiteral("heic"), QStringLiteral("gif"), QStringLiteral("bmp")},
                               false);
    if (picked.isEmpty() || picked.first().isEmpty()) co_return;
    const QString source = picked.first();
    const QString dir = *store.dir;
    // Each pick gets a new file name, so the place's present cover is not overwritten and stays
    // intact if the form is closed without Save.
    const QString name = QStringLiteral("cover_") + PilgrimageStore::newId() + QStringLiteral(".jpg");
    // The lambda captures copies only, never `this`, so the worker can finish after the screen is
    // gone.
    QFuture<std::optional<QString>> work = QtConcurrent::run([source, dir, name] { return writeCover(source, dir, name); });
    const std::optional<QString> written = co_await work;
    if (!self) co_return;
    if (!written) {
        TimedSnackBar::showIn(window(), _t("사진으로 읽을 수 없는 파일입니다", "That file could not be read as a picture"));
        co_return;
    }
    _cover = *written;
    _showCover();
    Q_EMIT changed();
}

// One request at a time: _locating turns away a second call, and _showPosition disables the button
// while it is set. An exception, no fix and a non-finite fix all end in the same message and leave
// the earlier position in place.
QCoro::Task<> PlaceEditScreen::_currentPosition() {
    if (_locating) co_return;
    QPointer<PlaceEditScreen> self(this);
    _locating = true;
    _showPosition();
    std::optional<GeoPosition> fix;
    try {
        fix = co_await FastLocationService::instance().gpsFix();
    } catch (const std::exception&) {
        fix.reset();
    }
    if (!self) co_return;
    if (fix && std::isfinite(fix->lat) && std::isfinite(fix->lon)) {
        _lat = fix->lat;
        _lng = fix->lon;
    } else {
        TimedSnackBar::showIn(window(), _t("위치를 받지 못했습니다", "Could not get location"));
    }
    // Cleared before _showPosition, which reads it to enable the button again.
    _locating = false;
    _showPosition();
}

QCoro::Task<> PlaceEditScreen::_mapPosition() {
    QPointer<PlaceEditScreen> self(this);
    DeskNavigator* nav = DeskNavigator::of(this);
    if (!nav) co_return;
    // The point comes back to this place only; the sunrise and sunset place stays as it was.
    auto* picker = new LifeMapMobileScreen(true, true);
    const QVariant result = co_await nav->push(picker);
    // A picker closed without a choice gives no FastPlace, and the position stays as it was.
    if (!self || !result.canConvert<FastPlace>()) co_return;
    const FastPlace place = result.value<FastPlace>();
    if (!std::isfinite(place.lat) || !std::isfinite(place.lon)) co_return;
    _lat = place.lat;
    _lng = place.lon;
    _showPosition();
}

void PlaceEditScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        _close({});
        // Accepting the event keeps the same Escape from reaching the parent widgets as well.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zelvora

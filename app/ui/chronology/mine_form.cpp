/*
 * Builds the form that adds or edits one chronology entry and turns what was typed into JSON for
 * the caller. The constructor fills the widgets from the entry kept in `_j`, while the chosen
 * track and the photo references live in `_track` and `_imgs` and the widgets for them are rebuilt
 * from there. save() reads everything through fields(), merges it with `_j` in entryFrom() and
 * hands the result to the onSave callback; nothing is stored here. Asking for a new category and
 * adding photos are coroutines that can outlast the form, so both check a QPointer after their
 * wait before touching it again.
 */
#include "ui/chronology/mine_form.h"

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"
#include "services/library/bilingual_text.h"
#include "services/records/chronology_photo_files.h"
#include "services/research/tavir_i18n.h"
#include "ui/chronology/chrono_image_loader.h"
#include "ui/chronology/chrono_label.h"
#include "ui/common/flow_layout.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// The button style sheets in the constructor spell these two colours out as text, so a change here
// has to be repeated there.
const QColor kMineAccent(0x7B5E2A);
const QColor kMineRed(0xD32F2F);

QString mineText(const Json& j, const char* key) { return JsonText::field(j, key); }

// Gives an empty text for a missing key or a value that is no array, and skips elements that are
// not strings. split() takes the text apart again on saving, so the joining character must be one
// it splits at.
QString joinedList(const Json& j, const char* key) {
    const Json* v = JsonText::member(j, key);
    if (!v || !v->is_array()) return {};
    QStringList parts;
    for (const Json& p : *v)
        if (p.is_string()) parts << QString::fromStdString(p.get<std::string>());
    return parts.join(QStringLiteral(", "));
}

// Starts from an explicit array so that an empty list is written as [] and not as null.
Json textArray(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// A thumbnail that covers its box from the top, with rounded corners, and follows the loader.
class MineThumb : public QWidget {
  public:
    MineThumb(const QString& ref, QWidget* parent) : QWidget(parent), _ref(ref) {
        setObjectName(QStringLiteral("mineThumb"));
        setProperty("ref", ref);
        setFixedSize(MineForm::kThumbW, MineForm::kThumbH);
        // All thumbnails hear the one shared loader, so each repaints only for its own reference.
        // With the widget as context the connection ends when the widget is destroyed.
        connect(&ChronoImageLoader::instance(), &ChronoImageLoader::loaded, this, [this](const QString& r) {
            if (r == _ref) update();
        });
    }
    // What it shows: "image", "loading" or "broken".
    QString shows() const {
        QImage img;
        switch (ChronoImageLoader::instance().image(_ref, &img)) {
        case ChronoImageLoader::State::ready: return QStringLiteral("image");
        case ChronoImageLoader::State::loading: return QStringLiteral("loading");
        case ChronoImageLoader::State::failed: break;
        }
        return QStringLiteral("broken");
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(rect(), 8, 8);
        p.setClipPath(clip);
        p.fillRect(rect(), QColor(0xEEEEEE));
        QImage img;
        // The state is asked anew at each paint. While the picture is loading the ellipsis is
        // drawn, and the loaded signal brings the next paint; a ready but null image gets the same
        // mark as a failed one.
        const ChronoImageLoader::State state = ChronoImageLoader::instance().image(_ref, &img);
        if (state == ChronoImageLoader::State::ready && !img.isNull()) {
            // Scaled until both sides cover the box, then centred across and cut at the bottom. In
            // a box of 100 x 80, a 400 x 200 picture becomes 160 x 80 and starts at x = -30; a 200
            // x 400 one becomes 100 x 200 and loses its lower 120 pixels.
            const QSize scaled = img.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const int x = (width() - scaled.width()) / 2;
            p.drawImage(QRect(QPoint(x, 0), scaled), img);
            return;
        }
        p.setPen(QColor(0x9E9E9E));
        p.drawText(rect(), Qt::AlignCenter, state == ChronoImageLoader::State::loading ? QStringLiteral("…") : QStringLiteral("🖼✕"));
    }

  private:
    QString _ref;
};

QLineEdit* mineField(const QString& name, QWidget* parent) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(name);
    return f;
}

// A field under its caption: the caption stays when the field is filled.
QLayout* captioned(const QString& caption, QWidget* field) {
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    // The caption takes the field's parent, so the field must have been created with one.
    box->addWidget(chronoLabel(caption, QStringLiteral("mineCaption"), 11, QColor(0x6B7780), 600, field->parentWidget()));
    box->addWidget(field);
    return box;
}

} // namespace

MineForm::MineForm(std::optional<Json> entry, QStringList tracks, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), _j(entry.value_or(Json::object())), _cb(std::move(callbacks)), _tracks(std::move(tracks)) {
    // From here on `_j` is an object, so an entry of another kind fills the form like a new one.
    // The heading further down tests `entry` itself and would still say that an entry is being
    // edited.
    if (!_j.is_object()) _j = Json::object();
    const QString id = mineText(_j, "id");
    // An entry with the id "cu_17" gets the key "mine_cu_17", one without an id gets "mine_new".
    _key = QStringLiteral("mine_") + (id.isEmpty() ? QStringLiteral("new") : id);
    setObjectName(QStringLiteral("mineForm"));
    const QString ownTrack = mineText(_j, "track");
    // Without this the menu would have no row for the entry's own track, and _fillTracks() would
    // show the first row instead of it.
    if (!ownTrack.isEmpty() && !_tracks.contains(ownTrack)) _tracks << ownTrack;
    _track = ownTrack.isEmpty() ? QStringLiteral("세계 타비르 역사") : ownTrack;
    if (const Json* imgs = JsonText::member(_j, "images"); imgs && imgs->is_array())
        for (const Json& i : *imgs)
            if (i.is_string()) _imgs << QString::fromStdString(i.get<std::string>());

    // The fields scroll and the buttons stay below them: in a short window, with photos added, the
    // fields would otherwise be pressed into each other.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("mineScroll"));
    // The body follows the width of the view; as the horizontal bar is off, anything wider could
    // not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("mineBody"));
    body->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(18, 12, 18, 8);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    // The widgets are created with the form as parent; Qt moves them to the body once their layout
    // becomes part of the body's.
    head->addWidget(chronoLabel(QStringLiteral("＋"), QStringLiteral("mineIcon"), 18, kMineAccent, 800, this));
    head->addWidget(chronoLabel(entry ? koOrE("내 항목 고치기", "Edit my entry") : koOrE("연대기에 넣기", "Add to chronology"),
                                QStringLiteral("mineHeader"), 18, QColor(0x1F2A30), 800, this),
                    1);
    col->addLayout(head);

    auto* dateRow = new QHBoxLayout;
    _yC = mineField(QStringLiteral("mineYear"), this);
    _mC = mineField(QStringLiteral("mineMonth"), this);
    _dC = mineField(QStringLiteral("mineDay"), this);
    _yC->setPlaceholderText(koOrE("연도 *", "Year *"));
    _mC->setPlaceholderText(koOrE("월", "Month"));
    _dC->setPlaceholderText(koOrE("일", "Day"));
    for (QLineEdit* f : {_yC, _mC, _dC})
        f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    dateRow->addLayout(captioned(koOrE("연도 *", "Year *"), _yC), 3);
    dateRow->addLayout(captioned(koOrE("월", "Month"), _mC), 2);
    dateRow->addLayout(captioned(koOrE("일", "Day"), _dC), 2);
    col->addLayout(dateRow);
    _yC->setText(mineText(_j, "year"));
    _mC->setText(mineText(_j, "mon"));
    _dC->setText(mineText(_j, "day"));

    _trackMenu = new QComboBox(this);
    _trackMenu->setObjectName(QStringLiteral("mineTrack"));
    _trackMenu->setToolTip(koOrE("갈래", "Track"));
    _fillTracks();
    // `activated` comes only from a choice by the user, also when the same row is chosen again.
    // Setting the index in _fillTracks() therefore does not come back here.
    connect(_trackMenu, &QComboBox::activated, this, [this](int index) {
        const QString value = _trackMenu->itemData(index).toString();
        // The last row is a command and not a track. The menu stands on it until
        // chooseNewCategory() refills the menu and puts it back on `_track`.
        if (value == kNewCategory) {
            (void)chooseNewCategory();
            return;
        }
        setTrack(value);
    });
    col->addLayout(captioned(koOrE("갈래", "Track"), _trackMenu));

    _tC = mineField(QStringLiteral("mineTitle"), this);
    _tC->setPlaceholderText(koOrE("제목 *", "Title *"));
    _tC->setText(mineText(_j, "title"));
    col->addLayout(captioned(koOrE("제목 *", "Title *"), _tC));
    _nC = new QPlainTextEdit(this);
    _nC->setObjectName(QStringLiteral("mineNote"));
    _nC->setPlaceholderText(koOrE("내용", "Note"));
    _nC->setPlainText(mineText(_j, "note"));
    col->addLayout(captioned(koOrE("내용", "Note"), _nC));
    _peC = mineField(QStringLiteral("minePeople"), this);
    _peC->setPlaceholderText(koOrE("인물(쉼표로)", "People (comma)"));
    _peC->setText(joinedList(_j, "people"));
    col->addLayout(captioned(koOrE("인물(쉼표로)", "People (comma)"), _peC));
    _plC = mineField(QStringLiteral("minePlaces"), this);
    _plC->setPlaceholderText(koOrE("장소(쉼표로)", "Places (comma)"));
    _plC->setText(joinedList(_j, "places"));
    col->addLayout(captioned(koOrE("장소(쉼표로)", "Places (comma)"), _plC));

    auto* photoRow = new QHBoxLayout;
    _photoCount = chronoLabel(QString(), QStringLiteral("minePhotoCount"), 13, QColor(0x1F2A30), 700, this);
    photoRow->addWidget(_photoCount, 1);
    _addButton = new QPushButton(QStringLiteral("📷 ") + koOrE("사진 넣기", "Add photos"), this);
    _addButton->setObjectName(QStringLiteral("mineAddPhotos"));
    // The task is started and not awaited; it reports its end through photosAdded.
    connect(_addButton, &QPushButton::clicked, this, [this] { (void)_addPhotos(); });
    photoRow->addWidget(_addButton);
    col->addLayout(photoRow);
    _thumbs = new QWidget(this);
    _thumbs->setObjectName(QStringLiteral("mineThumbs"));
    auto* flow = new FlowLayout(_thumbs, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_thumbs);

    _errorLabel = chronoLabel(QString(), QStringLiteral("mineError"), 13, kMineRed, 600, this);
    // Hidden, the label takes no room in the column until save() has something to tell.
    _errorLabel->hide();
    col->addSpacing(8);
    col->addWidget(_errorLabel);

    col->addStretch(1);
    // The layout has to be on the body before it is handed over, or the scroll area would not show
    // it properly. The scroll area owns the body from here on.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(18, 16, 18, 18);
    // The button exists only if the caller can delete, which is why its handler calls the callback
    // without testing it, unlike the one for cancelling.
    if (_cb.onDelete) {
        auto* del = new QPushButton(QStringLiteral("🗑 ") + koOrE("지우기", "Delete"), this);
        del->setObjectName(QStringLiteral("mineDelete"));
        del->setStyleSheet(QStringLiteral("QPushButton { color: #D32F2F; }"));
        connect(del, &QPushButton::clicked, this, [this] { _cb.onDelete(); });
        buttons->addWidget(del);
    }
    buttons->addStretch(1);
    auto* cancel = new QPushButton(koOrE("취소", "Cancel"), this);
    cancel->setObjectName(QStringLiteral("mineCancel"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (_cb.onCancel) _cb.onCancel();
    });
    buttons->addWidget(cancel);
    auto* saveButton = new QPushButton(koOrE("저장", "Save"), this);
    saveButton->setObjectName(QStringLiteral("mineSave"));
    saveButton->setDefault(true);
    saveButton->setStyleSheet(QStringLiteral("QPushButton { background: #7B5E2A; color: white; padding: 5px 14px; border-radius: 4px; }"));
    connect(saveButton, &QPushButton::clicked, this, &MineForm::save);
    buttons->addWidget(saveButton);
    outer->addLayout(buttons);
    // Comes last because it writes to the photo count and to the thumbnail layout, which must both
    // exist.
    _rebuildPhotos();
}

// Splits at the ASCII comma, the full-width comma and the ideographic comma, trims the parts and
// drops empty ones: "A, B、 ,C" gives A, B and C.
QStringList MineForm::split(const QString& text) {
    static const QRegularExpression sep(QStringLiteral("[,\\x{FF0C}\\x{3001}]"));
    QStringList out;
    for (const QString& part : text.split(sep)) {
        const QString t = part.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

// One more line for each 25 pixels of window height above 760, held between 12 and 60. A height of
// 1260 gives 500 / 25 = 20 lines; at 760 the result 0 is raised to 12, and from 2260 on it stays
// at 60.
int MineForm::noteLines(int windowHeight) {
    const int lines = int(std::floor((windowHeight - 760) / 25.0));
    return std::clamp(lines, 12, 60);
}

// Builds the entry from scratch, with the keys in the order they are set here. Of the edited entry
// only the id, the English texts, the links and in some cases the sources are taken over; a
// further key has to be copied here to survive an edit.
Json MineForm::entryFrom(const Json& edited, const Fields& f, qint64 nowMs, bool korean) {
    const Json j = edited.is_object() ? edited : Json::object();
    const QString id = mineText(j, "id");
    Json out = Json::object();
    // An existing id is kept. A new entry gets its id from the clock, so 1700000000000 ms gives
    // "cu_1700000000000"; the prefix is what the test for the sources below relies on.
    out["id"] = id.isEmpty() ? (QStringLiteral("cu_") + QString::number(nowMs)).toStdString() : id.toStdString();
    // The form has no fields for the English texts, so an edit would lose them if they were not
    // passed through.
    if (j.contains("titleEn")) out["titleEn"] = j["titleEn"];
    if (j.contains("noteEn")) out["noteEn"] = j["noteEn"];
    out["track"] = f.track.toStdString();
    out["year"] = f.year.trimmed().toStdString();
    out["mon"] = f.month.trimmed().toStdString();
    out["day"] = f.day.trimmed().toStdString();
    out["title"] = f.title.trimmed().toStdString();
    out["note"] = f.note.trimmed().toStdString();
    out["people"] = textArray(split(f.people));
    out["places"] = textArray(split(f.places));
    // An entry whose id lacks the "cu_" prefix, say "ev_12", keeps the sources it came with, or
    // gets an empty list. One with the prefix, or without an id, has its sources written anew on
    // each save, in the language passed in.
    const bool othersEvent = !id.isEmpty() && !id.startsWith(QLatin1String("cu_"));
    if (othersEvent) out["sources"] = j.contains("sources") ? j["sources"] : Json::array();
    else
        out["sources"] = textArray({korean ? QStringLiteral("내가 넣음") : L10nService::instance().tE(QStringLiteral("Added by me"))});
    out["images"] = textArray(f.images);
    out["links"] = j.contains("links") ? j["links"] : Json::array();
    return out;
}

// Returns the plain path if it is free, otherwise the first free numbered one: with "a.jpg" and "a
// (1).jpg" present, "a.jpg" becomes "a (2).jpg".
QString MineForm::freeTarget(const QString& folder, const QString& name) {
    const QDir dir(folder);
    QString candidate = dir.filePath(name);
    // A dot in first place does not count as the start of an extension: ".png" is all stem, and
    // the number goes after it.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext));
    return candidate;
}

// Runs on a worker thread, so it must not touch widgets or the form. It stops at the first file
// that cannot be taken and returns the copies made until then: if the second of three fails, only
// the first is returned.
QStringList MineForm::copyPhotos(const QStringList& files, const QString& folder, qint64 nowMs) {
    QStringList out;
    for (const QString& file : files) {
        const QFileInfo info(file);
        // A FIFO or device would hold the copy forever; a file that is no picture has no place here.
        if (!info.isFile()) break;
        QImageReader reader(file);
        if (!reader.canRead()) break;
        // The whole batch shares one time stamp, so two files of the same name would collide;
        // freeTarget() numbers the second.
        const QString target = freeTarget(folder, QString::number(nowMs) + QLatin1Char('_') + info.fileName());
        // QFile::copy does not overwrite, so a target that appeared since freeTarget() looked
        // makes the copy fail and leaves that file as it is.
        if (!QFile::copy(file, target)) break;
        out << target;
    }
    return out;
}

QString MineForm::photoFolder() { return ChronologyPhotoFiles::folder(); }

MineForm::Fields MineForm::fields() const {
    // The order must match the members of Fields. Nearly all are strings, so two swapped ones
    // would compile and end up under the wrong keys.
    return {_yC->text(), _mC->text(), _dC->text(), _tC->text(), _nC->toPlainText(), _peC->text(), _plC->text(), _track, _imgs};
}

void MineForm::_fillTracks() {
    // Clearing and refilling change the current row several times; listeners of the menu must not
    // take that for a choice.
    const QSignalBlocker block(_trackMenu);
    _trackMenu->clear();
    for (const QString& t : std::as_const(_tracks))
        _trackMenu->addItem(tavirTrackLabel(t), t);
    // The command row goes after the tracks so that a track's position in `_tracks` is also its
    // row in the menu.
    _trackMenu->addItem(QStringLiteral("＋ ") + koOrE("새 카테고리…", "New category…"), kNewCategory);
    // indexOf gives -1 for a track that is not in the list, and the menu then shows its first row.
    _trackMenu->setCurrentIndex(std::max(0, int(_tracks.indexOf(_track))));
}

void MineForm::setTrack(const QString& track) {
    _track = track;
    _fillTracks();
}

QCoro::Task<> MineForm::chooseNewCategory() {
    QPointer<MineForm> self(this);
    std::optional<QString> name;
    if (_cb.onAddCategory) {
        try {
            QCoro::Task<std::optional<QString>> ask = _cb.onAddCategory();
            name = co_await std::move(ask);
        } catch (const std::exception& e) {
            // A failure is only logged and ends like a cancelled question: `name` stays empty and
            // the track is unchanged.
            debugLog("CHRONO", QStringLiteral("new category failed: error=") + QString::fromUtf8(e.what()));
        }
    }
    // The form may have been closed while the question was open; from here on it is reached only
    // through `self`.
    if (!self) co_return;
    if (name && !name->isEmpty()) {
        if (!self->_tracks.contains(*name)) self->_tracks << *name;
        self->_track = *name;
    }
    // Needed without a new name too, since the menu still stands on the command row.
    self->_fillTracks();
}

void MineForm::save() {
    const Fields f = fields();
    // Blanks alone count as empty. These two are the only required fields; the rest may be saved
    // empty.
    if (f.title.trimmed().isEmpty() || f.year.trimmed().isEmpty()) {
        _error = koOrE("연도와 제목을 적어 주세요", "Please enter a year and a title");
        _errorLabel->setText(*_error);
        _errorLabel->show();
        return;
    }
    // `_j` is still the entry as it was opened, which lets entryFrom() carry over what the form
    // does not show.
    if (_cb.onSave) _cb.onSave(entryFrom(_j, f, nowMs(), koreanUi()));
}

QCoro::Task<> MineForm::_addPhotos() {
    QPointer<MineForm> self(this);
    // The flag and the disabled button last until the copies are done, so a second click cannot
    // start another round meanwhile.
    _adding = true;
    _addButton->setEnabled(false);
    QStringList picked;
    const QStringList kinds = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
                               QStringLiteral("gif"), QStringLiteral("bmp")};
    try {
        if (auto* dialogs = PluginRegistry::instance().get<FileDialogPlugin>(PluginId::FileDialogs))
            picked = dialogs->pickOpenFiles(kinds, true);
        else picked = QtFileDialogPlugin().pickOpenFiles(kinds, true);
    } catch (const std::exception& e) {
        // Caught here so that the code goes on to the end, where the button is enabled again.
        debugLog("CHRONO", QStringLiteral("photo dialog failed: error=") + QString::fromUtf8(e.what()));
    }
    QStringList copied;
    // With nothing picked the folder stays empty and the copying is skipped, but the steps after
    // it still run, photosAdded included.
    const QString folder = picked.isEmpty() ? QString() : photoFolder();
    const qint64 at = nowMs();
    if (!folder.isEmpty() && QDir().mkpath(folder)) {
        // Everything is captured by value: the worker may still be copying when the form is gone.
        const auto copyAll = [picked, folder, at] { return copyPhotos(picked, folder, at); };
        QFuture<QStringList> copies = QtConcurrent::run(copyAll);
        copied = co_await std::move(copies);
    }
    if (!self) co_return;
    // The entry keeps the name that storedName() makes of the copy's path, not the path of the
    // picked file.
    for (const QString& copy : std::as_const(copied)) self->_imgs << ChronologyPhotoFiles::storedName(copy);
    self->_adding = false;
    self->_addButton->setEnabled(true);
    self->_rebuildPhotos();
    Q_EMIT self->photosAdded();
}

QWidget* MineForm::_thumb(const QString& ref, QWidget* parent) { return new MineThumb(ref, parent); }

// Throws all thumbnails away and builds them again from `_imgs`, so it has to be called after each
// change to that list.
void MineForm::_rebuildPhotos() {
    _photoCount->setText(koreanUi() ? QStringLiteral("사진 ") + QString::number(_imgs.size())
                                    : L10nService::instance().tF(QStringLiteral("Photos {0}"), {_imgs.size()}));
    auto* flow = static_cast<FlowLayout*>(_thumbs->layout());
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // This can run from a click on the ✕ inside the very thumbnail being removed, so
            // deleting it at once would destroy the button during its own signal. It is hidden
            // first because it lives on until the event loop comes round.
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller; it is separate from the widget it
        // held.
        delete item;
    }
    for (qsizetype i = 0; i < _imgs.size(); ++i) {
        QWidget* thumb = _thumb(_imgs[i], _thumbs);
        auto* close = new QToolButton(thumb);
        close->setObjectName(QStringLiteral("mineThumbRemove"));
        close->setText(QStringLiteral("✕"));
        close->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(0,0,0,171); border-radius: 9px; font-size: 10px; }"));
        close->setFixedSize(18, 18);
        // 18 pixels of button and 2 of margin from the right edge.
        close->move(kThumbW - 20, 2);
        const QString ref = _imgs[i];
        // The handler keeps the reference and not the index, which would shift as others are
        // removed. Of equal references one goes per click, and the file itself stays on disk.
        connect(close, &QToolButton::clicked, this, [this, ref] {
            _imgs.removeOne(ref);
            _rebuildPhotos();
        });
        flow->addWidget(thumb);
    }
    _thumbs->setVisible(!_imgs.isEmpty());
}

// Gives the note a fixed height from the height of the whole window, not of the form. With 20
// lines of 18 pixels and a document margin of 4 that is 360 + 8 + 4 = 372 pixels.
void MineForm::_fitNote() {
    const int lines = noteLines(window()->height());
    const QFontMetrics fm(_nC->font());
    _nC->setFixedHeight(lines * fm.lineSpacing() + 2 * int(_nC->document()->documentMargin()) + 4);
}

void MineForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _fitNote();
}

// Fitted again on showing, because the form may only now stand in its final window, whose height
// counts.
void MineForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _fitNote();
}

} // namespace zelvora

/*
 * Shows and edits who attended one meeting, with the store as the single source of truth: each tap
 * reads the document's entry, changes "att" in a local copy, writes it back and redraws the list
 * from the store. Records are keyed by institution id and hold "on" plus "m", a list of booleans
 * matched to members by position. _store and choose end in _rebuild, which replaces the whole
 * content, so no widget carries state that matters. showAttendanceSheet must load the store and
 * run prepare before it constructs the sheet, because the constructor already draws from the
 * records. The dialogs are awaited in coroutines, which check that the sheet is still alive before
 * they touch it again.
 */
#include "ui/agenda/minutes_kit/attendance_sheet.h"

#include "ui/agenda/minutes_kit/minutes_kit_text.h"
#include "ui/agenda/minutes_kit/service_bodies_editor.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/flow_layout.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/theme/scaled_font.h"
#include "util/js_text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

using Json = MinutesStore::Json;

// An entry that is not an object, or has no "id", gives an empty string instead of failing.
QString attendanceBodyId(const Json& body) {
    return body.is_object() && body.contains("id") ? MinutesStore::textOf(body["id"]) : QString();
}

// A name made only of blanks counts as no name, because it is trimmed before the test.
QString attendanceBodyName(const Json& body) {
    const QString name = body.is_object() && body.contains("name") ? jsTrimmed(MinutesStore::textOf(body["name"])) : QString();
    return name.isEmpty() ? minutesKitText("(이름 없는 기구)", "(unnamed institution)") : name;
}

// Taking part is the default: a record with no "on", or an "on" that is not a boolean, counts as
// on. Just an explicit false turns it off, and MinutesBar::attendanceCount applies the same test.
bool attendanceRecordOn(const Json& record) {
    const auto on = record.find("on");
    return !(on != record.end() && on->is_boolean() && !on->get<bool>());
}

// Fits the stored flags to the present number of members, so callers may index up to `positions`
// whatever was stored. With 3 positions, m = [true] gives true, false, false, and an m of 5
// entries loses its last two. Anything that is not boolean true reads as absent.
QList<bool> attendanceFlags(const Json& record, qsizetype positions) {
    QList<bool> flags(positions, false);
    const auto m = record.find("m");
    if (m == record.end() || !m->is_array()) return flags;
    for (qsizetype i = 0; i < positions && i < qsizetype(m->size()); ++i) flags[i] = (*m)[i].is_boolean() && (*m)[i].get<bool>();
    return flags;
}

// Builds the record from scratch, so "on" and "m" are its whole content. The length of m is the
// length of `flags`, which callers take from flagsOf and therefore from the current member list.
Json attendanceRecord(bool on, const QList<bool>& flags) {
    Json m = Json::array();
    for (bool f : flags) m.push_back(f);
    return Json{{"on", on}, {"m", std::move(m)}};
}

// The pointer leads into the store's own list, so use it at once and do not keep it across
// anything that may change the list. The first match wins, and an unknown id gives null.
const Json* attendanceBody(const QString& id) {
    for (const Json& b : minutesStore().bodies)
        if (attendanceBodyId(b) == id) return &b;
    return nullptr;
}

// Drops what a rebuild replaces out of every lookup at once; deleted later, as one of its
// buttons may be the sender.
void attendanceRetire(QWidget* w) {
    // Taken out of its layout, the widget is still a child of the list and would go on being drawn
    // at its old place until the deferred delete runs.
    w->hide();
    w->setObjectName(QString());
    // The replacements reuse names such as attendanceCard_0, so nested children must lose theirs
    // as well, or a lookup could find the old button.
    for (QObject* o : w->findChildren<QObject*>()) o->setObjectName(QString());
    w->deleteLater();
}

// The tick boxes of the selection dialog; OK hands back the ticked ids.
class AttendanceChoicePanel : public QWidget {
  public:
    AttendanceChoicePanel(const QSet<QString>& taking) {
        setObjectName(QStringLiteral("attendanceChoice"));
        auto* column = new QVBoxLayout(this);
        auto* title = new QLabel(minutesKitText("이 회의에 참여하는 기구", "Institutions in this meeting"), this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        column->addWidget(title);
        const QList<Json>& bodies = minutesStore().bodies;
        for (int i = 0; i < bodies.size(); ++i) {
            auto* box = new QCheckBox(attendanceBodyName(bodies[i]), this);
            box->setObjectName(QStringLiteral("attendanceChoice_%1").arg(i));
            box->setChecked(taking.contains(attendanceBodyId(bodies[i])));
            // The id travels with the box, so the answer does not depend on the position in the
            // list, unlike the object name above.
            box->setProperty("bodyId", attendanceBodyId(bodies[i]));
            column->addWidget(box);
            _boxes.append(box);
        }
        auto* buttons = new QDialogButtonBox(this);
        QPushButton* cancel = buttons->addButton(minutesKitText("취소", "Cancel"), QDialogButtonBox::RejectRole);
        QPushButton* ok = buttons->addButton(minutesKitText("확인", "OK"), QDialogButtonBox::AcceptRole);
        cancel->setObjectName(QStringLiteral("attendanceChoiceCancel"));
        ok->setObjectName(QStringLiteral("attendanceChoiceOk"));
        column->addWidget(buttons);
        // The empty QVariant is invalid, and that is how chooseInstitutions tells Cancel from OK.
        connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, {}); });
        connect(ok, &QPushButton::clicked, this, [this] {
            // Ticking nothing still hands back a valid, empty list, which switches off every
            // institution of the list.
            QStringList ticked;
            for (QCheckBox* b : _boxes)
                if (b->isChecked()) ticked.append(b->property("bodyId").toString());
            ModalOverlay::finishFrom(this, ticked);
        });
    }

  private:
    QList<QCheckBox*> _boxes;
};

} // namespace

AttendanceSheet::AttendanceSheet(QString docId, QWidget* parent) : QWidget(parent), _docId(std::move(docId)) {
    setObjectName(QStringLiteral("attendanceSheet"));
    auto* column = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    _cards = new QVBoxLayout(list);
    // This stretch keeps the cards at the top and must stay the last item: _rebuild removes
    // everything before it and inserts in front of it.
    _cards->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = new QPushButton(minutesKitText("닫기", "Close"), this);
    close->setObjectName(QStringLiteral("attendanceClose"));
    bottom->addWidget(close);
    column->addLayout(bottom);
    // The value carries no meaning; showAttendanceSheet ignores it, as every change has been
    // stored by then.
    connect(close, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, true); });
    _rebuild();
}

// Asks for three quarters of the surface's height but at least 300: 1000 gives 750, while 360
// would give 270 and so becomes 300. Without a surface, 600 stands in and gives 450.
QSize AttendanceSheet::sizeHint() const {
    const QWidget* surface = SnackBarHost::surfaceFor(this);
    const int h = surface ? surface->height() : 600;
    return {QWidget::sizeHint().width(), qMax(300, h * 3 / 4)};
}

bool AttendanceSheet::prepare(const QString& docId) {
    MinutesStore& store = minutesStore();
    Json entry = store.of(docId);
    // Any existing "att" is left alone, so reopening the sheet does not undo the user's choices.
    if (entry.contains("att")) return false;
    const QString inst = entry.contains("inst") ? MinutesStore::textOf(entry["inst"]) : QString();
    bool known = false;
    for (const Json& b : store.bodies) known = known || attendanceBodyId(b) == inst;
    // If the meeting's institution is not in the list, nothing is written. Otherwise the loop
    // below would switch every institution off.
    if (!known) return false;
    Json att = Json::object();
    for (const Json& b : store.bodies) {
        const QString id = attendanceBodyId(b);
        // Starting from attOf and changing just "on" keeps whatever else the record holds. With
        // institutions a, b, c and a meeting of b, the result is off, on, off.
        Json record = store.attOf(docId, id);
        record["on"] = id == inst;
        att[id.toStdString()] = std::move(record);
    }
    entry["att"] = std::move(att);
    store.set(docId, entry);
    return true;
}

QStringList AttendanceSheet::takingPart() const {
    QStringList out;
    for (const Json& b : minutesStore().bodies) {
        const QString id = attendanceBodyId(b);
        if (attendanceRecordOn(minutesStore().attOf(_docId, id))) out.append(id);
    }
    return out;
}

// The length is that of the current member list, blank names included, since positions are the key
// to "m". An institution that is not in the list gives an empty list.
QList<bool> AttendanceSheet::flagsOf(const QString& institutionId) const {
    const Json* body = attendanceBody(institutionId);
    const qsizetype positions = body ? MinutesStore::membersOf(*body).size() : 0;
    return attendanceFlags(minutesStore().attOf(_docId, institutionId), positions);
}

// The flags are read back and stored along with the switch, so excluding an institution does not
// clear its members' ticks.
void AttendanceSheet::setOn(const QString& institutionId, bool on) {
    _store(institutionId, attendanceRecord(on, flagsOf(institutionId)));
}

void AttendanceSheet::toggleMember(const QString& institutionId, int position) {
    QList<bool> flags = flagsOf(institutionId);
    // An unknown institution has no flags, so this check also stops anything being stored for it.
    if (position < 0 || position >= flags.size()) return;
    flags[position] = !flags[position];
    // Marking a member also puts the institution on: attendance makes no sense for one that is
    // left out.
    _store(institutionId, attendanceRecord(true, flags));
}

void AttendanceSheet::choose(const QSet<QString>& ticked) {
    MinutesStore& store = minutesStore();
    Json entry = store.of(_docId);
    // An "att" that is missing or not an object is replaced by an empty object, so the keyed
    // writes below are valid.
    Json att = entry.contains("att") && entry["att"].is_object() ? entry["att"] : Json::object();
    for (const Json& b : store.bodies) {
        const QString id = attendanceBodyId(b);
        Json record = store.attOf(_docId, id);
        // Writes an explicit true or false for each institution, since a missing "on" would count
        // as taking part. The member flags stay as they were.
        record["on"] = ticked.contains(id);
        att[id.toStdString()] = std::move(record);
    }
    entry["att"] = std::move(att);
    // One write and one redraw for the whole selection, which is why this does not call setOn in a
    // loop.
    store.set(_docId, entry);
    _rebuild();
}

QCoro::Task<> AttendanceSheet::chooseInstitutions() {
    // The sheet may be destroyed while the dialog is open. The coroutine then still resumes, so
    // `self` has to be tested before any member is used.
    QPointer<AttendanceSheet> self = this;
    const QStringList taking = takingPart();
    auto* panel = new AttendanceChoicePanel(QSet<QString>(taking.begin(), taking.end()));
    const auto closed = ModalOverlay::open(this, panel);
    const QVariant answer = co_await closed;
    // An invalid answer means the dialog was cancelled, and the records stay untouched.
    if (!self || !answer.isValid()) co_return;
    const QStringList ticked = answer.toStringList();
    self->choose(QSet<QString>(ticked.begin(), ticked.end()));
}

QCoro::Task<> AttendanceSheet::editInstitutions() {
    QPointer<AttendanceSheet> self = this;
    auto editing = showServiceBodiesEditor(this);
    co_await editing;
    // Redraws whatever the editor's outcome: the sheet is not connected to the store's change
    // signal, and names, members or the list itself may differ now.
    if (self) self->_rebuild();
}

void AttendanceSheet::_store(const QString& institutionId, const Json& record) {
    MinutesStore& store = minutesStore();
    // The whole entry is read anew for each write, so keys other than this institution's record go
    // back as they are in the store.
    Json entry = store.of(_docId);
    Json att = entry.contains("att") && entry["att"].is_object() ? entry["att"] : Json::object();
    att[institutionId.toStdString()] = record;
    entry["att"] = std::move(att);
    store.set(_docId, entry);
    // This retires the button whose click led here, so callers must not rely on their widgets
    // after storing.
    _rebuild();
}

void AttendanceSheet::_rebuild() {
    // Stops at one item, the trailing stretch from the constructor.
    while (_cards->count() > 1) {
        QLayoutItem* item = _cards->takeAt(0);
        if (QWidget* w = item->widget()) attendanceRetire(w);
        delete item;
    }
    QWidget* list = _cards->parentWidget();
    // Counts the insert position up from 0, so widgets appear in the order of the add calls and
    // the stretch stays last.
    int at = 0;
    auto add = [&](QWidget* w) { _cards->insertWidget(at++, w); };

    auto* top = new QWidget(list);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(minutesKitText("기구 봉사자 참석", "Institution member attendance"), top);
    QFont bold = heading->font();
    bold.setBold(true);
    scaleFontSize(bold, bold, 1.2);
    heading->setFont(bold);
    topRow->addWidget(heading, 1);
    auto* edit = new QPushButton(minutesKitText("명단 편집", "Edit institutions"), top);
    edit->setObjectName(QStringLiteral("attendanceEditBodies"));
    topRow->addWidget(edit);
    connect(edit, &QPushButton::clicked, this, [this] { editInstitutions(); });
    add(top);

    const QList<Json>& bodies = minutesStore().bodies;
    if (bodies.isEmpty()) {
        auto* empty = new QLabel(minutesKitText("먼저 「명단 편집」에서 봉사기구와 회원을 넣어 주세요",
                                                "Add your institutions and members first (Edit institutions)"),
                                 list);
        empty->setObjectName(QStringLiteral("attendanceEmpty"));
        empty->setWordWrap(true);
        add(empty);
        // The heading with its edit button is already in place, so the user can still reach the
        // editor from an empty list.
        return;
    }

    const QStringList taking = takingPart();
    auto* caption = new QLabel(minutesKitText("기구 (여러 개 고를 수 있음)", "Institutions (choose one or more)"), list);
    add(caption);
    auto* field = new QPushButton(list);
    field->setObjectName(QStringLiteral("attendanceInstitutions"));
    auto* fieldRow = new QHBoxLayout(field);
    auto* names = new QLabel(field);
    names->setObjectName(QStringLiteral("attendanceInstitutionNames"));
    names->setWordWrap(true);
    // The label covers the button it lies in. Without this, clicks on the names would not reach
    // the button.
    names->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (taking.isEmpty()) {
        names->setText(minutesKitText("기구를 고르세요", "Choose institutions"));
        QPalette p = names->palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
        names->setPalette(p);
    } else {
        QStringList shown;
        // The dereference holds because takingPart reads its ids from the same list that
        // attendanceBody searches.
        for (const QString& id : taking) shown.append(attendanceBodyName(*attendanceBody(id)));
        names->setText(shown.join(QStringLiteral(", ")));
    }
    // At most two lines: the field stays one tap high however many take part.
    names->setMaximumHeight(names->fontMetrics().lineSpacing() * 2);
    fieldRow->addWidget(names, 1);
    // A QPushButton takes its size from its own text and icon, not from a layout inside it, so the
    // room for two lines must be set by hand. A line spacing of 18 gives 2 * 18 + 16 = 52.
    field->setMinimumHeight(names->fontMetrics().lineSpacing() * 2 + 16);
    connect(field, &QPushButton::clicked, this, [this] { chooseInstitutions(); });
    add(field);

    for (int i = 0; i < bodies.size(); ++i) {
        const QString id = attendanceBodyId(bodies[i]);
        // `i` keeps counting over skipped institutions, so the object names follow the position in
        // the full list, not the order of the visible cards.
        if (!taking.contains(id)) continue;
        auto* card = new QFrame(list);
        card->setObjectName(QStringLiteral("attendanceCard_%1").arg(i));
        card->setFrameShape(QFrame::StyledPanel);
        auto* cardColumn = new QVBoxLayout(card);
        auto* head = new QHBoxLayout;
        const QString rawName = bodies[i].contains("name") ? MinutesStore::textOf(bodies[i]["name"]) : QString();
        auto* name = new QLabel(rawName.isEmpty() ? minutesKitText("(이름 없는 기구)", "(unnamed institution)") : rawName, card);
        name->setFont(bold);
        head->addWidget(name, 1);
        // Only cards that take part are shown, so the switch always starts on.
        auto* on = new QCheckBox(minutesKitText("이 회의", "In this meeting"), card);
        on->setObjectName(QStringLiteral("attendanceOn_%1").arg(i));
        on->setChecked(true);
        // Connected after setChecked, as otherwise building the card would itself store and
        // rebuild without end. Switching off removes this card in the rebuild, so the new caption
        // is set before setOn.
        connect(on, &QCheckBox::toggled, this, [this, id, on](bool value) {
            on->setText(value ? minutesKitText("이 회의", "In this meeting") : minutesKitText("빼기", "Excluded"));
            setOn(id, value);
        });
        head->addWidget(on);
        cardColumn->addLayout(head);
        auto* chipBox = new QWidget(card);
        auto* chips = new FlowLayout(chipBox);
        chips->setContentsMargins(0, 0, 0, 0);
        const QStringList members = MinutesStore::membersOf(bodies[i]);
        const QList<bool> flags = flagsOf(id);
        for (int p = 0; p < members.size(); ++p) {
            // Blank members get no chip but keep their position: "A", "", "B" gives chips for p =
            // 0 and p = 2, which still match m[0] and m[2].
            if (isJsBlank(members[p])) continue;
            auto* chip = new QToolButton(chipBox);
            chip->setObjectName(QStringLiteral("attendanceMember_%1_%2").arg(i).arg(p));
            chip->setCheckable(true);
            chip->setChecked(flags[p]);
            chip->setText((flags[p] ? QStringLiteral("✓ ") : QString()) + jsTrimmed(members[p]));
            // Listens to clicked, which setChecked does not emit. The new state comes from
            // flipping the stored flag, not from the chip's own check mark.
            connect(chip, &QToolButton::clicked, this, [this, id, p] { toggleMember(id, p); });
            chips->addWidget(chip);
        }
        cardColumn->addWidget(chipBox);
        add(card);
    }
}

QCoro::Task<> showAttendanceSheet(QWidget* context, QString docId) {
    QPointer<QWidget> from = context;
    minutesStore().load();
    // The context can be gone once the load has run, so it is tested before anything is written or
    // created.
    if (!from) co_return;
    AttendanceSheet::prepare(docId);
    // Follows prepare, which still needs docId before it is moved away here.
    auto* sheet = new AttendanceSheet(std::move(docId));
    const auto closed = BottomSheet::open(from, sheet);
    co_await closed;
}

} // namespace zelvora

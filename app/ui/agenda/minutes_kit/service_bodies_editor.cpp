/*
 * Edits the list of institutions and their members on a working copy, shown as one card each in a
 * scrolling column. Typed text is gathered in _fields under the institution's id, while _working
 * holds the order and the entries themselves. Adding, deleting or removing rebuilds all the cards
 * from these two, so typed text outlives the widgets it was typed in. Saving merges both into the
 * store's list and stores it; cancelling closes the sheet and leaves the store as it was. The
 * store must be loaded before the editor is built, as the constructor copies its list.
 */
#include "ui/agenda/minutes_kit/service_bodies_editor.h"

#include "ui/agenda/minutes_kit/minutes_kit_text.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/theme/scaled_font.h"
#include "util/iso_time.h"
#include "util/js_text.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

// One institution: its name row, then the member fields in rows of three on a wide card and of
// two on a narrow one.
class BodyCardFrame : public QFrame {
  public:
    // Compared with the width left inside the frame and the layout margins, not with the card's
    // outer width.
    static constexpr int kWideFrom = 520;

    explicit BodyCardFrame(QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("serviceBodyCard"));
        setFrameShape(QFrame::StyledPanel);
        _column = new QVBoxLayout(this);
        _head = new QHBoxLayout;
        _column->addLayout(_head);
    }
    QHBoxLayout* head() const { return _head; }
    // Placed once all are in: an institution may come with thousands of members.
    void setMembers(const QList<QWidget*>& boxes) {
        _boxes = boxes;
        // Zero matches neither two nor three columns, so _place has to build a grid for the new
        // boxes even if the card's width has not changed.
        _columns = 0;
        _place();
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        _place();
    }

  private:
    // Fits the boxes to the present width, and builds a new grid only when the number of columns
    // changes. It runs on every resize, so the common case must stay cheap.
    void _place() {
        const int w = contentsRect().marginsRemoved(_column->contentsMargins()).width();
        const bool wide = w >= kWideFrom;
        const int columns = wide ? 3 : 2;
        // An inner width of 560 is wide and gives 560 / 3 - 16 = 170 for each box; 400 gives 400 /
        // 2 - 8 = 192. Very narrow cards stop at 60.
        const int boxWidth = qMax(60, wide ? w / 3 - 16 : w / 2 - 8);
        for (QWidget* box : _boxes) box->setFixedWidth(boxWidth);
        if (columns == _columns) return;
        _columns = columns;
        // A fresh grid: taking thousands of cells out of the old one one by one is quadratic.
        delete _grid;
        // Deleting a layout does not delete the widgets in it. The boxes are children of the card
        // and go straight into the new grid.
        _grid = new QGridLayout;
        _grid->setHorizontalSpacing(8);
        _column->addLayout(_grid);
        // Fills row by row: the box at index 7 lands in row 2, column 1 with three columns, and in
        // row 3, column 1 with two.
        for (int i = 0; i < _boxes.size(); ++i) _grid->addWidget(_boxes[i], i / columns, i % columns, Qt::AlignLeft);
    }

    QVBoxLayout* _column;
    QGridLayout* _grid = nullptr;
    int _columns = 0;
    QHBoxLayout* _head;
    QList<QWidget*> _boxes;
};

} // namespace

ServiceBodiesEditor::ServiceBodiesEditor(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("serviceBodiesEditor"));
    // The store's own list is left alone until save, which is what lets cancel simply close.
    for (const Json& b : minutesStore().bodies) _working.append(b);

    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* heading = new QLabel(minutesKitText("봉사기구 명단", "Institutions"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    scaleFontSize(bold, bold, 1.2);
    heading->setFont(bold);
    top->addWidget(heading, 1);
    auto* add = new QPushButton(minutesKitText("기구 추가", "Add institution"), this);
    add->setObjectName(QStringLiteral("serviceBodyAdd"));
    top->addWidget(add);
    column->addLayout(top);

    _empty = new QLabel(minutesKitText("기구가 없습니다 — 「기구 추가」를 누르세요", "No institutions yet — tap “Add institution”"), this);
    _empty->setObjectName(QStringLiteral("serviceBodiesEmpty"));
    _empty->setWordWrap(true);
    column->addWidget(_empty);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    _cards = new QVBoxLayout(list);
    // This stretch stays the last item for the editor's whole life. It keeps few cards at the top,
    // and _rebuild counts on it when it clears and inserts.
    _cards->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* cancel = new QPushButton(minutesKitText("취소", "Cancel"), this);
    cancel->setObjectName(QStringLiteral("serviceBodiesCancel"));
    auto* saveButton = new QPushButton(minutesKitText("저장", "Save"), this);
    saveButton->setObjectName(QStringLiteral("serviceBodiesSave"));
    bottom->addWidget(cancel);
    bottom->addWidget(saveButton);
    column->addLayout(bottom);

    connect(add, &QPushButton::clicked, this, &ServiceBodiesEditor::addBody);
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, {}); });
    connect(saveButton, &QPushButton::clicked, this, &ServiceBodiesEditor::save);
    _rebuild();
}

QSize ServiceBodiesEditor::sizeHint() const {
    // Nearly the whole height of what it covers; the sheet caps it.
    const QWidget* surface = SnackBarHost::surfaceFor(this);
    const int h = surface ? surface->height() : 600;
    return {QWidget::sizeHint().width(), qMax(320, h)};
}

QString ServiceBodiesEditor::_idOf(int index) const {
    const Json& b = _working[index];
    return b.is_object() && b.contains("id") ? MinutesStore::textOf(b["id"]) : QString();
}

// Gives the editable text of an institution, made from its entry on first use and the same object
// afterwards. Later calls return what was typed, not the stored text. The list of members ends in
// an empty slot, where a new member is typed.
ServiceBodiesEditor::Fields& ServiceBodiesEditor::_fieldsOf(int index) {
    const QString id = _idOf(index);
    auto it = _fields.find(id);
    if (it == _fields.end()) {
        const Json& b = _working[index];
        Fields f;
        if (b.is_object() && b.contains("name")) f.name = MinutesStore::textOf(b["name"]);
        f.members = MinutesStore::membersOf(b.is_object() ? b : Json::object());
        f.members.append(QString());
        it = _fields.insert(id, f);
    }
    return *it;
}

// The new id is "b" and the present time in microseconds. It needs an id at once, because its
// typed text is kept under that id.
void ServiceBodiesEditor::addBody() {
    _working.append(Json{{"id", ("b" + QString::number(nowMicros())).toStdString()}, {"name", ""}, {"m", Json::array({""})}});
    _rebuild();
}

void ServiceBodiesEditor::deleteBody(int index) {
    if (index < 0 || index >= _working.size()) return;
    _working.removeAt(index);
    // The cards after the deleted one hold indexes that are now one too high, in their signal
    // handlers and object names, so they must be made anew.
    _rebuild();
}

// Takes a member out without renumbering those after it. With A, B, C and the empty slot, removing
// B leaves A, blank, C, slot; removing C, the last one before the slot, shortens the list to A, B,
// slot. The slot itself cannot be removed.
void ServiceBodiesEditor::removeMember(int index, int position) {
    if (index < 0 || index >= _working.size()) return;
    Fields& f = _fieldsOf(index);
    if (position < 0 || position >= f.members.size() - 1) return;
    if (position == f.members.size() - 2) f.members.removeAt(position);
    else f.members[position].clear();
    _rebuild();
}

// No rebuild is needed here, since the field being typed in already shows the text.
void ServiceBodiesEditor::setName(int index, const QString& text) {
    if (index >= 0 && index < _working.size()) _fieldsOf(index).name = text;
}

// Keeps the typed text, and when the empty last slot gets its first visible character adds another
// slot below it. Spaces alone add none.
void ServiceBodiesEditor::setMember(int index, int position, const QString& text) {
    if (index < 0 || index >= _working.size()) return;
    Fields& f = _fieldsOf(index);
    if (position < 0 || position >= f.members.size()) return;
    f.members[position] = text;
    if (position == f.members.size() - 1 && !isJsBlank(text)) {
        f.members.append(QString());
        QPointer<QWidget> focused = QApplication::focusWidget();
        // The rebuild replaces the field being typed in, so the cursor position is read before it.
        // -1 means no line edit had the focus, and then none is given it afterwards.
        const int cursor = focused && qobject_cast<QLineEdit*>(focused) ? qobject_cast<QLineEdit*>(focused)->cursorPosition() : -1;
        _rebuild();
        // The rebuilt field goes on taking the typing.
        const QString name = QStringLiteral("serviceBodyMember_%1_%2").arg(index).arg(position);
        if (auto* again = findChild<QLineEdit*>(name); again && cursor >= 0) {
            again->setFocus();
            again->setCursorPosition(cursor);
        }
    }
}

// Writes each institution afresh from its id and its typed text, then replaces the store's list
// and saves it before the sheet closes.
void ServiceBodiesEditor::save() {
    QList<Json> out;
    for (int i = 0; i < _working.size(); ++i) {
        // Going through _fieldsOf also covers institutions nobody touched, whose text then comes
        // from their entry.
        const Fields& f = _fieldsOf(i);
        Json members = Json::array();
        // Blank members are written as well, so those after a gap keep their number.
        for (const QString& m : f.members) members.push_back(jsTrimmed(m).toStdString());
        const Json& b = _working[i];
        Json body = Json::object();
        body["id"] = b.is_object() && b.contains("id") ? b["id"] : Json(nullptr);
        body["name"] = jsTrimmed(f.name).toStdString();
        body["m"] = std::move(members);
        out.append(std::move(body));
    }
    MinutesStore& store = minutesStore();
    store.bodies.clear();
    store.bodies.append(out);
    store.saveBodies();
    ModalOverlay::finishFrom(this, true);
}

void ServiceBodiesEditor::_rebuild() {
    // Takes cards from the front until only the stretch is left.
    while (_cards->count() > 1) {
        QLayoutItem* item = _cards->takeAt(0);
        if (QWidget* card = item->widget()) {
            // Gone for every lookup now; deleted later, as its button may be the sender.
            card->hide();
            card->setObjectName(QString());
            for (QObject* o : card->findChildren<QObject*>()) o->setObjectName(QString());
            card->deleteLater();
        }
        // takeAt hands over the layout item, which must be deleted here. That does not delete the
        // card, so the card has its own deleteLater above.
        delete item;
    }
    _empty->setVisible(_working.isEmpty());
    QWidget* list = _cards->parentWidget();
    for (int i = 0; i < _working.size(); ++i) {
        // A copy, so building the card does not lean on a reference into _fields.
        const Fields fields = _fieldsOf(i);
        auto* card = new BodyCardFrame(list);
        auto* name = new QLineEdit(fields.name, card);
        name->setObjectName(QStringLiteral("serviceBodyName_%1").arg(i));
        name->setPlaceholderText(minutesKitTextT("기구 이름", "Institution name") + QLatin1Char(' ') + QLatin1Char('(') +
                                 minutesKitText("예: ", "e.g. ") +
                                 minutesKitText("서울 지방 영성회", "Local Spiritual Assembly of Seoul") + QLatin1Char(')'));
        name->setToolTip(name->placeholderText());
        card->head()->addWidget(name, 1);
        auto* remove = new QToolButton(card);
        remove->setObjectName(QStringLiteral("serviceBodyDelete_%1").arg(i));
        remove->setText(QStringLiteral("🗑"));
        remove->setToolTip(minutesKitTextT("기구 지우기", "Delete institution"));
        card->head()->addWidget(remove);
        // textEdited reports the user's typing and not setText. The captured index holds until an
        // institution is added or deleted, and both rebuild the cards.
        connect(name, &QLineEdit::textEdited, this, [this, i](const QString& t) { setName(i, t); });
        connect(remove, &QToolButton::clicked, this, [this, i] { deleteBody(i); });
        QList<QWidget*> boxes;
        for (int p = 0; p < fields.members.size(); ++p) {
            auto* box = new QWidget(card);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            auto* number = new QLabel(QString::number(p + 1), box);
            number->setObjectName(QStringLiteral("serviceBodyMemberNo"));
            row->addWidget(number);
            auto* field = new QLineEdit(fields.members[p], box);
            field->setObjectName(QStringLiteral("serviceBodyMember_%1_%2").arg(i).arg(p));
            row->addWidget(field, 1);
            connect(field, &QLineEdit::textEdited, this, [this, i, p](const QString& t) { setMember(i, p, t); });
            // The last box is the empty slot, which has nothing to remove.
            if (p < fields.members.size() - 1) {
                auto* drop = new QToolButton(box);
                drop->setObjectName(QStringLiteral("serviceBodyRemoveMember_%1_%2").arg(i).arg(p));
                drop->setText(QStringLiteral("−"));
                drop->setToolTip(minutesKitTextT("회원 빼기", "Remove member"));
                row->addWidget(drop);
                connect(drop, &QToolButton::clicked, this, [this, i, p] { removeMember(i, p); });
            }
            boxes.append(box);
        }
        card->setMembers(boxes);
        // Inserting at count() - 1 puts the card just before the stretch: the first goes to 0, the
        // second to 1, so the cards keep the order of _working.
        _cards->insertWidget(_cards->count() - 1, card);
    }
}

// Completes when the sheet closes, whether saved or cancelled, and does not say which; a caller
// reads the store again to see the result.
QCoro::Task<> showServiceBodiesEditor(QWidget* context) {
    QPointer<QWidget> from = context;
    // Loading comes before the editor is made, because its constructor copies the institutions.
    minutesStore().load();
    if (!from) co_return;
    auto* editor = new ServiceBodiesEditor;
    const auto closed = BottomSheet::open(from, editor);
    co_await closed;
}

} // namespace zelvora

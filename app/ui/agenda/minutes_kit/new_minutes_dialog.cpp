/*
 * Builds the form for a meeting's title, author, time, institution and number, and hands the
 * answer back as a map of strings. The path runs from showNewMinutesDialog, which loads the store,
 * through initialState, which works out the starting values, to the dialog, whose closing it
 * awaits. While the form is open the typed text lives in the line edits; the time, the institution
 * id and the last composed number live in _state. Choosing an institution or a time can write a
 * new number into its field. OK closes the overlay with a map, cancel with an invalid QVariant,
 * which the caller gets as nullopt.
 */
#include "ui/agenda/minutes_kit/new_minutes_dialog.h"

#include "platform/preferences.h"
#include "services/agenda/minutes_numbering.h"
#include "ui/agenda/minutes_kit/minutes_kit_text.h"
#include "ui/agenda/minutes_kit/service_bodies_editor.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/theme/scaled_font.h"
#include "util/iso_time.h"
#include "util/js_text.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {

namespace {

using Json = MinutesStore::Json;

// Reads one field of a stored entry as text. No entry, an entry that is not an object and a
// missing key all give an empty string, so a new document and an incomplete old one fill the form
// the same way.
QString minutesEntryText(const std::optional<Json>& entry, const char* key) {
    // The key has to be checked before the next line: a const Json cannot add a missing key when
    // indexed, so looking one up is not allowed.
    if (!entry || !entry->is_object() || !entry->contains(key)) return {};
    return MinutesStore::textOf((*entry)[key]);
}

// A picker's content with cancel and OK below; OK hands back what `value` reads.
QWidget* minutesPickerPanel(QWidget* picker, std::function<QVariant()> value) {
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    // The panel owns the picker from here on, so the raw picker pointer captured in `value` stays
    // good for as long as the OK button can be clicked.
    picker->setParent(panel);
    column->addWidget(picker);
    auto* buttons = new QDialogButtonBox(panel);
    QPushButton* cancel = buttons->addButton(minutesKitText("취소", "Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* ok = buttons->addButton(minutesKitText("확인", "OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("minutesPickerOk"));
    cancel->setObjectName(QStringLiteral("minutesPickerCancel"));
    column->addWidget(buttons);
    // Cancel finishes with an invalid QVariant. pickWhen tests isValid() to tell it from a picked
    // date or time.
    QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { ModalOverlay::finishFrom(panel, {}); });
    // The picker is read at the click, as an argument, and so before the overlay starts to close.
    QObject::connect(ok, &QPushButton::clicked, panel, [panel, value] { ModalOverlay::finishFrom(panel, value()); });
    return panel;
}

} // namespace

// Works out the starting values without any widget. With a stored entry they come from that entry;
// without one the title may be proposed, the time is now and the author comes from the
// preferences. It reads the store as it stands, so the store must be loaded first.
NewMinutesDialog::State NewMinutesDialog::initialState(const NewMinutesArgs& args) {
    const bool ko = minutesKitKo();
    State s;
    MinutesStore& store = minutesStore();
    if (!args.init && args.initTitle.isEmpty())
        s.title = MinutesNumbering::proposeTitle(store.meta, args.existingIds, QDate::currentDate(), ko);
    else
        s.title = args.initTitle;
    s.titleEn = minutesEntryText(args.init, "titleEn");
    s.author = minutesEntryText(args.init, "author");
    s.number = minutesEntryText(args.init, "no");
    // An edited entry without a time stays without one, and the button then asks for a date. The
    // current time is filled in for new documents alone.
    s.at = args.init ? MinutesNumbering::atOf(*args.init) : std::nullopt;
    if (!s.at && !args.init) {
        const QDateTime now = QDateTime::currentDateTime();
        // Seconds are dropped to match the HH:mm picker: 14:05:37 becomes 14:05:00.
        s.at = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()));
    }
    s.inst = minutesEntryText(args.init, "inst");
    if (!args.init) {
        try {
            // The remembered author is a convenience: if reading it throws, the field starts blank
            // and the dialog still opens.
            s.author = Preferences::instance().getString(QStringLiteral("minutes_author")).value_or(QString());
        } catch (const std::exception&) {
            s.author.clear();
        }
    }
    return s;
}

// Lays out the form, then fills the institution list and the time button, and connects the signals
// last. A missing `init` is what makes it a new document, which changes the heading, the confirm
// button's text and the first focus.
NewMinutesDialog::NewMinutesDialog(State state, NewMinutesArgs args, QWidget* parent)
    : QWidget(parent), _state(std::move(state)), _args(std::move(args)) {
    setObjectName(QStringLiteral("newMinutesDialog"));
    const bool isNew = !_args.init;
    auto* column = new QVBoxLayout(this);
    auto* heading = new QLabel(isNew ? minutesKitText("새 회의록", "New minutes") : minutesKitText("회의 정보", "Meeting details"), this);
    heading->setObjectName(QStringLiteral("newMinutesHeading"));
    QFont bold = heading->font();
    bold.setBold(true);
    scaleFontSize(bold, bold, 1.2);
    heading->setFont(bold);
    column->addWidget(heading);

    auto* form = new QFormLayout;
    const auto line = [this](const char* name, const QString& text) {
        auto* edit = new QLineEdit(text, this);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    _title = line("newMinutesTitle", _state.title);
    _titleEn = line("newMinutesTitleEn", _state.titleEn);
    _author = line("newMinutesAuthor", _state.author);
    form->addRow(minutesKitText("한글 제목 *", "Title *"), _title);
    form->addRow(minutesKitText("영문 제목", "English title"), _titleEn);
    form->addRow(minutesKitText("작성자", "Author"), _author);

    _when = new QPushButton(this);
    _when->setObjectName(QStringLiteral("newMinutesWhen"));
    _when->setFlat(true);
    _when->setCursor(Qt::PointingHandCursor);
    form->addRow(minutesKitText("일시", "Date & time"), _when);

    auto* instRow = new QHBoxLayout;
    _institution = new QComboBox(this);
    _institution->setObjectName(QStringLiteral("newMinutesInstitution"));
    instRow->addWidget(_institution, 1);
    auto* editBodies = new QPushButton(minutesKitText("명단 편집", "Edit institutions"), this);
    editBodies->setObjectName(QStringLiteral("newMinutesEditInstitutions"));
    instRow->addWidget(editBodies);
    form->addRow(minutesKitText("기구", "Institution"), instRow);

    _number = line("newMinutesNumber", _state.number);
    auto* numberBox = new QVBoxLayout;
    numberBox->addWidget(_number);
    auto* hint = new QLabel(MinutesNumbering::hint(minutesKitKo()), this);
    hint->setObjectName(QStringLiteral("newMinutesNumberHint"));
    QPalette hp = hint->palette();
    // The hint borrows the placeholder colour, so it looks weaker than the field above it and
    // still follows the theme.
    hp.setColor(QPalette::WindowText, hp.color(QPalette::PlaceholderText));
    hint->setPalette(hp);
    numberBox->addWidget(hint);
    form->addRow(minutesKitText("회의록 번호", "Minutes No."), numberBox);
    column->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(minutesKitText("취소", "Cancel"), this);
    cancel->setObjectName(QStringLiteral("newMinutesCancel"));
    auto* ok = new QPushButton(isNew ? QStringLiteral("＋ ") + minutesKitText("추가", "Add")
                                     : QStringLiteral("✓ ") + minutesKitText("저장", "Save"),
                               this);
    ok->setObjectName(QStringLiteral("newMinutesConfirm"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);

    _fillInstitutions();
    _showWhen();
    // activated fires on the user's choice, even of the row already chosen, and not on
    // setCurrentIndex. So filling the list does not compose a number, and picking the same
    // institution again composes it anew.
    connect(_institution, &QComboBox::activated, this,
            [this](int index) { chooseInstitution(_institution->itemData(index).toString()); });
    connect(_when, &QPushButton::clicked, this, [this] { pickWhen(); });
    connect(editBodies, &QPushButton::clicked, this, [this] { editInstitutions(); });
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, {}); });
    connect(ok, &QPushButton::clicked, this, &NewMinutesDialog::confirm);
    connect(_title, &QLineEdit::returnPressed, this, &NewMinutesDialog::confirm);
    // After the overlay has focused its content on showing.
    if (isNew) QTimer::singleShot(0, _title, [title = _title] { title->setFocus(); });
}

// The title, English title, author and number in _state are only starting values; the line edits
// hold the present ones. This lays them over a copy of _state, which brings the time, institution
// and last composed number.
NewMinutesDialog::State NewMinutesDialog::state() const {
    State s = _state;
    s.title = _title->text();
    s.titleEn = _titleEn->text();
    s.author = _author->text();
    s.number = _number->text();
    return s;
}

// Rebuilds the list from the store and selects the row whose id is _state.inst. Row 0 stands for
// no institution and carries an empty id. With stored ids a and b and b chosen, the rows are none,
// a, b, and count() - 1 gives 2 as b is added.
void NewMinutesDialog::_fillInstitutions() {
    _institution->clear();
    _institution->addItem(minutesKitText("(고르지 않음)", "(none)"), QString());
    int selected = 0;
    for (const Json& b : minutesStore().bodies) {
        const QString id = b.is_object() && b.contains("id") ? MinutesStore::textOf(b["id"]) : QString();
        QString name = b.is_object() && b.contains("name") ? jsTrimmed(MinutesStore::textOf(b["name"])) : QString();
        // A name from another device may carry control characters that would break the row.
        for (QChar& c : name)
            if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
        if (name.isEmpty()) name = minutesKitTextT("(이름 없는 기구)", "(unnamed institution)");
        _institution->addItem(name, id);
        // Testing for 0 makes the first matching row win should an id occur twice.
        if (selected == 0 && !_state.inst.isEmpty() && id == _state.inst) selected = _institution->count() - 1;
    }
    _institution->setCurrentIndex(selected);
}

// Shows the chosen time in the normal text colour, or a prompt in the placeholder colour when
// there is none. Call it after each change of _state.at, as the button does not follow the state
// by itself.
void NewMinutesDialog::_showWhen() {
    QPalette p = _when->palette();
    if (_state.at) {
        _when->setText(minutesWhen(isoTime(*_state.at, 0)));
        p.setColor(QPalette::ButtonText, palette().color(QPalette::Text));
    } else {
        _when->setText(minutesKitText("일시 선택", "Pick date & time"));
        p.setColor(QPalette::ButtonText, palette().color(QPalette::PlaceholderText));
    }
    _when->setPalette(p);
}

// Stores the institution and composes a number for it, replacing what the field holds, typed text
// included. An empty id only clears the choice and leaves the number alone.
void NewMinutesDialog::chooseInstitution(const QString& id) {
    _state.inst = id;
    if (const int row = _institution->findData(id); row >= 0 && row != _institution->currentIndex())
        _institution->setCurrentIndex(row);
    if (id.isEmpty()) return;
    MinutesStore& store = minutesStore();
    // When no number can be composed, the field's present text is kept and remembered as the
    // composed one.
    const QString composed = MinutesNumbering::compose(store.bodies, store.meta, id, _state.at, _args.initDocId, minutesKitKo())
                                 .value_or(_number->text());
    _state.lastComposed = composed;
    _number->setText(composed);
}

// Sets the time and renews the number if it still depends on the time.
void NewMinutesDialog::setWhen(const QDateTime& at) {
    _state.at = at;
    _showWhen();
    const QString present = _number->text();
    // A number typed by hand must survive a change of date, so it is replaced only when the field
    // is empty or still equals the last composed text. In an edited entry lastComposed starts
    // empty, so its stored number stays until an institution is chosen.
    if (_state.inst.isEmpty() || !(present.isEmpty() || present == _state.lastComposed)) return;
    MinutesStore& store = minutesStore();
    if (const std::optional<QString> composed =
            MinutesNumbering::compose(store.bodies, store.meta, _state.inst, _state.at, _args.initDocId, minutesKitKo())) {
        _state.lastComposed = *composed;
        _number->setText(*composed);
    }
}

// Each wait may outlast the dialog, so `self` is checked after both before any member is used. The
// starting time is read once, before the first picker opens.
QCoro::Task<> NewMinutesDialog::pickWhen() {
    QPointer<NewMinutesDialog> self = this;
    const QDateTime current = _state.at.value_or(QDateTime::currentDateTime());
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("minutesDatePicker"));
    calendar->setDateRange(QDate(1950, 1, 1), QDate(2100, 1, 1));
    calendar->setSelectedDate(current.date());
    const auto datePicked = ModalOverlay::open(this, minutesPickerPanel(calendar, [calendar] { return QVariant(calendar->selectedDate()); }));
    const QVariant date = co_await datePicked;
    // Cancelling the date ends the whole pick with nothing changed.
    if (!self || !date.isValid()) co_return;
    auto* clock = new QTimeEdit;
    clock->setObjectName(QStringLiteral("minutesTimePicker"));
    clock->setDisplayFormat(QStringLiteral("HH:mm"));
    clock->setTime(QTime(current.time().hour(), current.time().minute()));
    const auto timePicked = ModalOverlay::open(this, minutesPickerPanel(clock, [clock] { return QVariant(clock->time()); }));
    const QVariant time = co_await timePicked;
    if (!self) co_return;
    // Cancelling the time still takes the new date, with the old time of day: from 3 May 14:05,
    // picking 9 May and then cancelling the clock gives 9 May 14:05.
    const QTime at = time.isValid() ? time.toTime() : QTime(current.time().hour(), current.time().minute());
    self->setWhen(QDateTime(date.toDate(), QTime(at.hour(), at.minute())));
}

QCoro::Task<> NewMinutesDialog::editInstitutions() {
    QPointer<NewMinutesDialog> self = this;
    const auto edited = showServiceBodiesEditor(this);
    co_await edited;
    // The editor may have replaced the store's institutions, so the list is read again.
    // _state.inst is untouched, which lets the refill select the same institution; the number is
    // not composed anew.
    if (self) self->_fillInstitutions();
}

// Closes the dialog with the trimmed values. A blank title does nothing, so the dialog stays open;
// it is the one required field.
void NewMinutesDialog::confirm() {
    const QString title = jsTrimmed(_title->text());
    if (title.isEmpty()) return;
    QVariantMap result;
    result[QStringLiteral("title")] = title;
    result[QStringLiteral("titleEn")] = jsTrimmed(_titleEn->text());
    result[QStringLiteral("author")] = jsTrimmed(_author->text());
    // No time is handed back as an empty string, so the key is present either way.
    result[QStringLiteral("at")] = _state.at ? isoTime(*_state.at) : QString();
    result[QStringLiteral("no")] = jsTrimmed(_number->text());
    result[QStringLiteral("inst")] = _state.inst;
    ModalOverlay::finishFrom(this, result);
}

QCoro::Task<std::optional<QMap<QString, QString>>> showNewMinutesDialog(QWidget* context, NewMinutesArgs args) {
    QPointer<QWidget> from = context;
    minutesStore().load();
    // This must follow the load, since the proposed title comes from the store, and come before
    // `args` is moved into the dialog.
    NewMinutesDialog::State state = NewMinutesDialog::initialState(args);
    if (!from) co_return std::nullopt;
    auto* dialog = new NewMinutesDialog(std::move(state), std::move(args));
    const auto closed = ModalOverlay::open(from, dialog);
    const QVariant answer = co_await closed;
    // Cancelling gives an invalid answer, kept apart from a map whose values are empty.
    if (!answer.isValid()) co_return std::nullopt;
    QMap<QString, QString> out;
    const QVariantMap map = answer.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) out.insert(it.key(), it.value().toString());
    co_return out;
}

} // namespace zelvora

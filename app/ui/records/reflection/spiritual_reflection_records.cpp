// The records the user keeps on the dashboard itself: acts of service, study books with their
// pages read, study meetings; their cards, the one editor sheet and the delete confirmation.
#include "ui/records/reflection/spiritual_reflection_screen.h"

#include "services/library/bilingual_text.h"
#include "services/records/json_list_store.h"
#include "services/records/reflection/reflection_figures.h"
#include "ui/agenda/agenda_ask_dialog.h"
#include "ui/common/plain_label.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/text/elided_label.h"
#include "ui/icons/icon_painter.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace zelvora {
namespace {

using RecJson = nlohmann::ordered_json;

// Shows the user's service acts, study books and study meetings as cards and edits them through
// one generic form. Each card reads its store, builds rows and opens an editor on tap. An editor
// describes its fields, _form shows them in a bottom sheet and returns a JSON object, and
// _runEditor either deletes the record after a confirmation or passes the result to a builder and
// stores what comes back. Records stay JSON objects throughout, and an editor called without a
// record creates a new one.
const QColor kRecInk(0x26, 0x32, 0x38);
const QColor kRecGrey(0x6B, 0x7C, 0x85);
const QColor kRecGreen(0x55, 0x70, 0x5F);
const QColor kRecRed(0xB0, 0x41, 0x3E);
const QColor kServiceAccent(0x8A, 0x5A, 0x6E);
const QColor kStudyAccent(0x5A, 0x6C, 0x86);

QString recField(const RecJson& record, const char* key) {
    return JsonText::field(record, key);
}

// Makes a tinted label with its text already set. The object name is optional and is given where a
// label has to be found by name.
QLabel* recLabel(QWidget* parent, const QString& text, int px, const QColor& colour, bool bold = false,
                 const QString& name = {}) {
    QLabel* l = plainTintedLabel(parent, name, px, colour, bold);
    l->setText(text);
    return l;
}

// Gives the time stored under a key, or nothing when ReflectionFigures::timeOf finds no usable
// one. The editors and cards rely on this to tell a missing date from a real one.
std::optional<QDateTime> recTime(const RecJson& record, const char* key) {
    return ReflectionFigures::timeOf(JsonText::member(record, key));
}

// Turns an optional time into a form value. No time becomes JSON null rather than an empty string,
// which the date box then shows as its prompt.
RecJson recDateValue(const std::optional<QDateTime>& t) {
    return t ? RecJson(JsonText::str(isoTime(*t, 3))) : RecJson(nullptr);
}

// The editor sheet's date box: the date or a prompt, a clear button, a picker on tap.
class ReflectDateBox : public QWidget {
  public:
    // The key becomes part of the object name, so several date boxes in one form can be told
    // apart. _show() is called last because it needs both buttons to exist.
    ReflectDateBox(const QString& key, std::optional<QDate> value, QWidget* parent) : QWidget(parent), _value(value) {
        setObjectName(QStringLiteral("reflectDate_") + key);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        _box = new QPushButton(this);
        _box->setObjectName(QStringLiteral("reflectDateBox"));
        _box->setStyleSheet(QStringLiteral("QPushButton{text-align:left;border:1px solid #B0BEC5;border-radius:8px;"
                                           "padding:8px 10px;background:white;}"));
        h->addWidget(_box, 1);
        _clear = new QToolButton(this);
        _clear->setObjectName(QStringLiteral("reflectDateClear"));
        _clear->setText(QStringLiteral("✕"));
        _clear->setAutoRaise(true);
        h->addWidget(_clear);
        QObject::connect(_clear, &QToolButton::clicked, this, [this] {
            _value.reset();
            _show();
        });
        QPointer<ReflectDateBox> self(this);
        // The picker outlives this click, so it receives a guarded pointer and not the raw one.
        // The test here also lets pick() use the pointer freely up to its first wait.
        QObject::connect(_box, &QPushButton::clicked, this, [self] {
            if (self) (void)ReflectDateBox::pick(self);
        });
        _show();
    }
    std::optional<QDate> value() const { return _value; }
    void setValue(std::optional<QDate> v) {
        _value = v;
        _show();
    }

    // Static, with the box passed as a guarded pointer, so the coroutine does not depend on a this
    // pointer that may be gone when the calendar closes. A cancelled calendar leaves the old date
    // as it was.
    static QCoro::Task<> pick(QPointer<ReflectDateBox> self) {
        auto* cal = new QCalendarWidget;
        cal->setObjectName(QStringLiteral("reflectDatePicker"));
        cal->setMinimumDate(QDate(1950, 1, 1));
        cal->setMaximumDate(QDate(2100, 1, 1));
        // Opens on the date already chosen, or on today when the box is empty.
        cal->setSelectedDate(self->_value.value_or(QDate::currentDate()));
        // A single click on a day is enough to choose it. The activated signal is handled as well
        // so that the Enter key works from the keyboard.
        QObject::connect(cal, &QCalendarWidget::activated, cal, [cal](const QDate& d) { ModalOverlay::finishFrom(cal, d); });
        QObject::connect(cal, &QCalendarWidget::clicked, cal, [cal](const QDate& d) { ModalOverlay::finishFrom(cal, d); });
        auto opened = ModalOverlay::open(self, cal);
        const QVariant picked = co_await std::move(opened);
        if (!self || !picked.isValid()) co_return;
        self->setValue(picked.toDate());
    }

  private:
    // Brings the text, its colour and the clear button in line with _value. Every change of the
    // value has to be followed by this call, as the clear handler and setValue do.
    void _show() {
        const bool set = _value.has_value();
        _box->setText(set ? _value->toString(QStringLiteral("yyyy.MM.dd"))
                          : koOrE(QStringLiteral("날짜 고르기"), QStringLiteral("Pick a date")));
        QPalette pal = _box->palette();
        pal.setColor(QPalette::ButtonText, set ? kRecInk : kRecGrey);
        _box->setPalette(pal);
        // Setting the same style sheet again makes Qt polish the button anew, so the changed
        // palette colour is taken up beside the sheet.
        _box->setStyleSheet(_box->styleSheet());
        // An empty box has nothing to clear, so the small button is hidden.
        _clear->setVisible(set);
    }

    std::optional<QDate> _value;
    QPushButton* _box = nullptr;
    QToolButton* _clear = nullptr;
};

// The editor sheet's content; reads its inputs into the result when saved.
class ReflectFormSheet : public QWidget {
  public:
    // Builds one input per field, in field order. Every branch of the loop must append exactly one
    // widget to _inputs, because result() matches fields and inputs by index.
    ReflectFormSheet(const QString& title, const QList<ReflectFormField>& fields, bool canDelete) : _fields(fields) {
        setObjectName(QStringLiteral("reflectForm"));
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* body = new QWidget;
        auto* v = new QVBoxLayout(body);
        v->setContentsMargins(20, 18, 20, 16);
        v->setSpacing(10);
        v->addWidget(recLabel(body, title, 18, kRecInk, true, QStringLiteral("reflectFormTitle")));
        for (const ReflectFormField& f : fields) {
            // A check box carries its own label, so this branch skips the separate caption that
            // the other kinds get above their input.
            if (f.kind == QLatin1String("bool")) {
                auto* check = new QCheckBox(f.label, body);
                check->setObjectName(QStringLiteral("reflectField_") + f.key);
                check->setChecked(ReflectionFigures::isTrue(&f.initial));
                v->addWidget(check);
                _inputs << check;
                continue;
            }
            v->addWidget(recLabel(body, f.label, 12, kRecGrey));
            // JSON null becomes an empty input; other values are shown through their text form, so
            // a number such as 30 appears as "30".
            const QString initialText = f.initial.is_null() ? QString() : JsonText::of(f.initial);
            if (f.kind == QLatin1String("long")) {
                auto* edit = new QPlainTextEdit(body);
                edit->setObjectName(QStringLiteral("reflectField_") + f.key);
                edit->setPlainText(initialText);
                // Three lines to start with, growing with the text to eight.
                const auto fit = [edit] {
                    const int line = edit->fontMetrics().lineSpacing();
                    // For a plain text edit the document height is counted in lines, not pixels,
                    // which is why it can be limited to 3 to 8 directly. With a line spacing of 16
                    // and a frame of 1, five lines give 80 + 2 + 10 = 92 pixels, and twenty lines
                    // stop at 8, or 140.
                    const int lines = std::clamp(int(edit->document()->size().height()), 3, 8);
                    edit->setFixedHeight(line * lines + 2 * edit->frameWidth() + 10);
                };
                QObject::connect(edit->document(), &QTextDocument::contentsChanged, edit, fit);
                // The signal fires on later changes, so the first height has to be set by hand.
                fit();
                v->addWidget(edit);
                _inputs << edit;
            } else if (f.kind == QLatin1String("date")) {
                std::optional<QDate> d;
                // Just the calendar day is kept. The time of day is dropped here and comes back as
                // midnight when the form is saved.
                if (const auto t = ReflectionFigures::timeOf(&f.initial)) d = t->date();
                auto* box = new ReflectDateBox(f.key, d, body);
                v->addWidget(box);
                _inputs << box;
            } else {
                auto* edit = new QLineEdit(initialText, body);
                edit->setObjectName(QStringLiteral("reflectField_") + f.key);
                // The hint affects on-screen keyboards and does not restrict what is typed. The
                // value leaves the form as text, so turning it into a number is left to the code
                // that receives it.
                if (f.kind == QLatin1String("num")) edit->setInputMethodHints(Qt::ImhDigitsOnly);
                v->addWidget(edit);
                _inputs << edit;
            }
        }
        auto* buttons = new QHBoxLayout;
        // Delete is offered for records that already exist; the editors pass whether they were
        // given one.
        if (canDelete) {
            auto* del = new QPushButton(koOrE(QStringLiteral("지우기"), QStringLiteral("Delete")), body);
            del->setObjectName(QStringLiteral("reflectFormDelete"));
            del->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("trash"), kRecRed, 16));
            del->setFlat(true);
            QPalette dp = del->palette();
            dp.setColor(QPalette::ButtonText, kRecRed);
            del->setPalette(dp);
            // Deleting closes the sheet with a marker object instead of the field values, so
            // unsaved changes in the form are dropped. _runEditor looks for this marker before it
            // builds anything.
            QObject::connect(del, &QPushButton::clicked, this, [this] {
                ModalOverlay::finishFrom(this, QString::fromLatin1(R"({"__delete":true})"));
            });
            buttons->addWidget(del);
        }
        buttons->addStretch(1);
        auto* cancel = new QPushButton(koOrE(QStringLiteral("취소"), QStringLiteral("Cancel")), body);
        cancel->setObjectName(QStringLiteral("reflectFormCancel"));
        cancel->setFlat(true);
        // An invalid value stands for cancel, and _form turns it into an empty result.
        QObject::connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, QVariant()); });
        buttons->addWidget(cancel);
        auto* save = new QPushButton(koOrE(QStringLiteral("저장"), QStringLiteral("Save")), body);
        save->setObjectName(QStringLiteral("reflectFormSave"));
        save->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border-radius:8px;padding:8px 18px;font-weight:bold;}")
                                .arg(kRecGreen.name()));
        // The values leave the sheet as JSON text, because the sheet's answer travels in a
        // QVariant; _form parses it back.
        QObject::connect(save, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, JsonText::dump(result())); });
        buttons->addWidget(save);
        v->addLayout(buttons);
        scroll->setWidget(body);
        outer->addWidget(scroll);
        setMinimumWidth(320);
    }

    // Collects the inputs into one object with a member for each field key. The kind of widget
    // decides the type: a check box gives a boolean, a date box a time or null, and the text
    // inputs give trimmed strings, number fields included.
    RecJson result() const {
        RecJson out = RecJson::object();
        for (qsizetype i = 0; i < _fields.size(); ++i) {
            const ReflectFormField& f = _fields[i];
            const std::string key = f.key.toStdString();
            QWidget* input = _inputs[i];
            if (auto* check = dynamic_cast<QCheckBox*>(input))
                out[key] = check->isChecked();
            else if (auto* date = dynamic_cast<ReflectDateBox*>(input))
                out[key] = date->value() ? RecJson(JsonText::str(isoTime(QDateTime(*date->value(), QTime(0, 0)), 3)))
                                         : RecJson(nullptr);
            else if (auto* edit = dynamic_cast<QPlainTextEdit*>(input))
                out[key] = JsonText::str(edit->toPlainText().trimmed());
            else if (auto* line = dynamic_cast<QLineEdit*>(input))
                out[key] = JsonText::str(line->text().trimmed());
        }
        return out;
    }

  private:
    QList<ReflectFormField> _fields;
    QList<QWidget*> _inputs;
};

QWidget* recRow(QWidget* parent = nullptr) {
    auto* row = new QWidget(parent);
    row->setAttribute(Qt::WA_StyledBackground, false);
    return row;
}

} // namespace

// Shows the form and gives back its object, or nothing when it was cancelled. The parameters are
// taken by value so that they live in the coroutine while the sheet is open.
QCoro::Task<std::optional<nlohmann::ordered_json>> SpiritualReflectionScreen::_form(QString title,
                                                                                    QList<ReflectFormField> fields,
                                                                                    bool canDelete) {
    auto* sheet = new ReflectFormSheet(title, fields, canDelete);
    auto opened = BottomSheet::open(this, sheet);
    const QVariant answer = co_await std::move(opened);
    // A dismissed sheet gives an invalid or empty answer, and both end here before any parsing.
    if (!answer.isValid() || answer.toString().isEmpty()) co_return std::nullopt;
    RecJson result = JsonText::parse(answer.toString());
    // The callers look up members by name, so an answer that is not an object is treated like a
    // cancel.
    if (!result.is_object()) co_return std::nullopt;
    co_return result;
}

// Asks before deleting the named record. A valid answer counts as yes, whatever it holds, and
// closing the dialog or choosing Cancel counts as no.
QCoro::Task<bool> SpiritualReflectionScreen::_sure(QString name) {
    const QString text = koreanUi() ? QStringLiteral("‘") + name + QStringLiteral("’ 을(를) 지울까요?")
                                    : L10nService::instance().tF(QStringLiteral("Delete “{0}”?"), {name});
    auto asked = AgendaAskDialog::ask(this, QStringLiteral("reflectSure"), QString(), _plainHtml(text), std::nullopt,
                                      _t(QStringLiteral("취소"), QStringLiteral("Cancel")),
                                      _t(QStringLiteral("지우기"), QStringLiteral("Delete")), kRecRed);
    const QVariant yes = co_await std::move(asked);
    co_return yes.isValid();
}

// The part the three editors share. The sheet task is already running when it arrives, since a
// QCoro task starts as soon as it is called, so this coroutine takes over at the point of waiting
// for the answer. The store is held by reference across the waits and must outlive them.
QCoro::Task<> SpiritualReflectionScreen::_runEditor(
    JsonListStore& store, std::optional<nlohmann::ordered_json> record,
    QCoro::Task<std::optional<nlohmann::ordered_json>> sheet,
    std::function<std::optional<nlohmann::ordered_json>(const std::optional<nlohmann::ordered_json>&,
                                                        const nlohmann::ordered_json&)> build) {
    QPointer<SpiritualReflectionScreen> self(this);
    const std::optional<RecJson> result = co_await std::move(sheet);
    // Leaves without touching the store when the user cancelled or the screen was destroyed while
    // the sheet was open.
    if (!self || !result) co_return;
    if (ReflectionFigures::isTrue(JsonText::member(*result, "__delete"))) {
        // A new record is not in the store yet, so there would be nothing to remove.
        if (!record) co_return;
        auto sure = _sure(recField(*record, "title"));
        const bool yes = co_await std::move(sure);
        // The confirmation was a second wait, so the screen is checked a second time before the
        // record is removed by its id.
        if (self && yes) store.remove(recField(*record, "id"));
        co_return;
    }
    // The builder gets the old record beside the form values, so it can carry over what the form
    // does not show. If it returns nothing, the store is left unchanged.
    if (auto out = build(record, *result)) store.upsert(*out);
}

QCoro::Task<> SpiritualReflectionScreen::_editService(std::optional<nlohmann::ordered_json> record) {
    // An empty object stands in for a missing record, so the field list below can be written once
    // for adding and editing.
    const RecJson r = record.value_or(RecJson::object());
    std::optional<QDateTime> start = recTime(r, "start");
    // A new activity starts now by default. An existing one without a start date keeps the field
    // empty, otherwise opening and saving it would give it a date the user never entered.
    if (!start && !record) start = QDateTime::currentDateTime();
    // The box starts ticked for a new record and for an old one that has no "active" member. If
    // the member exists its value decides, so an activity marked as finished stays unticked.
    const RecJson* active = JsonText::member(r, "active");
    const QList<ReflectFormField> fields = {
        {QStringLiteral("title"), _t(QStringLiteral("제목 (예: 어린이 반 교사, 예배 모임 주관)"), QStringLiteral("Title (e.g. Children's class teacher)")),
         QStringLiteral("text"), JsonText::str(recField(r, "title"))},
        {QStringLiteral("content"), _t(QStringLiteral("내용"), QStringLiteral("Details")), QStringLiteral("long"),
         JsonText::str(recField(r, "content"))},
        {QStringLiteral("start"), _t(QStringLiteral("시작"), QStringLiteral("From")), QStringLiteral("date"), recDateValue(start)},
        {QStringLiteral("end"), _t(QStringLiteral("끝 (비우면 진행 중)"), QStringLiteral("To (empty = ongoing)")), QStringLiteral("date"),
         recDateValue(recTime(r, "end"))},
        {QStringLiteral("active"), _t(QStringLiteral("지금 활동 중"), QStringLiteral("Currently active")), QStringLiteral("bool"),
         RecJson(!record || !active ? true : ReflectionFigures::isTrue(active))},
    };
    auto asked = _form(record ? _t(QStringLiteral("봉사 활동"), QStringLiteral("Service activity"))
                              : _t(QStringLiteral("봉사 활동 추가"), QStringLiteral("Add a service activity")),
                       fields, record.has_value());
    // The record is moved in here, after the lines above have read it for the title and the delete
    // button. This order matters, because a moved-from record must not be read again.
    auto run = _runEditor(serviceActs(), std::move(record), std::move(asked), [](const std::optional<RecJson>& old, const RecJson& result) {
        return ReflectionRecords::service(old, result);
    });
    co_await std::move(run);
}

// Adds or edits a study book. As with service acts, the start date is filled in for new books
// alone and an old book without one keeps it empty.
QCoro::Task<> SpiritualReflectionScreen::_editBook(std::optional<nlohmann::ordered_json> record) {
    const RecJson r = record.value_or(RecJson::object());
    std::optional<QDateTime> start = recTime(r, "start");
    if (!start && !record) start = QDateTime::currentDateTime();
    // The stored value is passed to the form as it is, and a book without it shows 0. The total is
    // read as text instead, so a missing total appears as an empty field and not as zero.
    const RecJson* read = JsonText::member(r, "read");
    const QList<ReflectFormField> fields = {
        {QStringLiteral("title"), _t(QStringLiteral("책 이름 (예: 수렐 책 1 — 영적 삶에 대한 묵상)"), QStringLiteral("Book (e.g. Surel Book 1)")),
         QStringLiteral("text"), JsonText::str(recField(r, "title"))},
        {QStringLiteral("total"), _t(QStringLiteral("전체 쪽수"), QStringLiteral("Total pages")), QStringLiteral("num"),
         JsonText::str(recField(r, "total"))},
        {QStringLiteral("read"), _t(QStringLiteral("지금까지 읽은 쪽"), QStringLiteral("Pages read so far")), QStringLiteral("num"),
         read ? *read : RecJson(0)},
        {QStringLiteral("start"), _t(QStringLiteral("시작한 날"), QStringLiteral("Started")), QStringLiteral("date"), recDateValue(start)},
    };
    auto asked = _form(record ? _t(QStringLiteral("책 · 진도"), QStringLiteral("Book · progress"))
                              : _t(QStringLiteral("스터디 서클 책 추가"), QStringLiteral("Add a study book")),
                       fields, record.has_value());
    // The current time is taken inside the builder, so it is the moment of saving and not the
    // moment the sheet was opened.
    auto run = _runEditor(studyBooks(), std::move(record), std::move(asked), [](const std::optional<RecJson>& old, const RecJson& result) {
        return ReflectionRecords::book(old, result, isoLocalNow(3));
    });
    co_await std::move(run);
}

// Adds or edits a meeting record. The form is built in the same way as for books, but the date
// comes first and the notes use the growing text box.
QCoro::Task<> SpiritualReflectionScreen::_editMeet(std::optional<nlohmann::ordered_json> record) {
    const RecJson r = record.value_or(RecJson::object());
    // Unlike the start dates of the other editors, today is also filled in for an existing meeting
    // whose date cannot be read. Saving the form then stores that date unless the user clears it.
    const std::optional<QDateTime> date = recTime(r, "date").value_or(QDateTime::currentDateTime());
    const QList<ReflectFormField> fields = {
        {QStringLiteral("date"), _t(QStringLiteral("날짜"), QStringLiteral("Date")), QStringLiteral("date"), recDateValue(date)},
        {QStringLiteral("title"), _t(QStringLiteral("모임 · 공부한 부분 (예: 책 1 · 2단원)"), QStringLiteral("Meeting · what was studied")),
         QStringLiteral("text"), JsonText::str(recField(r, "title"))},
        {QStringLiteral("place"), _t(QStringLiteral("장소 · 함께한 사람"), QStringLiteral("Place · participants")), QStringLiteral("text"),
         JsonText::str(recField(r, "place"))},
        {QStringLiteral("content"), _t(QStringLiteral("내용 · 나눈 것 · 느낀 점"), QStringLiteral("Notes · what was shared")),
         QStringLiteral("long"), JsonText::str(recField(r, "content"))},
    };
    auto asked = _form(record ? _t(QStringLiteral("모임 기록"), QStringLiteral("Meeting record"))
                              : _t(QStringLiteral("스터디 모임 참여 기록"), QStringLiteral("Record a study meeting")),
                       fields, record.has_value());
    auto run = _runEditor(studyMeets(), std::move(record), std::move(asked), [](const std::optional<RecJson>& old, const RecJson& result) {
        return ReflectionRecords::meet(old, result, isoLocalNow(3));
    });
    co_await std::move(run);
}

// Builds the service card from a sorted copy of the records. Rows keep their own copy of a record,
// so they show and edit the state at the time the card was built.
QWidget* SpiritualReflectionScreen::_serviceCard() {
    const std::vector<RecJson> items = ReflectionFigures::serviceOrder(serviceActs().items());
    // Counts over all records, while the loop further down shows six at most. With eight records,
    // five of them active, the summary reads 5 of 8 above six rows.
    int active = 0;
    for (const RecJson& s : items)
        if (ReflectionFigures::isTrue(JsonText::member(s, "active"))) ++active;
    const int total = int(items.size());
    QPointer<SpiritualReflectionScreen> self(this);
    QList<QWidget*> kids;
    if (items.empty()) {
        kids << _empty(_t(QStringLiteral("대업을 위한 봉사를 스스로 추가해 기록하세요"), QStringLiteral("Add your acts of service to the Cause")));
    } else {
        kids << recLabel(nullptr,
                         koreanUi() ? QStringLiteral("활동 중 %1 · 전체 %2").arg(active).arg(total)
                                    : L10nService::instance().tF(QStringLiteral("Active {0} · Total {1}"), {active, total}),
                         12, kRecGrey, false, QStringLiteral("reflectServiceSummary"));
    }
    for (size_t i = 0; i < items.size() && i < 6; ++i) {
        const RecJson record = items[i];
        const bool on = ReflectionFigures::isTrue(JsonText::member(record, "active"));
        QWidget* row = recRow();
        row->setObjectName(QStringLiteral("reflectServiceRow"));
        row->setProperty("recordId", recField(record, "id"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(8);
        auto* check = new QCheckBox(row);
        check->setObjectName(QStringLiteral("reflectServiceActive"));
        // The state is set before the signal is connected. The other way round, building the card
        // would fire toggled for every active record and write it back to the store.
        check->setChecked(on);
        connect(check, &QCheckBox::toggled, this, [record](bool ticked) {
            // The tick changes one member of a full copy, so the rest of the record is written
            // back unchanged. Ticking does not open the editor or alter the end date.
            RecJson copy = record;
            copy["active"] = ticked;
            serviceActs().upsert(copy);
        });
        h->addWidget(check, 0, Qt::AlignTop);
        auto* body = new QVBoxLayout;
        body->setSpacing(2);
        body->addWidget(SpiritualReflectionScreen::_lineLabel(row, recField(record, "title"), 1, 13, on ? kRecInk : kRecGrey, true, QStringLiteral("reflectServiceTitle")));
        const QString end = recField(record, "end");
        // An empty end date reads as ongoing. The tick box has no part in this, so an unticked
        // activity without an end is still shown as ongoing.
        const QString period = _date(recTime(record, "start")) + QStringLiteral(" – ") +
                               (end.isEmpty() ? _t(QStringLiteral("진행 중"), QStringLiteral("ongoing")) : _date(recTime(record, "end")));
        body->addWidget(recLabel(row, period, 11, kRecGrey, false, QStringLiteral("reflectServicePeriod")));
        if (const QString content = recField(record, "content"); !content.isEmpty())
            body->addWidget(SpiritualReflectionScreen::_lineLabel(row, content, 2, 12, kRecGrey));
        h->addLayout(body, 1);
        // The tap handler takes the record by value; the loop variable is gone when the user taps.
        new ReflectTap(row, [self, record] {
            if (self) (void)self->_editService(record);
        });
        kids << row;
    }
    // The card's add button runs this coroutine. It tests the screen first and then opens the same
    // editor as the rows, with no record, which makes it a new entry.
    QWidget* card = _card(kids, kServiceAccent, QStringLiteral("auto_awesome"), _t(QStringLiteral("나의 봉사 활동"), QStringLiteral("My service")),
                          _t(QStringLiteral("+ 추가"), QStringLiteral("+ Add")), [self]() -> QCoro::Task<> {
                              if (!self) co_return;
                              // The awaited call's argument is named first (g++ 12 destroys such temporaries twice).
                              auto edit = self->_editService(std::optional<nlohmann::ordered_json>());
                              co_await std::move(edit);
                          });
    card->setProperty("card", QStringLiteral("service"));
    return card;
}

// Builds the study card in three parts: a progress row for each book, a chart of the last six
// months if there are books, and the meetings with their own add button. The card's header button
// adds a book, not a meeting.
QWidget* SpiritualReflectionScreen::_studyCard() {
    const std::vector<RecJson>& books = studyBooks().items();
    QPointer<SpiritualReflectionScreen> self(this);
    QList<QWidget*> kids;
    if (books.empty())
        kids << _empty(_t(QStringLiteral("공부하는 책을 넣고 읽은 쪽수를 적으면 진도 그래프가 나옵니다"),
                          QStringLiteral("Add the book you study and the pages read to see your progress")));
    const QString unit = _t(QStringLiteral("쪽"), QStringLiteral("p"));
    for (const RecJson& book : books) {
        const ReflectionFigures::BookPages pages = ReflectionFigures::bookOf(book);
        QWidget* row = recRow();
        row->setObjectName(QStringLiteral("reflectBookProgress"));
        row->setProperty("recordId", recField(book, "id"));
        auto* v = new QVBoxLayout(row);
        v->setContentsMargins(0, 2, 0, 2);
        v->setSpacing(4);
        auto* h = new QHBoxLayout;
        h->addWidget(SpiritualReflectionScreen::_lineLabel(row, recField(book, "title"), 1, 13, kRecInk, true), 1);
        // Without a usable total there is no percentage, so just the pages read are shown, such as
        // 30p. With 30 pages of 120 and a percentage of 25 the text is "30 / 120p · 25%".
        const QString text = pages.total < 1 ? QString::number(pages.read) + unit
                                             : QStringLiteral("%1 / %2%3 · %4%").arg(pages.read).arg(pages.total).arg(unit).arg(pages.percent);
        h->addWidget(recLabel(row, text, 12, kRecGrey, false, QStringLiteral("reflectBookPages")));
        v->addLayout(h);
        const double progress = pages.progress;
        // The bar turns green once the book is finished, and has the card's accent colour until
        // then.
        const QColor fill = progress >= 1 ? kRecGreen : kStudyAccent;
        // Draws a grey track over the full width and the progress on top of it: a width of 200 and
        // a progress of 0.25 fill 50 pixels. At zero the second block is left out, as its rounded
        // ends would have no width to sit on.
        auto* bar = new ReflectBlocks(7, [progress, fill](int w, QList<ReflectBlocks::Block>& blocks, QList<ReflectBlocks::Text>&) {
            blocks.append({QRectF(0, 0, w, 7), QColor(0xE6, 0xEA, 0xF0), 3.5});
            if (progress > 0) blocks.append({QRectF(0, 0, w * progress, 7), fill, 3.5});
            return 0;
        }, row);
        bar->setObjectName(QStringLiteral("reflectBookBar"));
        // The progress and colour are also set as properties, since the painted blocks cannot be
        // read back from the widget.
        bar->setProperty("progress", progress);
        bar->setProperty("fill", fill.name());
        v->addWidget(bar);
        new ReflectTap(row, [self, book] {
            if (self) (void)self->_editBook(book);
        });
        kids << row;
    }
    // The chart is made from the books' reading figures, so without books it is left out along
    // with its caption.
    if (!books.empty()) {
        const ReflectionFigures::Study s = ReflectionFigures::study(books, QDate::currentDate());
        kids << recLabel(nullptr, _t(QStringLiteral("최근 6달 읽은 쪽"), QStringLiteral("Pages read · last 6 months")), 11, kRecGrey);
        // The upper 54 pixels hold the bars, which stand on the line at y = 54, and the lower 14
        // hold the month numbers. The figures are captured by value because the drawing function
        // is used after this method has returned.
        auto* chart = new ReflectBlocks(54 + 14, [s](int w, QList<ReflectBlocks::Block>& blocks, QList<ReflectBlocks::Text>& texts) {
            const qreal col = w / 6.0;
            for (int i = 0; i < 6; ++i) {
                const qint64 n = s.pages[size_t(i)];
                const qreal x = i * col + 8;
                // Each bar is inset by 8 pixels on both sides of its column: a width of 300 gives
                // columns of 50 and bars of 34. The lower limit keeps a bar visible when the
                // columns are 16 pixels or narrower.
                const qreal bw = std::max<qreal>(1, col - 16);
                if (n <= 0) {
                    // A month without reading gets a flat grey stub of two pixels and no number,
                    // so its place on the axis can still be seen.
                    blocks.append({QRectF(x, 52, bw, 2), QColor(0xE6, 0xEA, 0xF0), 1});
                } else {
                    // Heights are relative to the scale, with 40 pixels for a month that reaches
                    // it. For a scale of 80, 20 pages give a bar of 10 from y = 44, with the
                    // number above it at y = 31. A full bar starts at y = 14 and its number at y =
                    // 1, which still fits.
                    const qreal h = double(n) * 40.0 / double(s.scale);
                    QColor c = kStudyAccent;
                    c.setAlphaF(0.7);
                    blocks.append({QRectF(x, 54 - h, bw, h), c, 2});
                    texts.append({QRectF(i * col, 54 - h - 13, col, 12), QString::number(n), kRecGrey, 10});
                }
                texts.append({QRectF(i * col, 56, col, 12), QString::number(s.months[size_t(i)].month()), kRecGrey, 10});
            }
            return 0;
        });
        chart->setObjectName(QStringLiteral("reflectStudyChart"));
        kids << chart;
    }
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    kids << divider;
    const std::vector<RecJson> meets = ReflectionFigures::meetsOrder(studyMeets().items());
    QWidget* meetRow = recRow();
    auto* mh = new QHBoxLayout(meetRow);
    mh->setContentsMargins(0, 0, 0, 0);
    // The count covers every meeting, although the loop below lists the first four of the ordered
    // list at most.
    const int count = int(meets.size());
    mh->addWidget(recLabel(meetRow, koreanUi() ? QStringLiteral("모임 참여 %1회").arg(count)
                                               : L10nService::instance().tF(QStringLiteral("Meetings attended: {0}"), {count}),
                           12, kRecInk, true, QStringLiteral("reflectMeetCount")),
                  1);
    auto* record = new QPushButton(_t(QStringLiteral("모임 기록"), QStringLiteral("Record")), meetRow);
    record->setObjectName(QStringLiteral("reflectMeetAdd"));
    record->setFlat(true);
    record->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("library_add"), kStudyAccent, 16, 2));
    // Meetings have their own button here because the one in the card's header is taken by books.
    // Passing no record makes the editor create a new entry.
    connect(record, &QPushButton::clicked, this, [self] {
        if (self) (void)self->_editMeet(std::nullopt);
    });
    mh->addWidget(record);
    kids << meetRow;
    for (size_t i = 0; i < meets.size() && i < 4; ++i) {
        const RecJson meet = meets[i];
        QWidget* row = recRow();
        row->setObjectName(QStringLiteral("reflectMeetRow"));
        row->setProperty("recordId", recField(meet, "id"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        auto* icon = new QLabel(row);
        icon->setPixmap(IconPainter::icon(IconFamily::line, QStringLiteral("calendar_month"), kStudyAccent, 16, 2).pixmap(16, 16));
        h->addWidget(icon, 0, Qt::AlignTop);
        auto* body = new QVBoxLayout;
        body->setSpacing(2);
        auto* top = new QHBoxLayout;
        top->addWidget(SpiritualReflectionScreen::_lineLabel(row, recField(meet, "title"), 1, 13, kRecInk, true, QStringLiteral("reflectMeetTitle")), 1);
        top->addWidget(recLabel(row, _date(recTime(meet, "date")), 11, kRecGrey));
        body->addLayout(top);
        // Place and notes are optional, and an empty one adds no label, so a short record does not
        // leave blank lines in its row.
        if (const QString place = recField(meet, "place"); !place.isEmpty()) body->addWidget(SpiritualReflectionScreen::_lineLabel(row, place, 1, 12, kRecGrey));
        if (const QString content = recField(meet, "content"); !content.isEmpty())
            body->addWidget(SpiritualReflectionScreen::_lineLabel(row, content, 2, 12, kRecGrey));
        h->addLayout(body, 1);
        new ReflectTap(row, [self, meet] {
            if (self) (void)self->_editMeet(meet);
        });
        kids << row;
    }
    QWidget* card = _card(kids, kStudyAccent, QStringLiteral("people"), _t(QStringLiteral("나의 스터디 서클"), QStringLiteral("My study circle")),
                          _t(QStringLiteral("+ 책"), QStringLiteral("+ Book")), [self]() -> QCoro::Task<> {
                              if (!self) co_return;
                              // The awaited call's argument is named first (g++ 12 destroys such temporaries twice).
                              auto edit = self->_editBook(std::optional<nlohmann::ordered_json>());
                              co_await std::move(edit);
                          });
    card->setProperty("card", QStringLiteral("study"));
    return card;
}

} // namespace zelvora

/*
 * Lets the user edit one journey stop as plain text and turns the result into JSON values. The
 * free functions do the conversions: a stop into an editable copy, a length check on that copy,
 * and the copy into values for one language. The dialog works on its own copy, which lags behind
 * the input fields until `_readFields` brings it up to date, so that call comes before any
 * rebuild, check or hand-out. Nothing is stored here: the dialog closes with an outcome, and its
 * owner has to act on it.
 */
#include "ui/records/journeys/journey_stop_editor.h"

#include "ui/pilgrimage/pilgrimage_text.h"
#include "ui/records/journeys/journey_stop_refs.h"
#include "util/json_text.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

// Each row carries the whole source reference besides its three texts, so that `jrnEditorValues`
// can keep keys the form does not show.
JrnEditorCopy jrnEditorCopyOf(const JourneyStop& stop) {
    JrnEditorCopy c{stop.name(), stop.from(), stop.to(), stop.place(), stop.event(), {}};
    for (const nlohmann::ordered_json& r : stop.refs())
        c.rows << JrnEditorRow{JsonText::field(r, "title"), JsonText::field(r, "locator"), JsonText::field(r, "url"), r};
    return c;
}

// Returns the message for the user, or nothing when the copy fits. A text exactly at the limit
// passes. Lengths are counted in UTF-16 units, so an emoji may take two, and before trimming, so
// outer spaces count as well.
std::optional<QString> jrnEditorRefusal(const JrnEditorCopy& copy) {
    bool over = copy.event.size() > kJrnEditorEventMax;
    for (const QString* field : {&copy.name, &copy.from, &copy.to, &copy.place}) over = over || field->size() > kJrnEditorFieldMax;
    for (const JrnEditorRow& row : copy.rows)
        over = over || row.title.size() > kJrnEditorFieldMax || row.locator.size() > kJrnEditorFieldMax || row.url.size() > kJrnEditorFieldMax;
    if (!over) return std::nullopt;
    return _t("이름·날짜·장소·근거 자료는 2,000자, 설명은 20,000자까지 저장됩니다",
              "Names, dates, places and references take at most 2,000 characters, descriptions 20,000");
}

// The language picks the keys: with `korean` set, the name goes to `name_ko` and no `name_en` is
// written at all. Dates and references have no language and are always written. Texts are trimmed
// here, not in the copy, so the fields keep what was typed.
nlohmann::ordered_json jrnEditorValues(const JrnEditorCopy& copy, bool korean) {
    nlohmann::ordered_json refs = nlohmann::ordered_json::array();
    for (const JrnEditorRow& row : copy.rows) {
        QString title = row.title.trimmed();
        const QString locator = row.locator.trimmed();
        QString url = row.url.trimmed();
        // A row with only a locator names no source and is dropped, like an empty row left over
        // from the add button.
        if (title.isEmpty() && url.isEmpty()) continue;
        // Only web addresses are kept as links; any other address stays as text of the title.
        if (!url.isEmpty() && !jrnLinkable(url)) {
            // If "shelf 4" is not linkable, a row titled "Diary" becomes "Diary · shelf 4" with an
            // empty url; without a title, "shelf 4" becomes the title.
            title = title.isEmpty() ? url : title + QStringLiteral(" · ") + url;
            url.clear();
        }
        // Starting from the source object keeps its other keys; the three below are overwritten. A
        // row added in the dialog has no source and starts empty.
        nlohmann::ordered_json ref = row.from && row.from->is_object() ? *row.from : nlohmann::ordered_json::object();
        // A link without a title shows its address, so a written title is never empty.
        ref["title"] = (title.isEmpty() ? url : title).toStdString();
        ref["locator"] = locator.toStdString();
        ref["url"] = url.toStdString();
        refs.push_back(std::move(ref));
    }
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    values[korean ? "name_ko" : "name_en"] = copy.name.trimmed().toStdString();
    values["date_from"] = copy.from.trimmed().toStdString();
    values["date_to"] = copy.to.trimmed().toStdString();
    values[korean ? "place_ko" : "place"] = copy.place.trimmed().toStdString();
    values[korean ? "event_ko" : "event_en"] = copy.event.trimmed().toStdString();
    values["refs"] = std::move(refs);
    return values;
}

// Fills the fields from `_copy`, which is taken from the stop once; the stop itself is read again
// only to see whether it was edited. The reference rows come last, through `_buildRows`, because
// they need `_rowsCol`.
JourneyStopEditor::JourneyStopEditor(const JourneyStop& stop, QWidget* parent) : QDialog(parent), _copy(jrnEditorCopyOf(stop)) {
    setObjectName(QStringLiteral("jrnStopEditor"));
    setModal(true);
    setMaximumWidth(kMaxWidth);
    setWindowTitle(_t("정류장 고치기", "Edit stop"));
    auto* col = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    head->addWidget(pilLabel(QStringLiteral("📝 ") + _t("정류장 고치기", "Edit stop"), this, 1.1, true), 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("jrnEditClose"));
    close->setText(QStringLiteral("✕"));
    connect(close, &QToolButton::clicked, this, [this] {
        // The outcome is set before `reject()`, so whoever is told that the dialog finished
        // already reads the final value.
        _outcome = Outcome::none;
        reject();
    });
    head->addWidget(close);
    col->addLayout(head);
    auto field = [this](const char* name, const char* ko, const char* en, const QString& value) {
        auto* edit = new QLineEdit(value, this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(_t(ko, en));
        return edit;
    };
    _name = field("jrnEditName", "이름", "Name", _copy.name);
    col->addWidget(pilLabel(_t("이름", "Name"), this));
    col->addWidget(_name);
    auto* dates = new QHBoxLayout;
    _from = field("jrnEditFrom", "시작 날짜 (예: 1844-05-23)", "From (e.g. 1844-05-23)", _copy.from);
    _to = field("jrnEditTo", "끝 날짜", "To", _copy.to);
    dates->addWidget(_from);
    dates->addWidget(_to);
    col->addLayout(dates);
    _place = field("jrnEditPlace", "장소", "Place", _copy.place);
    col->addWidget(_place);
    col->addWidget(pilLabel(_t("설명", "Description"), this));
    _event = new QPlainTextEdit(_copy.event, this);
    _event->setObjectName(QStringLiteral("jrnEditEvent"));
    // The box grows from 4 to 12 text lines plus 12 px: with a line spacing of 18 that is 84 to
    // 228 px.
    const int line = QFontMetrics(_event->font()).lineSpacing();
    _event->setMinimumHeight(line * 4 + 12);
    _event->setMaximumHeight(line * 12 + 12);
    col->addWidget(_event);
    auto* refsHead = new QHBoxLayout;
    refsHead->addWidget(pilLabel(_t("근거 자료", "References"), this, 1.0, true), 1);
    auto* add = new QPushButton(QStringLiteral("+ ") + _t("줄 더하기", "Add"), this);
    add->setObjectName(QStringLiteral("jrnEditAdd"));
    connect(add, &QPushButton::clicked, this, [this] {
        // Rebuilding makes the row fields anew from `_copy`, so text typed but not yet read would
        // be lost without this.
        _readFields();
        _copy.rows << JrnEditorRow{};
        _buildRows();
    });
    refsHead->addWidget(add);
    col->addLayout(refsHead);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _rowsBox = new QWidget(scroll);
    _rowsCol = new QVBoxLayout(_rowsBox);
    _rowsCol->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(_rowsBox);
    col->addWidget(scroll, 1);
    _error = pilLabel(QString(), this, 0.9, false, QColor::fromRgb(0xC62828), true);
    _error->setObjectName(QStringLiteral("jrnEditError"));
    _error->hide();
    col->addWidget(_error);
    auto* buttons = new QHBoxLayout;
    // Offered only for an edited stop. It accepts without reading the fields, so an accepted
    // dialog does not by itself mean a save: the outcome tells the two apart.
    if (stop.edited()) {
        auto* restore = new QPushButton(_t("원래대로", "Restore original"), this);
        restore->setObjectName(QStringLiteral("jrnEditRestore"));
        connect(restore, &QPushButton::clicked, this, [this] {
            _outcome = Outcome::reset;
            accept();
        });
        buttons->addWidget(restore);
    }
    buttons->addStretch(1);
    auto* cancel = new QPushButton(_t("취소", "Cancel"), this);
    cancel->setObjectName(QStringLiteral("jrnEditCancel"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        _outcome = Outcome::none;
        reject();
    });
    buttons->addWidget(cancel);
    auto* save = new QPushButton(_t("저장", "Save"), this);
    save->setObjectName(QStringLiteral("jrnEditSave"));
    // Enter in a single-line field presses this button.
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    buttons->addWidget(save);
    col->addLayout(buttons);
    _buildRows();
    resize(std::min(kMaxWidth, 560), 640);
}

// Copies the widgets' texts into `_copy`. Row fields and rows are matched by index, and the loop
// ends at the shorter list. After a row is deleted `_rowFields` is empty until the rebuild, so the
// rows in `_copy` are then left as they are.
void JourneyStopEditor::_readFields() {
    _copy.name = _name->text();
    _copy.from = _from->text();
    _copy.to = _to->text();
    _copy.place = _place->text();
    _copy.event = _event->toPlainText();
    for (int i = 0; i < _rowFields.size() && i < _copy.rows.size(); ++i) {
        const auto& [title, locator, url] = _rowFields[i];
        _copy.rows[i].title = title->text();
        _copy.rows[i].locator = locator->text();
        _copy.rows[i].url = url->text();
    }
}

// Reads the fields first, so the result includes text typed since the last read; this is why the
// method is not const.
JrnEditorCopy JourneyStopEditor::copy() {
    _readFields();
    return _copy;
}

// Makes the row widgets anew from `_copy.rows`, the only source used. The old widgets are deleted
// at once, so this must not run inside a signal of one of them. For the closing stretch
// `item->widget()` is null, and deleting that does nothing.
void JourneyStopEditor::_buildRows() {
    while (QLayoutItem* item = _rowsCol->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These pointers lead to the editors just deleted.
    _rowFields.clear();
    for (int i = 0; i < _copy.rows.size(); ++i) {
        const JrnEditorRow& row = _copy.rows[i];
        auto* block = new QWidget(_rowsBox);
        block->setObjectName(QStringLiteral("jrnEditRow"));
        auto* bcol = new QVBoxLayout(block);
        bcol->setContentsMargins(0, 4, 0, 4);
        auto* title = new QLineEdit(row.title, block);
        title->setObjectName(QStringLiteral("jrnEditRowTitle"));
        title->setPlaceholderText(_t("제목 (책·문서)", "Title"));
        bcol->addWidget(title);
        auto* second = new QHBoxLayout;
        auto* locator = new QLineEdit(row.locator, block);
        locator->setObjectName(QStringLiteral("jrnEditRowLocator"));
        locator->setPlaceholderText(_t("쪽·장", "Page/ch."));
        locator->setFixedWidth(150);
        auto* url = new QLineEdit(row.url, block);
        url->setObjectName(QStringLiteral("jrnEditRowUrl"));
        url->setPlaceholderText(_t("주소 (https://…)", "URL"));
        auto* remove = new QToolButton(block);
        remove->setObjectName(QStringLiteral("jrnEditRowDelete"));
        remove->setText(QStringLiteral("🗑"));
        remove->setStyleSheet(QStringLiteral("color:#C62828;"));
        // `i` is the row's place at the time of building; the rebuild after a removal numbers the
        // rows again. The texts are read first, so the other rows keep what was typed.
        connect(remove, &QToolButton::clicked, this, [this, i] {
            _readFields();
            if (i < _copy.rows.size()) _copy.rows.removeAt(i);
            // The fields left stand for the rows as they were: they are read no more.
            _rowFields.clear();
            // The row's own button goes with it: rebuild once this click is over.
            QMetaObject::invokeMethod(this, [this] { _buildRows(); }, Qt::QueuedConnection);
        });
        second->addWidget(locator);
        second->addWidget(url, 1);
        second->addWidget(remove);
        bcol->addLayout(second);
        _rowsCol->addWidget(block);
        // One entry per row, in row order, and in the order title, locator, url that `_readFields`
        // unpacks.
        _rowFields << std::make_tuple(title, locator, url);
    }
    _rowsCol->addStretch(1);
}

// A refused copy leaves the dialog open with its texts and the outcome untouched. Only a copy
// within the limits sets the outcome and closes the dialog.
void JourneyStopEditor::_save() {
    _readFields();
    if (const std::optional<QString> refusal = jrnEditorRefusal(_copy)) {
        _error->setText(*refusal);
        _error->show();
        return;
    }
    _outcome = Outcome::save;
    accept();
}

} // namespace zelvora

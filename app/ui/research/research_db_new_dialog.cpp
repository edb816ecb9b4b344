/*
 * Builds the form for a new research database and returns what was entered, without writing a
 * file. ask() opens the form in a ModalOverlay and waits. A click on "Create" runs tryCreate(),
 * then _taken, which copies the fields and template into storage shared with the waiting
 * coroutine, and only then closes the overlay with true. Cancelling closes it with false, and
 * ask() answers with none.
 */
#include "ui/research/research_db_new_dialog.h"

#include "services/library/bilingual_text.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/research/research_db_panel_dialogs.h"
#include "ui/theme/palette.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvora {

namespace {

QString licenseOf(const RdbFile& file) {
    return file.info.value(QStringLiteral("license"));
}

} // namespace

// An empty list also gives 0, so callers have to check the index before using it.
int ResearchDbNewDialog::defaultTemplate(const QList<RdbFile>& candidates) {
    for (qsizetype i = 0; i < candidates.size(); ++i)
        if (candidates[i].uuid() == QLatin1String("qrv-world-history")) return int(i);
    return 0;
}

// labels must run parallel to candidates: the row chosen in the combo box is used directly as an
// index into _candidates.
ResearchDbNewDialog::ResearchDbNewDialog(QList<RdbFile> candidates, QStringList labels, int defaultIndex, QWidget* parent)
    : QWidget(parent), _candidates(std::move(candidates)) {
    setObjectName(QStringLiteral("rdbNewDialog"));
    setFixedWidth(460);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(20, 18, 20, 8);
    column->setSpacing(6);
    auto* heading = new QLabel(koOrE("새 리서치 DB 만들기", "New research DB"), inner);
    heading->setFont(rdb_dialog::boldFont(heading, 17));
    column->addWidget(heading);
    const auto caption = [&](const QString& text) { column->addWidget(new QLabel(text, inner)); };
    const auto line = [&](const QString& name, const QString& label, const QString& text) {
        caption(label);
        auto* edit = new QLineEdit(text, inner);
        edit->setObjectName(name);
        column->addWidget(edit);
        return edit;
    };
    _ko = line(QStringLiteral("rdbNewKo"), koOrE("이름(한글)", "Name (Korean)"), {});
    _en = line(QStringLiteral("rdbNewEn"), koOrE("이름(영문, 없으면 한글과 같게)", "Name (English, optional)"), {});
    _ext = line(QStringLiteral("rdbNewExt"), koOrE("확장자(점 없이, 기본 qrvr)", "Extension (no dot, default qrvr)"),
                QStringLiteral("qrvr"));
    _extError = new QLabel(inner);
    _extError->setObjectName(QStringLiteral("rdbNewExtError"));
    _extError->setStyleSheet(QStringLiteral("color: %1;").arg(palette::hex(palette::kFieldError)));
    _extError->hide();
    column->addWidget(_extError);
    caption(koOrE("형식(표·칸 구조를 따올 DB)", "Format (copy table structure from)"));
    _template = new QComboBox(inner);
    _template->setObjectName(QStringLiteral("rdbNewTemplate"));
    for (const QString& label : labels) _template->addItem(label.simplified());
    column->addWidget(_template);
    _kind = line(QStringLiteral("rdbNewKind"), koOrE("분류(kind)", "Kind"), QStringLiteral("custom"));
    _author = line(QStringLiteral("rdbNewAuthor"), koOrE("작성자", "Author"), QStringLiteral("me"));
    // Keeps the start inside the list: index 5 with three candidates becomes 2. An empty list
    // gives 0, which is why the licence below is read only when there are candidates.
    const int start = std::clamp(defaultIndex, 0, int(std::max<qsizetype>(0, _candidates.size() - 1)));
    _license = line(QStringLiteral("rdbNewLicense"), koOrE("라이선스", "License"),
                    _candidates.isEmpty() ? QString() : licenseOf(_candidates[start]));
    caption(koOrE("설명", "Description"));
    _note = new QPlainTextEdit(inner);
    _note->setObjectName(QStringLiteral("rdbNewNote"));
    _note->setFixedHeight(_note->fontMetrics().lineSpacing() * 2 + 14);
    column->addWidget(_note);
    column->addStretch(1);
    scroll->setWidget(inner);
    // The buttons are laid out outside the scroll area, so they stay in view however far the form
    // scrolls.
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 6, 20, 14);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(koOrE("취소", "Cancel"), this);
    cancel->setObjectName(QStringLiteral("rdbNewCancel"));
    auto* create = new QPushButton(koOrE("만들기", "Create"), this);
    create->setObjectName(QStringLiteral("rdbNewCreate"));
    create->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(create);
    outer->addLayout(buttons);

    // Set before the signal is connected, so the starting template does not count as a choice; its
    // licence is already filled in.
    _template->setCurrentIndex(start);
    connect(_template, &QComboBox::currentIndexChanged, this, &ResearchDbNewDialog::_templateChosen);
    connect(cancel, &QPushButton::clicked, this, [this] { ModalOverlay::finishFrom(this, false); });
    connect(create, &QPushButton::clicked, this, [this] {
        if (!tryCreate()) return;
        // _taken has to read the fields while the dialog still exists. It is empty when the dialog
        // was not opened through ask().
        if (_taken) _taken();
        ModalOverlay::finishFrom(this, true);
    });
    _ko->setFocus();
    // The 70 leaves room for the button row: a form of 500 asks for 570, one of 600 stops at 620.
    setMinimumHeight(std::min(620, inner->sizeHint().height() + 70));
}

// Fills the licence only when it is blank, so a typed licence, or one taken from an earlier
// template, stays.
void ResearchDbNewDialog::_templateChosen(int index) {
    if (index < 0 || index >= _candidates.size()) return;
    if (_license->text().trimmed().isEmpty()) _license->setText(licenseOf(_candidates[index]));
}

RdbNewFields ResearchDbNewDialog::fields() const {
    // Positional, so the order must follow the members of RdbNewFields. The texts are passed on as
    // typed, untrimmed.
    return {_ko->text(), _en->text(), _ext->text(), _kind->text(), _author->text(), _license->text(), _note->toPlainText()};
}

int ResearchDbNewDialog::templateIndex() const {
    return _template->currentIndex();
}

// Checks nothing but the extension; a blank Korean name passes here and is turned away by the
// panel's _createNew().
bool ResearchDbNewDialog::tryCreate() {
    switch (rdbExtProblem(_ext->text())) {
    case RdbExtProblem::format:
        _extError->setText(koOrE("영문·숫자 1~12자", "1–12 letters or digits"));
        _extError->show();
        return false;
    case RdbExtProblem::inventory:
        _extError->setText(koOrE(".qrvi 는 Inventory 전용입니다", ".qrvi is reserved for Inventory"));
        _extError->show();
        return false;
    case RdbExtProblem::none: break;
    }
    return true;
}

QCoro::Task<std::optional<RdbNewChoice>> ResearchDbNewDialog::ask(QWidget* from, QList<RdbFile> candidates,
                                                                  QStringList labels) {
    // candidates is copied, not moved, because defaultTemplate() reads it in the same argument
    // list and the order of evaluation is not fixed.
    auto* dialog = new ResearchDbNewDialog(candidates, labels, defaultTemplate(candidates));
    // Taken when "Create" closes the dialog: a closed dialog is deleted before the awaiter resumes.
    auto choice = std::make_shared<std::optional<RdbNewChoice>>();
    dialog->_taken = [dialog, choice] {
        const int index = dialog->templateIndex();
        // With no valid template the choice stays empty, and ask() answers none even after
        // "Create".
        if (index >= 0 && index < dialog->_candidates.size())
            *choice = RdbNewChoice{dialog->fields(), dialog->_candidates[index]};
    };
    const QVariant closed = co_await ModalOverlay::open(from, dialog);
    if (!closed.toBool()) co_return std::nullopt;
    co_return *choice;
}

} // namespace zelvora

/*
 * Builds the contents of two modal dialogs, one that asks for new Korean and English names and one
 * that asks how to let go of a research database, and turns the way each closes into a typed
 * answer. Both start from the same titled column, add their widgets and buttons, then suspend in
 * ModalOverlay::open until a button calls ModalOverlay::finishFrom with a QVariant. That variant
 * is the only channel from the click handlers back to the waiting coroutine. Nothing is renamed,
 * disconnected or deleted here; the caller acts on the answer.
 */
#include "ui/research/research_db_panel_dialogs.h"

#include "services/library/bilingual_text.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantMap>

namespace zelvora {

namespace rdb_dialog {

// Starts from the widget's own font so that family and style carry over, and changes only size and
// weight.
QFont boldFont(const QWidget* w, int pixelSize) {
    QFont f = w->font();
    f.setPixelSize(pixelSize);
    f.setBold(true);
    return f;
}

// Returns a widget without a parent, which the caller fills and passes to ModalOverlay::open. Its
// layout must stay a QVBoxLayout, because both dialogs static_cast content->layout() to that type
// unchecked.
QWidget* titled(const QString& objectName, const QString& title, int width) {
    auto* content = new QWidget;
    content->setObjectName(objectName);
    content->setFixedWidth(width);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto* heading = new QLabel(title, content);
    heading->setObjectName(objectName + QStringLiteral("Title"));
    heading->setFont(boldFont(heading, 17));
    heading->setWordWrap(true);
    column->addWidget(heading);
    return content;
}

} // namespace rdb_dialog

namespace {

// The button is a child of content from the start, since the row joins the content's layout only
// later.
QPushButton* addButton(QHBoxLayout* row, QWidget* content, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, content);
    b->setObjectName(name);
    row->addWidget(b);
    return b;
}

} // namespace

// The strings come by value so that the coroutine frame holds its own copies across the
// suspension. The names return exactly as typed, untrimmed and possibly empty.
QCoro::Task<std::optional<RdbRenameAnswer>> askRdbRename(QWidget* from, QString ko, QString en, QString originalKo,
                                                         QString originalEn) {
    QWidget* content = rdb_dialog::titled(QStringLiteral("rdbRenameDialog"), koOrE("이름 바꾸기", "Rename"), 420);
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    const auto field = [&](const QString& name, const QString& label, const QString& text) {
        auto* caption = new QLabel(label, content);
        column->addWidget(caption);
        auto* edit = new QLineEdit(text, content);
        edit->setObjectName(name);
        column->addWidget(edit);
        return edit;
    };
    QLineEdit* koField = field(QStringLiteral("rdbRenameKo"), koOrE("한글 이름", "Korean name"), ko);
    QLineEdit* enField = field(QStringLiteral("rdbRenameEn"), koOrE("영문 이름", "English name"), en);
    auto* note = new QLabel(koreanUi() ? QStringLiteral("원래 이름(DB 안): ") + originalKo + QStringLiteral(" / ") + originalEn
                                       : L10nService::instance().tF(QStringLiteral("Original (in the DB): {0} / {1}"),
                                                                    {originalKo, originalEn}),
                            content);
    note->setObjectName(QStringLiteral("rdbRenameNote"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(palette::hex(palette::kGrey600)));
    column->addWidget(note);
    auto* buttons = new QHBoxLayout;
    QPushButton* reset = addButton(buttons, content, QStringLiteral("rdbRenameReset"), koOrE("원래 이름으로", "Reset"));
    // The stretch sits between the buttons, keeping the reset at the left edge, apart from cancel
    // and save.
    buttons->addStretch(1);
    QPushButton* cancel = addButton(buttons, content, QStringLiteral("rdbRenameCancel"), koOrE("취소", "Cancel"));
    QPushButton* save = addButton(buttons, content, QStringLiteral("rdbRenameSave"), koOrE("저장", "Save"));
    save->setDefault(true);
    column->addLayout(buttons);
    // Captures pointers by value because it runs on a later click. Reset sends the field texts
    // too, so the caller must go by the action, "reset" or "ok", before using the names.
    const auto closeWith = [content, koField, enField](const QString& action) {
        ModalOverlay::finishFrom(content, QVariantMap{{QStringLiteral("action"), action},
                                                      {QStringLiteral("ko"), koField->text()},
                                                      {QStringLiteral("en"), enField->text()}});
    };
    QObject::connect(reset, &QPushButton::clicked, content, [closeWith] { closeWith(QStringLiteral("reset")); });
    QObject::connect(save, &QPushButton::clicked, content, [closeWith] { closeWith(QStringLiteral("ok")); });
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, QVariant()); });
    koField->setFocus();
    const QVariant closed = co_await ModalOverlay::open(from, content);
    // Cancel finishes with an invalid QVariant, which becomes nullopt here, as does any other
    // close without a value.
    if (!closed.isValid()) co_return std::nullopt;
    const QVariantMap m = closed.toMap();
    co_return RdbRenameAnswer{m.value(QStringLiteral("action")).toString(), m.value(QStringLiteral("ko")).toString(),
                              m.value(QStringLiteral("en")).toString()};
}

// Answers 0 for keep, 1 for disconnect and 2 for disconnect and delete the file. With mayDelete
// false the delete button is never made, so no button can yield 2.
QCoro::Task<int> askRdbDisconnect(QWidget* from, QString text, bool mayDelete) {
    QWidget* content = rdb_dialog::titled(QStringLiteral("rdbDisconnectDialog"),
                                          koOrE("이 리서치 DB 연결을 끊을까요?", "Disconnect this research DB?"), 440);
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    auto* body = new QLabel(text, content);
    body->setObjectName(QStringLiteral("rdbDisconnectText"));
    body->setWordWrap(true);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = addButton(buttons, content, QStringLiteral("rdbDisconnectCancel"), koOrE("취소", "Cancel"));
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, 0); });
    if (mayDelete) {
        QPushButton* remove = addButton(buttons, content, QStringLiteral("rdbDeleteToo"), koOrE("파일까지 지우기", "Delete file too"));
        remove->setStyleSheet(QStringLiteral("color: %1;").arg(palette::hex(palette::kRed800)));
        QObject::connect(remove, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, 2); });
    }
    QPushButton* disconnect = addButton(buttons, content, QStringLiteral("rdbDisconnect"), koOrE("연결 끊기", "Disconnect"));
    QObject::connect(disconnect, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, 1); });
    column->addLayout(buttons);
    const QVariant closed = co_await ModalOverlay::open(from, content);
    // A close without a value counts as 0, the same as cancel, so dismissing the dialog never
    // disconnects anything.
    co_return closed.isValid() ? closed.toInt() : 0;
}

} // namespace zelvora

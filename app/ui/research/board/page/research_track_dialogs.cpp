/*
 * Builds two small modal dialogs as coroutines, one asking for a new column's name and one
 * confirming a deletion; they return the answer and leave the change to the caller. Each starts
 * from trackDialogFrame, adds its own content and ends with trackDialogButtons, and since all
 * three append to the same layout, that order is the order on screen. A button closes the dialog
 * through ModalOverlay::finishFrom, whose value the waiting coroutine receives, and an invalid
 * QVariant stands for no answer.
 */
#include "ui/research/board/page/research_track_dialogs.h"

#include "services/research/board/research_cards.h"
#include "services/settings/l10n_service.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/theme/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvora {
namespace {

constexpr QRgb kRsDeleteRed = 0xFFC62828;

// Returns the box without a parent, to be handed to ModalOverlay::open. `column` is an output: it
// is set to the box's layout, so the caller can add below the heading.
QWidget* trackDialogFrame(const QString& objectName, const QString& title, QVBoxLayout*& column) {
    auto* box = new QWidget;
    box->setObjectName(objectName);
    box->setMinimumWidth(380);
    box->setMaximumWidth(480);
    column = new QVBoxLayout(box);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    // Column names are the user's: never read as markup.
    auto* heading = new QLabel(title, box);
    // Object names are built from the dialog's own: "rsNewTrack" gives "rsNewTrackTitle" here, and
    // "rsNewTrackCancel" and "rsNewTrackOk" for the buttons.
    heading->setObjectName(objectName + QStringLiteral("Title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    QFont f = heading->font();
    f.setPixelSize(17);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    return box;
}

// Cancel closes with no answer; the other button is the caller's.
QPushButton* trackDialogButtons(QWidget* box, QVBoxLayout* column, const QString& cancelText, const QString& okText,
                                const QString& objectName) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(cancelText, box);
    cancel->setObjectName(objectName + QStringLiteral("Cancel"));
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    auto* ok = new QPushButton(okText, box);
    ok->setObjectName(objectName + QStringLiteral("Ok"));
    ok->setCursor(Qt::PointingHandCursor);
    row->addWidget(cancel);
    row->addWidget(ok);
    column->addLayout(row);
    // With the box as context object the connection ends when the box is destroyed.
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, QVariant()); });
    // Returned unconnected: until the caller connects it, a click on it does nothing.
    return ok;
}

} // namespace

// Gives a trimmed, non-empty name or nothing, so the caller needs no blank check. Whether the name
// is already in use is not tested here.
QCoro::Task<std::optional<QString>> rsAskNewTrack(QWidget* context) {
    // The texts are fixed as the dialog opens, whatever the language is changed to meanwhile.
    QVBoxLayout* column = nullptr;
    QWidget* box = trackDialogFrame(QStringLiteral("rsNewTrack"), rsKE(QStringLiteral("새 칸 만들기"), QStringLiteral("New column")),
                                    column);
    auto* label = new QLabel(rsKE(QStringLiteral("칸 이름"), QStringLiteral("Column name")), box);
    label->setObjectName(QStringLiteral("rsNewTrackLabel"));
    column->addWidget(label);
    auto* field = new QLineEdit(box);
    field->setObjectName(QStringLiteral("rsNewTrackField"));
    field->setFixedWidth(360);
    field->setPlaceholderText(rsKE(QStringLiteral("예: 나의 연구 · 지역 공동체 · 가족사"),
                                   QStringLiteral("e.g. My study · Local community · Family history")));
    label->setBuddy(field);
    column->addWidget(field);
    QPushButton* create = trackDialogButtons(box, column, rsKE(QStringLiteral("취소"), QStringLiteral("Cancel")),
                                             rsKE(QStringLiteral("만들기"), QStringLiteral("Create")), QStringLiteral("rsNewTrack"));
    create->setDefault(true);
    // Shared by the button and the Return key. The text is read when one of them fires, and is
    // sent untrimmed.
    const auto answer = [box, field] { ModalOverlay::finishFrom(box, field->text()); };
    QObject::connect(create, &QPushButton::clicked, box, answer);
    QObject::connect(field, &QLineEdit::returnPressed, box, answer);
    // The overlay focuses its panel when it shows; the field takes the focus after that.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    auto opened = ModalOverlay::open(context, box);
    const QVariant result = co_await std::move(opened);
    // Cancel and a name of blanks both end up as an empty string, and so both as nullopt. "
    // Family  " comes back as "Family".
    const QString name = result.isValid() ? result.toString().trimmed() : QString();
    if (name.isEmpty()) co_return std::nullopt;
    co_return name;
}

// Deletes nothing itself; `events` just selects the wording. The name is taken by value because
// the coroutine outlives the call.
QCoro::Task<bool> rsAskDeleteTrack(QWidget* context, QString name, int events) {
    L10nService& l = l10n();
    const bool korean = l.uiLanguage() == u"ko";
    // The Korean title is joined by plain concatenation, so a name containing "%1" appears as it
    // is.
    const QString title = korean ? QStringLiteral("칸 「") + name + QStringLiteral("」 지우기")
                                 : l.tF(QStringLiteral("Delete column \"{0}\""), {name});
    QString body;
    // An empty column gets a plain question without the warning. With 3 events the English text
    // reads "Its 3 events are deleted too. This cannot be undone."
    if (events == 0)
        body = rsKE(QStringLiteral("비어 있는 칸입니다. 지울까요?"), QStringLiteral("This column is empty. Delete it?"));
    else if (korean)
        body = QStringLiteral("이 칸의 사건 %1건도 함께 지웁니다. 되돌릴 수 없습니다.").arg(events);
    else
        body = l.tF(QStringLiteral("Its {0} events are deleted too. This cannot be undone."), {events});
    QVBoxLayout* column = nullptr;
    QWidget* box = trackDialogFrame(QStringLiteral("rsDeleteTrack"), title, column);
    auto* text = new QLabel(body, box);
    text->setObjectName(QStringLiteral("rsDeleteTrackBody"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    column->addWidget(text);
    QPushButton* del = trackDialogButtons(box, column, l.tr(QStringLiteral("commonCancel")), l.tr(QStringLiteral("commonDelete")),
                                          QStringLiteral("rsDeleteTrack"));
    del->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 6px 14px; border-radius: 6px; "
                                      "border: none; }")
                           .arg(palette::hex(QColor::fromRgba(kRsDeleteRed))));
    // In this dialog, true is sent from here alone; Cancel sends an invalid value.
    QObject::connect(del, &QPushButton::clicked, box, [box] { ModalOverlay::finishFrom(box, true); });
    auto opened = ModalOverlay::open(context, box);
    const QVariant result = co_await std::move(opened);
    // Anything but a valid true counts as no, so closing without an answer never confirms the
    // deletion.
    co_return result.isValid() && result.toBool();
}

} // namespace zelvora

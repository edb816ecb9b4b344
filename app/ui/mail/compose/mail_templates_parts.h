#pragma once

// File-local pieces that the template screens' sources share.

#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/icons/icon_painter.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;

namespace zelvora {

QString mtplTr(const char* key);

inline const QColor kMtplEdited(0xE6, 0x51, 0x00);
inline const QColor kMtplMine(0x00, 0x89, 0x7B);
inline const QColor kMtplKoText(0x30, 0x3F, 0x9F);
inline const QColor kMtplKoBack(0xE8, 0xEA, 0xF6);
inline const QColor kMtplEnText(0x00, 0x69, 0x5C);
inline const QColor kMtplEnBack(0xE0, 0xF7, 0xFA);

// A store call that failed: its key, ": " and the error, where the user is.
void mtplReportFailure(const QWidget* where, const char* key, const std::exception& e);

QIcon mtplPlainFolderIcon(const QColor& color);

// A window-modal dialog's name, title and bold heading; the column the rest goes into.
QVBoxLayout* mtplDialogFrame(QDialog* dialog, const QString& name, const QString& title);

// The language chips of a template list: all, Korean, English.
QHBoxLayout* mtplLangChipRow(QWidget* parent, const QString& namePrefix, QList<QPushButton*>& chips,
                             const std::function<void(const std::optional<QString>&)>& onChoose);

void mtplCheckLangChips(const QList<QPushButton*>& chips, const std::optional<QString>& lang);

QLineEdit* mtplSearchField(QWidget* parent, const QString& name);

// A read-only view of a text with its placeholders highlighted.
void mtplShowText(QPlainTextEdit* view, const QString& fullText, qreal pointSize, int lineHeightPercent);

// A titled dialog of entries that close it with their value.
class MtplChoiceDialog : public QDialog {
  public:
    struct Entry {
        QString value;
        QString iconName;
        QString text;
        bool danger = false;
    };
    MtplChoiceDialog(QWidget* parent, const QString& title, const QList<Entry>& entries) : QDialog(parent) {
        QVBoxLayout* column = mtplDialogFrame(this, QStringLiteral("mtpl-choice-dialog"), title);
        for (const Entry& e : entries) {
            const QColor color = e.danger ? QColor(0xD3, 0x2F, 0x2F) : palette().color(QPalette::ButtonText);
            auto* b = new QPushButton(IconPainter::icon(IconFamily::line, e.iconName, color, 18), e.text, this);
            b->setObjectName(QStringLiteral("mtpl-choice-") + e.value);
            b->setFlat(true);
            b->setAutoDefault(false);
            if (e.danger) b->setStyleSheet(QStringLiteral("QPushButton{color:#d32f2f;text-align:left;}"));
            else b->setStyleSheet(QStringLiteral("QPushButton{text-align:left;}"));
            const QString value = e.value;
            connect(b, &QPushButton::clicked, this, [this, value] {
                result = value;
                accept();
            });
            column->addWidget(b);
        }
    }
    std::optional<QString> result;
};

// Shows a dialog window-modally and waits until it closes or its context goes.
template <class Dialog> QCoro::Task<bool> mtplRun(Dialog* dialog) {
    QPointer<Dialog> guard(dialog);
    SignalWait closed;
    closed.endOn(dialog, &QDialog::finished);
    dialog->open();
    co_await closed;
    co_return !guard.isNull();
}

} // namespace zelvora

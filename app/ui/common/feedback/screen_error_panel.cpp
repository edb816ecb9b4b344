/*
 * Runs the code that builds a part of a screen and, if it throws, returns a widget describing the
 * error instead. The replacement comes from a builder held in one process-wide slot, which
 * installScreenErrorPanel fills with ScreenErrorPanel. While the slot is empty a plain label is
 * returned, so installing first is advisable but not required.
 */
#include "ui/common/feedback/screen_error_panel.h"

#include "services/settings/l10n_service.h"
#include "ui/theme/palette.h"

#include <QFontDatabase>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#ifdef __GLIBC__
#include <cstdlib>
#include <execinfo.h>
#endif

namespace zelvora {

namespace {

// Starts out as an empty function, which buildScreenPart tests for. Being a local static, it is
// ready even if used during the start-up of other statics.
ScreenErrorBuilder& errorBuilder() {
    static ScreenErrorBuilder builder;
    return builder;
}

QLabel* makeText(const QString& text, const QString& css, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Error texts and stack frames can contain angle brackets, as in template names; plain text
    // shows them as they are instead of reading them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setStyleSheet(css);
    return label;
}

} // namespace

ScreenErrorPanel::ScreenErrorPanel(const QString& error, const QStringList& stackLines, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("screenErrorPanel"));
    // Left to right whatever the UI language.
    setLayoutDirection(Qt::LeftToRight);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#screenErrorPanel { background-color: #FFEBEE; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Without this the scroll area and its viewport would paint their own background over the
    // panel's red.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);

    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    const QString mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    auto* title = makeText(
        L10nService::instance().tr(QStringLiteral("hcScreenError")),
        QStringLiteral("color: %1; font-size: 14px; font-weight: bold;").arg(palette::hex(palette::kRed800)),
        column);
    // The three object names set here are what titleText, errorText and stackText search for;
    // those use the label found without a null check, so a name must change in both places.
    title->setObjectName(QStringLiteral("screenErrorTitle"));
    auto* message = makeText(error, QStringLiteral("color: #B71C1C; font-size: 12px;"), column);
    message->setObjectName(QStringLiteral("screenErrorMessage"));
    auto* stack = makeText(
        stackLines.mid(0, kMaxStackLines).join(QLatin1Char('\n')),
        QStringLiteral("color: #666666; font-size: 10px; font-family: \"%1\", monospace;").arg(mono), column);
    stack->setObjectName(QStringLiteral("screenErrorStack"));
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(message);
    layout->addSpacing(10);
    layout->addWidget(stack);
    layout->addStretch(1);
    scroll->setWidget(column);
}

QString ScreenErrorPanel::titleText() const {
    return findChild<QLabel*>(QStringLiteral("screenErrorTitle"))->text();
}
QString ScreenErrorPanel::errorText() const {
    return findChild<QLabel*>(QStringLiteral("screenErrorMessage"))->text();
}
QString ScreenErrorPanel::stackText() const {
    return findChild<QLabel*>(QStringLiteral("screenErrorStack"))->text();
}

void installScreenErrorPanel() {
    setScreenErrorBuilder([](const QString& error, const QStringList& stack) -> QWidget* {
        return new ScreenErrorPanel(error, stack);
    });
}

// Replaces whatever was set before; an empty function brings back the bare label.
void setScreenErrorBuilder(ScreenErrorBuilder builder) {
    errorBuilder() = std::move(builder);
}

// Exceptions from the builder stop here, whatever their type. A null widget returned without a
// throw is passed on as it is, so callers still have to expect null.
QWidget* buildScreenPart(const std::function<QWidget*()>& build) {
    QString error;
    QStringList stack;
    try {
        return build();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        stack = currentStackLines();
    } catch (...) {
        error = QStringLiteral("unknown error");
        stack = currentStackLines();
    }
    // Runs after the handlers have ended, outside the try, so an exception thrown by the error
    // builder itself reaches the caller.
    if (errorBuilder()) return errorBuilder()(error, stack);
    // Before start-up installed the panel: the bare text, so the failure is still seen.
    auto* label = new QLabel(error);
    label->setWordWrap(true);
    return label;
}

// Gives an empty list where glibc's backtrace is not available, or when the symbols can't be
// allocated.
QStringList currentStackLines() {
    QStringList lines;
#ifdef __GLIBC__
    void* frames[64];
    const int n = backtrace(frames, 64);
    if (char** symbols = backtrace_symbols(frames, n)) {
        // Frame 0 is this function, so it is skipped; the 64 slots give at most 63 lines.
        for (int i = 1; i < n; ++i)
            lines << QString::fromLocal8Bit(symbols[i]);
        // backtrace_symbols returns one allocated block holding the pointers and the strings, so a
        // single free releases both.
        std::free(symbols);
    }
#endif
    return lines;
}

} // namespace zelvora

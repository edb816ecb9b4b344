#pragma once

#include <QStringList>
#include <QWidget>
#include <exception>
#include <functional>

namespace zelvora {

// What stands in for a part of a screen that failed to build: a pale red, scrollable panel with
// the localised title, the error text and the first lines of the stack trace.
class ScreenErrorPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxStackLines = 16;

    ScreenErrorPanel(const QString& error, const QStringList& stackLines, QWidget* parent = nullptr);

    QString titleText() const;
    QString errorText() const;
    QString stackText() const;
};

// The builder that replaces a failed part of a screen, installed once by start-up.
using ScreenErrorBuilder = std::function<QWidget*(const QString& error, const QStringList& stackLines)>;
void installScreenErrorPanel();
void setScreenErrorBuilder(ScreenErrorBuilder builder);

// Builds a part of a screen; when the builder throws, the installed error builder's widget
// takes its place, with the stack at the point of the failure.
QWidget* buildScreenPart(const std::function<QWidget*()>& build);

// The calling thread's stack, one frame a line, innermost first.
QStringList currentStackLines();

} // namespace zelvora

#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace zelvora {

// The questions the library browser's selection actions ask the user: a confirmation, a text, a
// place to save a file and a folder. Each is a replaceable function so that a test (or another
// platform) can answer them; the defaults show the application's own dialogs and the platform's
// file dialogs.
class LibrarySelectionPrompts {
  public:
    // True when the filled button was pressed; it is red when the action destroys something.
    using Confirm =
        std::function<QCoro::Task<bool>(QWidget* from, QString title, QString text, QString okLabel, bool danger)>;
    // The submitted text, none when cancelled.
    using AskText = std::function<QCoro::Task<std::optional<QString>>(QWidget* from, QString title, QString prefill,
                                                                      QString submitLabel)>;
    // The chosen path, none when cancelled.
    using SaveFile = std::function<std::optional<QString>(QWidget* from, QString title, QString suggestedName)>;
    using ChooseFolder = std::function<std::optional<QString>(QWidget* from)>;

    static Confirm& confirm();
    static AskText& askText();
    static SaveFile& saveFile();
    static ChooseFolder& chooseFolder();
    // Puts the four defaults back.
    static void reset();
};

} // namespace zelvora

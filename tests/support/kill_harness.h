#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace zelvora::test::kill {

// What the checking start knows of the write it follows.
struct Outcome {
    // The write's process ran to its end (also when a random kill came after it).
    bool completed = false;
    // The steps the write reported done before it ended, in order.
    QStringList steps;
    bool reported(const QString& step) const { return steps.contains(step); }
};

// One write the user waits for, run in a child process that is killed during it.
struct Scenario {
    QString name;
    // Once, in a child: builds the starting state and commits the marker the checks look for.
    std::function<void()> prepare;
    // In a child started afresh from the prepared state: the write, reporting each finished step
    // with reportStep().
    std::function<void()> write;
    // In a child started afresh after the write ended: gtest checks of what survived.
    std::function<void(const Outcome&)> verify;
    // Hooked kills picked over the traced pass sequence, and kills at random delays.
    int hookedKills = 12;
    int randomKills = 4;
};

// The child's HOME: the prepared state lives in it.
QString home();
// A write's finished step, recorded so a kill keeps it.
void reportStep(const QString& step);

// The start every child makes: preferences and settings loaded, the workspace registry read.
void startApp();
// startApp() and then the registered workspace of that title opened.
void openWorkspaceTitled(const QString& title);
// startApp() and then a new workspace of that title in the documents folder, opened.
void openNewWorkspace(const QString& title);

// In the test process: prepares once, then runs the write traced, killed at each picked kill
// point and at random delays, and checks after each end. In a child: runs the phase it was
// started for.
void run(const Scenario& scenario);

// Called first in the test program's main. In the process a test starts to serve its children's
// starts, this never returns but in each child, which then goes on as a fresh start of the program
// with the environment its test asked for; elsewhere it returns at once.
void serveStartsIfAsked();

} // namespace zelvora::test::kill

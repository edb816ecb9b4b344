#pragma once

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace zelvora::test {

// A file dialog that answers what the test says and remembers what it was asked. The answers live
// in the object the registry owns; `install` returns it.
class FakeFileDialogs final : public FileDialogPlugin {
  public:
    QStringList pickOpenFiles(const QStringList& extensions, bool multiple, const QString& startFolder = {}) override {
        openExtensions = extensions;
        openMultiple = multiple;
        openStartFolder = startFolder;
        return openAnswer;
    }
    QString pickSaveFile(const QString& suggestedName, const QString& title, const QString& startFolder = {}) override {
        ++saveAsked;
        saveStartFolder = startFolder;
        saveSuggested = suggestedName;
        saveTitle = title;
        return onSave ? onSave(suggestedName) : saveAnswer;
    }

    // Empty: the user cancelled. `onSave`, when set, answers in its place.
    QString saveAnswer;
    std::function<QString(const QString& suggestedName)> onSave;
    QStringList openAnswer;

    int saveAsked = 0;
    QString saveSuggested;
    QString saveTitle;
    QStringList openExtensions;
    bool openMultiple = false;
    QString openStartFolder;
    QString saveStartFolder;

    // A fresh fake in an otherwise empty registry.
    static FakeFileDialogs& install() {
        PluginRegistry::instance().clear();
        auto* fake = new FakeFileDialogs();
        PluginRegistry::instance().registerPlugin(fake);
        return *fake;
    }
};

} // namespace zelvora::test

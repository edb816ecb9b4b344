#pragma once

#include "platform/file_dialog_plugin.h"
#include "platform/plugin_registry.h"

#include <QString>
#include <QStringList>

namespace zelvora::test {

// A file dialog that answers what the test says and remembers what it was asked. The answers live
// in the object the registry owns; `install` returns it.
class FakeFileDialogs final : public FileDialogPlugin {
  public:
    QStringList pickOpenFiles(const QStringList& extensions, bool multiple) override {
        openExtensions = extensions;
        openMultiple = multiple;
        return openAnswer;
    }
    QString pickSaveFile(const QString& suggestedName, const QString& title) override {
        ++saveAsked;
        saveSuggested = suggestedName;
        saveTitle = title;
        return saveAnswer;
    }

    // Empty: the user cancelled.
    QString saveAnswer;
    QStringList openAnswer;

    int saveAsked = 0;
    QString saveSuggested;
    QString saveTitle;
    QStringList openExtensions;
    bool openMultiple = false;

    // A fresh fake in an otherwise empty registry.
    static FakeFileDialogs& install() {
        PluginRegistry::instance().clear();
        auto* fake = new FakeFileDialogs();
        PluginRegistry::instance().registerPlugin(fake);
        return *fake;
    }
};

} // namespace zelvora::test

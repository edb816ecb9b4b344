#pragma once

#include "platform/native_plugin.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace zelvora {

// The platform's file-open and file-save dialogs. The host may register its own; QtFileDialogPlugin is the
// counterpart on Qt's dialog that serves when it does not.
class FileDialogPlugin : public NativePlugin {
  public:
    PluginId id() const override { return PluginId::FileDialogs; }
    QString registrarName() const override { return QStringLiteral("FileDialogsPlugin"); }

    // The picked files' paths (at most one unless `multiple`), offering files whose extension is
    // one of `extensions` (without dots, compared case-insensitively, none: any file); empty when
    // the user cancels. The dialog starts in `startFolder` when one is given.
    // May throw std::runtime_error when no dialog can be shown.
    virtual QStringList pickOpenFiles(const QStringList& extensions, bool multiple, const QString& startFolder = {}) = 0;

    // The path the user chose to save to, offering `suggestedName` and showing `title`, without a
    // file-type filter; empty when the user cancels. May throw std::runtime_error as above.
    virtual QString pickSaveFile(const QString& suggestedName, const QString& title, const QString& startFolder = {}) = 0;
};

class QtFileDialogPlugin final : public FileDialogPlugin {
  public:
    QStringList pickOpenFiles(const QStringList& extensions, bool multiple, const QString& startFolder = {}) override {
        QStringList patterns;
        for (const QString& e : extensions) patterns << QStringLiteral("*.") + e << QStringLiteral("*.") + e.toUpper();
        const QString filter = patterns.isEmpty() ? QString() : QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' ')));
        QWidget* parent = QApplication::activeWindow();
        if (multiple) return QFileDialog::getOpenFileNames(parent, QString(), startFolder, filter);
        const QString one = QFileDialog::getOpenFileName(parent, QString(), startFolder, filter);
        return one.isEmpty() ? QStringList() : QStringList{one};
    }
    QString pickSaveFile(const QString& suggestedName, const QString& title, const QString& startFolder = {}) override {
        const QString start = startFolder.isEmpty() ? suggestedName : QDir(startFolder).filePath(suggestedName);
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, start);
    }
};

} // namespace zelvora

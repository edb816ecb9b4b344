#pragma once

#include "services/library/library_file_opener.h"
#include "services/research/board/source_links.h"
#include "ui/pdf/external_link_opener.h"

#include <QStringList>

namespace zelvora::test {

// Every road out of the link opener recorded, so nothing reaches the desktop: web addresses, the
// questions asked, and files launched (folders shown as "folder:" + path).
struct LinkRecorders {
    QStringList web, asked, launched;

    void install() {
        _rsForgetDocIndex();
        ExternalLinkOpener::instance().setOpener([this](const QUrl& u) {
            web.append(u.toString());
            return true;
        });
        ExternalLinkOpener::instance().setAsker([this](QWidget*, const QString& l) { asked.append(l); });
        LibraryFileLauncher launcher;
        launcher.openWith = [this](const QString& p) {
            launched.append(p);
            return true;
        };
        launcher.showFolder = [this](const QString& p) {
            launched.append(QStringLiteral("folder:") + p);
            return true;
        };
        LibraryFileOpener::instance().setLauncher(launcher);
    }
    void uninstall() {
        ExternalLinkOpener::instance().setOpener({});
        ExternalLinkOpener::instance().setAsker({});
        LibraryFileOpener::instance().setLauncher({});
        _rsForgetDocIndex();
    }
    void clear() {
        web.clear();
        asked.clear();
        launched.clear();
    }
};

} // namespace zelvora::test

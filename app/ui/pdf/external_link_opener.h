#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace zelvora {

enum class ExternalLinkOutcome {
    opened, // handed to the URL handler, which took it
    failed, // handed over, but the handler refused it
    asked,  // not a web or mail link: the user was asked, nothing was opened
};

// The one road from a link in the application to the system browser or mail program. Web and mail
// links go to the URL handler; every other link only shows the question (which offers to copy it)
// and is never opened, so a link can never start a program.
class ExternalLinkOpener {
  public:
    using Opener = std::function<bool(const QUrl&)>;
    using Asker = std::function<void(QWidget* context, const QString& link)>;

    static ExternalLinkOpener& instance();

    // Tests put recorders here; an empty function brings back the desktop's own.
    void setOpener(Opener opener);
    void setAsker(Asker asker);

    ExternalLinkOutcome open(QWidget* context, const QString& link);
    ExternalLinkOutcome open(QWidget* context, const QUrl& url);
    // Only the question, whatever the link is: for links that must not open even when they could.
    void ask(QWidget* context, const QString& link);

    // The desktop's question: the link, with a button that copies it and one that closes.
    static void askAboutLink(QWidget* context, const QString& link);

  private:
    Opener _opener;
    Asker _asker;
};

} // namespace zelvora

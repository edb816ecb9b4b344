#pragma once

#include <QObject>
#include <QString>

namespace zelvora {

// A text the whole process shares and listens to; empty until someone sets it.
class RsTextNotifier : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    const QString& text() const { return _text; }
    // Tells the listeners only when the text changes.
    void setText(const QString& text);

  Q_SIGNALS:
    void changed(const QString& text);

  private:
    QString _text;
};

// The open mind map's topic line; the mind map writes it, the full-screen title bar shows it.
RsTextNotifier& rsMindTopic();

} // namespace zelvora

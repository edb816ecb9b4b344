#pragma once

#include <QObject>
#include <QString>

namespace zelvora {

// A text's model that outlives the widgets showing it, and that listeners follow; empty at first.
class RsTextCtl : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    const QString& text() const { return _text; }
    // Tells the listeners only when the text changes.
    void setText(const QString& text);

  Q_SIGNALS:
    void textChanged(const QString& text);

  private:
    QString _text;
};

// The open mind map's topic line; the mind map writes it, the full-screen title bar shows it.
RsTextCtl& rsMindTopic();

} // namespace zelvora

#pragma once

#include <QString>
#include <QStringList>

namespace zelvora {

// What a file dropped on the chat input adds to the message: its text for the text formats
// ("[📎 name]" and the text, cut at 8,000 UTF-16 units), else only its name. The path itself never
// goes into a message.
class ChatAttachments {
  public:
    static constexpr int kTextLimit = 8000;
    static const QStringList& textExtensions();

    static QString piece(const QString& path);
    static QString referenceForm(const QString& path);
    // The pieces of `paths` in order, joined by a blank line.
    static QString pieces(const QStringList& paths);
    // `existing`, a blank line and `added`; only `added` when `existing` is empty.
    static QString appended(const QString& existing, const QString& added);
};

} // namespace zelvora

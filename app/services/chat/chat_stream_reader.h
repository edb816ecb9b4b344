#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// One line of a chat-completions event stream as the chat reads it. Lines that are no data lines
// (events, ids, comments) and data that is not the expected JSON carry nothing.
struct ChatStreamLine {
    bool isData = false;
    bool isDone = false;    // the "[DONE]" data line
    QString delta;          // text the answer grows by, empty when none
    // Prompt and completion tokens, when the line reports usage above zero.
    std::optional<std::pair<qint64, qint64>> usage;

    static ChatStreamLine read(const QString& line);
};

// Cuts decoded stream text into lines at LF, CR or CR LF, keeping an unfinished line for the next
// piece.
class ChatStreamLines {
  public:
    QStringList feed(const QString& text);
    // The unfinished line at the end of the stream.
    QString rest() const { return _pending; }

  private:
    QString _pending;
    bool _lastCr = false;
};

} // namespace zelvora

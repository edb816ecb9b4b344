#pragma once

#include <QByteArray>
#include <QList>
#include <optional>
#include <utility>

// What the MIME engine offers. The engine is a library of its own beside the application, loaded
// when mail is first read or written, so that a start does not load the MIME library and the
// dozen TLS, SASL and database libraries it brings.

namespace zelvora {

struct MailParsedMessage;
struct MailMimeTree;

enum class MailMimeMechanism : int { sevenBit = 0, quotedPrintable = 1, base64 = 2 };

// A name and address as they go into a header: the name already in encoded words, empty for none.
struct MailMimeMailbox {
    QByteArray name;
    QByteArray address;
};

// One leaf of an outgoing message. Its body is a marker line the caller later replaces with the
// encoded bytes, so the engine never copies them.
struct MailMimeLeaf {
    QByteArray mediaType;
    QList<std::pair<QByteArray, QByteArray>> params;
    MailMimeMechanism mechanism = MailMimeMechanism::base64;
    // A file: its disposition's name (ASCII or encoded words), RFC 2231 form and size.
    bool attachment = false;
    QByteArray fileName;
    std::optional<QByteArray> fileNameExtended;
    qint64 size = 0;
    QByteArray body;
};

// An outgoing message with every text already encoded for its header and every identifier bare.
// A list that is absent writes no field; one present but empty writes the field empty.
struct MailMimeDraft {
    MailMimeMailbox from;
    QList<MailMimeMailbox> to;
    QList<MailMimeMailbox> cc;
    QByteArray messageId;
    std::optional<QList<QByteArray>> inReplyTo;
    std::optional<QList<QByteArray>> references;
    QByteArray subject;
    MailMimeLeaf text;
    // With files the message is multipart/mixed of a multipart/alternative text and the files.
    QList<MailMimeLeaf> files;
};

class MailMimeEngine {
  public:
    virtual ~MailMimeEngine() = default;
    // The header fields into `m`; what does not parse is left unset.
    virtual void readHeaders(const QByteArray& headers, MailParsedMessage& m) const = 0;
    // Whether a part of the message, within the parse limits already, is an attachment.
    virtual bool hasAttachment(const QByteArray& within) const = 0;
    // The parts of a message already within the limits into `tree` (`parsed` says whether it
    // parsed). With `mayLend` a message of one part may take `within`'s buffer for its bytes.
    virtual void readTree(QByteArray& within, bool mayLend, MailMimeTree& tree) const = 0;
    // The message with its Date written; throws std::runtime_error when it cannot be built.
    virtual QByteArray write(const MailMimeDraft& draft) const = 0;
};

// Raised whenever the types above change, so that an engine library left from another build is
// refused instead of misread.
inline constexpr int kMailMimeEngineAbi = 1;

} // namespace zelvora

// The engine library's entries, found by name.
extern "C" {
using ZelvoraMailMimeAbiFn = int (*)();
// The engine, which lives as long as the process.
using ZelvoraMailMimeEngineFn = const zelvora::MailMimeEngine* (*)();
}

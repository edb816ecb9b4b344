#pragma once

#include "models/contact.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

namespace zelvora {

// One contact of a data pack with what the pack keeps beside it.
struct PackContact {
    Contact contact;
    QList<QPair<QString, QString>> groups; // group name, group folder
    QString photoFile;
    QString cardFile;
};

// vCard 3.0 out and back in. The writer keeps to the format's line rules (CR LF, lines folded at
// 75 octets) so other address books read it; the reader is tolerant of what phones and other
// programs write: LF or CR LF, folded lines, quoted-printable, CP949 and EUC-KR, group prefixes.
class VcfService {
  public:
    static constexpr qint64 kMaxFileBytes = qint64(256) * 1024 * 1024;
    static constexpr int kFoldOctets = 75;
    // The contact's country, which vCard has no property for. Earlier cards carried it in BDAY,
    // which the reader still takes when it holds no date.
    static constexpr const char* kCountryProperty = "X-ZELVORA-COUNTRY";

    static VcfService& instance();

    // The cards of every contact in list order; empty for no contacts.
    QString exportContacts(const QList<Contact>& contacts) const;
    // Writes the cards as UTF-8 without a byte-order mark, replacing the file; raises on a file error.
    QString writeFile(const QList<Contact>& contacts, const QString& path) const;
    // Strict UTF-8, else CP949; one leading byte-order mark dropped. Raises a localised error on a
    // read error or a file over 256 MiB.
    QList<Contact> parseFile(const QString& path) const;
    // The contacts of the cards found, in order; never fails on content.
    QList<Contact> parseString(const QString& text) const;

    // What a file may hold before it is refused whole: cards, and the length of one property
    // (a NOTE, a PHOTO) in UTF-16 units after its folds are joined.
    struct Limits {
        qsizetype maxCards = -1;
        qsizetype maxPropertyChars = -1;
    };
    // The reader of parseString fed in pieces of any size: each card is handed on as it ends, and
    // only the card being read is held. A limit passed raises a localised StateError.
    class Reader {
      public:
        Reader(Limits limits, std::function<void(Contact&&)> card) : _limits(limits), _card(std::move(card)) {}
        void feed(QStringView text);
        void finish();
        qsizetype cards() const { return _cards; }

      private:
        void _physical(QStringView line);
        void _logical(QString&& line);
        Limits _limits;
        std::function<void(Contact&&)> _card;
        QString _carry;         // a physical line not yet ended
        QString _pending;       // the logical line being joined
        bool _havePending = false;
        bool _inCard = false;
        QStringList _cardLines;
        qsizetype _cards = 0;
    };
    // parseFile in pieces on the calling thread: `card` gets each contact, `read` the bytes read
    // so far and the file's size, and `cancelled` is asked between pieces (true stops the read).
    // False when it was stopped. Raises as parseFile does, and on a limit passed.
    static bool readFile(const QString& path, const Limits& limits, const std::function<void(Contact&&)>& card,
                         const std::function<bool(qint64 read, qint64 size)>& progress = {});

    // A value's escapes: backslash, ";", ",", and any line break as "\n".
    static QString escape(const QString& value);
    // The value's escapes undone in one pass; an unknown escape and a trailing backslash stay.
    static QString unescape(const QString& value);
    // A quoted-printable value under its charset as text; other values as they are.
    static QString transferDecode(const QString& value, const QStringList& params);
    // One property line folded at 75 octets of its UTF-8 form, continuation lines beginning with
    // a space, never inside a character, each line ending in CR LF.
    static void appendFolded(QString& out, const QString& line);
};

} // namespace zelvora

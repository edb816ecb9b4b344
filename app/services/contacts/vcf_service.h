#pragma once

#include "models/contact.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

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

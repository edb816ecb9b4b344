/*
 * Tests the vCard service in both directions: what it writes is read back by vobject and by its
 * own parser, and what vobject, fixture files and literal cards hold is read into contacts. Small
 * tables of input and expected value cover types, birthdays and encodings one rule at a time. The
 * remaining tests cover escaping, folding, damaged cards and the size cap. Files go through
 * writeFile and parseFile, strings through exportContacts and parseString.
 */
#include "contacts_fixture.h"

#include "services/contacts/vcf_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelvora::test {
namespace {

using Vcf = ContactsFixture;

VcfService& vcf() { return VcfService::instance(); }

// Opened without text mode, so carriage returns and a byte-order mark reach the checks as they are
// on disk.
QByteArray fileBytes(const QString& p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One card's properties as vobject read them: name to the list of (params, value).
QMultiMap<QString, QJsonObject> propsOf(const QJsonArray& card) {
    // A card repeats names such as TEL and EMAIL, so a multimap is needed. value() gives the entry
    // inserted last and values() gives the latest first, so checks on repeated names must not rely
    // on file order.
    QMultiMap<QString, QJsonObject> out;
    for (const QJsonValue& p : card) out.insert(p[QStringLiteral("name")].toString(), p.toObject());
    return out;
}

TEST_F(Vcf, AnotherReaderReadsEveryCardWeWrite) {
    QList<Contact> people;
    Contact kim{.displayName = QStringLiteral("김하나 👩🏽‍💻"), .firstName = QStringLiteral("하나"), .lastName = QStringLiteral("김")};
    // The semicolon would split ORG into two components if it were written without an escape.
    kim.organization = QStringLiteral("Tavir; Centre, Seoul");
    kim.jobTitle = QStringLiteral("Librarian \\ archivist  "); // trailing spaces are value
    // The second type holds a colon and a semicolon, which would end the parameter early if
    // written raw; only MYHOMEX may reach the file.
    kim.emails = {{QStringLiteral("work"), QStringLiteral("hana@example.org")}, {QStringLiteral("my:home;x"), QStringLiteral("h@x.org")}};
    kim.phones = {{QStringLiteral("cell"), QStringLiteral("+82 10-1234-5678")}, {QStringLiteral("fax"), QStringLiteral("+82 2-555-0101")}};
    kim.addresses = {{QStringLiteral("home"), QStringLiteral("1 Jong-ro; Bldg 2"), QStringLiteral("Seoul"), QString(), QStringLiteral("03000"),
                      QStringLiteral("South Korea")}};
    kim.urls = {{QStringLiteral("other"), QStringLiteral("https://example.org/a,b")}};
    kim.country = QStringLiteral("Korea, Republic of");
    kim.kakaoId = QStringLiteral("hana_k");
    // One note gathers the hard cases: CR LF, a lone CR, a comma, a semicolon, and a backslash
    // before "n" that must not turn into a line break. The repeated part is 11 octets in UTF-8, so
    // 30 of them make 330 and force several folds.
    kim.note = QStringLiteral("첫 줄\r\n둘째 줄, 셋째; 그리고 C:\\new 폴더\r") + QString(QStringLiteral("긴 메모 ")).repeated(30) + QStringLiteral("끝");
    people << kim;
    // Only the English name is set, so both FN and N have to be derived from it; N is checked
    // below.
    people << Contact{.englishName = QStringLiteral("Ana Maria Souza")};
    const QString file = path(QStringLiteral("ours.vcf"));
    vcf().writeFile(people, file);

    const QByteArray raw = fileBytes(file);
    EXPECT_FALSE(raw.startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
    // Splitting at LF leaves the CR on each piece, and the piece after the final CR LF is empty,
    // hence the skip.
    for (const QByteArray& line : raw.split('\n')) {
        if (line.isEmpty()) continue;
        EXPECT_TRUE(line.endsWith('\r')) << "every line ends in CR LF";
        // The CR is not counted towards the fold limit, hence the minus one.
        EXPECT_LE(line.size() - 1, VcfService::kFoldOctets) << line.toStdString();
        // Each physical line is decoded by itself: a character cut by a fold would leave
        // incomplete UTF-8, which decodes to U+FFFD.
        EXPECT_FALSE(QString::fromUtf8(line).contains(QChar::ReplacementCharacter)) << "a fold never splits a character";
    }

    const QJsonArray cards = QJsonDocument::fromJson(runVobject(QStringLiteral("read"), file)).array();
    // Unreadable output from vobject gives an empty array, so this stops the test before the cards
    // are indexed.
    ASSERT_EQ(cards.size(), 2);
    const auto p = propsOf(cards[0].toArray());
    EXPECT_EQ(p.value(QStringLiteral("FN"))[QStringLiteral("value")].toString(), kim.displayName);
    EXPECT_EQ(p.value(QStringLiteral("N"))[QStringLiteral("value")][QStringLiteral("family")].toString(), QStringLiteral("김"));
    // vobject gives ORG as a list of components; the first one equals the whole name only if the
    // semicolon was escaped.
    EXPECT_EQ(p.value(QStringLiteral("ORG"))[QStringLiteral("value")].toArray().first().toString(), kim.organization);
    EXPECT_EQ(p.value(QStringLiteral("TITLE"))[QStringLiteral("value")].toString(), kim.jobTitle);
    EXPECT_FALSE(p.contains(QStringLiteral("BDAY"))) << "a country is no birthday";
    EXPECT_EQ(p.value(QStringLiteral("X-ZELVORA-COUNTRY"))[QStringLiteral("value")].toString(), kim.country);
    // Keyed by type, so the comparison does not depend on the order in which values() returns the
    // two numbers.
    QMap<QString, QString> phoneTypes;
    for (const QJsonObject& t : p.values(QStringLiteral("TEL")))
        phoneTypes.insert(t[QStringLiteral("params")][QStringLiteral("TYPE")].toArray().first().toString(), t[QStringLiteral("value")].toString());
    EXPECT_EQ(phoneTypes, (QMap<QString, QString>{{"CELL", kim.phones[0].value}, {"FAX", kim.phones[1].value}}));
    EXPECT_EQ(p.value(QStringLiteral("URL"))[QStringLiteral("value")].toString(), kim.urls[0].value);
    QStringList emailTypes;
    for (const QJsonObject& e : p.values(QStringLiteral("EMAIL"))) emailTypes << e[QStringLiteral("params")][QStringLiteral("TYPE")].toArray().first().toString();
    emailTypes.sort();
    EXPECT_EQ(emailTypes, (QStringList{"MYHOMEX", "WORK"})) << "a free-text type keeps letters, digits and '-' only";
    const QJsonObject adr = p.value(QStringLiteral("ADR"))[QStringLiteral("value")].toObject();
    EXPECT_EQ(adr[QStringLiteral("street")].toString(), kim.addresses[0].street);
    EXPECT_EQ(adr[QStringLiteral("code")].toString(), QStringLiteral("03000"));
    QString note = kim.note;
    // CR LF must be replaced before the lone CR; the other way round, each CR LF would become two
    // line feeds.
    note.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    EXPECT_EQ(p.value(QStringLiteral("NOTE"))[QStringLiteral("value")].toString(), note) << "breaks of any kind as line feeds";
    const auto q = propsOf(cards[1].toArray());
    // The English name is split at its first space: "Ana" is the given name and all the rest,
    // "Maria Souza", the family name.
    EXPECT_EQ(q.value(QStringLiteral("N"))[QStringLiteral("value")][QStringLiteral("given")].toString(), QStringLiteral("Ana"));
    EXPECT_EQ(q.value(QStringLiteral("N"))[QStringLiteral("value")][QStringLiteral("family")].toString(), QStringLiteral("Maria Souza"));

    // And ours reads them back as they were.
    const QList<Contact> back = vcf().parseFile(file);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].displayName, kim.displayName);
    EXPECT_EQ(back[0].organization, kim.organization) << "an escaped semicolon stays inside its component";
    EXPECT_EQ(back[0].addresses.value(0).street, kim.addresses[0].street);
    // Compared with the normalised note, not kim.note: the kind of line break is lost in writing,
    // so the original CR characters cannot return.
    EXPECT_EQ(back[0].note, note);
    EXPECT_EQ(back[0].country, kim.country);
    EXPECT_EQ(back[0].jobTitle, kim.jobTitle);
    // The types come back in lower case although the file holds CELL and FAX, so a round trip
    // leaves the list equal.
    EXPECT_EQ(back[0].phones, kim.phones);
    EXPECT_EQ(back[0].kakaoId, kim.kakaoId);
    EXPECT_EQ(back[1].englishName, QStringLiteral("Ana Maria Souza"));
}

TEST_F(Vcf, CardsThatOtherProgramsWriteReadIntoTheExpectedContacts) {
    const QString file = path(QStringLiteral("theirs.vcf"));
    // Run for the file it leaves at this path; what it returns is not needed.
    runVobject(QStringLiteral("write"), file);
    const QList<Contact> got = vcf().parseFile(file);
    ASSERT_EQ(got.size(), 2);
    const Contact& hana = got[0];
    EXPECT_EQ(hana.displayName, QStringLiteral("Hana Kim"));
    EXPECT_EQ(hana.englishName, QStringLiteral("Hana Kim"));
    EXPECT_EQ(hana.phones, (QList<ContactField>{{QStringLiteral("cell"), QStringLiteral("+82 10-1234-5678")}}));
    // The whole list is compared, so the order of the addresses counts too, and the second one
    // falls back to "other".
    EXPECT_EQ(hana.emails, (QList<ContactField>{{QStringLiteral("work"), QStringLiteral("hana@example.org")},
                                                {QStringLiteral("other"), QStringLiteral("hana.home@example.org")}}));
    EXPECT_EQ(hana.organization, QStringLiteral("Tavir Centre"));
    EXPECT_TRUE(hana.note.contains(QStringLiteral("with a comma, a; semicolon and\na break."))) << hana.note.toStdString();
    EXPECT_EQ(hana.addresses.value(0).city, QStringLiteral("Seoul"));
    EXPECT_EQ(got[1].displayName, QStringLiteral("이 서연"));
    EXPECT_TRUE(got[1].englishName.isEmpty()) << "Hangul names give no English name";
    EXPECT_EQ(got[1].phones.value(0).type, QStringLiteral("work"));
}

// The same name must come out of a quoted-printable UTF-8 card and a quoted-printable EUC-KR one,
// so the reader has to honour the bytes' own encoding and not assume one.
TEST_F(Vcf, LegacyEncodingsReadWithTheirKoreanIntact) {
    struct Case {
        const char* file;
        QString name;
        QString phoneType;
    } cases[] = {
        {"cp949.vcf", QStringLiteral("김하나"), QStringLiteral("cell")},
        {"bom.vcf", QStringLiteral("김하나"), QStringLiteral("cell")},
        {"qp_utf8.vcf", QStringLiteral("박서준 선생님 (타비르 공동체)"), QStringLiteral("cell")},
        {"qp_euckr.vcf", QStringLiteral("박서준 선생님 (타비르 공동체)"), QStringLiteral("cell")},
    };
    for (const Case& c : cases) {
        const QList<Contact> got = vcf().parseFile(fixturePath(QStringLiteral("contacts/") + QString::fromLatin1(c.file)));
        // ASSERT leaves the test at once, which keeps the indexing below it within the list.
        ASSERT_EQ(got.size(), 1) << c.file;
        EXPECT_EQ(got[0].displayName, c.name) << c.file;
        EXPECT_EQ(got[0].phones.value(0).type, c.phoneType) << c.file;
    }
    // Read again for the fields the table does not cover; the loop has already established that
    // this file gives exactly one contact.
    const QList<Contact> cp = vcf().parseFile(fixturePath(QStringLiteral("contacts/cp949.vcf")));
    EXPECT_EQ(cp[0].organization, QStringLiteral("타비르 센터"));
    EXPECT_EQ(cp[0].note, QStringLiteral("서울, 종로"));
}

TEST_F(Vcf, TheReaderTakesLinesAsThePartsSay) {
    // Wraps property lines in a 3.0 card and gives nothing when the reader drops the card. Bodies
    // whose result is used directly with -> below each carry an FN, so a contact comes back; where
    // it is in doubt, the result is asserted first.
    const auto one = [](const QString& body) {
        const QList<Contact> got = vcf().parseString(QStringLiteral("BEGIN:VCARD\nVERSION:3.0\n") + body + QStringLiteral("\nEND:VCARD\n"));
        return got.isEmpty() ? std::optional<Contact>() : std::optional<Contact>(got[0]);
    };
    // VOICE, PREF and INTERNET do not name a type: they are passed over, and "other" is what
    // remains when nothing else stands there. "mobile" becomes "cell", an unknown word such as
    // IPHONE is kept in lower case, and a group prefix like "item1." does not hide the property
    // name.
    struct TypeCase {
        const char* line;
        const char* type;
    } types[] = {{"TEL;TYPE=CELL,VOICE:1", "cell"}, {"TEL;TYPE=IPHONE:1", "iphone"}, {"TEL;PREF:1", "other"},
                 {"TEL;type=mobile:1", "cell"},     {"EMAIL;TYPE=INTERNET,WORK:a@b", "work"}, {"item1.EMAIL;TYPE=INTERNET:a@b", "other"}};
    for (const TypeCase& t : types) {
        const auto c = one(QString::fromLatin1(t.line));
        ASSERT_TRUE(c) << t.line;
        // Each line holds either a TEL or an EMAIL, so whichever list is filled is the one under
        // test.
        const QList<ContactField> fields = c->phones.isEmpty() ? c->emails : c->phones;
        ASSERT_EQ(fields.size(), 1) << t.line;
        EXPECT_EQ(fields[0].type, QLatin1String(t.type)) << t.line;
    }
    EXPECT_FALSE(one(QStringLiteral("ORG:Only an org\nADR:;;street;;;;"))) << "no name, e-mail or phone";
    const auto orgTel = one(QStringLiteral("ORG:Shop;Branch\nTEL:02-1"));
    ASSERT_TRUE(orgTel);
    EXPECT_TRUE(orgTel->displayName.isEmpty());
    // Only the first ORG component is kept: "Shop;Branch" gives "Shop".
    EXPECT_EQ(orgTel->organization, QStringLiteral("Shop"));
    // A repeated FN replaces the earlier one.
    EXPECT_EQ(one(QStringLiteral("FN:First\nFN:Second"))->displayName, QStringLiteral("Second"));
    // The English name comes from N, given name first: "Souza;Ana" gives "Ana Souza", whatever FN
    // says.
    EXPECT_EQ(one(QStringLiteral("FN:a\nN:Souza;Ana;;;"))->englishName, QStringLiteral("Ana Souza"));
    // Escapes must be resolved in one pass from the left: a doubled backslash gives one and leaves
    // the "n" of "new" alone, while a single backslash with "n" gives a line feed. An unknown
    // escape and a backslash at the very end stay as written.
    EXPECT_EQ(one(QStringLiteral("FN:x\nNOTE:C:\\\\new\\nline \\q end\\"))->note, QStringLiteral("C:\\new\nline \\q end\\"));
    // X-KAKAO replaces the id taken from the IMPP line before it; the next check shows that an
    // IMPP of another scheme sets none.
    EXPECT_EQ(one(QStringLiteral("FN:x\nIMPP:kakao:hana\nX-KAKAO:other"))->kakaoId, QStringLiteral("other"));
    EXPECT_EQ(one(QStringLiteral("FN:x\nIMPP:xmpp:someone"))->kakaoId, QString());
    // The three syllables are spread over three lines, each ended by a soft break "=". The indent
    // of the last line is dropped, and "=Z" is kept because Z is no hex digit.
    EXPECT_EQ(one(QStringLiteral("FN;ENCODING=QUOTED-PRINTABLE:=EA=B9=80=\n=ED=95=98=\n  =EB=82=98=Z"))->displayName, QStringLiteral("김하나=Z"))
        << "soft breaks join, a bad escape stays as it is";
    // The encoding stands here as a bare parameter without "ENCODING=", and E9 is "é" in
    // ISO-8859-1.
    EXPECT_EQ(one(QStringLiteral("FN;QUOTED-PRINTABLE;CHARSET=ISO-8859-1:caf=E9"))->displayName, QStringLiteral("café"));
    // Unfolding removes exactly one space or tab per line: the second of the two spaces stays
    // before "over", while the tab before "lines" goes, so the words join.
    EXPECT_EQ(one(QStringLiteral("FN:folded\n  over\n\tlines"))->displayName, QStringLiteral("folded overlines"));

    // Cards without their END, nested BEGINs, CR-only files and NULs never take other cards along.
    EXPECT_TRUE(vcf().parseString(QStringLiteral("BEGIN:VCARD\nFN:never ends\n")).isEmpty());
    // The inner BEGIN discards the outer card. The first END closes "inner", so "FN:after" and the
    // second END belong to no card, and the following card reads normally.
    const QList<Contact> nested = vcf().parseString(QStringLiteral("BEGIN:VCARD\nFN:outer\nBEGIN:VCARD\nFN:inner\nEND:VCARD\nFN:after\nEND:VCARD\n"
                                                                   "BEGIN:VCARD\nFN:next\nEND:VCARD\n"));
    ASSERT_EQ(nested.size(), 2);
    EXPECT_EQ(nested[0].displayName, QStringLiteral("inner"));
    EXPECT_EQ(nested[1].displayName, QStringLiteral("next"));
    // A lone CR does not end a line, so the whole text is one line and no card is found.
    EXPECT_TRUE(vcf().parseString(QStringLiteral("BEGIN:VCARD\rFN:cr only\rEND:VCARD\r")).isEmpty());
    // The length is checked, not the text: "a", one character for the NUL, and "b" make 3, so the
    // value is not cut at the NUL. The last END also counts without a line break after it.
    EXPECT_EQ(vcf().parseString(QStringLiteral("BEGIN:VCARD\nFN:a") + QChar(0) + QStringLiteral("b\nEND:VCARD")).value(0).displayName.size(), 3);
}

TEST_F(Vcf, TheWriterEscapesAndFoldsAndOurOwnCardsComeBack) {
    const Contact c{.displayName = QStringLiteral("Back\\slash, comma; semi"), .note = QStringLiteral("C:\\new folder")};
    const QString text = vcf().exportContacts({c});
    // The C++ literals double each backslash: the name holds one, and the file must hold two.
    EXPECT_TRUE(text.contains(QStringLiteral("FN:Back\\\\slash\\, comma\\; semi\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("NOTE:C:\\\\new folder\r\n")));
    EXPECT_EQ(vcf().parseString(text).value(0).note, c.note) << "a backslash before n is not a line break";
    // No contacts give an empty text, not an empty card.
    EXPECT_TRUE(vcf().exportContacts({}).isEmpty());

    // Three-octet syllables and four-octet emoji: every folded line within 75 octets, none split.
    const QString long_ = QStringLiteral("NOTE:") + QString(QStringLiteral("가😀")).repeated(40);
    QString out;
    VcfService::appendFolded(out, long_);
    // The CR stays at the end of each piece, hence the minus one in the size checks below.
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // "가😀" is 7 octets, so the text is 5 + 40 × 7 = 285. A continuation line spends one octet on
    // its leading space, so three lines hold at most 75 + 74 + 74 = 223 and a fourth is needed.
    ASSERT_GE(lines.size(), 4);
    for (const QString& l : lines) {
        EXPECT_LE(l.toUtf8().size() - 1, 75);
        // No character here takes more than 4 octets, so a line that was filled cannot end more
        // than 4 short of 75. The last line holds whatever is left and is exempt.
        if (&l != &lines.last()) { EXPECT_GE(l.toUtf8().size() - 1, 71) << "filled, not cut short"; }
        EXPECT_FALSE(l.toUtf8().contains("\xEF\xBF\xBD")) << "no half of a pair";
    }
    QString joined = out;
    // Unfolds by hand, independently of the reader: taking out each CR LF with its one space must
    // restore the input, followed by the line end that appendFolded adds itself.
    joined.replace(QStringLiteral("\r\n "), QString());
    EXPECT_EQ(joined, long_ + QStringLiteral("\r\n"));
}

// Cards as Apple's and Google's address books and vCard 4 (the format's own example) write them.
// A field's type is written upper case, with only letters, digits and hyphens; an upper case
// longer than the letter ("ß") is written whole.
TEST_F(Vcf, TypesAreWrittenUpperCaseWithoutOtherCharacters) {
    // Upper casing has to come before the filter: "ß" becomes "SS" and survives, whereas filtering
    // first would lose it. "é" is still no plain letter in upper case and is dropped, leaving
    // COLE. An empty type still writes "TYPE=" with nothing after it.
    const struct {
        const char* type;
        const char* written;
    } cases[] = {{"home", "HOME"}, {"Work-2", "WORK-2"}, {"x.y z_9", "XYZ9"}, {"stra\u00dfe", "STRASSE"}, {"\u00e9cole", "COLE"}, {"", ""}};
    for (const auto& c : cases) {
        Contact one{.displayName = QStringLiteral("T")};
        one.phones = {{QString::fromUtf8(c.type), QStringLiteral("1")}};
        const QString text = vcf().exportContacts({one});
        // The line breaks on both sides make the match cover the whole line, so nothing extra can
        // stand in it.
        EXPECT_TRUE(text.contains(QStringLiteral("\r\nTEL;TYPE=") + QString::fromUtf8(c.written) + QStringLiteral(":1\r\n")))
            << c.type << ": " << text.toStdString();
    }
}

TEST_F(Vcf, CardsOfAppleGoogleAndVcard4ReadIntoTheRightFields) {
    const QString apple = QStringLiteral(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.4//EN\r\nN:Appleseed;Johnny;;;\r\n"
        "FN:Johnny Appleseed\r\nORG:Example Inc.;\r\nitem1.EMAIL;type=INTERNET;type=pref:johnny@example.com\r\n"
        "TEL;type=CELL;type=VOICE;type=pref:+1 (408) 555-0100\r\nTEL;type=WORK;type=FAX:+1 (408) 555-0199\r\n"
        "item2.ADR;type=HOME;type=pref:;;1 Main Street;Cupertino;CA;95014;United States\r\nitem2.X-ABADR:us\r\n"
        "BDAY;value=date:1984-01-24\r\nEND:VCARD\r\n");
    const QString google = QStringLiteral(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Hana Kim\r\nN:Kim;Hana;;;\r\nEMAIL;TYPE=INTERNET;TYPE=WORK:hana@example.org\r\n"
        "TEL;TYPE=CELL:010-1234-5678\r\nTEL;TYPE=WORK,FAX:02-555-0101\r\nBDAY:19840124\r\n"
        "item1.URL:https\\://example.org\r\nitem1.X-ABLabel:\r\nNOTE:two spaces follow  \r\nEND:VCARD\r\n");
    const QString v4 = QStringLiteral(
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Simon Perreault\r\nN:Perreault;Simon;;;ing. jr,M.Sc.\r\nBDAY:--0203\r\n"
        "TEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+1-418-656-9254;ext=102\r\n"
        "TEL;VALUE=uri;TYPE=\"work,cell,voice,video,text\":tel:+1-418-262-6501\r\n"
        "TEL;TYPE=fax:+1-418-656-9200\r\nEMAIL;TYPE=work:simon.perreault@viagenie.ca\r\n"
        "ADR;TYPE=work;GEO=\"geo:46.772673,-71.282945\":;;2875 boul. Laurier\\, suite D2-630;Quebec;QC;G1V 2M2;Canada\r\n"
        "END:VCARD\r\n");
    // The three cards are read as one text, so this also checks that they stay apart and keep
    // their order.
    const QList<Contact> got = vcf().parseString(apple + google + v4);
    ASSERT_EQ(got.size(), 3);

    const Contact& johnny = got[0];
    EXPECT_EQ(johnny.country, QString()) << "a birthday is no country";
    // When a number has both a place and a kind, the kind wins: WORK with FAX reads as "fax". The
    // same rule turns the quoted list "work,cell,voice,video,text" below into "cell", while
    // "work,voice" stays "work".
    EXPECT_EQ(johnny.phones, (QList<ContactField>{{QStringLiteral("cell"), QStringLiteral("+1 (408) 555-0100")},
                                                  {QStringLiteral("fax"), QStringLiteral("+1 (408) 555-0199")}}));
    EXPECT_EQ(johnny.emails.value(0).value, QStringLiteral("johnny@example.com"));
    EXPECT_EQ(johnny.addresses.value(0).country, QStringLiteral("United States"));

    const Contact& hana = got[1];
    EXPECT_EQ(hana.country, QString());
    EXPECT_EQ(hana.phones.value(1), (ContactField{QStringLiteral("fax"), QStringLiteral("02-555-0101")}));
    // Trailing spaces belong to the value, so the reader must not trim it.
    EXPECT_EQ(hana.note, QStringLiteral("two spaces follow  "));

    const Contact& simon = got[2];
    EXPECT_EQ(simon.country, QString());
    // The "tel:" scheme is removed from a URI value, but the extension after the semicolon is part
    // of the number and stays.
    EXPECT_EQ(simon.phones, (QList<ContactField>{{QStringLiteral("work"), QStringLiteral("+1-418-656-9254;ext=102")},
                                                 {QStringLiteral("cell"), QStringLiteral("+1-418-262-6501")},
                                                 {QStringLiteral("fax"), QStringLiteral("+1-418-656-9200")}}));
    // The GEO parameter holds "geo:..." in quotes. Ending the parameters at the first colon would
    // cut the line there and lose the address.
    ASSERT_EQ(simon.addresses.size(), 1) << "a quoted parameter may hold a colon";
    EXPECT_EQ(simon.addresses[0].type, QStringLiteral("work"));
    // The street is the third ADR component, and its escaped comma is resolved.
    EXPECT_EQ(simon.addresses[0].street, QStringLiteral("2875 boul. Laurier, suite D2-630"));
    EXPECT_EQ(simon.addresses[0].country, QStringLiteral("Canada"));
}

// Our earlier cards and packs carried the country in BDAY: what is no date still reads as one.
TEST_F(Vcf, ABdayIsACountryOnlyWhenItIsNoDate) {
    struct Case {
        const char* version;
        const char* line;
        const char* country;
    } cases[] = {
        {"3.0", "BDAY:Korea\\, Republic of", "Korea, Republic of"},
        {"3.0", "BDAY:대한민국", "대한민국"},
        {"3.0", "BDAY;value=date:1984-01-24", ""},
        {"3.0", "BDAY;VALUE=\"date\":Someday", ""},
        {"3.0", "BDAY:1984-01-24", ""},
        {"3.0", "BDAY:19840124", ""},
        {"3.0", "BDAY:1984-01-24T00:00:00Z", ""},
        {"3.0", "BDAY:--0203", ""},
        {"3.0", "BDAY:--02-03", ""},
        {"3.0", "BDAY:---24", ""},
        {"3.0", "BDAY:1984", ""},
        {"3.0", "BDAY:1984-13-01", "1984-13-01"},
        {"3.0", "BDAY:Korea\nX-ZELVORA-COUNTRY:Japan", "Japan"},
        {"3.0", "X-ZELVORA-COUNTRY:Japan\nBDAY:Korea", "Japan"},
        {"4.0", "BDAY;VALUE=text:circa 1800", ""},
    };
    for (const Case& c : cases) {
        // Both places are filled by a single arg call, so the inserted line is not searched for
        // place markers again. That line may itself hold a line break and so bring two properties.
        const QString card = QStringLiteral("BEGIN:VCARD\nVERSION:%1\nFN:x\n%2\nEND:VCARD\n")
                                 .arg(QLatin1String(c.version), QString::fromUtf8(c.line));
        const QList<Contact> got = vcf().parseString(card);
        ASSERT_EQ(got.size(), 1) << c.line;
        EXPECT_EQ(got[0].country, QString::fromUtf8(c.country)) << c.line;
    }
    // What we write carries no BDAY, and comes back.
    Contact kim;
    kim.displayName = QStringLiteral("김하나");
    kim.country = QStringLiteral("Korea, Republic of");
    const QString text = vcf().exportContacts({kim});
    EXPECT_FALSE(text.contains(QStringLiteral("BDAY"))) << text.toStdString();
    EXPECT_EQ(vcf().parseString(text).value(0).country, kim.country);
}

TEST_F(Vcf, AFileOverTheCapIsRefusedWithALocalisedError) {
    const QString big = path(QStringLiteral("big.vcf"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One byte past the cap is the smallest size that must be refused.
    ASSERT_TRUE(f.resize(VcfService::kMaxFileBytes + 1)); // sparse: no disk is filled
    f.close();
    try {
        vcf().parseFile(big);
        // Reached only if parseFile returns; it records the failure, since a missing exception
        // would otherwise pass unnoticed.
        ADD_FAILURE() << "a file over 256 MiB was read";
    } catch (const std::exception& e) {
        // The expected text is looked up by its key at run time, so the check does not depend on
        // the language in use.
        EXPECT_EQ(QString::fromUtf8(e.what()), L10nService::instance().tr(QStringLiteral("vcfTooLarge")));
    }
    // A missing file throws as well, so a caller can tell it from a file without contacts.
    EXPECT_THROW(vcf().parseFile(path(QStringLiteral("missing.vcf"))), std::exception);
}

} // namespace
} // namespace zelvora::test

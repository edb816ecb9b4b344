/*
 * Holds the mail header decoder to fixed tables of inputs and results, and to Python's email
 * package and codecs as a second opinion. The tables cover encoded words, file names,
 * quoted-printable bytes, charsets and CP949 pairs, with malformed input next to well-formed
 * input. Where Python is asked, runPython runs a script and the test splits its output into
 * expected values. A run that fails gives no bytes, so those tests assert the size of the answer
 * before they read it.
 */
#include "services/mail/email_service.h"
#include "services/mail/mail_header_decode.h"
#include "support/qstring_print.h"
#include "util/cp949.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Gives the script's standard output, or an empty array when Python does not start in 20 seconds,
// does not end in 60 or exits with a code other than 0. The reason is not passed on.
QByteArray runPython(const QString& script, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    if (!p.waitForStarted(20000)) return {};
    p.write(input);
    // A script that calls sys.stdin.read() gets past it only at end of input, so the channel is
    // closed before the wait; left open, the run would last until the 60 seconds are up.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return p.readAllStandardOutput();
}

// Neighbouring words with the same label are joined as bytes before the charset is applied, and
// the white space between them goes. 7Q== is ED and lZw= is 95 9C; neither is a letter alone,
// together they are U+D55C. Labels compare without case, and a change of label ends the run.
TEST(MailEncodedWords, TheListedCases) {
    struct Case {
        const char* name;
        QString in;
        QString out;
    };
    // A word that cannot be read stays as written: QUJDR has five base64 characters, and the fifth
    // carries only six bits, too few for a byte. In the Q word _ becomes a space and =41 becomes
    // A, while =4 lacks its second digit and is kept. Bytes the charset cannot map become U+FFFD
    // instead.
    const Case cases[] = {
        {"no word", QStringLiteral("Plain =? subject"), QStringLiteral("Plain =? subject")},
        {"no marker", QStringLiteral("x ?= y"), QStringLiteral("x ?= y")},
        // U+D55C (ED 95 9C) split after its first byte, the words a space apart.
        {"split utf-8, space", QStringLiteral("=?utf-8?B?7Q==?= =?utf-8?B?lZw=?="), QStringLiteral("\uD55C")},
        {"split utf-8, line break", QStringLiteral("=?UTF-8?B?7Q==?=\r\n =?UTF-8?B?lZw=?="), QStringLiteral("\uD55C")},
        {"euc-kr then utf-8", QStringLiteral("=?euc-kr?B?sKE=?= =?utf-8?B?7ZWc?="), QStringLiteral("\uAC00\uD55C")},
        {"unsupported label", QStringLiteral("a =?x-unknown?B?sKE=?= b"), QStringLiteral("a =?x-unknown?B?sKE=?= b")},
        {"4n+1 payload", QStringLiteral("=?utf-8?B?QUJDR?=x"), QStringLiteral("=?utf-8?B?QUJDR?=x")},
        {"q word", QStringLiteral("=?utf-8?Q?a_b=41=4?="), QStringLiteral("a bA=4")},
        {"language suffix", QStringLiteral("=?utf-8*ko?Q?x?="), QStringLiteral("x")},
        {"ks_c_5601-1987", QStringLiteral("=?ks_c_5601-1987?B?sKE=?="), QStringLiteral("\uAC00")},
        {"text around", QStringLiteral("Re: =?utf-8?Q?caf=C3=A9?= ok"), QStringLiteral("Re: caf\u00E9 ok")},
        {"bad utf-8", QStringLiteral("=?utf-8?B?/w==?="), QStringLiteral("\uFFFD")},
        {"latin1", QStringLiteral("=?iso-8859-1?Q?=E9?="), QStringLiteral("\u00E9")},
        {"bad then good", QStringLiteral("=?utf-8?B?QUJDR?= =?utf-8?B?QQ==?="), QStringLiteral("=?utf-8?B?QUJDR?=A")},
        {"lone cp949 lead", QStringLiteral("=?cp949?B?sA==?="), QStringLiteral("\uFFFD")},
        // The bad word's bytes join neither run: each part of U+D55C decodes alone (ED, then 95 9C).
        {"good, bad, good", QStringLiteral("=?utf-8?B?7Q==?= =?utf-8?B?QUJDR?= =?utf-8?B?lZw=?="),
         QStringLiteral("\uFFFD=?utf-8?B?QUJDR?=\uFFFD\uFFFD")},
        {"labels differing in case", QStringLiteral("=?utf-8?B?7Q==?= =?UTF-8?B?lZw=?="), QStringLiteral("\uD55C")},
    };
    for (const Case& c : cases) EXPECT_EQ(mailDecodeEncodedWords(c.in), c.out) << c.name;
}

TEST(MailEncodedWords, TheScanFindsWhatThePatternFinds) {
    const QStringList inputs = {
        QStringLiteral("=?a?b?c?="),         QStringLiteral("=?a b?B?x?= =?u?q?y?="), QStringLiteral("=??B?x?="),
        QStringLiteral("=?x?B?a?b?=?="),     QStringLiteral("==?u?q?x?="),           QStringLiteral("=?u?Q?" "?="),
        QStringLiteral("=?u\u3000?Q?x?="), QStringLiteral("=?u?Z?x?= =?u?B?QQ==?="), QStringLiteral("=?=?u?q?a?="),
        QStringLiteral("=?u?q?a?"),          QStringLiteral("x=?u?q?a?=?u?q?b?=y"),
    };
    for (const QString& in : inputs) {
        auto it = _encodedWord().globalMatch(in);
        qsizetype from = 0;
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const auto found = mailNextEncodedWord(in, from);
            ASSERT_TRUE(found) << in.toStdString();
            EXPECT_EQ(found->first, m.capturedStart()) << in.toStdString();
            EXPECT_EQ(found->second, m.capturedEnd()) << in.toStdString();
            // Each search resumes at the end of the last word, as globalMatch does. In
            // x=?u?q?a?=?u?q?b?=y the = that closes the first word could also open a second;
            // resuming after it leaves ?u?q?b?=y, so it is not used twice.
            from = found->second;
        }
        EXPECT_FALSE(mailNextEncodedWord(in, from)) << in.toStdString();
    }
}

TEST(MailEncodedWords, AgreeWithPythonsEmailHeader) {
    const QStringList inputs = {
        QStringLiteral("=?utf-8?B?7ZWc6rWt7Ja0?="),
        QStringLiteral("=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?="),
        QStringLiteral("=?euc-kr?B?x9GxuQ==?="),
        QStringLiteral("=?utf-8?B?7Q==?= =?utf-8?B?lZw=?="),
        QStringLiteral("=?iso-8859-1?q?caf=E9?="),
        QStringLiteral("=?utf-8?Q?=E2=82=AC?=\r\n =?utf-8?Q?_100?="),
    };
    QByteArray input;
    for (const QString& s : inputs) input += s.toUtf8() + '\0';
    const QByteArray out = runPython(QStringLiteral("import sys\nfrom email.header import decode_header, make_header\n"
                                                    "for line in sys.stdin.read().split('\\x00'):\n"
                                                    "    if line: sys.stdout.write(str(make_header(decode_header(line))) + '\\x00')\n"),
                                     input);
    // Each answer ends in a zero byte, so six answers split into seven pieces, the last one empty;
    // hence at least as many as the inputs, not exactly as many. A failed run has nothing to split
    // and stops at the assertion.
    const QList<QByteArray> expected = out.split('\0');
    ASSERT_GE(expected.size(), inputs.size()) << "python3's email package is needed";
    for (qsizetype i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(mailDecodeEncodedWords(inputs[i]), QString::fromUtf8(expected[i])) << inputs[i].toStdString();
}

// A part's text is written in room of one unit per byte; a charset whose bytes make more units
// (SCSU writes a supplementary letter in one byte) is converted again at the size it needs.
TEST(MailCharsets, TextOfAnySizeThePartsBytesMake) {
    // The length is given because the bytes hold zeros, at which a plain literal would end. In
    // SCSU 0B 00 00 sets a window at U+10000, and each 80 after it is then that letter. So 303
    // bytes make 300 letters of two units each, 600 units in all.
    QByteArray scsu("\x0B\x00\x00", 3);
    scsu += QByteArray(300, '\x80');
    QString supplementary;
    for (int i = 0; i < 300; ++i) supplementary += QString::fromUcs4(U"\U00010000", 1);
    const QByteArray nul(5000, '\0');
    struct Case {
        const char* label;
        QByteArray bytes;
        std::optional<QString> text;
    };
    const Case cases[] = {
        {"utf-8", "caf\xC3\xA9 \xF0\x9F\x98\x80", QStringLiteral("caf\u00E9 ") + QString::fromUcs4(U"\U0001F600", 1)},
        {"utf-8", nul, QString(5000, QChar(0))},
        {"windows-1252", "\x93quoted\x94", QStringLiteral("\u201Cquoted\u201D")},
        {"SCSU", scsu, supplementary},
        {"no-such-charset", "abc", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<QString> text = mailDecodeCharset(QString::fromLatin1(c.label), c.bytes);
        EXPECT_EQ(text, c.text);
        // The returned text may hold at most 16 units more than it uses: 616 for the 600 units of
        // the SCSU case.
        if (text) { EXPECT_LE(text->capacity(), text->size() + 16) << "no room kept beyond the text"; }
    }
}

// The parsed value wins whenever it has text, and encoded words left in it are decoded. Only a
// missing or empty value turns to the raw header, and then only if that holds an encoded word: a
// raw "plain" gives an empty result.
TEST(MailHeaderFix, ValueAndRawFallback) {
    EXPECT_EQ(mailFixHeader(std::nullopt, QStringLiteral("=?utf-8?Q?hi?=")), QStringLiteral("hi"));
    EXPECT_EQ(mailFixHeader(QString(), QStringLiteral("=?utf-8?Q?hi?=")), QStringLiteral("hi"));
    EXPECT_EQ(mailFixHeader(QString(), QStringLiteral("plain")), QString());
    EXPECT_EQ(mailFixHeader(QStringLiteral("left =?utf-8?Q?x?="), QStringLiteral("=?utf-8?Q?raw?=")), QStringLiteral("left x"));
    EXPECT_EQ(mailFixHeader(QStringLiteral("done"), QStringLiteral("=?utf-8?Q?raw?=")), QStringLiteral("done"));
}

// The two functions agree on each row but one. _fixEncodedName also repairs UTF-8 that was read as
// Latin-1: U+00C3 U+00A9 are the bytes C3 A9, which are U+00E9. The repair needs valid UTF-8, so
// one U+00E9 or two in a row stay as they are.
TEST(MailFileNames, Rfc2231EncodedWordsAndTheLatin1Repair) {
    struct Case {
        const char* name;
        QString in;
        QString fileName; // mailFixFileName
        QString fixed;    // _fixEncodedName
    };
    // In the RFC 2231 form the label stands before the first quote and the language between the
    // two; both go once the percent escapes are decoded. With an unsupported label nothing is
    // undone and the prefix stays. Slashes and dots pass through unchanged.
    const Case cases[] = {
        {"rfc 2231", QStringLiteral("utf-8''%E2%82%AC.txt"), QStringLiteral("\u20AC.txt"), QStringLiteral("\u20AC.txt")},
        {"rfc 2231 korean", QStringLiteral("euc-kr'ko'%B0%A1.hwp"), QStringLiteral("\uAC00.hwp"), QStringLiteral("\uAC00.hwp")},
        {"unsupported", QStringLiteral("x-foo''%E2%82%AC.txt"), QStringLiteral("x-foo''%E2%82%AC.txt"), QStringLiteral("x-foo''%E2%82%AC.txt")},
        {"encoded word", QStringLiteral("=?utf-8?B?7ZWc?=.pdf"), QStringLiteral("\uD55C.pdf"), QStringLiteral("\uD55C.pdf")},
        {"latin-1 repair", QStringLiteral("caf\u00C3\u00A9.txt"), QStringLiteral("caf\u00C3\u00A9.txt"), QStringLiteral("caf\u00E9.txt")},
        {"one high char", QStringLiteral("caf\u00E9.txt"), QStringLiteral("caf\u00E9.txt"), QStringLiteral("caf\u00E9.txt")},
        {"not utf-8", QStringLiteral("\u00E9\u00E9.txt"), QStringLiteral("\u00E9\u00E9.txt"), QStringLiteral("\u00E9\u00E9.txt")},
        {"empty", QString(), QString(), QString()},
        {"slashes kept", QStringLiteral("../a/b.txt"), QStringLiteral("../a/b.txt"), QStringLiteral("../a/b.txt")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mailFixFileName(c.in), c.fileName) << c.name;
        EXPECT_EQ(EmailService::_fixEncodedName(c.in), c.fixed) << c.name;
    }
}

TEST(MailQuotedPrintable, BytesAndSoftBreaks) {
    // A = at the end of a line joins it to the next, before CR LF as before LF alone. =3D is a
    // plain =, while =ZZ and the = at the very end are no escapes and stay, which gives abc, =,
    // =ZZ and =.
    EXPECT_EQ(_qpBytes(QStringLiteral("a=\r\nb=\nc=3D=ZZ="), false), QByteArray("abc==ZZ="));
    EXPECT_EQ(_qpBytes(QStringLiteral("a_b"), false), QByteArray("a_b"));
    // The flag picks the header form, in which _ stands for a space; in a body _ is itself.
    EXPECT_EQ(_qpBytes(QStringLiteral("a_b"), true), QByteArray("a b"));
    EXPECT_EQ(_decodeWith(QStringLiteral("koi8-r"), "\xF0\xD2"), std::optional<QString>(QStringLiteral("\u041F\u0440")));
    EXPECT_FALSE(_decodeWith(QStringLiteral("x-no-such-charset"), "x").has_value());
    EXPECT_EQ(_decodeWith(QStringLiteral("UTF-8"), "\xED\x95\x9C"), std::optional<QString>(QStringLiteral("\uD55C")));
}

// A value comes back only for a Korean label together with bytes. Another label, no label or no
// bytes gives nullopt, which a caller can tell from an empty text.
TEST(MailKoreanParts, CharsetsEncodingsAndAbsence) {
    EXPECT_FALSE(mailDecodeKoreanPart({QStringLiteral("utf-8"), std::nullopt, QByteArray("x")}).has_value());
    EXPECT_FALSE(mailDecodeKoreanPart({std::nullopt, std::nullopt, QByteArray("x")}).has_value());
    EXPECT_FALSE(mailDecodeKoreanPart({QStringLiteral("euc-kr"), std::nullopt, std::nullopt}).has_value());
    // The encoding name is matched without regard to case or outer spaces. The soft break falls
    // between B0 and A1, the two bytes of one letter, so quoted-printable has to be undone before
    // the charset is read.
    EXPECT_EQ(mailDecodeKoreanPart({QStringLiteral("euc-kr"), QStringLiteral(" Quoted-Printable "), QByteArray("=B0=\r\n=A1!")}),
              std::optional<QString>(QStringLiteral("\uAC00!")));
    // C7 D1 is already the code of U+D55C: bytes marked base64 are read as they come and not
    // decoded again. The quotes around the label are dropped.
    EXPECT_EQ(mailDecodeKoreanPart({QStringLiteral("\"KS_C_5601-1987\""), QStringLiteral("base64"), QByteArray("\xC7\xD1")}),
              std::optional<QString>(QStringLiteral("\uD55C")));
    for (const char* label : {"euc-kr", "euckr", "euc_kr", "x-euc-kr", "ks_c_5601-1987", "ks_c_5601", "ksc5601", "ksc_5601",
                              "ks_c_5601-1989", "cp949", "x-windows-949", "windows-949", "ms949", "uhc", "korean", "csksc56011987"})
        EXPECT_TRUE(isKoreanCharset(QString::fromLatin1(label).toUpper())) << label;
    // iso-2022-kr is Korean too, but it switches sets by escape and shift codes in seven-bit
    // bytes, so a decoder for the labels above would misread it.
    EXPECT_FALSE(isKoreanCharset(QStringLiteral("iso-2022-kr")));
    EXPECT_FALSE(isKoreanCharset(std::nullopt));
}

// The two decoders differ in how much a bad pair uses up. The strict one takes a lead and a trail
// in range together even when the pair is unmapped, as C9 A1, but otherwise drops one byte and
// reads the next afresh; the lenient one drops both. B0 FF B0 A1 is thus two marks and U+AC00 in
// the strict reading, one mark and U+AC00 in the lenient.
TEST(MailCp949, StrictAndLenientDecoding) {
    struct Case {
        QByteArray in;
        QString strict;
        QString lenient;
    };
    const Case cases[] = {
        {"A", QStringLiteral("A"), QStringLiteral("A")},
        {"\xB0\xA1", QStringLiteral("\uAC00"), QStringLiteral("\uAC00")},
        {"\x81\x41", QStringLiteral("\uAC02"), QStringLiteral("\uAC02")},
        {"\xA1\xA1", QStringLiteral("\u3000"), QStringLiteral("\u3000")},
        {"\xA2\xE6", QStringLiteral("\u20AC"), QStringLiteral("\u20AC")},
        {"\x80", QStringLiteral("\uFFFD"), QStringLiteral("\uFFFD")},
        {"\xB0", QStringLiteral("\uFFFD"), QStringLiteral("\uFFFD")},
        {"\xB0 ", QStringLiteral("\uFFFD "), QStringLiteral("\uFFFD")},
        {"\xC9\xA1", QStringLiteral("\uFFFD"), QStringLiteral("\uFFFD")},
        {"\xFE\xFE", QStringLiteral("\uFFFD"), QStringLiteral("\uFFFD")},
        {"\x80\x41", QStringLiteral("\uFFFDA"), QStringLiteral("\uFFFD")},
        {"\xB0\xFF\xB0\xA1", QStringLiteral("\uFFFD\uFFFD\uAC00"), QStringLiteral("\uFFFD\uAC00")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp949::decode(c.in), c.strict) << c.in.toHex().constData();
        EXPECT_EQ(decodeCp949(c.in), c.lenient) << c.in.toHex().constData();
    }
}

TEST(MailCp949, TheTableAgreesWithPythonCodeForCode) {
    // For each pair the script writes two big-endian 16-bit values, first cp949 and then euc_kr,
    // with 0 where the codec refuses the pair. Leads 81 to FE and trails 41 to FE make 126 rows of
    // 190, so 95760 bytes in all.
    const QByteArray oracle = runPython(QStringLiteral(
        "import sys, struct\nout = bytearray()\n"
        "for lead in range(0x81, 0xFF):\n"
        "    for trail in range(0x41, 0xFF):\n"
        "        for codec in ('cp949', 'euc_kr'):\n"
        "            try:\n"
        "                s = bytes([lead, trail]).decode(codec)\n"
        "                out += struct.pack('>H', ord(s) if len(s) == 1 and ord(s) < 0x10000 else 0)\n"
        "            except UnicodeDecodeError:\n"
        "                out += b'\\x00\\x00'\n"
        "sys.stdout.buffer.write(out)\n"));
    ASSERT_EQ(oracle.size(), Cp949::kRows * Cp949::kCols * 4) << "python3 is needed";
    // Takes the table's index, not a byte offset. B0 A1 is 47 * 190 + 96 = 9026, so its cp949
    // value starts at byte 36104 and its euc_kr value at 36106.
    const auto at = [&](int index, int codec) {
        const int o = (index * 2 + codec) * 2;
        return char16_t((uchar(oracle[o]) << 8) | uchar(oracle[o + 1]));
    };
    int mapped = 0, ksx1001 = 0, mismatches = 0, eucMismatches = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x41; trail <= 0xFE; ++trail) {
            const int index = (lead - 0x81) * Cp949::kCols + (trail - 0x41);
            const char16_t ours = Cp949::_t()[index];
            // The count goes up for every difference but only the first five are printed, so a
            // shifted table does not flood the log.
            if (ours != at(index, 0) && ++mismatches <= 5)
                ADD_FAILURE() << std::hex << lead << ' ' << trail << ": ours " << int(ours) << " python " << int(at(index, 0));
            const bool kArea = lead >= 0xA1 && trail >= 0xA1;
            // Python's euc_kr reads the Hangul filler as the start of an eight-byte composed
            // syllable and refuses it alone; as a pair it is U+3164 in either code page.
            const bool filler = lead == 0xA4 && trail == 0xD4;
            if (kArea && !filler && ours != at(index, 1) && ++eucMismatches <= 5)
                ADD_FAILURE() << "euc-kr " << std::hex << lead << ' ' << trail << ": ours " << int(ours) << " python " << int(at(index, 1));
            if (ours != 0) ++mapped;
            if (ours != 0 && kArea) ++ksx1001;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(eucMismatches, 0);
    EXPECT_EQ(ksx1001, 8226);
    EXPECT_EQ(mapped - ksx1001, 8822);
}

// Subjects and sender names that another program wrote in many charsets: each word, B or Q, one
// word or a run of them, comes back as the text it was, in the list row as in the decoder.
TEST(MailEncodedWords, EveryCharsetIcuKnowsAsAnotherProgramWritesIt) {
    // Each output line is label, encoded form and plain text, parted by tabs. All ten charsets
    // give one B and one Q word, and the six not named in the exclusion also give a Header of the
    // text four times over, which may fold: 26 lines. A fold is written as a backslash and an n so
    // that it does not break the line.
    const QByteArray table = runPython(QStringLiteral(
        "import base64, email.quoprimime, sys\n"
        "from email.header import Header\n"
        "cases = [('iso-2022-kr', '\\ud55c\\uad6d\\uc5b4 \\uc81c\\ubaa9'), ('windows-1252', 'Caf\\u00e9 \\u2013 \\u201cquoted\\u201d \\u20ac'),\n"
        "         ('iso-8859-2', 'Za\\u017c\\u00f3\\u0142\\u0107 g\\u0119\\u015bl\\u0105 ja\\u017a\\u0144'), ('iso-2022-jp', '\\u65e5\\u672c\\u8a9e\\u306e\\u4ef6\\u540d'),\n"
        "         ('gb2312', '\\u4e2d\\u6587\\u4e3b\\u9898'), ('big5', '\\u4e2d\\u6587\\u6a19\\u984c'), ('koi8-r', '\\u041f\\u0440\\u0438\\u0432\\u0435\\u0442 \\u043c\\u0438\\u0440'),\n"
        "         ('shift_jis', '\\u3053\\u3093\\u306b\\u3061\\u306f'), ('euc-jp', '\\u4ef6\\u540d\\u30c6\\u30b9\\u30c8'), ('iso-8859-7', '\\u039a\\u03b1\\u03bb\\u03b7\\u03bc\\u03ad\\u03c1\\u03b1')]\n"
        "for cs, text in cases:\n"
        "    raw = text.encode(cs)\n"
        "    words = ['=?%s?B?%s?=' % (cs, base64.b64encode(raw).decode()), email.quoprimime.header_encode(raw, charset=cs)]\n"
        "    if cs not in ('gb2312', 'big5', 'shift_jis', 'euc-jp'):\n"
        "        words.append(Header(text * 4, cs).encode())\n"
        "        words[-1] = words[-1] + '\\t' + text * 4\n"
        "    for w in words:\n"
        "        plain = w.split('\\t')[1] if '\\t' in w else text\n"
        "        sys.stdout.buffer.write((cs + '\\t' + w.split('\\t')[0].replace('\\n', '\\\\n') + '\\t' + plain + '\\n').encode())\n"));
    const QStringList lines = QString::fromUtf8(table).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 20) << "python3's email package is needed";
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 3) << line.toStdString();
        // The fold comes back as CR LF, the line end of a real header; the space after it is
        // already there.
        const QString encoded = QString(f[1]).replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(mailDecodeEncodedWords(encoded), f[2]);
        const MailParsedMessage parsed = MailParsedMessage::parseHeaders(
            ("From: " + encoded.left(encoded.indexOf(QStringLiteral("?=")) + 2) + " <a@x.test>\r\nSubject: " + encoded + "\r\n\r\n").toLatin1());
        const MailHeaderItem row = EmailService::_buildHeaderItemFromMime(parsed);
        EXPECT_EQ(row.s, f[2]);
        EXPECT_FALSE(row.fn.contains(QStringLiteral("=?"))) << row.fn.toStdString();
    }
    // A body in one of them reads through the same road.
    MailMimePart part;
    part.charset = QStringLiteral("iso-8859-2");
    part.decoded = QByteArray("\xBF\xF3\xB3\xE6");
    EXPECT_EQ(mailPartText(part), QStringLiteral("\u017C\u00F3\u0142\u0107"));
}

} // namespace
} // namespace zelvora::test

// Header texts from mail servers: encoded words, attachment names and CP949 bytes. The scan for
// words finds exactly the pattern's matches. Nothing
// throws; text without "=?" and without a charset'lang' prefix comes back as it was; the strict
// CP949 decoder never gives more characters than bytes and keeps every ASCII byte that no lead
// byte takes.
#include "support/fuzz_support.h"

#include "services/mail/email_service.h"
#include "services/mail/mail_header_decode.h"
#include "util/cp949.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString text = QString::fromUtf8(bytes);
    // The hand-written scan finds what the pattern finds.
    auto it = _encodedWord().globalMatch(text);
    qsizetype from = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const auto found = mailNextEncodedWord(text, from);
        if (!found || found->first != m.capturedStart() || found->second != m.capturedEnd()) __builtin_trap();
        from = found->second;
    }
    if (mailNextEncodedWord(text, from)) __builtin_trap();
    const QString words = mailDecodeEncodedWords(text);
    if (!text.contains(QStringLiteral("=?")) && words != text) __builtin_trap();
    const QString name = mailFixFileName(text);
    if (!text.contains(QStringLiteral("=?")) && !text.contains(QLatin1Char('\'')) && name != text) __builtin_trap();
    (void)EmailService::_fixEncodedName(text);
    (void)mailFixHeader(text, text);

    const QString strict = Cp949::decode(bytes);
    if (strict.size() > bytes.size()) __builtin_trap();
    if (decodeCp949(bytes).size() > bytes.size()) __builtin_trap();
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && strict != QString::fromLatin1(bytes)) __builtin_trap();
    MailPartBytes part{QStringLiteral("euc-kr"), QStringLiteral("quoted-printable"), bytes};
    if (!mailDecodeKoreanPart(part)) __builtin_trap();
    return 0;
}

#include "util/base64.h"

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

QByteArray qtDecoded(const QByteArray& text, bool* ok) {
    auto r = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    *ok = bool(r);
    return r.decoded;
}

// Every length around the three-byte groups, short and past the wide steps' start and end, and
// bytes of every value, against Qt's own encoder.
TEST(Base64, EncodesExactlyAsQtDoes) {
    QRandomGenerator rng(7);
    QList<int> lengths;
    for (int length = 0; length < 140; ++length) lengths << length;
    for (int length = 1000; length < 1030; ++length) lengths << length;
    lengths << 524288 << 699064;
    for (const int length : lengths) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char& b : bytes) b = char(rng.bounded(256));
        EXPECT_EQ(base64::encode(bytes), bytes.toBase64()) << length;
        EXPECT_EQ(base64::encodedSize(length), bytes.toBase64().size()) << length;
        QString wide(base64::encodedSize(length), Qt::Uninitialized);
        base64::encodeInto(bytes, reinterpret_cast<char16_t*>(wide.data()));
        EXPECT_EQ(wide, QString::fromLatin1(bytes.toBase64())) << length;
    }
    // Every byte value at every place of a step.
    for (int shift = 0; shift < 24; ++shift) {
        QByteArray all(256 * 3 + shift, Qt::Uninitialized);
        for (int i = 0; i < all.size(); ++i) all[i] = char((i - shift) & 0xff);
        EXPECT_EQ(base64::encode(all), all.toBase64()) << shift;
    }
}

// What Qt accepts or refuses, the decoder accepts or refuses the same way, to the same bytes:
// padded and unpadded text, stray bits in the last group, characters outside the alphabet.
TEST(Base64, DecodesWhatQtDecodesAndRefusesWhatItRefuses) {
    const struct {
        const char* text;
        bool ok;
        const char* hex;
    } cases[] = {
        {"", true, ""},           {"QQ==", true, "41"},         {"QUI=", true, "4142"},
        {"QUJD", true, "414243"}, {"QR==", true, "41"},         {"QQ", true, "41"},
        {"QUJ", true, "4142"},    {"QQ=", false, ""},           {"Q===", false, ""},
        {"QU JD", false, ""},     {"QUJD\n", false, ""},        {"QQ==QQ==", false, ""},
        {"=QQ=", false, ""},      {"-_-_", false, ""},          {"QU\"D", false, ""},
        {"AB\x80=", false, ""},   {"////", true, "ffffff"},     {"++++", true, "fbefbe"},
    };
    for (const auto& c : cases) {
        const QByteArray text(c.text);
        bool qtOk = false;
        const QByteArray qt = qtDecoded(text, &qtOk);
        ASSERT_EQ(qtOk, c.ok) << c.text;
        const std::optional<QByteArray> ours = base64::decode(text);
        EXPECT_EQ(ours.has_value(), c.ok) << c.text;
        if (ours) {
            EXPECT_EQ(ours->toHex(), QByteArray(c.hex)) << c.text;
            EXPECT_EQ(*ours, qt) << c.text;
        }
    }
}

TEST(Base64, RandomTextsDecodeAsWithQtAndARoundTripGivesTheBytesBack) {
    QRandomGenerator rng(11);
    const QByteArray alphabet("AQgw+/=9z \n-");
    for (int i = 0; i < 5000; ++i) {
        QByteArray text;
        const int length = int(rng.bounded(13));
        for (int k = 0; k < length; ++k) text += alphabet[int(rng.bounded(alphabet.size()))];
        bool qtOk = false;
        const QByteArray qt = qtDecoded(text, &qtOk);
        const std::optional<QByteArray> ours = base64::decode(text);
        ASSERT_EQ(ours.has_value(), qtOk) << text.constData();
        if (ours) {
            ASSERT_EQ(*ours, qt) << text.constData();
        }
    }
    QByteArray big(600001, Qt::Uninitialized);
    for (char& b : big) b = char(rng.bounded(256));
    EXPECT_EQ(base64::decode(base64::encode(big)), big);
}

// Long texts go 32 characters a step, their tails a group at a time: any byte at any place of the
// steps and of the tail, and every length and padding around them, decodes or is refused as Qt does.
TEST(Base64, EveryByteAtEveryPlaceOfALongTextIsTakenOrRefusedAsQtDoes) {
    QRandomGenerator rng(23);
    QByteArray bytes(90, Qt::Uninitialized);
    for (char& b : bytes) b = char(rng.bounded(256));
    const QByteArray valid = base64::encode(bytes); // 120 characters, none of them "="
    const auto expectAsQt = [](const QByteArray& text, const char* what, int at, int value) {
        bool qtOk = false;
        const QByteArray qt = qtDecoded(text, &qtOk);
        QByteArray ours("stale");
        const bool ok = base64::decodeInto(text, ours);
        ASSERT_EQ(ok, qtOk) << what << " at " << at << " value " << value << " length " << text.size();
        if (ok) {
            ASSERT_EQ(ours, qt) << what << " at " << at << " value " << value;
        }
    };
    for (int at = 0; at < valid.size(); ++at) {
        for (int value = 0; value < 256; ++value) {
            QByteArray text = valid;
            text[at] = char(value);
            expectAsQt(text, "byte", at, value);
        }
    }
    for (int length = 0; length <= valid.size(); ++length) {
        const QByteArray cut = valid.left(length);
        expectAsQt(cut, "cut", length, 0);
        for (const QByteArray& tail : {QByteArray("="), QByteArray("=="), QByteArray("==="), QByteArray(" "), QByteArray("\n")}) {
            expectAsQt(cut + tail, "tail", length, tail.size());
            if (length >= 4) expectAsQt(cut.left(length - 2) + tail + cut.right(2), "inside", length, tail.size());
        }
    }
    for (int length = 0; length < 200; ++length) {
        QByteArray some(length, Qt::Uninitialized);
        for (char& b : some) b = char(rng.bounded(256));
        expectAsQt(some.toBase64(), "encoded", length, 0);
        expectAsQt(some.toBase64(QByteArray::OmitTrailingEquals), "unpadded", length, 0);
        expectAsQt(some.toBase64(QByteArray::Base64UrlEncoding), "url", length, 0);
    }
}

// A buffer handed in again is reused; what it held before never leaks into the result.
TEST(Base64, DecodingIntoAReusedBufferGivesOnlyTheNewBytes) {
    QByteArray out = QByteArray(100, 'x');
    ASSERT_TRUE(base64::decodeInto("QUJD", out));
    EXPECT_EQ(out, QByteArray("ABC"));
    ASSERT_TRUE(base64::decodeInto("QQ", out));
    EXPECT_EQ(out, QByteArray("A"));
    EXPECT_FALSE(base64::decodeInto("QU=D", out));
    ASSERT_TRUE(base64::decodeInto("", out));
    EXPECT_TRUE(out.isEmpty());
}

} // namespace

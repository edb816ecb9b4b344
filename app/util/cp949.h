#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace zelvora {

// Korean code page 949 (Unified Hangul Code, a superset of EUC-KR). Both decoders read one
// mapping, built once from ICU's windows-949 converter without the code page's user-defined rows
// (0xC9 and 0xFE), which ICU maps to private-use characters: 17,048 two-byte codes. Safe from
// any thread.
class Cp949 {
  public:
    static constexpr int kRows = 126;  // leads 0x81..0xFE
    static constexpr int kCols = 190;  // trails 0x41..0xFE
    using Table = std::array<char16_t, kRows * kCols>;

    // Strict: a lead byte with a following byte below 0x41 (or 0xFF) yields U+FFFD and that byte is
    // read afresh, so an ASCII character after a stray lead survives; unmapped pairs give U+FFFD.
    static QString decode(const QByteArray& bytes);
    // The table by (lead - 0x81) * 190 + (trail - 0x41); 0 marks an unmapped pair.
    static const Table& _t();
    // The code point of a pair, or 0.
    static char16_t lookup(unsigned lead, unsigned trail);

  private:
    static Table _buildEucKrMap();
};

// Lenient: a byte of 0x80 or more always takes the next byte with it, whatever it is; a pair the
// code page lacks, like a lead byte at the very end, gives U+FFFD. Never fails.
QString decodeCp949(const QByteArray& bytes);

} // namespace zelvora

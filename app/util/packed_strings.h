#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace zelvora {

// Strings side by side in one buffer, in the order they were added. A walk over thousands of them
// reads memory in order instead of one heap block per string, as a QSet or QStringList of them
// would.
class PackedStrings {
  public:
    PackedStrings() = default;
    // Every string of `strings`, in its order.
    template <class Range> explicit PackedStrings(const Range& strings) {
        for (const auto& s : strings)
            append(s);
    }

    void reserve(qsizetype count, qsizetype chars) {
        _ends.reserve(std::size_t(count));
        _chars.reserve(std::size_t(chars));
    }
    void append(QStringView s) {
        _chars.insert(_chars.end(), s.utf16(), s.utf16() + s.size());
        _ends.push_back(std::uint32_t(_chars.size()));
    }
    qsizetype size() const { return qsizetype(_ends.size()); }
    bool isEmpty() const { return _ends.empty(); }
    QStringView at(qsizetype i) const {
        const std::uint32_t from = i == 0 ? 0 : _ends[std::size_t(i - 1)];
        return QStringView(_chars.data() + from, qsizetype(_ends[std::size_t(i)] - from));
    }

  private:
    std::vector<char16_t> _chars;
    std::vector<std::uint32_t> _ends;
};

} // namespace zelvora

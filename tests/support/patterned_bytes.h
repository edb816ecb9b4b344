#pragma once

#include <QByteArray>

namespace zelvora::test {

// `size` bytes in which no 8-byte word repeats, within one file or across seeds: a block that was
// moved, copied twice, cut short or taken from another seed's file does not compare equal.
// Compiled with optimisation: unoptimised, a byte loop over the megabytes of a killed-write test
// was most of each of its children's time.
QByteArray patternedBytes(qsizetype size, quint64 seed);

} // namespace zelvora::test

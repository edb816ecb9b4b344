#pragma once

namespace zelvora::host {

// Names the system's zone file in TZ when nothing else is set there. Without TZ, glibc looks at
// /etc/localtime again at every conversion to local time (Qt calls tzset() before each one), and
// that was a quarter of loading a page of dated entries; with TZ naming the same file it is read
// once. A zone given in the environment is kept. A change of the system's zone while the program
// runs is seen at its next start, as for any program started with TZ.
void pinLocalTimeZone();

} // namespace zelvora::host

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <memory>

namespace zelvora {

// A gzip stream inflated piece by piece as it arrives, held to what a well-made file is: one
// member, no byte after its end, at most `cap` inflated bytes. Once it fails it stays failed.
class GzipStream {
  public:
    using Out = std::function<void(const char* bytes, qsizetype size)>;
    explicit GzipStream(qint64 cap);
    ~GzipStream();
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // Inflates `piece`, handing each run of inflated bytes to `out`; false once the stream is
    // damaged, over the cap or goes on past its end.
    bool feed(QByteArrayView piece, const Out& out);
    // True when the stream ended whole; false for a cut or damaged one.
    bool finish() const { return _ok && _ended; }

  private:
    struct Z;
    std::unique_ptr<Z> _z;
    qint64 _cap = 0;
    qint64 _produced = 0;
    bool _ok = true;
    bool _ended = false;
};

} // namespace zelvora

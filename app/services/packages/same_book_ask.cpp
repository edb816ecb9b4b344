#include "services/packages/same_book_ask.h"

namespace zelvora {

namespace {

SameBookAsk* gCurrentSameBookAsk = nullptr;

class KeepLocalAnswer : public SameBookAsk {
  public:
    QCoro::Task<QString> ask(QString, QString) override { co_return QStringLiteral("cancel"); }
};

KeepLocalAnswer& keepLocalAnswer() {
    static KeepLocalAnswer answer;
    return answer;
}

} // namespace

// An answerer that is destroyed while current withdraws itself, so `current()` does not return a
// dangling pointer.
SameBookAsk::~SameBookAsk() {
    clearCurrent(this);
}

SameBookAsk* SameBookAsk::current() {
    return gCurrentSameBookAsk;
}

void SameBookAsk::setCurrent(SameBookAsk* ask) {
    gCurrentSameBookAsk = ask;
}

void SameBookAsk::clearCurrent(SameBookAsk* ask) {
    if (gCurrentSameBookAsk == ask) gCurrentSameBookAsk = nullptr;
}

SameBookAsk::KeepLocalBooks::KeepLocalBooks() : _previous(current()) {
    setCurrent(&keepLocalAnswer());
}

// Nested guards must end in reverse order, since each restores the answerer it found.
SameBookAsk::KeepLocalBooks::~KeepLocalBooks() {
    setCurrent(_previous);
}

} // namespace zelvora

#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace zelvora {

// The question asked when a package names a synced book that already lives here. The UI that
// answers it sets itself as the current one; without one the import merges without asking.
class SameBookAsk {
  public:
    virtual ~SameBookAsk();

    static SameBookAsk* current();
    static void setCurrent(SameBookAsk* ask);
    // Clears the current one only when it is `ask`.
    static void clearCurrent(SameBookAsk* ask);

    // Given the book's title and where it lies: "cancel" keeps the local book, "copy" imports a
    // separate book and any other answer merges.
    virtual QCoro::Task<QString> ask(QString title, QString where) = 0;

    // While it lives, the question answers "cancel" (the books already here stay as they are);
    // the one current before comes back after.
    class KeepLocalBooks {
      public:
        KeepLocalBooks();
        ~KeepLocalBooks();
        KeepLocalBooks(const KeepLocalBooks&) = delete;
        KeepLocalBooks& operator=(const KeepLocalBooks&) = delete;

      private:
        SameBookAsk* _previous;
    };
};

} // namespace zelvora

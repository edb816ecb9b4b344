#pragma once

#include <QByteArray>
#include <QString>

namespace zelvora {

// One font file registered with the font database for as long as the object lives.
class PdfFontRegistration {
  public:
    explicit PdfFontRegistration(const QByteArray& bytes);
    ~PdfFontRegistration();
    PdfFontRegistration(const PdfFontRegistration&) = delete;
    PdfFontRegistration& operator=(const PdfFontRegistration&) = delete;

    // The family to ask for; empty when the bytes are no usable font.
    QString family() const { return _family; }

  private:
    int _id = -1;
    QString _family;
};

} // namespace zelvora

/*
 * Writes and reads ZIP archives through libzip, turning its failures into ZipError. The writer
 * registers entries first, and their bytes are read when close() writes the archive, so sources
 * have to stay in place until then; discarding drops the work instead. The reader counts entries
 * on opening, and its reading methods check index, encryption and compression method before any
 * data is taken. Content leaves it as a whole array, piece by piece through a callback, or
 * inflated here with zlib so that a caller can follow the progress. Free functions at the end read
 * archives under limits and reduce entry names to plain file names.
 */
#include "services/backup/device_backup_zip.h"

#include "util/crypto/crypto.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <utility>
#include <zip.h>
#include <zlib.h>

namespace zelvora {

namespace {

// A failed open leaves no archive to ask, so the text is made from the code alone. It is copied
// before zip_error_fini, which may free the string.
QString openErrorText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

// Builds the Unix mode word from Qt's permissions: the file type in the high octal digits, then
// the nine permission bits. A plain file its owner may write and everybody may read gives 0100644.
quint32 unixMode(const QFileInfo& fi) {
    const QFile::Permissions p = fi.permissions();
    quint32 mode = fi.isDir() ? 0040000 : 0100000;
    const std::pair<QFile::Permission, quint32> bits[] = {
        {QFile::ReadOwner, 0400}, {QFile::WriteOwner, 0200}, {QFile::ExeOwner, 0100},
        {QFile::ReadGroup, 0040}, {QFile::WriteGroup, 0020}, {QFile::ExeGroup, 0010},
        {QFile::ReadOther, 0004}, {QFile::WriteOther, 0002}, {QFile::ExeOther, 0001}};
    for (const auto& [flag, bit] : bits)
        if (p.testFlag(flag)) mode |= bit;
    return mode;
}

} // namespace

ZipWriter::ZipWriter(const QString& path) {
    // libzip names its temporary file with OpenSSL's random source, on whatever thread writes.
    crypto::freeThreadStateWhenThreadFinishes();
    int code = 0;
    // ZIP_TRUNCATE ignores what an existing archive holds, but libzip touches the file on disk
    // only in zip_close, so a discarded writer leaves the old file there.
    _za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!_za) throw ZipError(openErrorText(code));
}

ZipWriter::~ZipWriter() { discard(); }

void ZipWriter::addFile(const QString& entryName, const QString& sourcePath, int level,
                        const QString& timeAndModeFrom) {
    if (!_za) throw ZipError(QStringLiteral("archive is closed"));
    // Start 0 and length 0 mean the whole file. The source is only registered here, so the file
    // has to keep its content until close().
    zip_source_t* src = zip_source_file(_za, QFile::encodeName(sourcePath).constData(), 0, 0);
    if (!src) throw ZipError(QString::fromUtf8(zip_strerror(_za)));
    const zip_int64_t index = zip_file_add(_za, entryName.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // zip_file_add takes over the source only when it succeeds; after a failure it still
        // belongs to this method and has to be freed here.
        zip_source_free(src);
        throw ZipError(QString::fromUtf8(zip_strerror(_za)));
    }
    const auto i = zip_uint64_t(index);
    _setMethod(index, level);
    // When the bytes come from a copy, the entry can still carry the time and mode of the file it
    // was copied from.
    const QFileInfo origin(timeAndModeFrom.isEmpty() ? sourcePath : timeAndModeFrom);
    // ZIP keeps a Unix mode in the upper 16 bits of the external attributes: 0100644 is 0x81A4 and
    // is written as 0x81A40000. The reader's info() shifts it back.
    if (zip_file_set_mtime(_za, i, time_t(origin.lastModified().toSecsSinceEpoch()), 0) != 0 ||
        zip_file_set_external_attributes(_za, i, 0, ZIP_OPSYS_UNIX, unixMode(origin) << 16) != 0)
        throw ZipError(QString::fromUtf8(zip_strerror(_za)));
}

void ZipWriter::addBytes(const QString& entryName, const QByteArray& bytes, int level, const QDateTime& modified) {
    if (!_za) throw ZipError(QStringLiteral("archive is closed"));
    // libzip reads the buffer only at close: the copy held here keeps it alive until then.
    _held.append(bytes);
    const QByteArray& held = _held.constLast();
    // The address comes from the held copy, not from the parameter, whose buffer may be gone by
    // close(). The last 0 tells libzip not to free it.
    zip_source_t* src = zip_source_buffer(_za, held.constData(), zip_uint64_t(held.size()), 0);
    if (!src) throw ZipError(QString::fromUtf8(zip_strerror(_za)));
    const zip_int64_t index = zip_file_add(_za, entryName.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(src);
        throw ZipError(QString::fromUtf8(zip_strerror(_za)));
    }
    _setMethod(index, level);
    const auto i = zip_uint64_t(index);
    if (zip_file_set_mtime(_za, i, time_t(modified.toSecsSinceEpoch()), 0) != 0 ||
        zip_file_set_external_attributes(_za, i, 0, ZIP_OPSYS_UNIX, quint32(0100644) << 16) != 0)
        throw ZipError(QString::fromUtf8(zip_strerror(_za)));
}

// Levels of 0 and below store the bytes unchanged, 1 to 9 deflate them, and higher ones count as
// 9: a level of 12 deflates with 9.
void ZipWriter::_setMethod(qint64 index, int level) {
    const bool store = level <= 0;
    if (zip_set_file_compression(_za, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 store ? 0 : zip_uint32_t(qMin(level, 9))) != 0)
        throw ZipError(QString::fromUtf8(zip_strerror(_za)));
}

void ZipWriter::close() {
    if (!_za) throw ZipError(QStringLiteral("archive is closed"));
    if (zip_close(_za) != 0) {
        // After a failed zip_close the archive handle is still open. Its text is read first, since
        // discard() frees the handle.
        const QString text = QString::fromUtf8(zip_strerror(_za));
        discard();
        throw ZipError(text);
    }
    // zip_close has freed the handle. Null makes the destructor's discard() do nothing and a later
    // add or close throw, and the held buffers may go now that they have been written.
    _za = nullptr;
    _held.clear();
}

// Can be called repeatedly: the first call frees the handle and the later ones return at once.
void ZipWriter::discard() {
    if (!_za) return;
    try {
        zip_discard(_za);
    } catch (const ZipError&) {
    }
    _za = nullptr;
    _held.clear();
}

ZipReader::ZipReader(const QString& path) {
    int code = 0;
    _za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!_za) throw ZipError(openErrorText(code));
    // The size on disk later bounds the compressed size an entry may claim in readWhole().
    _archiveSize = QFileInfo(path).size();
    _countEntries();
}

// The reader keeps its own QByteArray because libzip reads from that buffer for as long as the
// archive is open. The destructor discards the archive before the members are destroyed.
ZipReader::ZipReader(const QByteArray& bytes) : _bytes(bytes), _archiveSize(bytes.size()) {
    zip_error_t error;
    zip_error_init(&error);
    // Never empty, so the buffer source always has an address to read from.
    static const char kNothing = 0;
    const char* data = _bytes.isEmpty() ? &kNothing : _bytes.constData();
    zip_source_t* src = zip_source_buffer_create(data, zip_uint64_t(_bytes.size()), 0, &error);
    if (src) {
        _za = zip_open_from_source(src, ZIP_RDONLY, &error);
        // The source passes to the archive only on success, so a failed open leaves it to be freed
        // here.
        if (!_za) zip_source_free(src);
    }
    if (!_za) {
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw ZipError(text);
    }
    zip_error_fini(&error);
    _countEntries();
}

void ZipReader::_countEntries() {
    const zip_int64_t n = zip_get_num_entries(_za, 0);
    if (n < 0 || n > kMaxEntries) {
        // This runs inside the constructors, and a constructor that throws gets no destructor
        // call, so the archive has to be discarded here.
        zip_discard(_za);
        _za = nullptr;
        throw ZipError(QStringLiteral("too many entries"));
    }
    _count = n;
}

ZipReader::~ZipReader() {
    if (!_za) return;
    try {
        zip_discard(_za);
    } catch (const ZipError&) {
    }
}

// Copies the fields that libzip marks as valid; the others keep the defaults of ZipEntryInfo. A
// name ending in "/" is what marks a directory, and the mode is taken over only from entries
// written with Unix attributes.
ZipEntryInfo ZipReader::info(qint64 index) const {
    if (index < 0 || index >= _count) throw ZipError(QStringLiteral("no such entry"));
    zip_stat_t st;
    if (zip_stat_index(_za, zip_uint64_t(index), 0, &st) != 0) throw ZipError(QString::fromUtf8(zip_strerror(_za)));
    ZipEntryInfo out;
    if (st.valid & ZIP_STAT_NAME) out.name = QString::fromUtf8(st.name);
    if (st.valid & ZIP_STAT_SIZE) out.size = qint64(st.size);
    if (st.valid & ZIP_STAT_MTIME) out.modified = QDateTime::fromSecsSinceEpoch(qint64(st.mtime));
    out.stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
    out.directory = out.name.endsWith(QLatin1Char('/'));
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(_za, zip_uint64_t(index), 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX)
        out.unixMode = attributes >> 16;
    return out;
}

// A name that is not found, or any other failure of the lookup, gives no index rather than an
// exception.
std::optional<qint64> ZipReader::indexOf(const QString& name) const {
    const zip_int64_t i = zip_name_locate(_za, name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (i < 0) return std::nullopt;
    return qint64(i);
}

// The caller owns the returned handle and has to close it with zip_fclose.
zip_file_t* ZipReader::_openEntry(qint64 index, zip_stat_t* stat) const {
    _checkEntry(index, stat);
    zip_file_t* f = zip_fopen_index(_za, zip_uint64_t(index), 0);
    if (!f) throw ZipError(QString::fromUtf8(zip_strerror(_za)));
    return f;
}

// Fills the caller's stat and admits only unencrypted entries that are stored or deflated.
// readWhole() relies on this when it treats everything not stored as a deflate stream.
void ZipReader::_checkEntry(qint64 index, zip_stat_t* stat) const {
    if (index < 0 || index >= _count) throw ZipError(QStringLiteral("no such entry"));
    zip_stat_t& st = *stat;
    if (zip_stat_index(_za, zip_uint64_t(index), 0, &st) != 0) throw ZipError(QString::fromUtf8(zip_strerror(_za)));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        throw ZipError(QStringLiteral("encrypted entry"));
    if (!(st.valid & ZIP_STAT_COMP_METHOD) || (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE))
        throw ZipError(QStringLiteral("unsupported compression method"));
}

QByteArray ZipReader::read(qint64 index, qint64 maxBytes) const {
    zip_stat_t st;
    zip_file_t* f = _openEntry(index, &st);
    // The header's size is not trusted: the cap holds for what actually comes out.
    // The claimed size only sizes the first buffer, and never beyond 16 MiB, so a lying header
    // costs no memory; reading goes straight into the buffer, which grows as bytes come.
    constexpr qint64 kChunk = 65536;
    const qint64 claimed = (st.valid & ZIP_STAT_SIZE)
                               ? qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(std::min<qint64>(maxBytes, 16LL << 20))))
                               : 0;
    QByteArray out(claimed + kChunk, Qt::Uninitialized);
    qint64 filled = 0;
    for (;;) {
        // Doubles the buffer up to the cap plus one chunk. As no more than maxBytes are filled at
        // this point, a full chunk of room remains.
        if (out.size() - filled < kChunk) out.resize(std::min(out.size() * 2, maxBytes + kChunk));
        // Asks for at most one byte beyond the cap. With maxBytes 100 and 100 bytes read, one more
        // is requested: getting it means the entry is too large, getting none means it fits
        // exactly.
        const zip_int64_t n = zip_fread(f, out.data() + filled, zip_uint64_t(std::min<qint64>(out.size() - filled, maxBytes + 1 - filled)));
        if (n < 0) {
            const QString text = QString::fromUtf8(zip_file_strerror(f));
            zip_fclose(f);
            throw ZipError(text);
        }
        if (n == 0) break;
        filled += n;
        if (filled > maxBytes) {
            zip_fclose(f);
            throw ZipError(QStringLiteral("entry too large"));
        }
    }
    out.truncate(filled);
    // Gives back the spare memory when more than 64 KiB of the buffer stayed unused.
    if (out.capacity() - filled > kChunk) out.squeeze();
    if (zip_fclose(f) != 0) throw ZipError(QStringLiteral("damaged entry"));
    return out;
}

// Hands the entry to `sink` in pieces and returns the total. libzip compares the checksum when it
// reaches the end, so what `sink` has taken counts only once this method returns without throwing.
qint64 ZipReader::readInto(qint64 index, qint64 maxBytes, const std::function<bool(const char* data, qint64 size)>& sink,
                           qint64 pieceBytes) const {
    zip_stat_t st;
    // Closed on every way out, also when `sink` throws.
    struct Entry {
        zip_file_t* f;
        ~Entry() {
            if (f) zip_fclose(f);
        }
    } entry{_openEntry(index, &st)};
    // The default is large enough that the calls cost nothing beside inflating, small enough to stay in cache.
    const qint64 chunk = std::max<qint64>(pieceBytes, 1);
    QByteArray buffer(chunk, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        // One byte beyond the cap is asked for, so an entry longer than it is seen without trusting its header.
        const qint64 want = std::min<qint64>(chunk, maxBytes + 1 - total);
        const zip_int64_t n = zip_fread(entry.f, buffer.data(), zip_uint64_t(want));
        if (n < 0) throw ZipError(QString::fromUtf8(zip_file_strerror(entry.f)));
        if (n == 0) break;
        total += n;
        if (total > maxBytes) throw ZipError(QStringLiteral("entry too large"));
        if (!sink(buffer.constData(), n)) throw ZipError(QStringLiteral("entry not taken"));
    }
    // The handle is set to null before closing, so the guard's destructor does not close it a
    // second time.
    if (zip_fclose(std::exchange(entry.f, nullptr)) != 0) throw ZipError(QStringLiteral("damaged entry"));
    return total;
}

QByteArray ZipReader::readWhole(qint64 index, qint64 maxBytes) const {
    QByteArray out;
    readWhole(index, maxBytes, out, {});
    return out;
}

// Reads the packed bytes first and inflates them here, so `ready` can be told how many leading
// bytes of `out` are final. The checksum is compared after the last piece, so an exception can
// still follow those calls. Entries whose sizes or checksum are not stated go through read() and
// get one call at the end.
void ZipReader::readWhole(qint64 index, qint64 maxBytes, QByteArray& out, const std::function<bool(qint64 ready)>& ready) const {
    zip_stat_t st;
    _checkEntry(index, &st);
    constexpr zip_uint64_t kStated = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
    if ((st.valid & kStated) != kStated) {
        out = read(index, maxBytes);
        if (ready && !ready(out.size())) throw ZipError(QStringLiteral("entry not taken"));
        return;
    }
    if (st.size > zip_uint64_t(std::max<qint64>(maxBytes, 0))) throw ZipError(QStringLiteral("entry too large"));
    const bool stored = st.comp_method == ZIP_CM_STORE;
    // Deflate makes at most 1032 bytes of one and adds little to bytes that do not shrink; the
    // compressed bytes lie inside the archive.
    if (st.comp_size > zip_uint64_t(_archiveSize) ||
        (stored ? st.comp_size != st.size : st.size > st.comp_size * 1032 + 1024 || st.comp_size > st.size + st.size / 8 + 1024))
        throw ZipError(QStringLiteral("damaged entry"));
    // ZIP_FL_COMPRESSED yields the bytes as they lie in the archive, without libzip's inflating or
    // checksum test; both are done below.
    zip_file_t* raw = zip_fopen_index(_za, zip_uint64_t(index), ZIP_FL_COMPRESSED);
    if (!raw) throw ZipError(QString::fromUtf8(zip_strerror(_za)));
    QByteArray packed(qsizetype(st.comp_size), Qt::Uninitialized);
    zip_uint64_t got = 0;
    while (got < st.comp_size) {
        const zip_int64_t n = zip_fread(raw, packed.data() + got, st.comp_size - got);
        if (n <= 0) break;
        got += zip_uint64_t(n);
    }
    zip_fclose(raw);
    if (got != st.comp_size) throw ZipError(QStringLiteral("damaged entry"));
    if (stored) {
        // The check above made both sizes equal for a stored entry, so the packed bytes already
        // are the content.
        out = std::move(packed);
        if (crc32(0, reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size())) != st.crc) throw ZipError(QStringLiteral("damaged entry"));
        if (ready && !ready(out.size())) throw ZipError(QStringLiteral("entry not taken"));
        return;
    }
    // Allocated once at the stated size and not resized while inflating, so the address the caller
    // reads from stays valid between the calls of `ready`.
    out = QByteArray(qsizetype(st.size), Qt::Uninitialized);
    // Written through this pointer only: the caller reads what is final meanwhile.
    Bytef* const into = reinterpret_cast<Bytef*>(out.data());
    z_stream z{};
    // Negative window bits select raw deflate, since ZIP entries carry no zlib header or trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw ZipError(QStringLiteral("out of memory"));
    const std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&z, inflateEnd);
    z.next_in = reinterpret_cast<Bytef*>(packed.data());
    z.avail_in = uInt(st.comp_size);
    // Small enough that what is final is read while the rest inflates, large enough to cost nothing.
    constexpr zip_uint64_t kPiece = 64 * 1024;
    zip_uint64_t made = 0;
    uLong crc = crc32(0, nullptr, 0);
    // An entry of 100000 bytes comes in pieces of 65536 and 34464, and `ready` gets 65536, then
    // 100000. If the end of the stream has not been reported by then, one more round with the
    // spare byte has to reach it without output. An empty entry starts with that round.
    for (bool ended = false; !ended;) {
        Bytef spare = 0;
        // Room for the stated size only; one byte more shows an entry that would inflate beyond it.
        const bool full = made == st.size;
        z.next_out = full ? &spare : into + made;
        z.avail_out = full ? 1 : uInt(std::min(kPiece, st.size - made));
        const uInt room = z.avail_out;
        const int r = inflate(&z, Z_NO_FLUSH);
        const zip_uint64_t n = room - z.avail_out;
        if (full && n > 0) throw ZipError(QStringLiteral("damaged entry"));
        ended = r == Z_STREAM_END;
        // All input was supplied at once, so a round that neither ends the stream nor yields a
        // byte means the data is cut short.
        if (!ended && (r != Z_OK || n == 0)) throw ZipError(QStringLiteral("damaged entry"));
        if (n == 0) continue;
        crc = crc32(crc, into + made, uInt(n));
        made += n;
        if (ready && !ready(qint64(made))) throw ZipError(QStringLiteral("entry not taken"));
    }
    if (made != st.size || crc != st.crc) throw ZipError(QStringLiteral("damaged entry"));
}

QList<ZipFileEntry> readZipFileEntries(const QString& path, const ZipLimits& limits,
                                       const std::function<bool(const QString& name)>& wanted) {
    const ZipReader reader(path);
    if (reader.count() > limits.maxEntries) throw ZipError(QStringLiteral("too many entries"));
    QList<ZipFileEntry> out;
    qint64 total = 0;
    for (qint64 i = 0; i < reader.count(); ++i) {
        const ZipEntryInfo info = reader.info(i);
        if (info.directory) continue;
        if (wanted && !wanted(info.name)) continue;
        // Each entry may use the smaller of its own limit and what is left of the total: with a
        // total of 100 and 70 bytes read, the next one gets at most 30. Directories and unwanted
        // entries use nothing.
        const qint64 room = limits.maxTotalBytes - total;
        if (room <= 0) throw ZipError(QStringLiteral("archive too large"));
        QByteArray bytes = reader.read(i, std::min(limits.maxEntryBytes, room));
        total += bytes.size();
        out.append(ZipFileEntry{info.name, std::move(bytes)});
    }
    return out;
}

QStringList zipFileEntryNames(const QString& path, qint64 maxEntries) {
    const ZipReader reader(path);
    if (reader.count() > maxEntries) throw ZipError(QStringLiteral("too many entries"));
    QStringList out;
    for (qint64 i = 0; i < reader.count(); ++i) {
        const ZipEntryInfo info = reader.info(i);
        if (!info.directory) out << info.name;
    }
    return out;
}

QString zipEntryLastComponent(const QString& entryName) {
    // Both separators count, whichever comes last. Without one the index is -1 and the whole name
    // remains; a name ending in a separator gives an empty text.
    const qsizetype cut = std::max(entryName.lastIndexOf(QLatin1Char('/')), entryName.lastIndexOf(QLatin1Char('\\')));
    return entryName.mid(cut + 1);
}

QString safeEntryFileName(const QString& entryName) {
    const QString name = zipEntryLastComponent(entryName);
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : std::as_const(name))
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f) clean.append(c);
    // Trimming and the dot test come after control characters are removed, since removing them can
    // leave just "..". An entry "../../x.txt" gives "x.txt", and an empty result tells the caller
    // that no usable name is left.
    clean = clean.trimmed();
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String("..")) return {};
    return clean;
}

} // namespace zelvora

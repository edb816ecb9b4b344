/*
 * Records the sound server's default source into an AAC stream in an MP4 file, using libav
 * libraries loaded at run time. start() creates a Run and an encoder thread, which opens source
 * and file and then starts a reader thread. The reader queues packets; the encoder decodes them,
 * resamples them, collects the samples in a FIFO and encodes them in frames of fixed size. stop()
 * lets the encoder drain these stages and finish the file, while cancel() makes it drop the
 * recording. Both threads hold the Run by shared pointer, so a reader stuck in a blocking read can
 * outlive the plug-in's own reference.
 */
#include "plugins/libav_audio_recorder_plugin.h"

#include "plugins/system_library.h"

#include <QFile>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace zelvora::host {

namespace {

// The functions of libav the recorder calls, by the library that holds them.
#define ZELVORA_LIBAV_FUNCTIONS(X) \
    X(avutil, av_audio_fifo_alloc) \
    X(avutil, av_audio_fifo_free) \
    X(avutil, av_audio_fifo_read) \
    X(avutil, av_audio_fifo_size) \
    X(avutil, av_audio_fifo_write) \
    X(avutil, av_channel_layout_copy) \
    X(avutil, av_channel_layout_default) \
    X(avutil, av_channel_layout_uninit) \
    X(avutil, av_dict_free) \
    X(avutil, av_dict_set) \
    X(avutil, av_dict_set_int) \
    X(avutil, av_frame_alloc) \
    X(avutil, av_frame_free) \
    X(avutil, av_frame_get_buffer) \
    X(avutil, av_frame_unref) \
    X(avutil, av_freep) \
    X(avutil, av_log_get_level) \
    X(avutil, av_log_set_level) \
    X(avutil, av_samples_alloc_array_and_samples) \
    X(avcodec, av_packet_alloc) \
    X(avcodec, av_packet_free) \
    X(avcodec, av_packet_rescale_ts) \
    X(avcodec, avcodec_alloc_context3) \
    X(avcodec, avcodec_find_decoder) \
    X(avcodec, avcodec_find_encoder) \
    X(avcodec, avcodec_free_context) \
    X(avcodec, avcodec_open2) \
    X(avcodec, avcodec_parameters_from_context) \
    X(avcodec, avcodec_parameters_to_context) \
    X(avcodec, avcodec_receive_frame) \
    X(avcodec, avcodec_receive_packet) \
    X(avcodec, avcodec_send_frame) \
    X(avcodec, avcodec_send_packet) \
    X(avformat, av_find_input_format) \
    X(avformat, av_interleaved_write_frame) \
    X(avformat, av_read_frame) \
    X(avformat, av_write_trailer) \
    X(avformat, avformat_alloc_output_context2) \
    X(avformat, avformat_close_input) \
    X(avformat, avformat_free_context) \
    X(avformat, avformat_new_stream) \
    X(avformat, avformat_open_input) \
    X(avformat, avformat_write_header) \
    X(avformat, avio_closep) \
    X(avformat, avio_open) \
    X(avdevice, avdevice_register_all) \
    X(swresample, swr_alloc_set_opts2) \
    X(swresample, swr_convert) \
    X(swresample, swr_free) \
    X(swresample, swr_get_out_samples) \
    X(swresample, swr_init)

// Opened at the first recording or permission check, of the major versions built against; when
// one is missing or lacks a function, no source opens and nothing else is called.
struct LibavApi {
    ZELVORA_LIBAV_FUNCTIONS(ZELVORA_API_SLOT)
    bool loaded = true;

    LibavApi() {
        // These objects may go out of scope once the functions are resolved: destroying a QLibrary
        // does not unload the library, so the pointers stay valid.
        QLibrary avutil(QStringLiteral("avutil"), LIBAVUTIL_VERSION_MAJOR);
        QLibrary avcodec(QStringLiteral("avcodec"), LIBAVCODEC_VERSION_MAJOR);
        QLibrary avformat(QStringLiteral("avformat"), LIBAVFORMAT_VERSION_MAJOR);
        QLibrary avdevice(QStringLiteral("avdevice"), LIBAVDEVICE_VERSION_MAJOR);
        QLibrary swresample(QStringLiteral("swresample"), LIBSWRESAMPLE_VERSION_MAJOR);
        ZELVORA_LIBAV_FUNCTIONS(ZELVORA_API_RESOLVE)
    }
};

const LibavApi& libav() {
    // Initialisation of a local static runs once even when threads race here, as a permission
    // check on the pool and a starting recorder may.
    static const LibavApi api;
    return api;
}

constexpr int kRecRate = 44100;
constexpr int kRecChannels = 2;
constexpr int64_t kRecBitRate = 128000;
constexpr auto kStopGrace = std::chrono::seconds(3);
// Sets the block size requested in recOpenSource(): 44100 frames x 2 channels x 2 bytes x 50 /
// 1000 = 8820 bytes. Larger blocks mean a longer wait at stop, smaller ones more packets.
constexpr int kRecBlockMs = 50;

void recRegisterDevices() {
    static std::once_flag once;
    std::call_once(once, [] {
        libav().avdevice_register_all();
        // The encoder's statistics are no news to the user's terminal.
        if (libav().av_log_get_level() > AV_LOG_ERROR) libav().av_log_set_level(AV_LOG_ERROR);
    });
}

// The default source of the sound server, as 44,100 Hz stereo; null when none opens.
AVFormatContext* recOpenSource() {
    if (!libav().loaded) return nullptr;
    recRegisterDevices();
    const AVInputFormat* pulse = libav().av_find_input_format("pulse");
    if (!pulse) return nullptr;
    AVDictionary* opts = nullptr;
    libav().av_dict_set_int(&opts, "sample_rate", kRecRate, 0);
    libav().av_dict_set_int(&opts, "channels", kRecChannels, 0);
    libav().av_dict_set(&opts, "stream_name", "Zelvora journal", 0);
    // Left to the server, a recording stream gets blocks of about two seconds, and a stop waits
    // for the block that holds its last sound: ask for a block every kRecBlockMs instead.
    libav().av_dict_set_int(&opts, "fragment_size", int64_t(kRecRate) * kRecChannels * 2 * kRecBlockMs / 1000, 0);
    AVFormatContext* in = nullptr;
    const int rc = libav().avformat_open_input(&in, "default", pulse, &opts);
    // avformat_open_input() leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    libav().av_dict_free(&opts);
    if (rc < 0) return nullptr;
    if (in->nb_streams < 1 || in->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        libav().avformat_close_input(&in);
        return nullptr;
    }
    return in;
}

QFuture<bool> recAnswer(bool value) {
    QPromise<bool> p;
    p.start();
    p.addResult(value);
    p.finish();
    return p.future();
}

} // namespace

// The state of one recording, used for a single start() and never restarted. The plug-in, the
// encoder thread and the reader each hold a shared pointer, and whichever lets go last destroys
// it. Control flags are atomic, the queue and its counters are guarded by queueLock, and the codec
// objects belong to the encoder thread.
struct LibavAudioRecorderPlugin::Run {
    QString path;
    std::thread thread;
    std::atomic<bool> stopAsked{false};
    std::atomic<bool> cancelAsked{false};
    // Set as the encoder's last step, after both promises are finished.
    std::atomic<bool> done{false};
    // Answers start(): true once source and output file are ready, before any sound is encoded.
    QPromise<bool> opened;
    // Answers stop(): true only when a complete file with sound in it has been closed.
    QPromise<bool> finished;
    QFuture<bool> finishedFuture;

    // The source's packets, read on a thread of their own: a read waits for the server's next
    // block of sound, which may be seconds away, and a stop must not wait with it.
    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<AVPacket*> queue;
    bool sourceEnded = false;
    // Counts packets ever queued, not those waiting, so next() can tell whether one arrived after
    // the stop.
    int64_t packetsRead = 0;
    bool stopSeen = false;
    int64_t readAtStop = 0;
    std::chrono::steady_clock::time_point stopDeadline;
    // Looked at only between reads; a read already under way has to return first.
    std::atomic<bool> readerQuit{false};

    AVFormatContext* in = nullptr;
    AVCodecContext* dec = nullptr;
    AVCodecContext* enc = nullptr;
    AVFormatContext* out = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    // Samples per channel sent to the encoder so far, which is also the timestamp of the next
    // frame.
    int64_t encoded = 0;
    bool headerWritten = false;

    ~Run() {
        release();
        if (in) libav().avformat_close_input(&in);
        // Packets the encoder never took, for instance after a cancel or those read after the stop
        // was served.
        for (AVPacket* p : queue) libav().av_packet_free(&p);
    }

    void wake() {
        // The flags are set without this lock. Taking it here means a waiter has either not yet
        // checked them or is already asleep, so the notification cannot fall between its check and
        // its sleep.
        std::lock_guard lock(queueLock);
        queueChanged.notify_all();
    }

    // Owns `in` once the recording runs; closes it when told to quit or when the source ends.
    static void read(std::shared_ptr<Run> run) {
        while (!run->readerQuit) {
            AVPacket* p = libav().av_packet_alloc();
            // Read outside the lock, since it can block for long and next() needs the lock to
            // notice a stop.
            const bool got = p && libav().av_read_frame(run->in, p) >= 0;
            std::lock_guard lock(run->queueLock);
            if (!got) {
                libav().av_packet_free(&p);
                run->sourceEnded = true;
                run->queueChanged.notify_all();
                break;
            }
            run->queue.push_back(p);
            ++run->packetsRead;
            run->queueChanged.notify_all();
        }
        // Closed on this thread because no other one may touch `in` while a read could be running.
        // The call also sets the pointer to null, so the destructor does not close it again.
        libav().avformat_close_input(&run->in);
    }

    // The next packet, or null when the recording is to end. After a stop the packets read so
    // far are still encoded, and the one the reader is waiting for: it holds the sound captured
    // up to the stop (a server may hand over seconds at a time). A source that delivers nothing
    // within kStopGrace ends the recording without it.
    AVPacket* next() {
        std::unique_lock lock(queueLock);
        queueChanged.wait(lock, [this] { return cancelAsked || stopAsked || sourceEnded || !queue.empty(); });
        // A cancel wins over packets still queued, whereas a stop lets them through.
        if (cancelAsked) return nullptr;
        // Taken once, at the first call that notices the stop, so later calls do not extend the
        // grace period.
        if (stopAsked && !stopSeen) {
            stopSeen = true;
            readAtStop = packetsRead;
            stopDeadline = std::chrono::steady_clock::now() + kStopGrace;
        }
        // With 40 packets read at the stop, the encoder empties the queue and then waits for
        // packet 41. Once that is encoded, packetsRead is already above 40, the wait returns at
        // once and the empty queue ends the recording.
        if (stopSeen && queue.empty())
            queueChanged.wait_until(lock, stopDeadline,
                                    [this] { return cancelAsked || sourceEnded || packetsRead > readAtStop; });
        if (cancelAsked || queue.empty()) return nullptr;
        AVPacket* p = queue.front();
        queue.pop_front();
        return p;
    }

    void release() {
        // Nothing was made when libav could not be loaded.
        if (!libav().loaded) return;
        // Frees whatever exists and nulls each pointer, so it can run after a partly failed open()
        // and again from the destructor. It leaves `in` alone, which may belong to the reader.
        if (out) {
            // avformat_free_context() does not close the file handle, so that comes first. After a
            // normal finish it is already closed and null.
            if (out->pb) libav().avio_closep(&out->pb);
            libav().avformat_free_context(out);
            out = nullptr;
        }
        libav().avcodec_free_context(&enc);
        libav().avcodec_free_context(&dec);
        libav().swr_free(&swr);
        if (fifo) libav().av_audio_fifo_free(fifo);
        fifo = nullptr;
        libav().av_packet_free(&pkt);
        libav().av_frame_free(&frame);
    }

    bool open() {
        in = recOpenSource();
        // Every failure from here on returns with the objects made so far in place; encode()
        // releases them and removes the file.
        if (!in) return false;
        const AVCodecParameters* par = in->streams[0]->codecpar;
        const AVCodec* decoder = libav().avcodec_find_decoder(par->codec_id);
        if (!decoder || !(dec = libav().avcodec_alloc_context3(decoder))) return false;
        if (libav().avcodec_parameters_to_context(dec, par) < 0 || libav().avcodec_open2(dec, decoder, nullptr) < 0) return false;

        const AVCodec* encoder = libav().avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!encoder || !(enc = libav().avcodec_alloc_context3(encoder))) return false;
        enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        enc->sample_rate = kRecRate;
        libav().av_channel_layout_default(&enc->ch_layout, kRecChannels);
        enc->bit_rate = kRecBitRate;
        enc->profile = FF_PROFILE_AAC_LOW;
        // One tick per sample, so the running sample count serves directly as the timestamp.
        enc->time_base = AVRational{1, kRecRate};

        const QByteArray file = QFile::encodeName(path);
        if (libav().avformat_alloc_output_context2(&out, nullptr, "mp4", file.constData()) < 0 || !out) return false;
        // MP4 keeps the codec's setup data in the file header rather than in the stream. The
        // encoder has to know this before it is opened.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (libav().avcodec_open2(enc, encoder, nullptr) < 0) return false;
        AVStream* st = libav().avformat_new_stream(out, nullptr);
        // Copied only after the encoder is open, because opening fills in the setup data the
        // header needs.
        if (!st || libav().avcodec_parameters_from_context(st->codecpar, enc) < 0) return false;
        st->time_base = enc->time_base;
        if (libav().avio_open(&out->pb, file.constData(), AVIO_FLAG_WRITE) < 0) return false;
        if (libav().avformat_write_header(out, nullptr) < 0) return false;
        headerWritten = true;

        // A decoder that reports no channels is taken to have the stereo layout requested from the
        // source.
        AVChannelLayout inLayout{};
        if (dec->ch_layout.nb_channels > 0)
            libav().av_channel_layout_copy(&inLayout, &dec->ch_layout);
        else
            libav().av_channel_layout_default(&inLayout, kRecChannels);
        const int rc = libav().swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &inLayout,
                                           dec->sample_fmt, dec->sample_rate, 0, nullptr);
        // Released before rc is checked, so that the failing path frees it too.
        libav().av_channel_layout_uninit(&inLayout);
        if (rc < 0 || libav().swr_init(swr) < 0) return false;
        // Room for four encoder frames, and frame_size is known only after avcodec_open2(). This
        // is a starting size: writing to the FIFO enlarges it when a block is bigger.
        fifo = libav().av_audio_fifo_alloc(enc->sample_fmt, kRecChannels, 4 * enc->frame_size);
        pkt = libav().av_packet_alloc();
        frame = libav().av_frame_alloc();
        return fifo && pkt && frame;
    }

    bool writePackets() {
        for (;;) {
            const int rc = libav().avcodec_receive_packet(enc, pkt);
            // EAGAIN means the encoder wants more input, EOF that it has been flushed completely;
            // both end the loop as a success.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return false;
            // The muxer may have chosen its own time base while writing the header, so timestamps
            // are converted from samples to that unit.
            libav().av_packet_rescale_ts(pkt, enc->time_base, out->streams[0]->time_base);
            pkt->stream_index = 0;
            // Takes over the packet's data and leaves `pkt` blank, ready for the next round.
            if (libav().av_interleaved_write_frame(out, pkt) < 0) return false;
        }
    }

    // One encoder frame out of the FIFO: a whole one, or what is left when `last`.
    bool encodeFromFifo(bool last) {
        const int want = enc->frame_size;
        // With 2500 samples waiting and a frame size of 1024, two frames go out and 452 samples
        // stay for the next call. With `last` set, those 452 leave as a short final frame, which
        // is allowed only at the end of the stream.
        while (libav().av_audio_fifo_size(fifo) >= want || (last && libav().av_audio_fifo_size(fifo) > 0)) {
            AVFrame* f = libav().av_frame_alloc();
            if (!f) return false;
            f->nb_samples = std::min(want, libav().av_audio_fifo_size(fifo));
            f->format = enc->sample_fmt;
            f->sample_rate = enc->sample_rate;
            libav().av_channel_layout_copy(&f->ch_layout, &enc->ch_layout);
            bool ok = libav().av_frame_get_buffer(f, 0) >= 0 &&
                      libav().av_audio_fifo_read(fifo, reinterpret_cast<void**>(f->data), f->nb_samples) == f->nb_samples;
            if (ok) {
                // Timestamps advance by the samples actually sent: 0, 1024, 2048 for full frames
                // of 1024.
                f->pts = encoded;
                encoded += f->nb_samples;
                ok = libav().avcodec_send_frame(enc, f) >= 0 && writePackets();
            }
            libav().av_frame_free(&f);
            if (!ok) return false;
        }
        return true;
    }

    // Resamples `input` (null: what the resampler still holds) into the FIFO.
    bool convert(const AVFrame* input) {
        const int inSamples = input ? input->nb_samples : 0;
        // An upper bound that includes samples the resampler has buffered; the real number is what
        // swr_convert() returns.
        const int room = libav().swr_get_out_samples(swr, inSamples);
        if (room <= 0) return true;
        uint8_t** planes = nullptr;
        if (libav().av_samples_alloc_array_and_samples(&planes, nullptr, kRecChannels, room, enc->sample_fmt, 0) < 0) return false;
        const int n = libav().swr_convert(swr, planes, room, input ? const_cast<const uint8_t**>(input->extended_data) : nullptr,
                                  inSamples);
        const bool ok = n >= 0 && (n == 0 || libav().av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes), n) == n);
        // All planes share one allocation that starts at planes[0]; the array of pointers is a
        // second one and must go after it.
        libav().av_freep(&planes[0]);
        libav().av_freep(&planes);
        return ok;
    }

    bool decodePacket(const AVPacket* p) {
        if (libav().avcodec_send_packet(dec, p) < 0) return false;
        for (;;) {
            const int rc = libav().avcodec_receive_frame(dec, frame);
            // One packet can yield no frame, one or several. EAGAIN says this packet is used up
            // and the next is needed.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) return false;
            const bool ok = convert(frame) && encodeFromFifo(false);
            // `frame` is reused for each decoded block, so its buffers are dropped on failure as
            // well.
            libav().av_frame_unref(frame);
            if (!ok) return false;
        }
    }

    static void work(std::shared_ptr<Run> run) { run->encode(run); }

    // Body of the encoder thread. Both promises are finished on every path, so whoever waits for
    // start() or stop() gets an answer.
    void encode(const std::shared_ptr<Run>& self) {
        if (!open()) {
            release();
            // No reader was started on this path, so closing the source falls to this thread.
            if (in) libav().avformat_close_input(&in);
            // A header may have gone out before a later step failed.
            QFile::remove(path);
            opened.addResult(false);
            opened.finish();
            finished.addResult(false);
            finished.finish();
            done = true;
            return;
        }
        // Started only after open(), since from here on the reader owns `in`. It is detached
        // because joining it could mean waiting for a blocked read; its copy of `self` keeps the
        // Run alive meanwhile.
        std::thread(&Run::read, self).detach();
        opened.addResult(true);
        opened.finish();
        bool ok = true;
        while (AVPacket* p = next()) {
            ok = decodePacket(p);
            libav().av_packet_free(&p);
            if (!ok) break;
        }
        // Tells the reader to close the source, whichever way the loop ended.
        readerQuit = true;
        if (!cancelAsked && ok) {
            // Drained in the order the sound travels: the resampler's remainder, then the FIFO
            // with its short last frame, then the encoder through a null frame. Another order
            // would lose the tail of the recording.
            ok = convert(nullptr) && encodeFromFifo(true) && libav().avcodec_send_frame(enc, nullptr) >= 0 && writePackets();
            // The call comes before `&& ok`, so the trailer is written even when draining failed.
            ok = libav().av_write_trailer(out) == 0 && ok;
            // Closing writes out buffered data, so an error here also means an incomplete file.
            if (out->pb) ok = libav().avio_closep(&out->pb) == 0 && ok;
            // A recording stopped before any sound arrived counts as failed, and its file is
            // removed.
            ok = ok && encoded > 0;
        } else {
            ok = false;
        }
        // Closes the output file if a cancel or an error left it open, before it is removed.
        release();
        if (!ok) QFile::remove(path);
        finished.addResult(ok);
        finished.finish();
        done = true;
    }
};

LibavAudioRecorderPlugin::LibavAudioRecorderPlugin() = default;

LibavAudioRecorderPlugin::~LibavAudioRecorderPlugin() {
    // Waits for the encoder thread. A recording that is still being finished after stop() is
    // dropped too, unless it is already past its check for a cancel.
    cancel();
}

void LibavAudioRecorderPlugin::_join() {
    // The thread must be joined before its Run is released, because destroying a joinable
    // std::thread ends the program. Blocks until the encoder is done.
    if (_run && _run->thread.joinable()) _run->thread.join();
    _run.reset();
}

QFuture<bool> LibavAudioRecorderPlugin::hasPermission() {
    // Tries to open the real source and closes it again; success is the answer. It runs on the
    // pool because opening can wait for the sound server.
    return QtConcurrent::run([] {
        AVFormatContext* in = recOpenSource();
        const bool ok = in != nullptr;
        if (in) libav().avformat_close_input(&in);
        return ok;
    });
}

QFuture<bool> LibavAudioRecorderPlugin::start(const QString& path) {
    if (isRecording()) return recAnswer(false);
    // A previous recording may still be draining after stop(), which isRecording() no longer
    // reports. Its file is finished first, so this call can block for that time.
    _join();
    _run = std::make_shared<Run>();
    Run* run = _run.get();
    run->path = path;
    // The promises are started and their futures taken before the thread exists, as the encoder
    // may answer at once.
    run->opened.start();
    run->finished.start();
    run->finishedFuture = run->finished.future();
    QFuture<bool> openedFuture = run->opened.future();
    run->thread = std::thread(&Run::work, _run);
    return openedFuture;
}

QFuture<bool> LibavAudioRecorderPlugin::stop() {
    if (!_run) return recAnswer(false);
    // The flag is set before wake(), so the woken encoder finds it. The Run stays in place
    // afterwards, and a second stop() returns the same future.
    _run->stopAsked = true;
    _run->wake();
    return _run->finishedFuture;
}

void LibavAudioRecorderPlugin::cancel() {
    if (!_run) return;
    _run->cancelAsked = true;
    _run->wake();
    // Blocks until the encoder has removed the file. When the recording had already ended, this
    // only drops the Run and the file stays.
    _join();
}

bool LibavAudioRecorderPlugin::isRecording() const {
    // True from start() on, even while the source is still opening, and false as soon as a stop is
    // asked for, though the file may not be complete yet.
    return _run && !_run->done && !_run->stopAsked && !_run->cancelAsked;
}

} // namespace zelvora::host

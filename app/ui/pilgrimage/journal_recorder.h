#pragma once

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>


namespace zelvora {

// The microphone of the journal: AAC-LC at 128 kbit/s, 44,100 Hz, two channels, written by
// ffmpeg from the sound server's default source with no processing of its own. The file grows
// in a hidden folder beside the journal and takes its name there only when the recording ended
// well, so a recording that was dropped or cut off never shows as a journal file.
class JournalRecorder : public QObject {
    Q_OBJECT
  public:
    explicit JournalRecorder(QObject* parent = nullptr);
    ~JournalRecorder() override;

    // Starts recording for `target` (a path in the journal folder); true once the source and
    // the file are open, false when no capture source opens (no sound server, no source, no
    // encoder), when a recording runs already, or when the target's folder cannot be used.
    QCoro::Task<bool> start(QString target);
    // Ends the recording; the path of the finished file, or none when nothing whole was written.
    QCoro::Task<std::optional<QString>> stop();
    // Ends the recording at once and deletes what it wrote.
    void drop();
    bool recording() const { return _process != nullptr; }
    // The file being written, empty when none.
    QString partPath() const { return _part; }

    // The hidden folder of unfinished recordings beside `journalDir`.
    static QString partFolder(const QString& journalDir);
    // ffmpeg's input options; tests put a generated tone in place of the microphone.
    static QStringList& inputArgs();
    static QString& program();

  Q_SIGNALS:
    void started();

  private:
    void _sweep(const QString& folder);

    QPointer<QProcess> _process;
    QString _part;
    QString _target;
    QByteArray _log;
    bool _opened = false;
};

} // namespace zelvora

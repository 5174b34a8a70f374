#pragma once

#include "http_types.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <memory>

// Part of a file, for plain and range requests.
class FileSource : public BodySource
{
public:
    FileSource(const QString &path, qint64 start, qint64 length);
    bool isOpen() const { return m_file.isOpen(); }
    QByteArray read(qint64 max) override;
    bool atEnd() const override { return m_left <= 0; }

private:
    QFile m_file;
    qint64 m_left;
};

// An endless MPEG-TS stream: the clip over and over, paced at its own bit rate after a short
// burst, like a broadcast.
class LiveSource : public BodySource
{
public:
    LiveSource(std::shared_ptr<const QByteArray> clip, double seconds);
    QByteArray read(qint64 max) override;
    bool atEnd() const override { return false; }

private:
    std::shared_ptr<const QByteArray> m_clip;
    double m_rate; // bytes per second
    qint64 m_pos = 0;
    qint64 m_sent = 0;
    QElapsedTimer m_clock;
};

// Answers a GET or HEAD for a file, honouring a "Range: bytes=..." header.
HttpResponse fileResponse(const HttpRequest &request, const QString &path, const QByteArray &contentType);

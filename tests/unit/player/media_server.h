#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A small HTTP server for media files on 127.0.0.1 and a free port, running on its own threads so
// that it keeps serving while the caller's thread is blocked. Paths:
//   /<file>         the file, with byte ranges
//   /live/<file>    the file looped forever at its own bitrate after a short burst (a live channel)
//   /stall/<file>   the first quarter of the file, then the connection stays silent
// Every request is logged with its user agent.
class MediaServer
{
public:
    struct Request {
        QString path;
        QByteArray userAgent;
        QList<QByteArray> headerNames;
    };

    // root: folder of the served files. liveSeconds: play time of a file served under /live/.
    explicit MediaServer(const QString &root, double liveSeconds = 10.0);
    ~MediaServer();

    bool start();
    void stop();
    quint16 port() const { return m_port; }
    QString url(const QString &path) const;

    QList<Request> requests() const;
    int openConnections() const { return m_open.load(); }

private:
    void acceptLoop();
    void serve(int fd);

    QString m_root;
    double m_liveSeconds;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_open{0};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Finished workers are joined as new connections come, so their stacks do not pile up.
    std::vector<Worker> m_workers;
    std::vector<int> m_clients;
    QList<Request> m_requests;
};

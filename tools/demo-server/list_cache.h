#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// Big generated bodies, built once on a worker thread and then served from memory. Requests
// that arrive while a body is being built wait for it instead of starting another build.
// Threading: get() and the callbacks run on the owner's thread; build functions run elsewhere.
class ListCache : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(const QByteArray &)>;
    explicit ListCache(QObject *parent = nullptr) : QObject(parent) {}

    void get(const QString &key, std::function<QByteArray()> build, Done done);
    // Starts building without anyone waiting, so the first real request is fast.
    void warm(const QString &key, std::function<QByteArray()> build);

private:
    QHash<QString, QByteArray> m_ready;
    QHash<QString, QList<Done>> m_waiting;
};

#pragma once

#include <QObject>
#include <QStringList>

class FaultTable;
class QTimer;

// A provider's bad day on a timer: every period the fault table is replaced by the next set of
// the cycle (quiet, a 100,000-item list, slow answers, 500s, cut-off bodies, malformed bodies,
// stalled and refused streams, the device service away), then it starts over.
// Threading: the server's thread. While it runs it owns the table's rules.
class FaultRotation : public QObject
{
    Q_OBJECT
public:
    explicit FaultRotation(FaultTable *table, QObject *parent = nullptr);

    static constexpr int kMaxPeriodSeconds = 86400;

    // periodMs 0 stops the rotation and clears the table.
    void start(int periodMs);
    int periodMs() const { return m_periodMs; }
    int phase() const { return m_phase; }

    static const QList<QStringList> &cycle();

private:
    void apply();

    FaultTable *m_table;
    QTimer *m_timer;
    int m_periodMs = 0;
    int m_phase = 0;
};

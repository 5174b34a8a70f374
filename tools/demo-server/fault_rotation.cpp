/*
 * Swaps the rules of a fault table on a timer, walking through a fixed list of rule sets. start()
 * resets the phase and applies the first set at once; each timeout then advances the phase and
 * calls apply() again.
 */
#include "fault_rotation.h"

#include "fault_table.h"

#include <QTimer>

FaultRotation::FaultRotation(FaultTable *table, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 1) % int(cycle().size());
        apply();
    });
}

const QList<QStringList> &FaultRotation::cycle()
{
    // Rules split at their last "=", so "action=get_series=items:100000" has the pattern
    // "action=get_series".
    static const QList<QStringList> sets = {
        {},
        {QStringLiteral("_streams=items:100000"), QStringLiteral("action=get_series=items:100000")},
        {QStringLiteral("*=delay:2500")},
        {QStringLiteral("player_api.php=status:500"), QStringLiteral("api/=status:500"),
         QStringLiteral("/3/=status:500"), QStringLiteral("images/=status:500")},
        {QStringLiteral("player_api.php=truncate"), QStringLiteral("api/=truncate"), QStringLiteral("/3/=drop:200"),
         QStringLiteral("images/=drop:500")},
        {QStringLiteral("player_api.php=html"), QStringLiteral("api/=nulldata"), QStringLiteral("/3/=texttype")},
        {QStringLiteral("/live/=stall:65536,20000"), QStringLiteral("/movie/=status:403"),
         QStringLiteral("/series/=status:403"), QStringLiteral("timeshift=status:403")},
        {QStringLiteral("api/=drop:0")},
    };
    return sets;
}

void FaultRotation::start(int periodMs)
{
    m_periodMs = qMax(0, periodMs);
    m_phase = 0;
    // Stopped first, so that a period of 0 leaves no old timer running.
    m_timer->stop();
    apply();
    if (m_periodMs > 0)
        m_timer->start(m_periodMs);
}

void FaultRotation::apply()
{
    // Removes every rule in the table, including ones added by others since the last phase.
    m_table->clear();
    if (m_periodMs == 0)
        return;
    for (const QString &rule : cycle().at(m_phase)) {
        if (const auto fault = Fault::parse(rule))
            m_table->add(*fault);
    }
}

#pragma once

#include "http_types.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

// Misbehaviour injected into matching responses, for reliability tests.
// A rule is written PATTERN=KIND[:ARG][@TIMES]:
//   PATTERN  "*" for every request, otherwise text that the request's path and query must contain
//            (for example "/live/" or "action=get_live_streams");
//   KIND     delay:MS | stall:BYTES[,MS] | drop:BYTES | status:CODE (403, 429, 500 ...) |
//            html | truncate[:BYTES] | texttype | nulldata ({"data":null}, for the device service) |
//            items:N (a JSON list answer grown to N items);
//   TIMES    how many matching requests it applies to (default: all).
struct Fault {
    enum Kind { Delay, Stall, Drop, Status, Html, Truncate, TextType, NullData, Items };
    QString pattern;
    Kind kind = Delay;
    qint64 arg = 0;
    qint64 arg2 = 0;
    int remaining = -1; // -1: unlimited

    static std::optional<Fault> parse(const QString &rule);
    QString toString() const;
};

class FaultTable
{
public:
    void add(const Fault &fault) { m_faults.append(fault); }
    void clear() { m_faults.clear(); }
    QJsonArray toJson() const;

    // The faults that apply to this request, counting their use.
    QList<Fault> take(const HttpRequest &request);

private:
    QList<Fault> m_faults;
};

// Wraps a handler so the table's faults shape its responses.
Handler withFaults(FaultTable *table, Handler inner);

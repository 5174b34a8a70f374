#pragma once

#include <QString>

// Catch-up addresses of M3U channels, built from the playlist's catch-up attributes.
namespace CatchupUrl {

struct Request {
    QString streamUrl; // the channel's live address
    QString type;      // "default", "append", "shift", "flussonic" or "fs", "xc"; any case
    QString source;    // the address template, for default and append
    qint64 start = 0;  // the programme, seconds since the epoch
    qint64 stop = 0;
    qint64 now = 0;
};

// Whether a channel with these attributes offers catch-up at all.
bool offered(const QString &type, const QString &source);

// Fills a template's placeholders: {utc} {start} ${start}, {utcend} {end} ${end}, {lutc} {now}
// {timestamp} ${timestamp}, {duration} and {duration:N} (seconds, divided by N), {offset}
// (seconds since the start) and {Y} {m} {d} {H} {M} {S} of the start in UTC.
QString expand(const QString &pattern, qint64 start, qint64 stop, qint64 now);

// The address that plays the programme; empty when none can be built (no catch-up, an address
// of the wrong shape, a stop before the start).
QString build(const Request &request);

} // namespace CatchupUrl

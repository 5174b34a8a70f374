/*
 * Parses fault rules, keeps them in a table and applies them around a request handler. For each
 * request withFaults() takes the matching rules once, then uses them in stages: delays first, then
 * a canned answer in place of the handler, otherwise changes to the handler's own response. Stall
 * and drop are only noted in the response here; the connection acts on them while sending.
 */
#include "fault_table.h"

#include "big_list.h"

#include <QTimer>

#include <optional>

std::optional<Fault> Fault::parse(const QString &rule)
{
    // The last "=" is used because a pattern may contain one itself: "action=get_series=items:5"
    // gives the pattern "action=get_series". An empty pattern is refused.
    const qsizetype eq = rule.lastIndexOf(u'=');
    if (eq <= 0)
        return std::nullopt;
    Fault f;
    f.pattern = rule.left(eq);
    QString action = rule.mid(eq + 1);
    const qsizetype at = action.indexOf(u'@');
    if (at >= 0) {
        bool ok = false;
        f.remaining = action.mid(at + 1).toInt(&ok);
        // A count has to be positive: "drop:0@3" applies three times, while "@0" or "@x" makes the
        // whole rule invalid.
        if (!ok || f.remaining <= 0)
            return std::nullopt;
        action = action.left(at);
    }
    const QString kind = action.section(u':', 0, 0).toLower();
    const QString arg = action.section(u':', 1);
    bool ok = true;
    // Collects failures in ok, so the branches below can convert freely and a single check at the
    // end rejects the rule. A missing number fails as well, so "delay" alone is invalid.
    auto number = [&ok](const QString &text) {
        bool good = false;
        const qint64 v = text.toLongLong(&good);
        ok = ok && good && v >= 0;
        return v;
    };
    if (kind == u"delay") {
        f.kind = Fault::Delay;
        f.arg = number(arg);
    } else if (kind == u"stall") {
        f.kind = Fault::Stall;
        f.arg = number(arg.section(u',', 0, 0));
        // Without a second number arg2 stays 0, and the connection then stalls with no timer to
        // end it.
        if (arg.contains(u','))
            f.arg2 = number(arg.section(u',', 1));
    } else if (kind == u"drop") {
        f.kind = Fault::Drop;
        f.arg = number(arg);
    } else if (kind == u"status") {
        f.kind = Fault::Status;
        f.arg = number(arg);
        ok = ok && f.arg >= 100 && f.arg <= 599;
    } else if (kind == u"html") {
        f.kind = Fault::Html;
    } else if (kind == u"truncate") {
        f.kind = Fault::Truncate;
        f.arg = arg.isEmpty() ? -1 : number(arg);
    } else if (kind == u"texttype") {
        f.kind = Fault::TextType;
    } else if (kind == u"nulldata") {
        f.kind = Fault::NullData;
    } else if (kind == u"items") {
        f.kind = Fault::Items;
        f.arg = number(arg);
        ok = ok && f.arg <= 1'000'000; // the answer is built in memory
    } else {
        return std::nullopt;
    }
    if (!ok)
        return std::nullopt;
    return f;
}

QString Fault::toString() const
{
    // Indexed by kind, so the order has to follow the Kind enum.
    static const char *names[] = {"delay", "stall", "drop", "status", "html", "truncate", "texttype", "nulldata", "items"};
    QString s = pattern + u'=' + QString::fromLatin1(names[kind]);
    if (kind == Delay || kind == Drop || kind == Status || kind == Items || (kind == Truncate && arg >= 0))
        s += u':' + QString::number(arg);
    if (kind == Stall)
        s += u':' + QString::number(arg) + u',' + QString::number(arg2);
    // Shows the uses still left and not the original count.
    if (remaining >= 0)
        s += u'@' + QString::number(remaining);
    return s;
}

QJsonArray FaultTable::toJson() const
{
    QJsonArray out;
    for (const Fault &f : m_faults)
        out.append(f.toString());
    return out;
}

QList<Fault> FaultTable::take(const HttpRequest &request)
{
    QList<Fault> hits;
    const QString target = QString::fromUtf8(request.target);
    for (auto it = m_faults.begin(); it != m_faults.end();) {
        // The target is the raw text with its query, the path is decoded. Checking both lets
        // "/live/" match a request for "/%6Cive/1" too.
        if (it->pattern == u"*" || target.contains(it->pattern) || request.path.contains(it->pattern)) {
            hits.append(*it);
            // Unlimited rules hold -1 and are never counted down. With "@2" the second match
            // reaches 0 and erases the rule; erase() already returns the next element, hence the
            // continue.
            if (it->remaining > 0 && --it->remaining == 0) {
                it = m_faults.erase(it);
                continue;
            }
        }
        ++it;
    }
    return hits;
}

namespace {

// Works in table order, so a later stall or drop replaces an earlier one, and items before
// truncate cuts the grown list.
void shape(const QList<Fault> &faults, HttpResponse &r)
{
    for (const Fault &f : faults) {
        switch (f.kind) {
        case Fault::Stall:
            r.stallAfter = f.arg;
            r.stallMs = int(f.arg2);
            break;
        case Fault::Drop:
            r.dropAfter = f.arg;
            break;
        case Fault::Items:
            if (!r.source && r.status == 200)
                r.body = growJsonArray(r.body, f.arg);
            break;
        case Fault::Truncate:
            if (!r.source) {
                // A body of 101 bytes is cut to 50 by default. Content-Length is computed later
                // from the cut body, so the client sees a complete response with broken content,
                // unlike with drop.
                const qint64 keep = f.arg >= 0 ? f.arg : r.body.size() / 2;
                r.body.truncate(qMin<qint64>(keep, r.body.size()));
            }
            break;
        case Fault::TextType:
            r.contentType = "text/plain; charset=utf-8";
            break;
        default:
            break;
        }
    }
}

} // namespace

Handler withFaults(FaultTable *table, Handler inner)
{
    return [table, inner = std::move(inner)](const HttpRequest &request, Reply reply) {
        // Comes before take(), so control requests use up no counts and a "*" rule cannot block
        // them.
        if (request.path.startsWith(u"/_control"))
            return inner(request, std::move(reply));
        const QList<Fault> faults = table->take(request);
        if (faults.isEmpty())
            return inner(request, std::move(reply));
        qint64 delay = 0;
        for (const Fault &f : faults) {
            // Delays add up: rules of 1000 and 1500 wait 2500 ms.
            if (f.kind == Fault::Delay)
                delay += f.arg;
        }
        // Holds copies, because it may run from the timer after this call has returned.
        auto run = [faults, inner, request, reply]() {
            // The first status, nulldata or html rule decides the answer. The inner handler is
            // then not called, so the request changes nothing, and shape() is not applied either.
            for (const Fault &f : faults) {
                if (f.kind == Fault::Status) {
                    reply(HttpResponse::error(int(f.arg)));
                    return;
                }
                if (f.kind == Fault::NullData) {
                    reply(HttpResponse::json(R"({"data":null})"));
                    return;
                }
                if (f.kind == Fault::Html) {
                    reply(HttpResponse::text("<!DOCTYPE html><html><head><title>Maintenance</title></head>"
                                             "<body><h1>Service temporarily unavailable</h1></body></html>\n",
                                             "text/html; charset=utf-8"));
                    return;
                }
            }
            inner(request, [faults, reply](HttpResponse r) {
                shape(faults, r);
                reply(std::move(r));
            });
        };
        if (delay > 0)
            QTimer::singleShot(int(delay), run);
        else
            run();
    };
}

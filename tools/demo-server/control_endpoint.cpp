/*
 * Answers requests under the control prefix by reading or changing the shared server context, and
 * leaves other paths to the caller. A true result means a reply has already been sent, errors
 * included, so the caller must not answer again.
 */
#include "control_endpoint.h"

#include "server_context.h"

#include <QJsonDocument>
#include <QJsonObject>

bool ControlEndpoint::handle(const HttpRequest &request, const Reply &reply)
{
    if (!request.path.startsWith(u"/_control/"))
        return false;
    // The prefix is 10 characters long, so "/_control/faults/clear" leaves "faults/clear".
    const QString what = request.path.mid(10);
    auto json = [&reply](const QJsonObject &o, int status = 200) {
        reply(HttpResponse::json(QJsonDocument(o).toJson(QJsonDocument::Compact), status));
    };
    if (what == u"health") {
        json({{"ok", true}, {"base_url", m_context->baseUrl}});
    } else if (what == u"faults" && request.method == "GET") {
        json({{"faults", m_context->faults.toJson()}});
    } else if (what == u"faults" && request.method == "POST") {
        // Rules are collected first and added only once every line has parsed, so a bad third line
        // leaves the table as it was. Blank lines are skipped, and an empty body adds nothing.
        QList<Fault> parsed;
        for (const QByteArray &line : request.body.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const auto f = Fault::parse(QString::fromUtf8(line.trimmed()));
            if (!f) {
                json({{"error", QStringLiteral("invalid rule: ") + QString::fromUtf8(line.trimmed())}}, 400);
                return true;
            }
            parsed.append(*f);
        }
        for (const Fault &f : parsed)
            m_context->faults.add(f);
        json({{"faults", m_context->faults.toJson()}});
    } else if (what == u"faults/clear" && request.method == "POST") {
        m_context->faults.clear();
        json({{"faults", m_context->faults.toJson()}});
    } else if (what == u"clock" && request.method == "POST") {
        // toLongLong returns 0 on failure too, so only ok tells a valid offset of 0 from bad text.
        bool ok = false;
        const qint64 offset = request.param(QStringLiteral("offset")).toLongLong(&ok);
        if (!ok) {
            json({{"error", QStringLiteral("offset must be a number of seconds")}}, 400);
            return true;
        }
        m_context->options.clockOffset = offset;
        json({{"clock_offset", offset}});
    } else if (what == u"rotate" && request.method == "POST") {
        bool ok = false;
        const int seconds = request.param(QStringLiteral("seconds")).toInt(&ok);
        if (!ok || seconds < 0 || seconds > FaultRotation::kMaxPeriodSeconds) {
            json({{"error", QStringLiteral("seconds must be a number from 0 to a day")}}, 400);
            return true;
        }
        // The range check comes first because start takes milliseconds: a day is 86,400,000, which
        // still fits an int.
        m_context->rotation->start(seconds * 1000);
        json({{"period_ms", seconds * 1000}, {"faults", m_context->faults.toJson()}});
    } else {
        // A known name with the wrong method also ends here, such as GET on "clock".
        reply(HttpResponse::error(404));
    }
    return true;
}

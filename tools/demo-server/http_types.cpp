/*
 * Builds the ready-made replies and the phrases that go with status codes. Each factory starts
 * from a default HttpResponse, so headers, the body source and the fault fields stay unset until
 * the caller changes them.
 */
#include "http_types.h"

HttpResponse HttpResponse::json(const QByteArray &body, int status)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    return r;
}

HttpResponse HttpResponse::text(const QByteArray &body, const QByteArray &type, int status)
{
    HttpResponse r;
    r.status = status;
    r.contentType = type;
    r.body = body;
    return r;
}

HttpResponse HttpResponse::error(int status, const QByteArray &message)
{
    // With no message the phrase itself becomes the body, so error(404) sends "Not Found" and a
    // newline.
    return text(message.isEmpty() ? reasonPhrase(status) + "\n" : message, "text/plain; charset=utf-8", status);
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // A code outside the table still gets a non-empty phrase: 418 gives "Status".
    default: return "Status";
    }
}

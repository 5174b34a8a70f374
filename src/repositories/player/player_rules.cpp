/*
 * Decides and formats things around playback: when to save, offer or drop a resume position, which
 * file or programme comes next, where the picture window sits and what a stream error means. The
 * functions share no changing state; the clock and the player's values come in as arguments, and
 * acting on a result is left to the caller. videoFilesBeside, indexOfPath and neighbourIndex work
 * as a chain that lists the files, finds the current one and steps from it. Unusable input gives a
 * neutral result such as 0, -1, null or empty text.
 */
#include "repositories/player/player_rules.h"

#include "repositories/util/util_repository.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace PlayerRules {

ResumeDecision resumeDecision(double positionSeconds, double durationSeconds)
{
    // Values that are not finite count as 0, because converting them to an integer is undefined.
    const qint64 position = std::isfinite(positionSeconds) ? qint64(std::floor(positionSeconds)) : 0;
    const qint64 duration = std::isfinite(durationSeconds) ? qint64(std::floor(durationSeconds)) : 0;
    // Within the first 10 seconds, or without a known duration, the default decision is returned.
    if (position <= 10 || duration <= 0)
        return {};
    // Position 900 of 3600 is saved as 0.25. At 3570 exactly 30 seconds remain, which is not more
    // than 30, so the entry is removed instead.
    if (duration - position > 30)
        return {ResumeAction::save, std::min(1.0, double(position) / double(duration))};
    return {ResumeAction::remove, 0.0};
}

qint64 resumeOfferSeconds(double durationSeconds, double fraction)
{
    if (!std::isfinite(durationSeconds) || !std::isfinite(fraction) || durationSeconds <= 0 || fraction <= 0)
        return 0;
    // The duration is floored first because resumeDecision also divided by whole seconds. 3600.9
    // at 0.25 gives 900. As resumeEntry stores two decimals, the offer can differ from the real
    // position by about half a percent of the duration.
    return qint64(std::floor(std::floor(durationSeconds) * fraction));
}

QString resumePositionText(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    const auto two = [](qint64 v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    const qint64 hours = seconds / 3600;
    const QString rest = two((seconds % 3600) / 60) + u':' + two(seconds % 60);
    // Hours appear only when there are some: 125 gives "02:05" and 3725 gives "01:02:05". Padding
    // does not cut, so 100 hours keep three digits.
    return hours > 0 ? two(hours) + u':' + rest : rest;
}

bool removeNearEnd(double durationSeconds, double positionSeconds)
{
    // The comparisons are negated so that a not-a-number fails them too; "duration < 1.0" would
    // let it pass.
    if (!(durationSeconds >= 1.0) || !(positionSeconds >= 1.0))
        return false;
    const qint64 remaining = qint64(std::floor(durationSeconds - positionSeconds));
    // Both bounds are exclusive, leaving 6 to 29 whole seconds. With a duration of 100, position
    // 75.5 leaves 24 and gives true, while 95 leaves 5 and gives false.
    return remaining > 5 && remaining < 30;
}

int neighbourIndex(int count, int current, bool next)
{
    // Rejects the -1 of indexOfPath; otherwise "next" from an unknown file would become index 0.
    if (current < 0 || current >= count)
        return -1;
    const int target = next ? current + 1 : current - 1;
    // There is no wrap-around: of 3 entries, next from index 2 and previous from index 0 both give
    // -1.
    return target >= 0 && target < count ? target : -1;
}

QStringList videoFilesBeside(const QString &path)
{
    const QFileInfo file(path);
    QDir dir = file.absoluteDir();
    if (!dir.exists())
        return {};
    QStringList files;
    // Hidden files are included. Sorting is left to the comparison below, as QDir's own orders do
    // not compare digit runs by value the way compareNames does.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isFile() && UtilRepository::isVideoFile(entry.fileName()))
            files.append(entry.absoluteFilePath());
    }
    std::stable_sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        const int order = compareNames(QFileInfo(a).fileName(), QFileInfo(b).fileName());
        // Names such as "a1.mp4" and "a01.mp4" compare as equal, so the full path decides. The
        // order then does not depend on how the directory was read.
        return order != 0 ? order < 0 : a < b;
    });
    return files;
}

// Orders "ep2" before "ep10", where a plain text comparison would do the reverse, and ignores
// case. A result of 0 does not mean identical text: "ep01" and "EP1" compare as equal.
int compareNames(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            // Runs of digits compare by value: leading zeros dropped, then length, then digits.
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            qsizetype si = i, sj = j;
            // Stopping one short of the end keeps the last digit, so "000" is compared as "0" and
            // not as an empty run.
            while (si + 1 < ei && a.at(si) == u'0')
                ++si;
            while (sj + 1 < ej && b.at(sj) == u'0')
                ++sj;
            // Without leading zeros the longer run is the larger number, so 10 comes after 9.
            // Working on the text avoids overflow on very long runs.
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            const int digits = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
            if (digits != 0)
                return digits < 0 ? -1 : 1;
            // Equal values can have runs of different length, such as "007" and "7", so each index
            // jumps to the end of its own run.
            i = ei;
            j = ej;
            continue;
        }
        const int chars = QStringView(a).mid(i, 1).compare(QStringView(b).mid(j, 1), Qt::CaseInsensitive);
        if (chars != 0)
            return chars < 0 ? -1 : 1;
        ++i;
        ++j;
    }
    // At least one name is used up here. The one with text left sorts later, so "ep" comes before
    // "ep2".
    return (a.size() - i) == (b.size() - j) ? 0 : (a.size() - i < b.size() - j ? -1 : 1);
}

int indexOfPath(const QStringList &files, const QString &path)
{
    // videoFilesBeside returns absolute paths and the search compares exact strings, so a relative
    // path has to be made absolute first.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return int(files.indexOf(absolute));
}

static std::optional<qint64> seconds(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool isOnAir(const ProgramModel &program, qint64 nowSeconds)
{
    const auto start = seconds(program.start);
    const auto end = seconds(program.end);
    // Both ends are exclusive: a programme from 1000 to 2000 is on air from 1001 to 1999. An
    // unreadable start or end counts as not on air.
    return start && end && *start < nowSeconds && *end > nowSeconds;
}

double elapsedShare(const ProgramModel &program, qint64 nowSeconds)
{
    const auto start = seconds(program.start);
    const auto end = seconds(program.end);
    // Refusing an end at or before the start also keeps the division below from dividing by zero.
    if (!start || !end || *end <= *start)
        return 0.0;
    // For 1000 to 3000, time 1500 gives 0.25; times before the start give 0 and times after the
    // end give 1.
    return std::clamp(double(nowSeconds - *start) / double(*end - *start), 0.0, 1.0);
}

ProgrammeInfo liveProgrammes(const ProgramModelList &programs, qint64 nowSeconds)
{
    for (qsizetype i = 0; i < programs.size(); ++i) {
        // List entries may be null and are tested before use. If programmes overlap, the first
        // match in list order wins.
        if (programs.at(i) && isOnAir(*programs.at(i), nowSeconds))
            return {programs.at(i), i + 1 < programs.size() ? programs.at(i + 1) : nullptr};
    }
    // With nothing on air the current programme is null, yet the second list entry, if there is
    // one, is still given as next.
    return {nullptr, programs.size() > 1 ? programs.at(1) : nullptr};
}

ProgrammeInfo catchUpProgrammes(const ProgramModelList &programs, int index)
{
    // Here the caller's index selects the programme and the clock plays no part. At the last
    // entry, next is null.
    if (index < 0 || index >= programs.size())
        return {};
    return {programs.at(index), index + 1 < programs.size() ? programs.at(index + 1) : nullptr};
}

QString resolutionText(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    return QString::number(width) + QStringLiteral(" x ") + QString::number(height);
}

double snapSubtitleSize(double size)
{
    const double step = (subtitleSizeMax - subtitleSizeMin) / subtitleSizeSteps;
    // The finite test precedes clamp, which would pass a not-a-number on; such a size becomes the
    // minimum.
    const double bounded = std::clamp(std::isfinite(size) ? size : subtitleSizeMin, subtitleSizeMin, subtitleSizeMax);
    // Steps are counted from the minimum, not from zero, so the result lies on the same grid
    // whatever the minimum is.
    return subtitleSizeMin + std::round((bounded - subtitleSizeMin) / step) * step;
}

QString subtitleSizeText(double size)
{
    QString text = QString::number(size, 'f', 6);
    // Trailing zeros go, but one decimal stays: 40 becomes "40.0" and 37.5 stays "37.5".
    while (text.endsWith(u'0') && !text.endsWith(QLatin1String(".0")))
        text.chop(1);
    return text;
}

int pictureCorner(int stored)
{
    // Values outside 0 to 3 become 0, which pictureWindowRect places at the bottom right.
    return stored >= 0 && stored <= 3 ? stored : 0;
}

QRect pictureWindowRect(const QRect &available, int corner, const QSize &size)
{
    QRect rect(QPoint(0, 0), size);
    // Moving by the same corner on both rectangles cancels QRect's inclusive right and bottom
    // edges. In a 1920 by 1080 area at the origin, a 400 by 225 window in corner 0 starts at
    // (1520, 855). The size is not reduced to fit.
    switch (pictureCorner(corner)) {
    case 1: rect.moveTopRight(available.topRight()); break;
    case 2: rect.moveTopLeft(available.topLeft()); break;
    case 3: rect.moveBottomLeft(available.bottomLeft()); break;
    default: rect.moveBottomRight(available.bottomRight()); break;
    }
    return rect;
}

StreamFailure classifyStreamFailure(const QStringList &engineMessages)
{
    static const QRegularExpression httpStatus(QStringLiteral("\\b(?:HTTP error|Server returned)\\s*(\\d{3})"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression serverText(
        QStringLiteral("Server returned (4XX|5XX|400|401|403|404|Forbidden|Unauthorized|Not Found)"),
        QRegularExpression::CaseInsensitiveOption);
    // Newest first: the last message names the final cause.
    for (auto it = engineMessages.crbegin(); it != engineMessages.crend(); ++it) {
        const QString &text = *it;
        const QRegularExpressionMatch match = httpStatus.match(text);
        int code = match.hasMatch() ? match.captured(1).toInt() : 0;
        // Reached only if no three-digit status was found; covers replies that name the status by
        // word or by class.
        if (!code) {
            const QRegularExpressionMatch named = serverText.match(text);
            if (named.hasMatch()) {
                // Lower-cased because the pattern ignores case. "5XX" becomes 500 and so counts as
                // busy; "4XX" becomes 400, which belongs to no group below and leaves the decision
                // to the text tests.
                const QString word = named.captured(1).toLower();
                if (word == QLatin1String("forbidden"))
                    code = 403;
                else if (word == QLatin1String("unauthorized"))
                    code = 401;
                else if (word == QLatin1String("not found"))
                    code = 404;
                else if (word == QLatin1String("5xx"))
                    code = 500;
                else if (word == QLatin1String("4xx"))
                    code = 400;
                else
                    code = word.toInt();
            }
        }
        // A known status outranks the wording of the same message. If neither decides, the loop
        // goes on to the next older message.
        if (code == 401 || code == 403)
            return StreamFailure::refused;
        if (code == 404 || code == 410)
            return StreamFailure::notFound;
        if (code == 429 || (code >= 500 && code <= 599))
            return StreamFailure::busy;
        if (text.contains(QLatin1String("Connection refused"), Qt::CaseInsensitive))
            return StreamFailure::connectionRefused;
        if (text.contains(QLatin1String("timed out"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("timeout"), Qt::CaseInsensitive))
            return StreamFailure::timedOut;
        if (text.contains(QLatin1String("unrecognized file format"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("Invalid data found"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("unknown format"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("no video or audio streams"), Qt::CaseInsensitive))
            return StreamFailure::unsupportedFormat;
    }
    return StreamFailure::none;
}

// Returns null for none, so callers must test the result before looking up a text. The switch has
// no default label, which lets compilers warn when a new value lacks a case.
const char *streamFailureKey(StreamFailure failure)
{
    switch (failure) {
    case StreamFailure::refused: return "stream_refused";
    case StreamFailure::notFound: return "stream_not_found";
    case StreamFailure::busy: return "stream_busy";
    case StreamFailure::connectionRefused: return "stream_connection_refused";
    case StreamFailure::timedOut: return "stream_timed_out";
    case StreamFailure::unsupportedFormat: return "stream_unsupported";
    case StreamFailure::none: break;
    }
    return nullptr;
}

} // namespace PlayerRules

#pragma once

#include "models/program_model.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// The small decisions of the players, as plain functions so that core tests reach them.
namespace PlayerRules {

// --- resume positions of movies and episodes

enum class ResumeAction { none, save, remove };
struct ResumeDecision {
    ResumeAction action = ResumeAction::none;
    double fraction = 0.0; // position / duration, for save
};
// On leaving or skipping a title: nothing for 10 s or less played; the fraction while more than
// 30 s remain; removal in the last 30 s. Whole seconds throughout. An unknown duration saves
// nothing (there is no fraction to take).
ResumeDecision resumeDecision(double positionSeconds, double durationSeconds);
// The position the resume question offers: whole seconds of the duration times the fraction.
qint64 resumeOfferSeconds(double durationSeconds, double fraction);
// "HH:MM:SS", or "MM:SS" under an hour; every field two digits.
QString resumePositionText(qint64 seconds);
// A movie is dropped from the resume list while fewer than 30 and more than 5 whole seconds
// remain (both duration and position at least 1 s).
bool removeNearEnd(double durationSeconds, double positionSeconds);

// --- skipping

// The neighbour of `current` among `count` entries, or -1 at either end or when current is
// not among them.
int neighbourIndex(int count, int current, bool next);

// The video files in the folder of a local file (not folders; extensions by
// UtilRepository::isVideoFile), as absolute paths in name order with numbers compared by value
// ("Part 2" before "Part 10"), the order the desktop's own file listing shows. Reads the disk:
// call it off the UI thread.
QStringList videoFilesBeside(const QString &path);
// File-name order: case-insensitive, runs of digits by their value. <0, 0 or >0.
int compareNames(const QString &a, const QString &b);
// Where a path sits in such a list (-1 when absent).
int indexOfPath(const QStringList &files, const QString &path);

// --- live programme information

struct ProgrammeInfo {
    ProgramModelPtr current;
    ProgramModelPtr next;
};
// Live channel: the first programme on air now (start < now < end, epoch seconds) and the
// entry after it; without one on air, no current and the list's second entry as next.
ProgrammeInfo liveProgrammes(const ProgramModelList &programs, qint64 nowSeconds);
// Catch-up: the programme at the index and the following one.
ProgrammeInfo catchUpProgrammes(const ProgramModelList &programs, int index);
// Whether the programme runs at `now`.
bool isOnAir(const ProgramModel &program, qint64 nowSeconds);
// The elapsed share of a programme on air, 0..1.
double elapsedShare(const ProgramModel &program, qint64 nowSeconds);

// --- controls

inline constexpr double maxVolume = 200.0;
inline bool canRaiseVolume(double volume) { return volume < maxVolume; }
inline bool canLowerVolume(double volume) { return volume > 0.0; }
// "W x H", or "" while either is unknown.
QString resolutionText(int width, int height);
// The side panel's subtitle sizes: 20 to 100 in ten steps.
inline constexpr double subtitleSizeMin = 20.0;
inline constexpr double subtitleSizeMax = 100.0;
inline constexpr int subtitleSizeSteps = 10;
double snapSubtitleSize(double size);
// As stored: decimal text of a real number ("44.0").
QString subtitleSizeText(double size);

// --- picture-in-picture and window shapes

inline constexpr QSize pictureWindowSize{350, 220};
inline constexpr QSize pictureMinimumSize{200, 150};
inline constexpr QSize pictureMaximumSize{1200, 800};
inline constexpr QSize normalWindowSize{1280, 720};
inline constexpr QSize tallWindowSize{1080, 800};   // the 4 : 3 shape
// 0 bottom right, 1 top right, 2 top left, 3 bottom left; anything else bottom right.
int pictureCorner(int stored);
// Where the small window goes: its corner of the available screen area.
QRect pictureWindowRect(const QRect &available, int corner, const QSize &size = pictureWindowSize);

// --- why a stream failed

enum class StreamFailure { none, refused, notFound, busy, connectionRefused, timedOut, unsupportedFormat };
// Reads the engine's messages about a failed open (newest last).
StreamFailure classifyStreamFailure(const QStringList &engineMessages);
// Key of the localized one-line reason; nullptr for none.
const char *streamFailureKey(StreamFailure failure);

} // namespace PlayerRules

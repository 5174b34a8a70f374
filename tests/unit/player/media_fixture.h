#pragma once

#include <QString>

// Small media generated with ffmpeg for the engine tests and the zap benchmark.
namespace mediafixture {

// "movie.mkv": 6 s of a colour test pattern, two audio tracks (English, French) and two subtitle
// tracks (English, German) whose text is "Hello subtitle" from 0.5 s on.
bool makeMovie(const QString &dir);
// A clip of the given length with one audio track (name must end in .mkv).
bool makeClip(const QString &dir, const QString &name, double seconds);
// An MPEG-TS live channel: a moving pattern with a tone, keyframes every half second.
// hue varies the picture so that channels can be told apart.
bool makeLive(const QString &dir, const QString &name, double seconds, int hue = 0);

} // namespace mediafixture

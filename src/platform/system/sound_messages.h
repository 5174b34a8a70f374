#pragma once

// Keeps the sound libraries the media engine loads from printing on standard error: on a machine
// without a sound card or sound server, opening audio makes ALSA and PipeWire write a dozen lines
// of their own, although playback goes on silently as intended. The program's own messages and
// the engine's are untouched. Call once at start, before any engine exists; a no-op where the
// system has no such libraries.
namespace SoundMessages {

void silence();

} // namespace SoundMessages

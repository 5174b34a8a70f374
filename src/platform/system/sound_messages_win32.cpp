/*
 * Does nothing: ALSA and PipeWire are not used on Windows.
 */
#include "platform/system/sound_messages.h"

namespace SoundMessages {

void silence()
{
}

} // namespace SoundMessages

#pragma once

// The kind of an item. Movie, episod, series and channel select storage keys; program marks an
// archived programme, file a local file, m3u M3U data, none all kinds at once (clearing).
enum class ContentsType { movie, episod, series, channel, program, none, m3u, file };

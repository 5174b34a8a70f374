#pragma once

// Prepares the process for the media engine; call once after the application object exists and
// before any engine instance is created.
void initMediaEngine();

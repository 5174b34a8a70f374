#pragma once

// Fills the service registry with every repository and state holder of the program, each a lazy
// singleton, and AppConfig. Called once by the entry point before start-up.
void registerServices();

#pragma once
// The collector's tray program: single instance per working folder, the main dialog for the
// life of the program.

int RunGatherlynTray(int argc, char** argv);

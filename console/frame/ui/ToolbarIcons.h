#pragma once
// The console's own toolbar images (16 x 15) and navigation icons (16 x 16),
// drawn with QPainter: one small pictogram per kind of command (new, edit,
// delete, run, stop, ...) and per navigation image index. UI thread only.

#include <QIcon>

// Image of a toolbar button; a neutral square for an unknown command.
QIcon CommandIcon(int commandId);
// Whether the command has a picture of its own (not the neutral square).
bool HasCommandPicture(int commandId);
// Icon of the navigation tree's image `index` (0..35).
QIcon NavIcon(int index);
// The program's window icon.
QIcon AppIcon();

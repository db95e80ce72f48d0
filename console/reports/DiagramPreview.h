#pragma once
// The preview of a diagram kind: the kind's own page writer run on a few
// sample rows into a scratch folder, through the installed report image
// factory. Thread-safe as far as the installed factory is (no shared state).

#include <cstdint>
#include <filesystem>
#include <string>

// Draws `kind` (a name of DiagramKindTable) in `colour` (0xRRGGBB) over sample data into
// `folder` (which must exist) and sets `png` to the first chart image written. False when the
// kind is unknown or no image was saved (no image factory installed).
bool DrawDiagramPreview(const std::string& kind, int32_t colour, const std::filesystem::path& folder,
                        std::filesystem::path& png);

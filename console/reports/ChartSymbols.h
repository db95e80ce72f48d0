#pragma once
// The marker symbols of the interval settings: 19 names with their shape
// codes, and the drawing of one symbol on a chart canvas. Read-only table.
#include "console/charts/ChartCanvas.h"

#include <cstdint>
#include <string>
#include <vector>

// Symbol table of the interval settings: 19 names with their shape codes.
std::string SymbolName(int index);
int32_t SymbolShape(int index);
int SymbolIndex(const std::string& name);   // -1 when no name matches exactly
std::vector<std::string> ListSymbolNames();

// Draws a marker symbol (a shape code of the symbol table) centred at (x, y).
void DrawSymbol(ChartCanvas& canvas, int32_t shape, int x, int y, int size, int32_t fillRgb, int32_t edgeRgb);

// The show's main program: start-up with its loading bar (every asset the
// timeline uses, made or loaded once and kept for the run), the frame loop
// over the 215-second show with its debug overlay and seek keys, and the
// end. Everything runs on the main thread, which owns the OpenGL context;
// the OpenGL calls go through the production's entry points (app::gl).
// The variables it fills (the window's size, the layers, the textures, the
// clock and pulses of each frame) are the show's state, in show_state.h,
// which the timeline reads without this header.
//
// mainProgram chains the four stages; tests run them one by one.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/show_state.h"

// ---- entry points -----------------------------------------------------------

// The units' parts of the process start, after SYS_UnitSetup and in the
// order the show needs: the window manager, the GL and GLU bindings, the
// image loader, the set-up, the texture registry (the 3D engine's join last).
void mainUnitSetup();

// The program's body after the unit set-ups: start-up, the frame loop and the
// normal end (exit code 0). Never returns.
[[noreturn]] void mainProgram();

// Start-up: the subsystems, the two packs, the window, every asset behind the
// loading bar, the music and the timer reset. Ends the process when a file is
// missing or bad. In two halves: up to the open window and the option
// "debug", then the loading.
void mainStartUp();
void mainOpenWindow();
void mainLoad();
// One frame of the show: drawn (up to the debug overlay and the seek keys),
// then presented (the swap and the window messages).
void mainFrame();
void mainDrawFrame();
void mainPresentFrame();
// The frame loop from its loop test: frames until the show time has reached
// 215000 ms or a quit was asked. Returns the number of frames drawn.
// With QUELL_FRAME_LOG=file each frame is timed and logged ("showTime
// barIndex microseconds", one line per frame).
int32_t mainLoop();
// The end: the music stopped and the window destroyed (the caller then ends
// the process).
void mainShutdown();

// One frame of the loading bar; it draws the bar's layer at the time of
// the step count (the single nearest to step x 18.2).
void loadingStep();
float loadingLayerTime(int32_t step);
// Reads the named file ("export.dat", into exportData), then one loading
// step. False when the file does not open.
bool loadWholeFile(const char* name);

// One character (codes outside 32 to 127 draw the blank) as a textured quad
// with the debug font bound, at a text column and row (raw false: 200
// columns and 100 rows fill the window) or at window coordinates (raw true).
void debugDrawChar(uint8_t character, bool raw, float column, float row);
// A text character by character from column, row.
void debugDrawText(std::string_view text, bool raw, float column, float row);

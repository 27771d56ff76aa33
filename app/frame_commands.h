// frame_commands.h: the frame's commands: the Ctrl shortcuts and the console's buttons.
//
// Each step looks at this frame's input and acts on the application state, the "COM Menu"
// window and the host; none keeps anything between frames. The letters act when pressed
// with Ctrl held, the digits when released (the highest released digit wins):
//
//     Ctrl+O  the "COM Menu" toggle     Ctrl+C        copy the selection
//     Ctrl+R  reload both files         Ctrl+Shift+C  clear the console
//     Ctrl+A  select all, or none       Ctrl+1..9     open COM1..COM9
//     Ctrl+E  test the selection        Ctrl+S        save the selection to a file
//
// Status messages carry the tag "App_Update". A window the arena had no room for is null
// here, and then counts as a closed one.
#pragma once

#include "app/app_interface.h"
#include "app/app_state.h"

void ToggleComMenuByShortcut(const AppInput *input, Window *comMenu);
void CopyOrClearByShortcut(const AppInput *input);
void ReloadConfigurationByShortcut(AppState *state, PlatformServices *host, const AppInput *input);
void SelectAllByShortcut(AppState *state, const AppInput *input);
void OpenPortByShortcut(AppState *state, const AppInput *input, Window *comMenu);

// Ctrl+E: tests the selection's text against the generic-count expression and says in
// the status bar whether it matches.
void TestSelectionByShortcut(AppState *state, const AppInput *input);

// Button 0 toggles the "COM Menu"; the other three have no function yet.
void HandleTopBarButtons(AppState *state, const AppInput *input, Window *comMenu);
void HandleClearButton(AppState *state, const AppInput *input);

// The "Save To File" button or Ctrl+S, while text is selected: the selection with the
// host's line ends goes to a new file named after the host's current time, as stored
// (month and day from 0). The status bar says whether the host wrote it.
void SaveSelectionToFile(AppState *state, PlatformServices *host, const AppInput *input);

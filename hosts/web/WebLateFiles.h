#pragma once

namespace web {

// The pictures that are not in game.data: the title's files come before the first frame, the rest
// in packages (late-*.data, written by pack-content) fetched one after another once the title is on
// screen (js/late-files.js). Each package's files are checked against the list the build wrote
// beside the title's files (size and CRC-32), written whole into the page's file system and handed
// to the game's LateFiles, which holds any scene that needs them before they are in.

// Before the game launches: what is still to come, from the build's list. False when there is no
// list (a page built with every file in game.data).
bool expectLateFiles();
// Once the first frame is on screen: the packages are asked for.
void fetchLateFiles();

}  // namespace web

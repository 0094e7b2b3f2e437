#pragma once

#include <filesystem>

namespace web {

// The saved game in the browser: the settings store's folder lives on an IndexedDB-backed file
// system (mounted and read back by js/startup.js before the game starts). Every commit the
// store makes durable (its fsync) sends the folder to IndexedDB in one transaction, so a tab
// closed at any moment keeps either the commit before or this one, whole. The tab that holds
// the page's lock on the save (the Web Locks API) is the one whose store may lock the folder:
// in any other tab the store finds it held, as a second desktop game does.
std::filesystem::path saveFolder();

// Sends whatever the folder holds to IndexedDB now (the page is being hidden).
void flushSaveToDisk();

}  // namespace web

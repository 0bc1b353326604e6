#pragma once

#include <string>

class EmulatorState;

// Creates the tables (when missing) and fills a new database from the demo
// folder. Each seed step runs once per database, so a step added later also
// fills databases made before it.
[[nodiscard]] bool prepareDatabase(EmulatorState &state, std::string *error);

// The password the emulator keeps for a digest the app sends (MD5 hex).
struct StoredPassword
{
    std::string salt;
    std::string hash;
};
[[nodiscard]] StoredPassword storePassword(const std::string &md5Hex);
[[nodiscard]] bool checkPassword(const std::string &salt, const std::string &hash, const std::string &md5Hex);

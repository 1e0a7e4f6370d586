#pragma once
// Where a desktop program keeps its data and its settings on a free desktop: the XDG base
// folders, from the environment.
#include <filesystem>
#include <functional>
#include <string>

namespace pm {

// The value of an environment variable, or null when it is not set.
using Environment = std::function<const char*(const char*)>;

// $PELMARROW_HOME, else $XDG_DATA_HOME/pelmarrow, else $HOME/.local/share/pelmarrow. Empty
// values count as unset, and so does an XDG folder that is not absolute (the XDG rules say to
// ignore it); empty, with the reason in error, when nothing is left.
std::filesystem::path XdgDataFolder(const Environment& env, std::string& error);
// $XDG_CONFIG_HOME/pelmarrow, else $HOME/.config/pelmarrow.
std::filesystem::path XdgConfigFolder(const Environment& env, std::string& error);

}  // namespace pm

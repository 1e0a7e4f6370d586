/*
 * Chooses the data and settings folders from environment variables. It only builds paths and
 * neither creates nor checks a folder.
 */
#include "platform/posix/xdg_folders.h"

namespace pm {

namespace {

std::string Value(const Environment& env, const char* name) {
  const char* v = env(name);
  return v == nullptr ? std::string() : std::string(v);
}

std::filesystem::path Under(const Environment& env, const char* xdgVariable, const char* homeFallback,
                            std::string& error) {
  const std::filesystem::path xdg = Value(env, xdgVariable);
  // One test covers three cases: an unset or empty variable gives an empty path, which is no more
  // absolute than a relative one.
  if (xdg.is_absolute()) return xdg / "pelmarrow";
  const std::string home = Value(env, "HOME");
  if (!home.empty()) return std::filesystem::path(home) / homeFallback / "pelmarrow";
  error = std::string("HOME is not set, nor ") + xdgVariable;
  return {};
}

}  // namespace

std::filesystem::path XdgDataFolder(const Environment& env, std::string& error) {
  const std::string own = Value(env, "PELMARROW_HOME");
  if (!own.empty()) return own;
  std::filesystem::path folder = Under(env, "XDG_DATA_HOME", ".local/share", error);
  // Under has already set the message, so this completes it with the variable tried first.
  if (folder.empty()) error += " or PELMARROW_HOME";
  return folder;
}

std::filesystem::path XdgConfigFolder(const Environment& env, std::string& error) {
  return Under(env, "XDG_CONFIG_HOME", ".config", error);
}

}  // namespace pm

#include "server/core/requests.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "rules/record.h"

namespace pm::server {

namespace {

using nlohmann::json;

// The bodies are flat objects; nesting up to this depth is read, so that a field of the wrong
// type is named as such, and anything deeper is refused before the parser sees it. The parser
// itself keeps its levels on a stack of its own, but a value 64 KiB of brackets deep would
// still be built, level by level, and copying, comparing or writing it recurses once a level.
constexpr int kMaxDepth = 8;

// The deepest nesting of arrays and objects in body, counting brackets outside strings only.
// Stops counting once past limit.
int Depth(std::string_view body, int limit) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : body) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') depth = std::max(0, depth - 1);
  }
  return deepest;
}

// A field's name as an error line may show it: only short runs of printable ASCII, so that the
// line stays one line of plain text.
std::string Named(const std::string& key) {
  const bool plain = key.size() <= 32 && std::all_of(key.begin(), key.end(), [](char c) {
                       return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
                     });
  return plain ? "\"" + key + "\"" : "with a name of other characters";
}

// body read as a JSON object whose fields are exactly those named (each once, none other).
// Empty, with why, for anything else.
std::optional<json> ReadObject(std::string_view body, std::initializer_list<const char*> fields, std::string& why) {
  if (body.size() > kMaxBodyBytes) {
    why = "the body has more than " + std::to_string(kMaxBodyBytes) + " bytes";
    return std::nullopt;
  }
  if (Depth(body, kMaxDepth) > kMaxDepth) {
    why = "the body nests deeper than " + std::to_string(kMaxDepth) + " levels";
    return std::nullopt;
  }
  // The parser keeps the last of a field given twice; the callback notes the keys of the
  // outermost object so that a second one is refused instead.
  std::set<std::string> seen;
  std::string twice;
  const json::parser_callback_t noteKeys = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      if (!seen.insert(parsed.get<std::string>()).second && twice.empty()) twice = parsed.get<std::string>();
    }
    return true;
  };
  json value;
  try {
    value = json::parse(body.begin(), body.end(), noteKeys);
  } catch (const json::parse_error& e) {
    // The parser's own message quotes the body, which may be anything: only the place is told.
    why = "the body is not JSON (at byte " + std::to_string(e.byte) + ")";
    return std::nullopt;
  } catch (const json::exception&) {
    why = "the body is not JSON";
    return std::nullopt;
  }
  if (!value.is_object()) {
    why = "the body is not a JSON object";
    return std::nullopt;
  }
  if (!twice.empty()) {
    why = "the field " + Named(twice) + " is given twice";
    return std::nullopt;
  }
  for (const auto& item : value.items()) {
    if (std::find_if(fields.begin(), fields.end(), [&](const char* f) { return item.key() == f; }) == fields.end()) {
      why = "the body has a field " + Named(item.key()) + " that this request does not take";
      return std::nullopt;
    }
  }
  for (const char* f : fields) {
    if (!value.contains(f)) {
      why = std::string("the body has no field \"") + f + "\"";
      return std::nullopt;
    }
  }
  return value;
}

// The field as a string; empty, with why, when it is another type.
std::optional<std::string> StringField(const json& object, const char* field, std::string& why) {
  const json& v = object.at(field);
  if (!v.is_string()) {
    why = std::string("\"") + field + "\" is not a string";
    return std::nullopt;
  }
  return v.get<std::string>();
}

}  // namespace

std::optional<FramesPost> ReadFramesPost(std::string_view body, std::string& why) {
  const std::optional<json> object = ReadObject(body, {"played", "codes"}, why);
  if (!object) return std::nullopt;
  const json& played = object->at("played");
  // A number written with a fraction or an exponent is no count of frames, even when whole.
  if (!played.is_number_integer()) {
    why = "\"played\" is not an integer";
    return std::nullopt;
  }
  const bool inRange = played.is_number_unsigned() ? played.get<uint64_t>() <= static_cast<uint64_t>(kGameFrames)
                                                   : played.get<int64_t>() >= 0 && played.get<int64_t>() <= kGameFrames;
  if (!inRange) {
    why = "\"played\" is not between 0 and " + std::to_string(kGameFrames);
    return std::nullopt;
  }
  std::optional<std::string> codes = StringField(*object, "codes", why);
  if (!codes) return std::nullopt;
  return FramesPost{static_cast<int32_t>(played.get<int64_t>()), std::move(*codes)};
}

std::optional<ResultPost> ReadResultPost(std::string_view body, std::string& why) {
  const std::optional<json> object = ReadObject(body, {"name", "replay"}, why);
  if (!object) return std::nullopt;
  std::optional<std::string> name = StringField(*object, "name", why);
  if (!name) return std::nullopt;
  std::optional<std::string> replay = StringField(*object, "replay", why);
  if (!replay) return std::nullopt;
  return ResultPost{std::move(*name), std::move(*replay)};
}

}  // namespace pm::server

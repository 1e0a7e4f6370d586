#pragma once
// The key codes every backend reports and the game reads: the Windows virtual key codes the
// game was written for. A key without a code here is reported as kKeyNone.
#include <cstdint>

namespace pm {

enum KeyCode : int16_t {
  kKeyNone = 0,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,  // either Enter key
  kKeyShift = 16,
  kKeyControl = 17,
  kKeyAlt = 18,
  kKeyPause = 19,
  kKeyCapsLock = 20,
  kKeyEscape = 27,
  kKeySpace = 32,
  kKeyPageUp = 33,
  kKeyPageDown = 34,
  kKeyEnd = 35,
  kKeyHome = 36,
  kKeyLeft = 37,
  kKeyUp = 38,
  kKeyRight = 39,
  kKeyDown = 40,
  kKeyPrintScreen = 44,
  kKeyInsert = 45,
  kKeyDelete = 46,
  kKey0 = 48,  // the digit row: kKey0 + n for n = 0..9
  kKey9 = 57,
  kKeyA = 65,  // the letters: kKeyA + n, whatever Shift and Caps Lock do
  kKeyZ = 90,
  kKeyLeftWindows = 91,
  kKeyRightWindows = 92,
  kKeyMenu = 93,
  kKeyNumpad0 = 96,  // the keypad digits: kKeyNumpad0 + n
  kKeyNumpad9 = 105,
  kKeyNumpadMultiply = 106,
  kKeyNumpadAdd = 107,
  kKeyNumpadSubtract = 109,
  kKeyNumpadDecimal = 110,
  kKeyNumpadDivide = 111,
  kKeyF1 = 112,  // function key n (1 to 24) is kKeyF1 + n - 1
  kKeyF24 = 135,
  kKeyNumLock = 144,
  kKeyScrollLock = 145,
  // The punctuation keys of a US layout.
  kKeySemicolon = 186,
  kKeyEquals = 187,
  kKeyComma = 188,
  kKeyMinus = 189,
  kKeyPeriod = 190,
  kKeySlash = 191,
  kKeyBackquote = 192,
  kKeyLeftBracket = 219,
  kKeyBackslash = 220,
  kKeyRightBracket = 221,
  kKeyQuote = 222,
};

constexpr int16_t DigitKey(int n) { return static_cast<int16_t>(kKey0 + n); }
constexpr int16_t LetterKey(int n) { return static_cast<int16_t>(kKeyA + n); }
constexpr int16_t NumpadKey(int n) { return static_cast<int16_t>(kKeyNumpad0 + n); }
constexpr int16_t FunctionKey(int n) { return static_cast<int16_t>(kKeyF1 + n - 1); }

}  // namespace pm

// KOBA.INI texts for the tests: the file as Save writes it for the built-in values with the
// colour set, and a way to change one of its 39 lines.
#pragma once

#include <string>
#include <vector>

namespace initest {

// The 39 values, line 1 first, of the built-in settings with the colour set.
inline std::vector<std::string> BuiltInLines() {
  return {"1",    "9600", "8",    "n",    "1",   "$3F8", "4",    "$2F8", "3",   "$3E8",
          "4",    "$2E8", "3",    "R",    "n",   "67",   "5",    std::string(1, '\0'),
          "2000", "10",   "25",   "10",   " 3.2768000000E+04",   "m",    "500", "112",
          "31",   "32",   "79",   "112",  "79",  "30",   "116",  "244",  "NONE", "OFF",
          "OFF",  "Hello", "User"};
}

// The lines joined with the line end given (CR LF as a DOS text file has it).
inline std::string IniText(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const auto& l : lines) text += l + end;
  return text;
}

// The built-in file with line n (1-39) holding `value` instead.
inline std::string IniWith(size_t n, const std::string& value) {
  std::vector<std::string> lines = BuiltInLines();
  lines[n - 1] = value;
  return IniText(lines);
}

// The built-in file with no character and no line delay (lines 20 and 21 at 0).
inline std::string IniWithoutDelays() {
  std::vector<std::string> lines = BuiltInLines();
  lines[19] = lines[20] = "0";
  return IniText(lines);
}

}  // namespace initest

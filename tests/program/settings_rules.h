// What the settings reader leaves in the record, whatever KOBA.INI holds, and a field-by-field
// comparison of two records; shared by the settings tests and the settings fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"

namespace settingsrules {

using koba::SettingsRecord;

struct NumberRule {
  const char* field;
  uint32_t (*get)(const SettingsRecord&);
  uint32_t low, high;
};

struct ChoiceRule {
  const char* field;
  char (*get)(const SettingsRecord&);
  std::string allowed;  // the characters the field may hold
};

struct TextRule {
  const char* field;
  const std::string& (*get)(const SettingsRecord&);
  size_t longest;
};

// The ranges of the fields that have one; the others (Parity, the port addresses, VgaMode,
// BlankTime, ScrollbackSize) take whatever the file gives.
inline const std::vector<NumberRule>& NumberRules() {
  static const std::vector<NumberRule> rules = {
      {"ComPort", [](const SettingsRecord& s) -> uint32_t { return s.ComPort; }, 1, 4},
      // 0 and 1 give the UART no divisor.
      {"BaudRate", [](const SettingsRecord& s) -> uint32_t { return s.BaudRate; }, 2, 65535},
      {"WordLength", [](const SettingsRecord& s) -> uint32_t { return s.WordLength; }, 5, 8},
      {"StopBits", [](const SettingsRecord& s) -> uint32_t { return s.StopBits; }, 1, 2},
      {"ComIrq[0]", [](const SettingsRecord& s) -> uint32_t { return s.ComIrq[0]; }, 0, 15},
      {"ComIrq[1]", [](const SettingsRecord& s) -> uint32_t { return s.ComIrq[1]; }, 0, 15},
      {"ComIrq[2]", [](const SettingsRecord& s) -> uint32_t { return s.ComIrq[2]; }, 0, 15},
      {"ComIrq[3]", [](const SettingsRecord& s) -> uint32_t { return s.ComIrq[3]; }, 0, 15},
      {"LineLength", [](const SettingsRecord& s) -> uint32_t { return s.LineLength; }, 10, 78},
      {"TxWindowRows", [](const SettingsRecord& s) -> uint32_t { return s.TxWindowRows; }, 1, 20},
      {"DisplayTime", [](const SettingsRecord& s) -> uint32_t { return s.DisplayTime; }, 1, 10000},
      {"CharDelay", [](const SettingsRecord& s) -> uint32_t { return s.CharDelay; }, 0, 150},
      {"LineDelay", [](const SettingsRecord& s) -> uint32_t { return s.LineDelay; }, 0, 200},
      {"SignalFrequency", [](const SettingsRecord& s) -> uint32_t { return s.SignalFrequency; },
       0, 4000},
      // Only the low byte of a colour counts: the reader keeps no more.
      {"ReceiveAttr", [](const SettingsRecord& s) -> uint32_t { return s.ReceiveAttr; }, 0, 255},
      {"TransmitAttr", [](const SettingsRecord& s) -> uint32_t { return s.TransmitAttr; }, 0, 255},
      {"BorderAttr", [](const SettingsRecord& s) -> uint32_t { return s.BorderAttr; }, 0, 255},
      {"ErrorAttr", [](const SettingsRecord& s) -> uint32_t { return s.ErrorAttr; }, 0, 255},
      {"Status1Attr", [](const SettingsRecord& s) -> uint32_t { return s.Status1Attr; }, 0, 255},
      {"Status2Attr", [](const SettingsRecord& s) -> uint32_t { return s.Status2Attr; }, 0, 255},
      {"InputAttr", [](const SettingsRecord& s) -> uint32_t { return s.InputAttr; }, 0, 255},
      {"DelayedAttr", [](const SettingsRecord& s) -> uint32_t { return s.DelayedAttr; }, 0, 255},
      {"BlinkAttr", [](const SettingsRecord& s) -> uint32_t { return s.BlinkAttr; }, 0, 255},
  };
  return rules;
}

inline const std::vector<ChoiceRule>& ChoiceRules() {
  static const std::vector<ChoiceRule> rules = {
      {"VideoOutput", [](const SettingsRecord& s) { return s.VideoOutput; }, "RB"},
      {"CgaSnow", [](const SettingsRecord& s) { return s.CgaSnow; }, "yn "},
      {"SignalKind", [](const SettingsRecord& s) { return s.SignalKind; }, "bmn "},
  };
  return rules;
}

// The texts: at most so long, and no control character or DEL (the calls and the answer-back go
// to the controller inside its commands, where an ESC would start a command of its own); the own
// call no longer than the controller's Myc command takes.
inline const std::vector<TextRule>& TextRules() {
  static const std::vector<TextRule> rules = {
      {"EditorPath", [](const SettingsRecord& s) -> const std::string& { return s.EditorPath; }, 255},
      {"AutoAnswerBack",
       [](const SettingsRecord& s) -> const std::string& { return s.AutoAnswerBack; }, 3},
      {"DiskLog", [](const SettingsRecord& s) -> const std::string& { return s.DiskLog; }, 3},
      {"MyCall", [](const SettingsRecord& s) -> const std::string& { return s.MyCall; }, 8},
      {"MySelCall", [](const SettingsRecord& s) -> const std::string& { return s.MySelCall; }, 255},
  };
  return rules;
}

// Every rule the record breaks, as "Field value: what it should be"; empty when it keeps them all.
inline std::vector<std::string> Broken(const SettingsRecord& s) {
  std::vector<std::string> broken;
  for (const NumberRule& r : NumberRules()) {
    const uint32_t v = r.get(s);
    if (v < r.low || v > r.high)
      broken.push_back(std::string(r.field) + " " + std::to_string(v) + ": not " +
                       std::to_string(r.low) + "-" + std::to_string(r.high));
  }
  for (const ChoiceRule& r : ChoiceRules()) {
    const char c = r.get(s);
    if (r.allowed.find(c) == std::string::npos)
      broken.push_back(std::string(r.field) + " code " +
                       std::to_string(static_cast<unsigned char>(c)) + ": not one of \"" +
                       r.allowed + "\"");
  }
  for (const TextRule& r : TextRules()) {
    const std::string& text = r.get(s);
    if (text.size() > r.longest)
      broken.push_back(std::string(r.field) + " of " + std::to_string(text.size()) +
                       " characters: more than " + std::to_string(r.longest));
    for (unsigned char c : text)
      if (c < 0x20 || c == 0x7F) {
        broken.push_back(std::string(r.field) + " holds control character " + std::to_string(c));
        break;
      }
  }
  return broken;
}

// The fields in which two records differ, by name: all 39 of the file and EditorCommand.
inline std::vector<std::string> Differences(const SettingsRecord& a, const SettingsRecord& b) {
  std::vector<std::string> differ;
  auto check = [&](const char* field, bool same) {
    if (!same) differ.push_back(field);
  };
  check("ComPort", a.ComPort == b.ComPort);
  check("BaudRate", a.BaudRate == b.BaudRate);
  check("WordLength", a.WordLength == b.WordLength);
  check("Parity", a.Parity == b.Parity);
  check("StopBits", a.StopBits == b.StopBits);
  static const char* const kBase[4] = {"ComBase[0]", "ComBase[1]", "ComBase[2]", "ComBase[3]"};
  static const char* const kIrq[4] = {"ComIrq[0]", "ComIrq[1]", "ComIrq[2]", "ComIrq[3]"};
  for (int n = 0; n < 4; ++n) {
    check(kBase[n], a.ComBase[n] == b.ComBase[n]);
    check(kIrq[n], a.ComIrq[n] == b.ComIrq[n]);
  }
  check("VideoOutput", a.VideoOutput == b.VideoOutput);
  check("CgaSnow", a.CgaSnow == b.CgaSnow);
  check("LineLength", a.LineLength == b.LineLength);
  check("TxWindowRows", a.TxWindowRows == b.TxWindowRows);
  check("VgaMode", a.VgaMode == b.VgaMode);
  check("DisplayTime", a.DisplayTime == b.DisplayTime);
  check("CharDelay", a.CharDelay == b.CharDelay);
  check("LineDelay", a.LineDelay == b.LineDelay);
  check("BlankTime", a.BlankTime == b.BlankTime);
  check("ScrollbackSize", a.ScrollbackSize == b.ScrollbackSize);
  check("SignalKind", a.SignalKind == b.SignalKind);
  check("SignalFrequency", a.SignalFrequency == b.SignalFrequency);
  check("ReceiveAttr", a.ReceiveAttr == b.ReceiveAttr);
  check("TransmitAttr", a.TransmitAttr == b.TransmitAttr);
  check("BorderAttr", a.BorderAttr == b.BorderAttr);
  check("ErrorAttr", a.ErrorAttr == b.ErrorAttr);
  check("Status1Attr", a.Status1Attr == b.Status1Attr);
  check("Status2Attr", a.Status2Attr == b.Status2Attr);
  check("InputAttr", a.InputAttr == b.InputAttr);
  check("DelayedAttr", a.DelayedAttr == b.DelayedAttr);
  check("BlinkAttr", a.BlinkAttr == b.BlinkAttr);
  check("EditorPath", a.EditorPath == b.EditorPath);
  check("EditorCommand", a.EditorCommand == b.EditorCommand);
  check("AutoAnswerBack", a.AutoAnswerBack == b.AutoAnswerBack);
  check("DiskLog", a.DiskLog == b.DiskLog);
  check("MyCall", a.MyCall == b.MyCall);
  check("MySelCall", a.MySelCall == b.MySelCall);
  return differ;
}

}  // namespace settingsrules

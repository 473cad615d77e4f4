// The PTC controller as koba uses it: every command text and control byte sent to it.
#pragma once

#include <string>

namespace koba::ptc {

constexpr char ESC = 27;
constexpr char CR = 13;
constexpr char ChangeOver = 0x19;     // Ctrl-Y: change the transmit direction
constexpr char EndOfText = 0x04;      // Ctrl-D: end of transmission
constexpr char StatusRequest = 0x1E;  // answered with 1Eh and the status byte
constexpr char OwnText = 0x01;        // stream markers of terminal mode 3
constexpr char ReceivedText = 0x02;
constexpr char DelayedText = 0x03;
constexpr char Wru = 0x05;            // "who are you"

inline const std::string Pactor = "PT";
inline const std::string Amtor = "AM";
inline const std::string TerminalMode3 = "Term 3";
inline const std::string Reset = "reset";
inline const std::string MyCallCommand = "Myc ";
inline const std::string LineLength130 = "lin 130";
inline const std::string HardDisconnect = "DD";
inline const std::string Disconnect = "D";
inline const std::string EndListen = "dd";  // ends listen, FEC, unproto, an AMTOR call
inline const std::string ListenOn = "L 1";
inline const std::string ListenOff = "L 0";
inline const std::string Monitor = "MON";
inline const std::string Unproto = "U";
inline const std::string Unproto200 = "U 2";
inline const std::string Fec = "FEC";
inline const std::string Baud = "BAU ";
inline const std::string ClearBuffer = "CLR";
inline const std::string Connect = "C ";
inline const std::string ShowAll = "show all";
inline const std::string Help = "help";
inline const std::string Log = "log";
inline const std::string WruOn = "WRU ON";
inline const std::string WruOff = "WRU OFF";
inline const std::string AnswerBackText = "QRA ";

}  // namespace koba::ptc

// koba: the command line, the real host, and the program run on it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <string>

#include "cli/adif.h"
#include "cli/ports.h"
#include "config/settings.h"
#include "core/program.h"
#include "core/startup.h"
#include "files/journal.h"
#include "host/terminal/key_test.h"
#include "host/terminal/real_host.h"
#include "pc/machine.h"

namespace {

// Turns the command line into options, then either runs one short command or the full program on
// the real host, and maps each ending to an exit status. Help, version, the logbook export, the
// port list and the key test return before the journal file is touched or a host is built. The
// full run starts the host, attaches it, calls ProgramRun, and turns exceptions into a code and a
// message. Detach and Stop come before that message is printed. While the host runs, g_host lets
// the terminate handler stop it too.
constexpr const char* kUsage =
    "usage: koba [--port PATH] [--demo] [--printer NAME] [--printer-device PATH]\n"
    "            [--journal FILE] [--rig MODEL[:DEVICE] | --rig rigctld[:HOST[:PORT]]]\n"
    "            [--keys] [--help] [--version]\n"
    "       koba --adif [FILE] [--band BAND] [--freq MHZ] [--call CALL]\n"
    "       koba --ports [--port PATH]\n";

// Printed after kUsage by --help only; a usage error shows kUsage alone. The limits and defaults
// told here are plain text, so a change to the parsing in main has to be made here by hand as
// well.
constexpr const char* kHelp =
    "\n"
    "  --port PATH            the device of the COM port the settings choose (COM1 unless\n"
    "                         KOBA.INI says otherwise), e.g. /dev/ttyUSB0\n"
    "  --demo                 the built-in controller stand-in behind the COM ports, in real time\n"
    "  --printer NAME         print on this CUPS destination (lp -o raw -d NAME)\n"
    "  --printer-device PATH  print to this device or file instead of lp\n"
    "  --journal FILE         append every line received and sent and every change of the link\n"
    "                         state to FILE, with time stamps, as each line ends\n"
    "  --rig MODEL[:DEVICE]   show the radio's frequency, read through hamlib about once a\n"
    "                         second: MODEL is hamlib's model number (rigctl -l lists them;\n"
    "                         1 is its dummy rig), DEVICE the rig's serial device\n"
    "                         (--rig 3073:/dev/ttyUSB1)\n"
    "  --rig rigctld[:HOST[:PORT]]\n"
    "                         the same from a running rigctld (default localhost:4532); the\n"
    "                         frequency goes into the journal and, with DiskLog ON, into KOBA.ADI\n"
    "  --keys                 show what the terminal sends for each key and what koba makes of it\n"
    "  --adif [FILE]          the logbook KOBA.LOG (or FILE) as ADIF 3 on standard output, times\n"
    "                         in UTC, every field in ASCII; exit status 1 when lines had to be\n"
    "                         skipped\n"
    "  --band BAND            with --adif: the ADIF band of every record (20m, 40m, ...)\n"
    "  --freq MHZ             with --adif: the frequency of every record, and its band\n"
    "  --call CALL            with --adif: STATION_CALLSIGN and OPERATOR of every record\n"
    "                         (without it: MyCall of the KOBA.INI beside the logbook)\n"
    "  --ports                the serial devices of this machine (read from sysfs, none opened),\n"
    "                         and the one koba would use\n"
    "  --help, --version\n"
    "\n"
    "Keys your desktop or terminal takes for itself can be typed another way, with Esc first\n"
    "(the second key within the escape window, 300 ms):\n"
    "  Esc 1 .. Esc 9, Esc 0   F1 .. F10\n"
    "  Esc Esc letter          Alt-letter\n"
    "  Esc Esc 1 .. Esc Esc 7  Alt-F1 .. Alt-F7 (also Esc F1 .. Esc F7)\n"
    "  Esc - 2, Esc - 3        Ctrl-F2, Ctrl-F3\n"
    "  Esc - e (or Esc - End)  Ctrl-End\n"
    "  Esc Tab                 Shift-Tab\n"
    "Esc on its own counts once the escape window has passed.\n"
    "\n"
    "Environment:\n"
    "  KOBA_COM1 .. KOBA_COM4  the device of each COM port (default /dev/ttyS0 .. /dev/ttyS3,\n"
    "                         but not the kernel console unless named here or by --port)\n"
    "  KOBA_ESCDELAY           the escape window in milliseconds (default 300)\n"
    "  KOBA_SOUND              alsa, speaker, bell or off (default: the first that works)\n"
    "  KOBA_ALSA_DEVICE        the ALSA device for tones (default \"default\")\n"
    "  NO_COLOR                black and white\n"
    "In tmux, set escape-time to 10 or less (set -sg escape-time 10).\n"
    "\n"
    "Exit status: 0 after an ordinary ending, 1 when koba could not start, 2 for a command-line\n"
    "error, 3 when it ended without ever reaching a controller (the device missing, unusable or\n"
    "held by another program, or no answer).\n";

// The exit status of an ending that never reached a controller (the device missing, unusable,
// held by another program, or silent).
constexpr int kNoController = 3;

// Points at main's local host without owning it. It is set only once Start has succeeded and
// cleared after Stop, so a null value means there is nothing for OnTerminate to stop.
hostreal::RealHost* g_host = nullptr;

// Runs when an exception escapes where main's catch clauses cannot reach it. A terminate handler
// must not return, hence the abort; the host is stopped before the message, the same order main
// keeps.
[[noreturn]] void OnTerminate() {
  if (g_host) g_host->Stop();
  std::fputs("koba: ended by an internal error\n", stderr);
  std::abort();
}

// Returns the status as well as printing, so that a parsing branch can leave main with it in one
// statement.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "koba: %s\n%s", what.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  koba::ResetProgram();  // the program's globals as they start, before anything changes one
  hostreal::RealHostOptions options;
  bool keys = false, ports = false, adif = false;
  std::string adif_file, journal;
  kobacli::AdifOptions adif_options;
  std::string adif_only;  // an option that belongs to --adif
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool has_value = false;
    // Splits at the first '=' only: "--port=/dev/a=b" becomes the option "--port" with the value
    // "/dev/a=b". The value is copied out before arg is cut. An argument without the leading "--"
    // stays whole.
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      has_value = true;
    }
    // Fetches an option's value, from behind the '=' if there was one, otherwise from the next
    // argument. Advancing i keeps the loop from reading that argument as an option. It is false
    // only when no argument is left; "--port=" succeeds with an empty text, which is why callers
    // also test for empty.
    auto take = [&](std::string& to) {
      if (has_value) {
        to = value;
        return true;
      }
      if (i + 1 >= argc) return false;
      to = argv[++i];
      return true;
    };
    if (arg == "--port") {
      if (!take(options.port) || options.port.empty()) return UsageError("--port needs a path");
    } else if (arg == "--printer") {
      if (!take(options.printer) || options.printer.empty())
        return UsageError("--printer needs a name");
    } else if (arg == "--printer-device") {
      if (!take(options.printer_device) || options.printer_device.empty())
        return UsageError("--printer-device needs a path");
    } else if (arg == "--journal") {
      if (!take(journal) || journal.empty()) return UsageError("--journal needs a file");
    } else if (arg == "--rig") {
      std::string text, error;
      if (!take(text)) return UsageError("--rig needs MODEL[:DEVICE] or rigctld[:HOST[:PORT]]");
      // The parser judges the text, an empty one included, and supplies the wording of the
      // refusal.
      options.rig = hostrig::ParseRigChoice(text, error);
      if (!options.rig) return UsageError(error);
    } else if (arg == "--band" || arg == "--freq" || arg == "--call") {
      std::string& to = arg == "--band"   ? adif_options.band
                        : arg == "--freq" ? adif_options.freq
                                          : adif_options.call;
      if (!take(to) || to.empty()) return UsageError(arg + " needs a value");
      // Remembers the last such option for the check after the loop, as --adif may still follow
      // it.
      adif_only = arg;
    } else if (arg == "--adif") {
      adif = true;
      // The file is optional: "--adif --band 20m" leaves the name empty and --band is parsed next.
      // A name that begins with '-' has to be written as --adif=NAME.
      if (has_value)
        adif_file = value;
      else if (i + 1 < argc && argv[i + 1][0] != '-')
        adif_file = argv[++i];
    } else if (has_value) {
      // Must stay below the options that take a value and above the plain switches: this is what
      // refuses "--demo=1" instead of dropping the 1.
      return UsageError("option " + arg + " takes no value");
    } else if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--keys") {
      keys = true;
    } else if (arg == "--ports") {
      ports = true;
    } else if (arg == "--help" || arg == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    } else if (arg == "--version") {
      std::printf("koba 2.6 (build %s)\n", KOBA_VERSION);
      return 0;
    } else {
      return UsageError("unknown option " + std::string(argv[i]));
    }
  }
  if (const char* ms = std::getenv("KOBA_ESCDELAY"); ms && *ms) {
    char* end = nullptr;
    long v = std::strtol(ms, &end, 10);
    // The number must fill the whole text and lie in 0 to 5000. "300ms" stops at the 'm' and is
    // ignored, as is a number too large for long, which strtol clamps to a limit outside the
    // range; the option then keeps its default.
    if (end && *end == 0 && v >= 0 && v <= 5000) options.escape_window_ms = static_cast<unsigned>(v);
  }
  if (!adif && !adif_only.empty()) return UsageError(adif_only + " belongs to --adif");
  // When several of these commands are given, this order decides: --adif, then --ports, then
  // --keys.
  if (adif) {
    adif_options.program_version = KOBA_VERSION;
    return kobacli::RunAdif(adif_file, adif_options);
  }
  if (ports) return kobacli::RunPorts(options.port);
  if (keys) return hostreal::RunKeyTest(options.escape_window_ms);

  if (!journal.empty()) {
    // The program keeps its own current directory: the journal is named by its full path.
    std::error_code ec;
    std::string path = std::filesystem::absolute(journal, ec).string();
    // The journal is opened as the program opens its files, for reading and writing at its
    // end: a file that cannot be (a pipe, a device, one without read permission) would leave
    // the journal empty without a word, so it is refused here.
    std::error_code kind_ec;
    const auto kind = std::filesystem::status(path, kind_ec).type();
    // A missing file passes because the fopen below creates it. If the full path could not be
    // formed, this test is skipped so that the next one reports the real cause.
    if (!ec && kind != std::filesystem::file_type::not_found &&
        kind != std::filesystem::file_type::regular) {
      std::fprintf(stderr, "koba: cannot write the journal %s: not a regular file\n",
                   journal.c_str());
      return 1;
    }
    // Only a trial: "a+" creates the file or leaves its contents as they are, and the handle is
    // closed again. With ec set, fopen is never called and errno would mean nothing, so the
    // message uses ec.
    FILE* f = ec ? nullptr : std::fopen(path.c_str(), "a+");
    if (!f) {
      std::fprintf(stderr, "koba: cannot write the journal %s: %s\n", journal.c_str(),
                   std::strerror(ec ? ec.value() : errno));
      return 1;
    }
    std::fclose(f);
    koba::JournalName = path;
  }

  hostreal::RealHost host(options);
  std::string error;
  if (!host.Start(error)) {
    host.Stop();
    std::fprintf(stderr, "koba: %s\n", error.c_str());
    return 1;
  }
  g_host = &host;
  std::set_terminate(OnTerminate);

  int code = 0;
  std::string message;
  // Handlers are tried in order, so the program's own exit and run-time error stand before the
  // general ones. ProgramExit carries just a code and leaves the message empty, so it ends
  // quietly.
  try {
    pc::Attach(host);
    code = koba::ProgramRun();
  } catch (const pc::ProgramExit& e) {
    code = e.code;
  } catch (const pc::RunError& e) {
    code = e.code;
    message = "run-time error " + std::to_string(e.code) + (e.where.empty() ? "" : " at " + e.where);
  } catch (const std::exception& e) {
    code = 1;
    message = std::string("ended by an error: ") + e.what();
  } catch (...) {
    code = 1;
    message = "ended by an unknown error";
  }
  pc::Detach();
  host.Stop();
  g_host = nullptr;
  if (!message.empty()) std::fprintf(stderr, "koba: %s\n", message.c_str());
  // A nonzero code is kept rather than replaced by kNoController, and an ending for which no
  // reason was recorded stays 0.
  if (code == 0 && !koba::ControllerReached && !koba::NoControllerText.empty()) {
    // An ending that never reached a controller, after the screen said why, says it again.
    std::string text = koba::NoControllerText;
    for (size_t at = 0; at < text.size();) {
      // For the last line find gives npos, which min brings down to the size. "ab\ncd" prints "ab"
      // from 0 to 2, then "cd" from 3 to 5, and at becomes 6, ending the loop. A final line end
      // adds no empty line.
      size_t end = std::min(text.find('\n', at), text.size());
      std::fprintf(stderr, "koba: %s\n", text.substr(at, end - at).c_str());
      at = end + 1;
    }
    const int com = koba::Settings.ComPort;
    std::fprintf(stderr,
                 "koba: no controller answered on COM%d (%s); koba --ports lists the serial "
                 "devices, koba --demo runs with the built-in controller stand-in\n",
                 com, hostreal::ComPath(com, options.port).c_str());
    return kNoController;
  }
  for (const auto& m : host.Messages()) std::fprintf(stderr, "koba: %s\n", m.c_str());
  return code;
}

// koba --adif: the disk logbook KOBA.LOG as ADIF 3, the exchange format of amateur logs.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobacli {

// One line of KOBA.LOG: "CALL      P  DD.MM.YYYY  HH:MM...HH:MM  REMARK", times as koba wrote
// them (the local time of the machine). A line begun but never completed (the link was up when
// the power went) ends after its start time: it has no end time and no remark.
struct LogRecord {
  std::string call;
  char mode = 'P';  // P PACTOR, A AMTOR, B RTTY
  int year = 0, month = 0, day = 0;
  int on_hour = 0, on_minute = 0, off_hour = 0, off_minute = 0;
  bool complete = true;  // false: the line was begun and never completed
  std::string remark;    // code page 437, as typed
};

// A line without its line end; nothing when it is not a logbook line.
std::optional<LogRecord> ParseLogLine(std::string_view line);

// The records of one line of the file: one, or (when koba began a line that was never
// completed and appended the next one to it) a begun line and those glued after it. Nothing
// when the line is not made of logbook lines.
std::optional<std::vector<LogRecord>> ParseLogText(std::string_view line);

// The record's start and end in UTC: QSO_DATE, TIME_ON, QSO_DATE_OFF, TIME_OFF as ADIF writes
// them (YYYYMMDD, HHMM; the end empty for a begun line). Each local time is converted with the
// zone rules in force on its own date (TZ), so a log written in summer time converts with
// summer time. The end is the first moment not before the start at which the clock showed the
// end time: an end earlier than the start is on the next day, and in the hour the clock was
// put back an end is taken after its start.
// A clock-change night: a local time that did not exist (the hour the clock was put forward)
// is taken with the offset in force before the change, as if the clock had not been put
// forward yet; a start that existed twice (the hour the clock was put back) is taken as the
// first of the two. `notes` says so for each time taken by these rules.
struct UtcTimes {
  std::string date_on, time_on, date_off, time_off;
  std::vector<std::string> notes;
};
UtcTimes ToUtc(const LogRecord& record);

// What the command line adds to every record. Checked by CheckAdifOptions.
struct AdifOptions {
  std::string band;  // an ADIF band name; empty: none
  std::string freq;  // MHz; empty: none
  std::string call;  // STATION_CALLSIGN and OPERATOR; empty: from KOBA.INI or none
  std::string program_version;
};

// Checks and completes the options: the band written as the ADIF list writes it, the band from
// the frequency, the frequency as an ADIF number, the call in capitals. False with `error`
// for a band not in the ADIF list, a frequency that is no number or in no band, a band that
// does not hold the frequency, a call that is no call sign.
bool CheckAdifOptions(AdifOptions& options, std::string& error);

// The station's call from the bytes of a KOBA.INI, read as the program reads it; empty when
// the file does not hold one or holds the built-in value. A value that is no call sign is
// named in `warning` and not used.
std::string StationCallFromIni(std::string_view ini, std::string& warning);

// What became of the lines of the logbook.
struct ExportCounts {
  int skipped = 0;     // no logbook lines
  int incomplete = 0;  // begun and never completed: exported without their end
  int clock_rule = 0;  // times converted by the clock-change rules
};

// The whole export: the header, then one record a logbook line. A line that does not parse is
// skipped and named on `errors` with its number; so are begun lines (as incomplete) and the
// times converted by the clock-change rules.
ExportCounts ExportAdif(std::istream& log, std::ostream& out, std::ostream& errors,
                        const AdifOptions& options);

// The command: FILE (KOBA.LOG in the current directory, whatever the case of its name, when
// empty) to standard output, the station's call from the KOBA.INI beside it unless the options
// give one. Exit status 0 when every line was exported (begun lines and clock-change times
// included: they are named on standard error), 1 when lines were skipped, 2 when the file
// cannot be read or an option's value is wrong.
int RunAdif(const std::string& file, AdifOptions options);

}  // namespace kobacli

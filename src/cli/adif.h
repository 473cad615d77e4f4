// koba --adif: the disk logbook KOBA.LOG as ADIF 3, the exchange format of amateur logs.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace kobacli {

// One line of KOBA.LOG: "CALL      P  DD.MM.YYYY  HH:MM...HH:MM  REMARK", times as koba wrote
// them (the local time of the machine).
struct LogRecord {
  std::string call;
  char mode = 'P';  // P PACTOR, A AMTOR, B RTTY
  int year = 0, month = 0, day = 0;
  int on_hour = 0, on_minute = 0, off_hour = 0, off_minute = 0;
  std::string remark;  // code page 437, as typed
};

// A line without its line end; nothing when it is not a logbook line.
std::optional<LogRecord> ParseLogLine(std::string_view line);

// The record's start and end in UTC: QSO_DATE, TIME_ON, QSO_DATE_OFF, TIME_OFF as ADIF writes
// them (YYYYMMDD, HHMM). Each local time is converted with the zone rules in force on its own
// date (TZ), so a log written in summer time converts with summer time; an end earlier than
// the start is on the next day.
struct UtcTimes {
  std::string date_on, time_on, date_off, time_off;
};
UtcTimes ToUtc(const LogRecord& record);

// The whole export: the header, then one record a parsed line. A line that does not parse is
// skipped and named on `errors` with its number. Returns the number of lines skipped.
int ExportAdif(std::istream& log, std::ostream& out, std::ostream& errors,
               const std::string& program_version);

// The command: FILE (KOBA.LOG in the current directory, whatever the case of its name, when
// empty) to standard output. Exit status 0 when every line converted, 1 when lines were
// skipped, 2 when the file cannot be read.
int RunAdif(const std::string& file, const std::string& program_version);

}  // namespace kobacli

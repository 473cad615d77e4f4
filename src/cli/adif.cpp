/*
 * Converts a logbook of fixed-layout text lines in local time into ADIF records in UTC. RunAdif
 * settles the options, opens the logbook, takes the station call from KOBA.INI when none was
 * given, and hands the streams to ExportAdif. There each line is split into one or more records,
 * each record's times are converted by trying the time zone's offsets around the date, and the
 * result is written out. Records go to standard output and remarks to standard error, so the
 * output can be redirected on its own. The conversion uses the process's time zone, which must be
 * the one the logbook was kept in.
 */
#include "cli/adif.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>

#include "config/ini_file.h"
#include "config/settings.h"
#include "files/adif.h"

namespace kobacli {
namespace {

// The length is tested before any character is read, so callers may pass a position past the end
// of a short line. On failure `value` keeps what it held.
bool TwoDigits(std::string_view s, size_t at, int& value) {
  if (at + 2 > s.size() || !std::isdigit(static_cast<unsigned char>(s[at])) ||
      !std::isdigit(static_cast<unsigned char>(s[at + 1])))
    return false;
  value = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return true;
}

// substr throws when `at` lies beyond the end, hence the test before it. A line that ends too
// early gives a shorter piece, which compares unequal.
bool Expect(std::string_view s, size_t at, std::string_view text) {
  return at <= s.size() && s.substr(at, text.size()) == text;
}

bool ValidDate(int year, int month, int day) {
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes the table. The table lets February have 29 days,
  // and the leap year rule below decides on the 29th: 29.02.2000 passes, 29.02.1900 does not.
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > days[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month != 2 || day <= 28 || leap;
}

// The fields from the call to the start time; `at` then stands after the start time.
std::optional<LogRecord> ParseBegun(std::string_view line, size_t& at) {
  LogRecord r;
  size_t call_end = line.find(' ');
  // The first blank ends the call, which must have 1 to 10 characters. A line that starts with a
  // blank or has none is no record.
  if (call_end == 0 || call_end == std::string_view::npos || call_end > 10) return std::nullopt;
  r.call = std::string(line.substr(0, call_end));
  for (unsigned char c : r.call)
    if (c < 0x21 || c > 0x7E) return std::nullopt;
  // The call is padded to 8 characters; two blanks follow it.
  at = std::max<size_t>(call_end, 8);
  // DL1ABC ends at 6, so `at` is 8 and four blanks must follow, with the mode letter at 10. A call
  // of 9 characters is not padded: two blanks follow and the mode is at 11.
  if (!Expect(line, call_end, std::string(at - call_end + 2, ' '))) return std::nullopt;
  at += 2;
  if (at >= line.size() || (line[at] != 'P' && line[at] != 'A' && line[at] != 'B'))
    return std::nullopt;
  r.mode = line[at];
  at += 1;
  int century = 0, year = 0;
  // Two blanks and DD.MM.YYYY make the 12 characters skipped below. The year is read as two pairs,
  // so 1996 comes from 19 and 96.
  if (!Expect(line, at, "  ") || !TwoDigits(line, at + 2, r.day) || !Expect(line, at + 4, ".") ||
      !TwoDigits(line, at + 5, r.month) || !Expect(line, at + 7, ".") ||
      !TwoDigits(line, at + 8, century) || !TwoDigits(line, at + 10, year))
    return std::nullopt;
  r.year = century * 100 + year;
  at += 12;
  if (!Expect(line, at, "  ") || !TwoDigits(line, at + 2, r.on_hour) ||
      !Expect(line, at + 4, ":") || !TwoDigits(line, at + 5, r.on_minute))
    return std::nullopt;
  at += 7;
  // TwoDigits proves only that there are digits. The ranges must be checked here, because timegm
  // would silently turn 31.02. into a day in March.
  if (!ValidDate(r.year, r.month, r.day) || r.on_hour > 23 || r.on_minute > 59)
    return std::nullopt;
  return r;
}

// The rest of a completed line after its start time: the end time and the remark.
bool ParseCompletion(std::string_view line, size_t at, LogRecord& r) {
  if (!Expect(line, at, "...") || !TwoDigits(line, at + 3, r.off_hour) ||
      !Expect(line, at + 5, ":") || !TwoDigits(line, at + 6, r.off_minute))
    return false;
  at += 8;
  if (r.off_hour > 23 || r.off_minute > 59) return false;
  // The remark follows two blanks; an editor may have cut the blanks of an empty one.
  if (at < line.size()) {
    if (!Expect(line, at, "  ")) return false;
    r.remark = std::string(line.substr(at + 2));
    while (!r.remark.empty() && r.remark.back() == ' ') r.remark.pop_back();
    // The unsigned type matters: as a signed char a byte above 0x7F would be negative and count as
    // a control character. Such bytes are allowed in a remark, though not in a call.
    for (unsigned char c : r.remark)
      if (c < 0x20) return false;
  }
  return true;
}

// Each pass takes one begun record off the front, so only the last record of a line can have an
// end time. When a later part fails, `records` already holds the earlier ones, and the caller must
// discard them.
bool ParseInto(std::string_view line, std::vector<LogRecord>& records) {
  for (;;) {
    size_t at = 0;
    auto r = ParseBegun(line, at);
    if (!r) return false;
    if (line.substr(at).find_first_not_of(' ') == std::string_view::npos) {
      r->complete = false;  // begun, and the file ends or an editor ended the line here
      records.push_back(*r);
      return true;
    }
    if (Expect(line, at, "...")) {
      if (!ParseCompletion(line, at, *r)) return false;
      records.push_back(*r);
      return true;
    }
    // A begun line with the next line of the logbook appended to it.
    r->complete = false;
    // With DL1ABC begun at 10:15, `at` is 30 here, and the next pass reads the following call from
    // there.
    records.push_back(*r);
    line.remove_prefix(at);
  }
}

// --- local time to UTC

long OffsetAt(std::time_t t) {
  // tm_gmtoff is in seconds, positive east of Greenwich and with summer time included, so UTC is
  // the local time minus this offset.
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

// The local date and time as seconds counted as if the local clock were UTC.
std::time_t LocalSeconds(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;  // one past the month's end is the next month's first
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // timegm applies no time zone, where mktime would apply the local one. It also carries an
  // overrun day into the next month or year, which ToUtc needs for an end after midnight.
  return timegm(&tm);
}

enum class Clock { kOnce, kTwice, kNever };

// The moments (UTC) at which the local clock showed this time, earliest first: one, two (the
// hour the clock was put back) or none (the hour it was put forward). The zone's offset is
// taken a day before and a day after, and each is tried.
struct Moments {
  Clock clock = Clock::kOnce;
  std::vector<std::time_t> at;  // for kNever: the time taken with the offset before the change
};
Moments MomentsOf(std::time_t local) {
  // `local` is not a true UTC moment, but it is wrong by hours at most, so a day either way still
  // falls on both sides of a clock change.
  const long before = OffsetAt(local - 86400), after = OffsetAt(local + 86400);
  Moments m;
  for (long offset : {before, after}) {
    std::time_t t = local - offset;
    // An offset counts only if it was in force at the moment it yields. Take offsets of 1 h in
    // winter and 2 h in summer, changing at 01:00 UTC. In autumn 02:30 gives 00:30 and 01:30 UTC,
    // and both hold. In spring it gives 01:30 and 00:30 UTC, and neither holds. On ordinary days
    // both offsets are equal and the search drops the duplicate.
    if (OffsetAt(t) == offset && std::find(m.at.begin(), m.at.end(), t) == m.at.end())
      m.at.push_back(t);
  }
  std::sort(m.at.begin(), m.at.end());
  if (m.at.empty()) {
    m.clock = Clock::kNever;
    // In the spring case 02:30 becomes 01:30 UTC, when the local clock showed 03:30. The list is
    // thus never empty, and callers may use front() unchecked.
    m.at.push_back(local - before);
  } else if (m.at.size() > 1) {
    m.clock = Clock::kTwice;
  }
  return m;
}

// The texts are YYYYMMDD and HHMM without separators. ClockNote relies on the four digits when it
// splits the time.
void UtcText(std::time_t t, std::string& date, std::string& time) {
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday);
  date = buffer;
  std::snprintf(buffer, sizeof buffer, "%02d%02d", utc.tm_hour, utc.tm_min);
  time = buffer;
}

// Meant for kNever and kTwice only: any value other than kNever is worded as a time that was there
// twice.
std::string ClockNote(const char* which, int day, int month, int year, int hour, int minute,
                      Clock clock, const char* taken, std::time_t t) {
  char text[200];
  std::string date, time;
  UtcText(t, date, time);
  std::snprintf(text, sizeof text, "%s %02d:%02d on %02d.%02d.%04d %s; taken %s, %s:%s UTC", which,
                hour, minute, day, month, year,
                clock == Clock::kNever ? "did not exist (the clock was put forward)"
                                       : "was there twice (the clock was put back)",
                taken, time.substr(0, 2).c_str(), time.substr(2).c_str());
  return text;
}

// The name of `name` in the directory `dir` ("" the current one, else ending in '/') whatever
// the case of its letters, the exact one first; `name` itself when there is none.
std::string InAnyCase(const std::string& dir, const std::string& name) {
  // An exact match replaces an earlier inexact one and is not replaced itself. Without an exact
  // match the first name the directory yields wins, and that order is not fixed.
  std::string found;
  if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strcasecmp(e->d_name, name.c_str()) == 0 && (found.empty() || e->d_name == name))
        found = e->d_name;
    closedir(d);
  }
  return dir + (found.empty() ? name : found);
}

}  // namespace

// All or nothing: if one part of a joined line cannot be read, the good parts before it are
// dropped too.
std::optional<std::vector<LogRecord>> ParseLogText(std::string_view line) {
  std::vector<LogRecord> records;
  if (!ParseInto(line, records)) return std::nullopt;
  return records;
}

// Refuses a line that holds several joined records, since one result could not stand for them all.
std::optional<LogRecord> ParseLogLine(std::string_view line) {
  auto records = ParseLogText(line);
  if (!records || records->size() != 1) return std::nullopt;
  return records->front();
}

// Expects a date and times in the ranges the parser accepts. The end fields stay unset when the
// record is incomplete or no fitting end is found.
UtcTimes ToUtc(const LogRecord& r) {
  UtcTimes t;
  Moments on = MomentsOf(LocalSeconds(r.year, r.month, r.day, r.on_hour, r.on_minute));
  const std::time_t start = on.at.front();
  UtcText(start, t.date_on, t.time_on);
  if (on.clock != Clock::kOnce)
    t.notes.push_back(ClockNote("TIME_ON", r.day, r.month, r.year, r.on_hour, r.on_minute,
                                on.clock,
                                on.clock == Clock::kNever ? "with the offset before the change"
                                                          : "as the first",
                                start));
  if (!r.complete) return t;
  // The first moment not before the start that showed the end time, that day or the next.
  for (int day_offset = 0; day_offset <= 1; ++day_offset) {
    Moments off =
        MomentsOf(LocalSeconds(r.year, r.month, r.day + day_offset, r.off_hour, r.off_minute));
    // The logbook gives no date for the end. A start at 23:50 with an end at 00:10 fails on the
    // same day and fits on the next. In the hour that comes twice, a start at 02:50 with an end at
    // 02:10 takes the second 02:10 of the same day. An end equal to the start is accepted.
    auto end = std::find_if(off.at.begin(), off.at.end(), [&](std::time_t m) { return m >= start; });
    if (end == off.at.end()) continue;
    UtcText(*end, t.date_off, t.time_off);
    if (off.clock != Clock::kOnce) {
      std::tm local{};
      // The day after the 31st must appear in the note as the 1st, so the date is passed through
      // LocalSeconds and read back with gmtime_r, as those seconds carry no zone offset.
      std::time_t day = LocalSeconds(r.year, r.month, r.day + day_offset, 12, 0);
      gmtime_r(&day, &local);
      t.notes.push_back(ClockNote("TIME_OFF", local.tm_mday, local.tm_mon + 1,
                                  local.tm_year + 1900, r.off_hour, r.off_minute, off.clock,
                                  off.clock == Clock::kNever ? "with the offset before the change"
                                                             : "as the first after the start",
                                  *end));
    }
    break;
  }
  return t;
}

// Rewrites the options in place to the form that is exported. After a failure some may already be
// rewritten, so the caller must not go on with them.
bool CheckAdifOptions(AdifOptions& o, std::string& error) {
  if (!o.band.empty()) {
    std::string name = koba::AdifBandName(o.band);
    if (name.empty()) {
      error = "--band " + o.band + " is no ADIF band (2190m 630m 560m 160m 80m 60m 40m 30m 20m "
              "17m 15m 12m 10m 8m 6m 5m 4m 2m 1.25m 70cm 33cm 23cm 13cm 9cm 6cm 3cm 1.25cm 6mm "
              "4mm 2.5mm 2mm 1mm submm)";
      return false;
    }
    o.band = name;
  }
  if (!o.freq.empty()) {
    double mhz = 0;
    const char* first = o.freq.data();
    const char* last = first + o.freq.size();
    auto [end, ec] = std::from_chars(first, last, mhz, std::chars_format::fixed);
    // The whole text must be used up, so "14.07MHz" and "14,07" are refused. from_chars also reads
    // "inf", "nan" and negative numbers, which the last two tests catch.
    if (ec != std::errc() || end != last || !std::isfinite(mhz) || mhz <= 0) {
      error = "--freq " + o.freq + " is no frequency in MHz (such as 14.0705)";
      return false;
    }
    std::string band = koba::AdifBandForMhz(mhz);
    if (band.empty()) {
      error = "--freq " + o.freq + " MHz lies in no ADIF band";
      return false;
    }
    // The band has already been replaced by its ADIF name above, so a plain comparison is enough.
    // This is why the band is checked before the frequency.
    if (!o.band.empty() && o.band != band) {
      error = "--freq " + o.freq + " MHz lies in the " + band + " band, not in --band " + o.band;
      return false;
    }
    o.band = band;
    o.freq = koba::AdifFreq(mhz);
  }
  if (!o.call.empty()) {
    if (!koba::IsAdifCall(o.call)) {
      error = "--call " + o.call + " is no call sign (letters, digits and '/')";
      return false;
    }
    o.call = koba::AdifUpper(o.call);
  }
  return true;
}

// Works through the global koba::Settings, which is changed afterwards. `warning` is written only
// when a call was refused, so it should be passed in empty.
std::string StationCallFromIni(std::string_view ini, std::string& warning) {
  koba::DefaultSettings();
  koba::StoreSettingsText(ini);
  std::string refused;
  std::string call = koba::AdifStationCall(koba::Settings.MyCall, refused);
  if (!refused.empty())
    warning = "MyCall \"" + koba::AdifAscii(refused) + "\" of KOBA.INI is no call sign; no " +
              "STATION_CALLSIGN written";
  return call;
}

// A bad line is reported and counted, and the export goes on. The header is written even for an
// empty logbook. `clock_rule` counts notes, not records: one contact can add two, for its start
// and its end.
ExportCounts ExportAdif(std::istream& log, std::ostream& out, std::ostream& errors,
                        const AdifOptions& options) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d %H%M%S", &utc);
  out << koba::AdifHeader(options.program_version, stamp, "koba logbook export");
  ExportCounts counts;
  int number = 0;
  std::string line;
  bool at_end = false;  // a Ctrl-Z ends the data of a DOS text file
  while (!at_end && std::getline(log, line)) {
    // Blank lines are numbered too, so that the messages agree with the line numbers an editor
    // shows.
    ++number;
    if (size_t eof = line.find('\x1A'); eof != std::string::npos) {
      // Text before the Ctrl-Z on the same line is still exported; the loop ends after it.
      line.resize(eof);
      at_end = true;
    }
    // getline removes only the LF. A CR left behind would be taken for a control character in the
    // remark, and the line would be refused.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    auto records = ParseLogText(line);
    if (!records) {
      errors << "koba: line " << number << " of the logbook is no logbook line, skipped\n";
      ++counts.skipped;
      continue;
    }
    for (const LogRecord& record : *records) {
      UtcTimes t = ToUtc(record);
      for (const std::string& note : t.notes) {
        errors << "koba: line " << number << " of the logbook (" << record.call << "): " << note
               << "\n";
        ++counts.clock_rule;
      }
      if (!record.complete) {
        errors << "koba: line " << number << " of the logbook (" << record.call << ", "
               << t.date_on << " " << t.time_on
               << " UTC) was begun and never completed; exported without its end\n";
        ++counts.incomplete;
      }
      koba::AdifQso qso;
      qso.call = record.call;
      qso.qso_date = t.date_on;
      qso.time_on = t.time_on;
      qso.qso_date_off = t.date_off;
      qso.time_off = t.time_off;
      qso.band = options.band;
      qso.freq = options.freq;
      // The parser admits only P, A and B, so the last case is B.
      qso.mode = record.mode == 'P' ? "PAC" : record.mode == 'A' ? "TOR" : "RTTY";
      qso.comment = record.remark;
      qso.station_callsign = options.call;
      qso.operator_call = options.call;
      out << koba::AdifRecord(qso);
    }
  }
  return counts;
}

// Returns 0 on success, 1 when lines were skipped and 2 when the options are wrong or the logbook
// cannot be read. Incomplete records are reported but do not change the result.
int RunAdif(const std::string& file, AdifOptions options) {
  std::string error;
  if (!CheckAdifOptions(options, error)) {
    std::cerr << "koba: " << error << "\n";
    return 2;
  }
  // Only the default name is looked for in any case; a path given by the user is taken as it
  // stands.
  std::string path = file.empty() ? InAnyCase("", "KOBA.LOG") : file;
  std::ifstream log(path, std::ios::binary);
  if (!log) {
    std::cerr << "koba: cannot read the logbook " << path << "\n";
    return 2;
  }
  if (options.call.empty()) {
    // KOBA.INI lies beside the logbook, as the program keeps them.
    size_t slash = path.rfind('/');
    // The slash is kept, as InAnyCase puts the name straight after it: "logs/KOBA.LOG" gives
    // "logs/".
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::ifstream ini(InAnyCase(dir, "KOBA.INI"), std::ios::binary);
    if (ini) {
      constexpr size_t kEnough = 1 << 20;  // a settings file is a few hundred bytes
      std::string text;
      text.resize(kEnough);
      ini.read(text.data(), kEnough);
      // A file shorter than the buffer ends the read early, and gcount tells how much really came.
      // Anything beyond 1 MiB is not read.
      text.resize(static_cast<size_t>(ini.gcount()));
      std::string warning;
      options.call = StationCallFromIni(text, warning);
      if (!warning.empty()) std::cerr << "koba: " << warning << "\n";
    }
  }
  ExportCounts counts = ExportAdif(log, std::cout, std::cerr, options);
  std::cout.flush();
  if (counts.incomplete > 0)
    std::cerr << "koba: " << counts.incomplete << " line(s) incomplete, exported without end\n";
  if (counts.skipped > 0) std::cerr << "koba: " << counts.skipped << " line(s) skipped\n";
  return counts.skipped > 0 ? 1 : 0;
}

}  // namespace kobacli

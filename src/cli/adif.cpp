#include "cli/adif.h"

#include <dirent.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>

#include "files/adif.h"

namespace kobacli {
namespace {

bool TwoDigits(std::string_view s, size_t at, int& value) {
  if (at + 2 > s.size() || !std::isdigit(static_cast<unsigned char>(s[at])) ||
      !std::isdigit(static_cast<unsigned char>(s[at + 1])))
    return false;
  value = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return true;
}

bool Expect(std::string_view s, size_t at, std::string_view text) {
  return s.substr(at, text.size()) == text;
}

bool ValidDate(int year, int month, int day) {
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > days[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month != 2 || day <= 28 || leap;
}

// Local date and time to UTC, by the zone rules in force then; day_offset moves the date.
void LocalToUtc(const LogRecord& r, int hour, int minute, int day_offset, std::string& date,
                std::string& time) {
  std::tm local{};
  local.tm_year = r.year - 1900;
  local.tm_mon = r.month - 1;
  local.tm_mday = r.day + day_offset;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;  // whatever the zone says for that date
  std::time_t t = std::mktime(&local);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday);
  date = buffer;
  std::snprintf(buffer, sizeof buffer, "%02d%02d", utc.tm_hour, utc.tm_min);
  time = buffer;
}

}  // namespace

std::optional<LogRecord> ParseLogLine(std::string_view line) {
  LogRecord r;
  size_t call_end = line.find(' ');
  if (call_end == 0 || call_end == std::string_view::npos || call_end > 10) return std::nullopt;
  r.call = std::string(line.substr(0, call_end));
  for (unsigned char c : r.call)
    if (c < 0x21 || c > 0x7E) return std::nullopt;
  // The call is padded to 8 characters; two blanks follow it.
  size_t at = std::max<size_t>(call_end, 8);
  if (!Expect(line, call_end, std::string(at - call_end + 2, ' '))) return std::nullopt;
  at += 2;
  if (at >= line.size() || (line[at] != 'P' && line[at] != 'A' && line[at] != 'B'))
    return std::nullopt;
  r.mode = line[at];
  at += 1;
  int century = 0, year = 0;
  if (!Expect(line, at, "  ") || !TwoDigits(line, at + 2, r.day) || !Expect(line, at + 4, ".") ||
      !TwoDigits(line, at + 5, r.month) || !Expect(line, at + 7, ".") ||
      !TwoDigits(line, at + 8, century) || !TwoDigits(line, at + 10, year))
    return std::nullopt;
  r.year = century * 100 + year;
  at += 12;
  if (!Expect(line, at, "  ") || !TwoDigits(line, at + 2, r.on_hour) || !Expect(line, at + 4, ":") ||
      !TwoDigits(line, at + 5, r.on_minute) || !Expect(line, at + 7, "...") ||
      !TwoDigits(line, at + 10, r.off_hour) || !Expect(line, at + 12, ":") ||
      !TwoDigits(line, at + 13, r.off_minute))
    return std::nullopt;
  at += 15;
  if (!ValidDate(r.year, r.month, r.day) || r.on_hour > 23 || r.off_hour > 23 ||
      r.on_minute > 59 || r.off_minute > 59)
    return std::nullopt;
  // The remark follows two blanks; an editor may have cut the blanks of an empty one.
  if (at < line.size()) {
    if (!Expect(line, at, "  ")) return std::nullopt;
    r.remark = std::string(line.substr(at + 2));
    while (!r.remark.empty() && r.remark.back() == ' ') r.remark.pop_back();
    for (unsigned char c : r.remark)
      if (c < 0x20) return std::nullopt;
  }
  return r;
}

UtcTimes ToUtc(const LogRecord& r) {
  UtcTimes t;
  LocalToUtc(r, r.on_hour, r.on_minute, 0, t.date_on, t.time_on);
  bool next_day = r.off_hour * 60 + r.off_minute < r.on_hour * 60 + r.on_minute;
  LocalToUtc(r, r.off_hour, r.off_minute, next_day ? 1 : 0, t.date_off, t.time_off);
  return t;
}

int ExportAdif(std::istream& log, std::ostream& out, std::ostream& errors,
               const std::string& program_version) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d %H%M%S", &utc);
  out << koba::AdifHeader(program_version, stamp, "koba logbook export");
  int skipped = 0, number = 0;
  std::string line;
  bool at_end = false;  // a Ctrl-Z ends the data of a DOS text file
  while (!at_end && std::getline(log, line)) {
    ++number;
    if (size_t eof = line.find('\x1A'); eof != std::string::npos) {
      line.resize(eof);
      at_end = true;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    auto record = ParseLogLine(line);
    if (!record) {
      errors << "koba: line " << number << " of the logbook is no logbook line, skipped\n";
      ++skipped;
      continue;
    }
    UtcTimes t = ToUtc(*record);
    koba::AdifQso qso;
    qso.call = record->call;
    qso.qso_date = t.date_on;
    qso.time_on = t.time_on;
    qso.qso_date_off = t.date_off;
    qso.time_off = t.time_off;
    qso.mode = record->mode == 'P' ? "PAC" : record->mode == 'A' ? "TOR" : "RTTY";
    qso.comment = record->remark;
    out << koba::AdifRecord(qso);
  }
  return skipped;
}

int RunAdif(const std::string& file, const std::string& program_version) {
  std::string path = file;
  if (path.empty()) {
    path = "KOBA.LOG";
    if (DIR* dir = opendir(".")) {
      std::string exact;
      while (dirent* e = readdir(dir))
        if (strcasecmp(e->d_name, "KOBA.LOG") == 0 && (exact.empty() || e->d_name == path))
          exact = e->d_name;
      closedir(dir);
      if (!exact.empty()) path = exact;
    }
  }
  std::ifstream log(path, std::ios::binary);
  if (!log) {
    std::cerr << "koba: cannot read the logbook " << path << "\n";
    return 2;
  }
  int skipped = ExportAdif(log, std::cout, std::cerr, program_version);
  std::cout.flush();
  if (skipped > 0) std::cerr << "koba: " << skipped << " line(s) skipped\n";
  return skipped > 0 ? 1 : 0;
}

}  // namespace kobacli

#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Calendar days for the attendance actions, in the emulator's local time.
namespace attendancecalendar {

// Days since 1970-01-01.
[[nodiscard]] std::int64_t today();
[[nodiscard]] std::string nowText(); // "yyyy-MM-dd HH:mm:ss"
[[nodiscard]] std::string dayText(std::int64_t day); // "yyyy-MM-dd"
// nullopt unless the text is a real "yyyy-MM-dd" day.
[[nodiscard]] std::optional<std::int64_t> parseDay(const std::string &text);
// "yyyy-MM-dd HH:mm:ss" (seconds may be left out) to seconds of local wall time; nullopt when malformed.
[[nodiscard]] std::optional<std::int64_t> parseMoment(const std::string &text);
// The stored form of a moment: "yyyy-MM-dd HH:mm:ss".
[[nodiscard]] std::string momentText(std::int64_t moment);
[[nodiscard]] bool isWeekend(std::int64_t day);
[[nodiscard]] bool isHoliday(std::int64_t day);
[[nodiscard]] int dayOfMonth(std::int64_t day);
[[nodiscard]] std::int64_t firstOfMonth(std::int64_t day);
[[nodiscard]] int daysInMonth(std::int64_t day);

} // namespace attendancecalendar

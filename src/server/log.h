// The server's log: one line per event on standard output, as words (key=value) or as JSON lines.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

struct LogField {
    const char* key;
    std::string value;
    bool number = false;
    LogField(const char* k, const std::string& v) : key(k), value(v) {}
    LogField(const char* k, const char* v) : key(k), value(v ? v : "") {}
    LogField(const char* k, long long v) : key(k), value(std::to_string(v)), number(true) {}
    LogField(const char* k, int v) : key(k), value(std::to_string(v)), number(true) {}
};

void log_set_json(bool on);
// Where the lines go (standard output unless a test says otherwise).
void log_set_stream(FILE* out);
// One line: the time (UTC, ISO 8601 with milliseconds), the event's name and its fields; flushed at once, so a
// reader of a pipe sees each event as it happens.
void log_event(const char* event, std::initializer_list<LogField> fields);
// The line as it would be written, without the time (the tests' view of the format).
std::string log_format(const char* event, std::initializer_list<LogField> fields, const char* time);

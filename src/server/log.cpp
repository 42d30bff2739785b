// Log lines: words for people reading a terminal, JSON for the programs that collect them.
#include "server/log.h"

#include <chrono>
#include <ctime>

namespace {

// Where the log goes and in which form: set once by the command line, read by every line.
struct LogSink {
    bool json = false;
    FILE* out = nullptr;
};
LogSink s_log;

std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c > 0x7E) {
            // Names and console text reach the log from outside; anything not plain ASCII is written escaped.
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

// A word stays bare; anything with spaces, quotes or controls is quoted so a line always splits the same way.
std::string word_value(const std::string& text)
{
    bool bare = !text.empty();
    for (unsigned char c : text) bare = bare && c > 0x20 && c < 0x7F && c != '"' && c != '=';
    return bare ? text : json_string(text);
}

std::string now_text()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    int ms = (int)(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &secs);
#else
    gmtime_r(&secs, &tm);
#endif
    char text[96];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return text;
}

} // namespace

void log_set_json(bool on)
{
    s_log.json = on;
}

void log_set_stream(FILE* out)
{
    s_log.out = out;
}

std::string log_format(const char* event, std::initializer_list<LogField> fields, const char* time)
{
    std::string line;
    if (s_log.json) {
        line = "{";
        if (time) line += "\"time\":" + json_string(time) + ",";
        line += "\"event\":" + json_string(event);
        for (const LogField& f : fields) line += ",\"" + std::string(f.key) + "\":" + (f.number ? f.value : json_string(f.value));
        return line + "}";
    }
    if (time) line = std::string(time) + " ";
    line += event;
    for (const LogField& f : fields) line += " " + std::string(f.key) + "=" + (f.number ? f.value : word_value(f.value));
    return line;
}

void log_event(const char* event, std::initializer_list<LogField> fields)
{
    FILE* out = s_log.out ? s_log.out : stdout;
    std::string line = log_format(event, fields, now_text().c_str());
    fputs(line.c_str(), out);
    fputc('\n', out);
    fflush(out);
}

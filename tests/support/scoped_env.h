// Environment variables a test sets, each put back as it was when the test's Env goes.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

inline void env_put(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value ? value : ""); // an empty value removes it
#else
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

class Env {
  public:
    Env() = default;
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;
    void set(const char* name, const char* value)
    {
        const char* old = getenv(name);
        saved_.push_back({name, old ? old : "", old != nullptr});
        env_put(name, value);
    }
    ~Env()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            env_put(it->name.c_str(), it->had ? it->value.c_str() : nullptr);
        }
    }

  private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> saved_;
};

#pragma once

#include <thread>

// Reads the font configuration (its files and font caches) on a worker
// thread, from the program's first line while the application object
// connects to the display: Qt's font database, which the first window's
// style and text need, then starts from a configuration already read.
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;

    // Waits until the configuration has been read.
    void Wait();

private:
    std::thread worker_;
};

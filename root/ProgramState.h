#pragma once

#include <memory>

// Every piece of state that lives as long as the program, each owned here
// and installed for its layer to reach: made in the order of the layers
// (the shared settings first, the features last) and destroyed in the
// reverse order. The program makes one once its application object exists
// and destroys it before that goes; so does every test program.
class ProgramState {
public:
    ProgramState();
    ~ProgramState();
    ProgramState(const ProgramState &) = delete;
    ProgramState &operator=(const ProgramState &) = delete;

    // Puts the state of the settings, the windows and every feature back to
    // its start value (used between tests). The services that run for the
    // whole process stay: the web engine's profile, the downloads, the key
    // recording, the count of loaded windows and the user-interface services.
    static void Reset();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

#pragma once

#include <QtGlobal>

// Process-wide state of one kind. The composition root makes and owns each
// such object for as long as the program runs and installs it here; the
// layer the state belongs to reaches it through an accessor of its own
// (App(), Registry(), ...). Nothing else holds state for the whole process.
template <class T>
class Installed {
public:
    static void Install(T *instance) { instance_ = instance; }
    static T &Get() {
        if (!instance_) qFatal("process-wide state used while the program holds none");
        return *instance_;
    }

private:
    static inline T *instance_ = nullptr;
};

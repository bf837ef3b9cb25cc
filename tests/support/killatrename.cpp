// Preloaded into a process of the file helper: a rename of a save's file
// over its target first kills the helper, with SIGKILL, as the end of a
// session may between the two steps that put a save in its place. Where
// the helper itself runs that rename, the rename never happens.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

using Rename = int (*)(const char *, const char *);

const pid_t Helper = getpid();
const auto Next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));

}  // namespace

extern "C" int rename(const char *from, const char *to) {
    if (std::strstr(from, ".webvane-save-")) kill(Helper, SIGKILL);
    return Next(from, to);
}

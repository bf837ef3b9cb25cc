#include "app/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

// fontconfig loads its configuration once per process and is safe to call
// from any thread; Qt's own first call then finds it loaded.
FontWarmUp::FontWarmUp() : worker_([] { FcInit(); }) {}

FontWarmUp::~FontWarmUp() { Wait(); }

void FontWarmUp::Wait() {
    if (worker_.joinable()) worker_.join();
}
